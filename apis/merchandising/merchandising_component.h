// TeBayMerchandising: the Merchandising component. It is the client with one typed call view per
// operation: `getDeals()` returns the view of getDeals, whose Request() and Response() make the
// component's request and response be a TeBayM_GetDealsRequest and a TeBayM_getDealsResponse
// (keeping objects already of those classes or of descendants, replacing others) and hand them
// out.
#pragma once

#include <orvo/apis/merchandising/merchandising_client.h>

namespace orvo {

using TeBayM_Abstract_function = TeBayAbstractFunction;
#define ORVO_MERCHANDISING_VIEW_TYPE(Call, Req, Resp) using TeBayM_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYMERCHANDISINGAPI_CALLS(ORVO_MERCHANDISING_VIEW_TYPE)
#undef ORVO_MERCHANDISING_VIEW_TYPE

class TeBayMerchandising : public TeBayXmlComponent<TeBayMerchandising, TCustomeBayMerchandising> {
  ORVO_DECLARE_CLASS(TeBayMerchandising)

 public:
  using TeBayMerchandising_Event = Event;

  explicit TeBayMerchandising(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_MERCHANDISING_VIEW(Call, Req, Resp)                                            \
  TeBayM_##Call##_function Call() const { return TeBayM_##Call##_function(FeBayFunction); } \
  TeBayM_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYMERCHANDISINGAPI_CALLS(ORVO_MERCHANDISING_VIEW)
#undef ORVO_MERCHANDISING_VIEW
};

}  // namespace orvo
