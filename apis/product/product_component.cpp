/*
 * Supplies the class record that lets a Product component be created from its ClassInfo, given
 * only an owner.
 */
#include <orvo/apis/product/product_component.h>

namespace orvo {

namespace {
TComponent* CreateProduct(TComponent* owner) { return new TeBayProduct(owner); }
}  // namespace

// The service version stays in the parent's record; apiVersion is not set here.
constinit const ClassInfo TeBayProduct::kClassInfo{.name = "TeBayProduct",
                                             .parent = &TCustomeBayProduct::kClassInfo,
                                             .create = &CreateProduct,
                                             .flags = kClassComponent};

}  // namespace orvo
