// TeBayShopping: the Shopping component. It is the client with one typed call view per operation:
// `GetSingleItem()` returns the view of GetSingleItem, whose Request() and Response() make the
// component's request and response be a TeBayS_GetSingleItemRequest and a
// TeBayS_GetSingleItemResponse (the element classes; keeping objects already of those classes or
// of descendants, replacing others) and hand them out.
#pragma once

#include <orvo/apis/shopping/shopping_client.h>

namespace orvo {

using TeBayS_Abstract_function = TeBayAbstractFunction;
#define ORVO_SHOPPING_VIEW_TYPE(Call, Req, Resp) using TeBayS_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYSHOPPINGAPI_CALLS(ORVO_SHOPPING_VIEW_TYPE)
#undef ORVO_SHOPPING_VIEW_TYPE

class TeBayShopping : public TeBayXmlComponent<TeBayShopping, TCustomeBayShopping> {
  ORVO_DECLARE_CLASS(TeBayShopping)

 public:
  using TeBayShopping_Event = Event;

  explicit TeBayShopping(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_SHOPPING_VIEW(Call, Req, Resp)                                                 \
  TeBayS_##Call##_function Call() const { return TeBayS_##Call##_function(FeBayFunction); } \
  TeBayS_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYSHOPPINGAPI_CALLS(ORVO_SHOPPING_VIEW)
#undef ORVO_SHOPPING_VIEW
};

}  // namespace orvo
