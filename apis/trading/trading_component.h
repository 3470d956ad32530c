// TeBayTrading: the Trading component. It is the Trading client with one typed call view per
// operation: `AddItem()` returns the view of AddItem, whose Request() and Response() make the
// component's request and response be a TeBayT_AddItemRequest and a TeBayT_AddItemResponse
// (keeping objects already of those classes or of descendants, replacing others) and hand
// them out. `EPS()` is the picture-service view.
#pragma once

#include <orvo/apis/trading/trading_client.h>

namespace orvo {

using TeBayT_EPS_function = TeBayCallView<TeBayT_EPSRequestType, TeBayT_EPSResponseType>;
#define ORVO_TRADING_VIEW_TYPE(Call, Req, Resp) using TeBayT_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYTRADINGAPI_CALLS(ORVO_TRADING_VIEW_TYPE)
#undef ORVO_TRADING_VIEW_TYPE

class TeBayTrading : public TeBayXmlComponent<TeBayTrading, TCustomeBayTrading> {
  ORVO_DECLARE_CLASS(TeBayTrading)

 public:
  using TeBayTrading_Event = Event;

  explicit TeBayTrading(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

  // The picture-service view: its request and response are a TeBayT_EPSRequestType and a
  // TeBayT_EPSResponseType (get_EPS_function() is the same view under its older name).
  TeBayT_EPS_function EPS() const { return TeBayT_EPS_function(FeBayFunction); }
  TeBayT_EPS_function get_EPS_function() const { return EPS(); }
#define ORVO_TRADING_VIEW(Call, Req, Resp)                                                       \
  TeBayT_##Call##_function Call() const { return TeBayT_##Call##_function(FeBayFunction); }      \
  TeBayT_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYTRADINGAPI_CALLS(ORVO_TRADING_VIEW)
#undef ORVO_TRADING_VIEW
};

}  // namespace orvo
