// TeBayProductMeta: the Product Metadata component. It is the client with one typed call view per
// operation: `getCompatibilitySearchNames()` returns the view of getCompatibilitySearchNames, whose
// Request() and Response() make the component's request and response be a
// TeBayPM_GetCompatibilitySearchNamesRequest and a TeBayPM_getCompatibilitySearchNamesResponse
// (keeping objects already of those classes or of descendants, replacing others) and hand them out.
#pragma once

#include <orvo/apis/productmeta/productmeta_client.h>

namespace orvo {

using TeBayPM_Abstract_function = TeBayAbstractFunction;
#define ORVO_PM_VIEW_TYPE(Call, Req, Resp) using TeBayPM_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYPRODUCTMETAAPI_CALLS(ORVO_PM_VIEW_TYPE)
#undef ORVO_PM_VIEW_TYPE

class TeBayProductMeta : public TeBayXmlComponent<TeBayProductMeta, TCustomeBayProductMeta> {
  ORVO_DECLARE_CLASS(TeBayProductMeta)

 public:
  using TeBayProductMeta_Event = Event;

  explicit TeBayProductMeta(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_PM_VIEW(Call, Req, Resp)                                                   \
  TeBayPM_##Call##_function Call() const { return TeBayPM_##Call##_function(FeBayFunction); } \
  TeBayPM_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYPRODUCTMETAAPI_CALLS(ORVO_PM_VIEW)
#undef ORVO_PM_VIEW
};

}  // namespace orvo
