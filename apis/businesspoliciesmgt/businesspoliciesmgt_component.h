// TeBayBusinessPoliciesMgt: the Business Policies Management component. It is the client with one typed call view per
// operation: `getVersion()` returns the view of getVersion, whose Request() and Response() make
// the component's request and response be a TeBayBPM_GetVersionRequest and a
// TeBayBPM_GetVersionResponse (keeping objects already of those classes or of descendants,
// replacing others) and hand them out.
#pragma once

#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_client.h>

namespace orvo {

using TeBayBPM_Abstract_function = TeBayAbstractFunction;
#define ORVO_BPM_VIEW_TYPE(Call, Req, Resp) using TeBayBPM_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYBUSINESSPOLICIESMGTAPI_CALLS(ORVO_BPM_VIEW_TYPE)
#undef ORVO_BPM_VIEW_TYPE

class TeBayBusinessPoliciesMgt : public TeBayXmlComponent<TeBayBusinessPoliciesMgt, TCustomeBayBusinessPoliciesMgt> {
  ORVO_DECLARE_CLASS(TeBayBusinessPoliciesMgt)

 public:
  using TeBayBusinessPoliciesMgt_Event = Event;

  explicit TeBayBusinessPoliciesMgt(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_BPM_VIEW(Call, Req, Resp)                                                            \
  TeBayBPM_##Call##_function Call() const { return TeBayBPM_##Call##_function(FeBayFunction); } \
  TeBayBPM_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYBUSINESSPOLICIESMGTAPI_CALLS(ORVO_BPM_VIEW)
#undef ORVO_BPM_VIEW
};

}  // namespace orvo
