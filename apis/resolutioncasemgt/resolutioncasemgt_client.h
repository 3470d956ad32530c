// TCustomeBayResolutionCaseMgt: the client of the Resolution Case Management service (cases: their details, refunds, appeals and documents). It
// sends the request with the SOA header lines of the service to the session's RCMUrl
// and reads the answer into the response; everything else is the shared XML client pipeline.
#pragma once

#include <orvo/apis/resolutioncasemgt/eBayResolutionCaseMgtAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayResolutionCaseMgt : public TeBayTypedXmlClient<TCustomeBayResolutionCaseMgt, TeBayRCM_BaseRequest, TeBayRCM_BaseResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayResolutionCaseMgt)

 public:
  using TCustomeBayResolutionCaseMgt_Event = Event;

  explicit TCustomeBayResolutionCaseMgt(TComponent* owner = nullptr);
  ~TCustomeBayResolutionCaseMgt() override { BeforeDestruction(); }

  // The service rules of Resolution Case Management.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Resolution Case Management schema unit and the base run-time. The first client made starts them
// itself when the application has not.
void ResolutionCaseMgtUnits_Initialize();
void ResolutionCaseMgtUnits_Finalize();

}  // namespace orvo
