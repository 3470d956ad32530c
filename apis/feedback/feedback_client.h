// TCustomeBayFeedback: the client of the Feedback service (summaries of a seller's detailed
// ratings). It sends the request with the SOA header lines of the service to the session's
// FeedbackUrl and reads the answer into the response; everything else is the shared XML client
// pipeline.
#pragma once

#include <orvo/apis/feedback/eBayFeedbackAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayFeedback
    : public TeBayTypedXmlClient<TCustomeBayFeedback, TeBayFE_BaseServiceRequest, TeBayFE_BaseServiceResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayFeedback)

 public:
  using TCustomeBayFeedback_Event = Event;

  explicit TCustomeBayFeedback(TComponent* owner = nullptr);
  ~TCustomeBayFeedback() override { BeforeDestruction(); }

  // The service rules of Feedback.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Feedback schema unit and the base run-time. The first client made starts them itself
// when the application has not.
void FeedbackUnits_Initialize();
void FeedbackUnits_Finalize();

}  // namespace orvo
