// TeBayFeedback: the Feedback component. It is the client with one typed call view per operation:
// `getDSRSummary()` returns the view of getDSRSummary, whose Request() and Response() make the
// component's request and response be a TeBayFE_GetDSRSummaryRequest and a
// TeBayFE_GetDSRSummaryResponse (keeping objects already of those classes or of descendants,
// replacing others) and hand them out.
#pragma once

#include <orvo/apis/feedback/feedback_client.h>

namespace orvo {

using TeBayFE_Abstract_function = TeBayAbstractFunction;
#define ORVO_FE_VIEW_TYPE(Call, Req, Resp) using TeBayFE_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYFEEDBACKAPI_CALLS(ORVO_FE_VIEW_TYPE)
#undef ORVO_FE_VIEW_TYPE

class TeBayFeedback : public TeBayXmlComponent<TeBayFeedback, TCustomeBayFeedback> {
  ORVO_DECLARE_CLASS(TeBayFeedback)

 public:
  using TeBayFeedback_Event = Event;

  explicit TeBayFeedback(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_FE_VIEW(Call, Req, Resp)                                                   \
  TeBayFE_##Call##_function Call() const { return TeBayFE_##Call##_function(FeBayFunction); } \
  TeBayFE_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYFEEDBACKAPI_CALLS(ORVO_FE_VIEW)
#undef ORVO_FE_VIEW
};

}  // namespace orvo
