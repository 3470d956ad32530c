// TeBayResolutionCaseMgt: the Resolution Case Management component. It is the client with one typed call view per
// operation: `getVersion()` returns the view of getVersion, whose Request() and Response() make
// the component's request and response be a TeBayRCM_GetVersionRequest and a
// TeBayRCM_GetVersionResponse (keeping objects already of those classes or of descendants,
// replacing others) and hand them out.
#pragma once

#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_client.h>

namespace orvo {

using TeBayRCM_Abstract_function = TeBayAbstractFunction;
#define ORVO_RCM_VIEW_TYPE(Call, Req, Resp) using TeBayRCM_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYRESOLUTIONCASEMGTAPI_CALLS(ORVO_RCM_VIEW_TYPE)
#undef ORVO_RCM_VIEW_TYPE

class TeBayResolutionCaseMgt : public TeBayXmlComponent<TeBayResolutionCaseMgt, TCustomeBayResolutionCaseMgt> {
  ORVO_DECLARE_CLASS(TeBayResolutionCaseMgt)

 public:
  using TeBayResolutionCaseMgt_Event = Event;

  explicit TeBayResolutionCaseMgt(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_RCM_VIEW(Call, Req, Resp)                                                            \
  TeBayRCM_##Call##_function Call() const { return TeBayRCM_##Call##_function(FeBayFunction); } \
  TeBayRCM_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYRESOLUTIONCASEMGTAPI_CALLS(ORVO_RCM_VIEW)
#undef ORVO_RCM_VIEW
};

}  // namespace orvo
