// TCustomeBayReturnMgt: the client of the Return Management service (returns: their details, refunds, tracking and the seller's information). It
// sends the request with the SOA header lines of the service to the session's ReturnMgtUrl
// and reads the answer into the response; everything else is the shared XML client pipeline.
#pragma once

#include <orvo/apis/returnmgt/eBayReturnMgtAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayReturnMgt : public TeBayTypedXmlClient<TCustomeBayReturnMgt, TeBayRM_BaseRequest, TeBayRM_BaseResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayReturnMgt)

 public:
  using TCustomeBayReturnMgt_Event = Event;

  explicit TCustomeBayReturnMgt(TComponent* owner = nullptr);
  ~TCustomeBayReturnMgt() override { BeforeDestruction(); }

  // The service rules of Return Management.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Return Management schema unit and the base run-time. The first client made starts them
// itself when the application has not.
void ReturnMgtUnits_Initialize();
void ReturnMgtUnits_Finalize();

}  // namespace orvo
