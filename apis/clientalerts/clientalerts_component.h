// TeBayClientAlert: the Client Alerts component. It is the client with one typed call view per
// operation: `GetUserAlerts()` returns the view of GetUserAlerts, whose Request() and Response()
// make the component's request and response be a TeBayCA_GetUserAlertsRequestType and a
// TeBayCA_GetUserAlertsResponseType (the schema's types, keeping objects already of those classes
// or of descendants such as the element classes, replacing others) and hand them out.
#pragma once

#include <orvo/apis/clientalerts/clientalerts_client.h>

namespace orvo {

using TeBayCA_Abstract_function = TeBayAbstractFunction;
#define ORVO_CA_VIEW_TYPE(Call, Req, Resp) using TeBayCA_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYCLIENTALERTAPI_CALLS(ORVO_CA_VIEW_TYPE)
#undef ORVO_CA_VIEW_TYPE

class TeBayClientAlert : public TeBayXmlComponent<TeBayClientAlert, TCustomeBayClientAlert> {
  ORVO_DECLARE_CLASS(TeBayClientAlert)

 public:
  using TeBayClientAlert_Event = Event;

  explicit TeBayClientAlert(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_CA_VIEW(Call, Req, Resp)                                                            \
  TeBayCA_##Call##_function Call() const { return TeBayCA_##Call##_function(FeBayFunction); } \
  TeBayCA_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYCLIENTALERTAPI_CALLS(ORVO_CA_VIEW)
#undef ORVO_CA_VIEW
};

}  // namespace orvo
