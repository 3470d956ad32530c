// TCustomeBayBusinessPoliciesMgt: the client of the Business Policies Management service (the seller's payment, return and shipping profiles). It
// sends the request with the SOA header lines of the service to the session's BPUrl
// and reads the answer into the response; everything else is the shared XML client pipeline.
#pragma once

#include <orvo/apis/businesspoliciesmgt/eBayBusinessPoliciesMgtAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayBusinessPoliciesMgt : public TeBayTypedXmlClient<TCustomeBayBusinessPoliciesMgt, TeBayBPM_BaseRequest, TeBayBPM_BaseResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayBusinessPoliciesMgt)

 public:
  using TCustomeBayBusinessPoliciesMgt_Event = Event;

  explicit TCustomeBayBusinessPoliciesMgt(TComponent* owner = nullptr);
  ~TCustomeBayBusinessPoliciesMgt() override { BeforeDestruction(); }

  // The service rules of Business Policies Management.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Business Policies Management schema unit and the base run-time. The first client made starts them
// itself when the application has not.
void BusinessPoliciesMgtUnits_Initialize();
void BusinessPoliciesMgtUnits_Finalize();

}  // namespace orvo
