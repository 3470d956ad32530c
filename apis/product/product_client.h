// TCustomeBayProduct: the client of the Product service (the product catalogue: products, their
// details and compatibilities). It sends the request with the SOA header lines of the service to
// the session's ProductUrl and reads the answer into the response; everything else is the shared
// XML client pipeline.
#pragma once

#include <orvo/apis/product/eBayProductAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayProduct
    : public TeBayTypedXmlClient<TCustomeBayProduct, TeBayP_BaseServiceRequest, TeBayP_BaseServiceResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayProduct)

 public:
  using TCustomeBayProduct_Event = Event;

  explicit TCustomeBayProduct(TComponent* owner = nullptr);
  ~TCustomeBayProduct() override { BeforeDestruction(); }

  // The service rules of Product.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Product schema unit and the base run-time. The first client made starts them itself
// when the application has not.
void ProductUnits_Initialize();
void ProductUnits_Finalize();

}  // namespace orvo
