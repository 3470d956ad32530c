/*
 * Makes Product Metadata components creatable through their class record, whose factory takes an
 * owner and returns the new object.
 */
#include <orvo/apis/productmeta/productmeta_component.h>

namespace orvo {

namespace {
TComponent* CreateProductMeta(TComponent* owner) { return new TeBayProductMeta(owner); }
}  // namespace

// Naming the client as parent places the component below TeBayXmlClient.
constinit const ClassInfo TeBayProductMeta::kClassInfo{.name = "TeBayProductMeta",
                                             .parent = &TCustomeBayProductMeta::kClassInfo,
                                             .create = &CreateProductMeta,
                                             .flags = kClassComponent};

}  // namespace orvo
