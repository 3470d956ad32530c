// TeBayBulkData: the Bulk Data Exchange component. It is the client with one typed call view per
// operation: `createUploadJob()` returns the view of createUploadJob, whose Request() and
// Response() make the component's request and response be a TeBayBD_CreateUploadJobRequest and
// a TeBayBD_CreateUploadJobResponse (keeping objects already of those classes or of descendants,
// replacing others) and hand them out.
#pragma once

#include <orvo/apis/bulkdata/bulkdata_client.h>

namespace orvo {

using TeBayBD_Abstract_function = TeBayAbstractFunction;
#define ORVO_BD_VIEW_TYPE(Call, Req, Resp) using TeBayBD_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYBULKDATAAPI_CALLS(ORVO_BD_VIEW_TYPE)
#undef ORVO_BD_VIEW_TYPE

class TeBayBulkData : public TeBayXmlComponent<TeBayBulkData, TCustomeBayBulkData> {
  ORVO_DECLARE_CLASS(TeBayBulkData)

 public:
  using TeBayBulkData_Event = Event;

  explicit TeBayBulkData(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_BD_VIEW(Call, Req, Resp)                                                            \
  TeBayBD_##Call##_function Call() const { return TeBayBD_##Call##_function(FeBayFunction); } \
  TeBayBD_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYBULKDATAAPI_CALLS(ORVO_BD_VIEW)
#undef ORVO_BD_VIEW
};

}  // namespace orvo
