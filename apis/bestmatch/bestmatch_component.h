// TeBayBestMatch: the Best Match component. It is the client with one typed call view per
// operation: `getBestMatchItemDetails()` returns the view of getBestMatchItemDetails, whose
// Request() and Response() make the component's request and response be a
// TeBayBM_GetBestMatchItemDetailsRequest and a TeBayBM_GetBestMatchItemDetailsResponse (keeping
// objects already of those classes or of descendants, replacing others) and hand them out.
#pragma once

#include <orvo/apis/bestmatch/bestmatch_client.h>

namespace orvo {

using TeBayBM_Abstract_function = TeBayAbstractFunction;
#define ORVO_BESTMATCH_VIEW_TYPE(Call, Req, Resp) using TeBayBM_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYBESTMATCHAPI_CALLS(ORVO_BESTMATCH_VIEW_TYPE)
#undef ORVO_BESTMATCH_VIEW_TYPE

class TeBayBestMatch : public TeBayXmlComponent<TeBayBestMatch, TCustomeBayBestMatch> {
  ORVO_DECLARE_CLASS(TeBayBestMatch)

 public:
  using TeBayBestMatch_Event = Event;

  explicit TeBayBestMatch(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_BESTMATCH_VIEW(Call, Req, Resp)                                                  \
  TeBayBM_##Call##_function Call() const { return TeBayBM_##Call##_function(FeBayFunction); } \
  TeBayBM_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYBESTMATCHAPI_CALLS(ORVO_BESTMATCH_VIEW)
#undef ORVO_BESTMATCH_VIEW
};

}  // namespace orvo
