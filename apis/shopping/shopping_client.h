// TCustomeBayShopping: the client of the Shopping service (items, products, categories, shipping
// costs, user profiles and the service's time). It sends the request with the Shopping header
// lines to the session's ShoppingUrl and reads the answer into the response; everything else is
// the shared XML client pipeline.
#pragma once

#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayShopping
    : public TeBayTypedXmlClient<TCustomeBayShopping, TeBayS_AbstractRequestType, TeBayS_AbstractResponseType> {
  ORVO_DECLARE_CLASS(TCustomeBayShopping)

 public:
  using TCustomeBayShopping_Event = Event;

  explicit TCustomeBayShopping(TComponent* owner = nullptr);
  ~TCustomeBayShopping() override { BeforeDestruction(); }

  // The service rules of Shopping.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Shopping schema unit and the base run-time.
void ShoppingUnits_Initialize();
void ShoppingUnits_Finalize();

}  // namespace orvo
