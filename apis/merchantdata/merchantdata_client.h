// TCustomeBayMerchantData: the client of the Merchant Data service, which takes the listing and
// inventory requests of the Large Merchant Services one call at a time (the same request types
// that the bulk files carry). It sends the request with the X-EBAY-API header lines of the
// service to the session's MerchantDataUrl and reads the answer into the response; everything
// else is the shared XML client pipeline. Credentials travel only in the body.
#pragma once

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayMerchantData
    : public TeBayTypedXmlClient<TCustomeBayMerchantData, TeBayMD_AbstractRequestType, TeBayMD_AbstractResponseType> {
  ORVO_DECLARE_CLASS(TCustomeBayMerchantData)

 public:
  using TCustomeBayMerchantData_Event = Event;

  explicit TCustomeBayMerchantData(TComponent* owner = nullptr);
  ~TCustomeBayMerchantData() override { BeforeDestruction(); }

  // The service rules of Merchant Data.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Merchant Data schema unit and the base run-time. The first client made starts them
// itself when the application has not.
void MerchantDataUnits_Initialize();
void MerchantDataUnits_Finalize();

}  // namespace orvo
