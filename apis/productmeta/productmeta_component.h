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
ORVO_EBAYPRODUCTMETAAPI_CALLS(ORVO_PM_VIEW_TYPE)
#undef ORVO_PM_VIEW_TYPE

class TeBayProductMeta : public TeBayXmlComponent<TeBayProductMeta, TCustomeBayProductMeta> {
  ORVO_DECLARE_CLASS(TeBayProductMeta)

 public:
  using TeBayProductMeta_Event = Event;

  explicit TeBayProductMeta(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

  // The views, one per call in character-code order of the names; all share one view object.
#define ORVO_PM_VIEW(Call, Req, Resp)                                                   \
  TeBayPM_##Call##_function Call() const { return TeBayPM_##Call##_function(FeBayFunction); } \
  TeBayPM_##Call##_function get_##Call##_function() const { return Call(); }
  ORVO_EBAYPRODUCTMETAAPI_CALLS(ORVO_PM_VIEW)
#undef ORVO_PM_VIEW
};

}  // namespace orvo
