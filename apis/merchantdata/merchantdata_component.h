// TeBayMerchantData: the Merchant Data component. It has no call views: the application assigns
// the request and response itself (a request of any of the eleven call classes, or of their
// element classes, and the matching response) and runs the call. The component owns one view
// object, and an application may make more with the component as owner: their
// getRequestAs/getResponseAs make the component's request and response be of the given classes
// (keeping objects already of them or of descendants, replacing others) and hand them out.
#pragma once

#include <orvo/apis/merchantdata/merchantdata_client.h>

namespace orvo {

using TeBayMD_Abstract_function = TeBayAbstractFunction;

class TeBayMerchantData : public TeBayXmlComponent<TeBayMerchantData, TCustomeBayMerchantData> {
  ORVO_DECLARE_CLASS(TeBayMerchantData)

 public:
  using TeBayMerchantData_Event = Event;

  explicit TeBayMerchantData(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}
};

}  // namespace orvo
