// TeBayProduct: the Product component. It is the client with one typed call view per operation:
// `findProducts()` returns the view of findProducts, whose Request() and Response() make the
// component's request and response be a TeBayP_FindProductsRequest and a
// TeBayP_FindProductsResponse (keeping objects already of those classes or of descendants,
// replacing others) and hand them out.
#pragma once

#include <orvo/apis/product/product_client.h>

namespace orvo {

using TeBayP_Abstract_function = TeBayAbstractFunction;
#define ORVO_P_VIEW_TYPE(Call, Req, Resp) using TeBayP_##Call##_function = TeBayCallView<Req, Resp>;
// The type of each call's view: TeBayCallView of the call's request and response classes.
ORVO_EBAYPRODUCTAPI_CALLS(ORVO_P_VIEW_TYPE)
#undef ORVO_P_VIEW_TYPE

class TeBayProduct : public TeBayXmlComponent<TeBayProduct, TCustomeBayProduct> {
  ORVO_DECLARE_CLASS(TeBayProduct)

 public:
  using TeBayProduct_Event = Event;

  explicit TeBayProduct(TComponent* owner = nullptr) : TeBayXmlComponent(owner) {}

#define ORVO_P_VIEW(Call, Req, Resp)                                                   \
  TeBayP_##Call##_function Call() const { return TeBayP_##Call##_function(FeBayFunction); } \
  TeBayP_##Call##_function get_##Call##_function() const { return Call(); }
  // The view of the call of that name (get_<Call>_function() is its older name):
  // TeBayCallView::Request() and TeBayCallView::Response() make the component's request and
  // response the call's classes and hand them out.
  ORVO_EBAYPRODUCTAPI_CALLS(ORVO_P_VIEW)
#undef ORVO_P_VIEW
};

}  // namespace orvo
