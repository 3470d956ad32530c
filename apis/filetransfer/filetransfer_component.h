// TeBayFileTransfer: the File Transfer component. It is the client with the typed call views
// `downloadFile()` and `uploadFile()`: a view's Request() and Response() make the component's
// request and response be of its call's classes (keeping objects already of those classes or of
// descendants, replacing others) and hand them out. Both views share one view object.
#pragma once

#include <orvo/apis/filetransfer/filetransfer_client.h>

namespace orvo {

using TeBayFT_Abstract_function = TeBayAbstractFunction;
#define ORVO_FT_VIEW_TYPE(Call, Req, Resp) using TeBayFT_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYFILETRANSFERAPI_CALLS(ORVO_FT_VIEW_TYPE)
#undef ORVO_FT_VIEW_TYPE

class TeBayFileTransfer : public TeBayXmlComponent<TeBayFileTransfer, TCustomeBayFileTransfer> {
  ORVO_DECLARE_CLASS(TeBayFileTransfer)

 public:
  using TeBayFileTransfer_Event = Event;

  explicit TeBayFileTransfer(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_FT_VIEW(Call, Req, Resp)                                                            \
  TeBayFT_##Call##_function Call() const { return TeBayFT_##Call##_function(FeBayFunction); } \
  TeBayFT_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYFILETRANSFERAPI_CALLS(ORVO_FT_VIEW)
#undef ORVO_FT_VIEW
};

}  // namespace orvo
