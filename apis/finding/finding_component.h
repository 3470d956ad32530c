// TeBayFinding: the Finding component. It is the client with one typed call view per operation:
// `findItemsByKeywords()` returns the view of findItemsByKeywords, whose Request() and Response()
// make the component's request and response be a TeBayF_FindItemsByKeywordsRequest and a
// TeBayF_FindItemsByKeywordsResponse (keeping objects already of those classes or of descendants,
// replacing others) and hand them out.
#pragma once

#include <orvo/apis/finding/finding_client.h>

namespace orvo {

using TeBayF_Abstract_function = TeBayAbstractFunction;
#define ORVO_FINDING_VIEW_TYPE(Call, Req, Resp) using TeBayF_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYFINDINGAPI_CALLS(ORVO_FINDING_VIEW_TYPE)
#undef ORVO_FINDING_VIEW_TYPE

class TeBayFinding : public TeBayXmlComponent<TeBayFinding, TCustomeBayFinding> {
  ORVO_DECLARE_CLASS(TeBayFinding)

 public:
  using TeBayFinding_Event = Event;

  explicit TeBayFinding(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_FINDING_VIEW(Call, Req, Resp)                                                  \
  TeBayF_##Call##_function Call() const { return TeBayF_##Call##_function(FeBayFunction); } \
  TeBayF_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYFINDINGAPI_CALLS(ORVO_FINDING_VIEW)
#undef ORVO_FINDING_VIEW
};

}  // namespace orvo
