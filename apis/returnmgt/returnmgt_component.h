// TeBayReturnMgt: the Return Management component. It is the client with one typed call view per
// operation: `getVersion()` returns the view of getVersion, whose Request() and Response() make
// the component's request and response be a TeBayRM_GetVersionRequest and a
// TeBayRM_GetVersionResponse (keeping objects already of those classes or of descendants,
// replacing others) and hand them out.
#pragma once

#include <orvo/apis/returnmgt/returnmgt_client.h>

namespace orvo {

using TeBayRM_Abstract_function = TeBayAbstractFunction;
#define ORVO_RM_VIEW_TYPE(Call, Req, Resp) using TeBayRM_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYRETURNMGTAPI_CALLS(ORVO_RM_VIEW_TYPE)
#undef ORVO_RM_VIEW_TYPE

class TeBayReturnMgt : public TeBayXmlComponent<TeBayReturnMgt, TCustomeBayReturnMgt> {
  ORVO_DECLARE_CLASS(TeBayReturnMgt)

 public:
  using TeBayReturnMgt_Event = Event;

  explicit TeBayReturnMgt(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_RM_VIEW(Call, Req, Resp)                                                            \
  TeBayRM_##Call##_function Call() const { return TeBayRM_##Call##_function(FeBayFunction); } \
  TeBayRM_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYRETURNMGTAPI_CALLS(ORVO_RM_VIEW)
#undef ORVO_RM_VIEW
};

}  // namespace orvo
