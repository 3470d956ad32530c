// TCustomeBayProductMeta: the client of the Product Metadata service (the catalogue's compatibility
// search names and values). It sends the request with the SOA header lines of the service to the
// session's ProductMetaUrl and reads the answer into the response; everything else is the shared
// XML client pipeline.
#pragma once

#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayProductMeta
    : public TeBayTypedXmlClient<TCustomeBayProductMeta, TeBayPM_BaseServiceRequest, TeBayPM_BaseServiceResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayProductMeta)

 public:
  using TCustomeBayProductMeta_Event = Event;

  explicit TCustomeBayProductMeta(TComponent* owner = nullptr);
  ~TCustomeBayProductMeta() override { BeforeDestruction(); }

  // The service rules of Product Metadata.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Product Metadata schema unit and the base run-time. The first client made starts them
// itself when the application has not.
void ProductMetaUnits_Initialize();
void ProductMetaUnits_Finalize();

}  // namespace orvo
