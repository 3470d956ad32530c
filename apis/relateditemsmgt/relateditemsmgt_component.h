// TeBayRelatedItemsMgt: the Related Items Management component. It is the client with one typed call view per
// operation: `getVersion()` returns the view of getVersion, whose Request() and Response() make
// the component's request and response be a TeBayRIM_GetVersionRequest and a
// TeBayRIM_GetVersionResponse (keeping objects already of those classes or of descendants,
// replacing others) and hand them out.
#pragma once

#include <orvo/apis/relateditemsmgt/relateditemsmgt_client.h>

namespace orvo {

using TeBayRIM_Abstract_function = TeBayAbstractFunction;
#define ORVO_RIM_VIEW_TYPE(Call, Req, Resp) using TeBayRIM_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYRELATEDITEMSMGTAPI_CALLS(ORVO_RIM_VIEW_TYPE)
#undef ORVO_RIM_VIEW_TYPE

class TeBayRelatedItemsMgt : public TeBayXmlComponent<TeBayRelatedItemsMgt, TCustomeBayRelatedItemsMgt> {
  ORVO_DECLARE_CLASS(TeBayRelatedItemsMgt)

 public:
  using TeBayRelatedItemsMgt_Event = Event;

  explicit TeBayRelatedItemsMgt(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_RIM_VIEW(Call, Req, Resp)                                                            \
  TeBayRIM_##Call##_function Call() const { return TeBayRIM_##Call##_function(FeBayFunction); } \
  TeBayRIM_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYRELATEDITEMSMGTAPI_CALLS(ORVO_RIM_VIEW)
#undef ORVO_RIM_VIEW
};

}  // namespace orvo
