/*
 * Supplies the run-time class record of the Shopping component, linked to its client class as
 * parent and to a factory that builds one for an owner.
 */
#include <orvo/apis/shopping/shopping_component.h>

namespace orvo {

namespace {
TComponent* CreateShopping(TComponent* owner) { return new TeBayShopping(owner); }
}  // namespace

constinit const ClassInfo TeBayShopping::kClassInfo{.name = "TeBayShopping",
                                                    .parent = &TCustomeBayShopping::kClassInfo,
                                                    .create = &CreateShopping,
                                                    .flags = kClassComponent};

}  // namespace orvo
