/*
 * Connects the Resolution Case Management component to the class system with a factory function
 * and a constant record naming its parent.
 */
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_component.h>

namespace orvo {

namespace {
// Has the plain function signature that the create field takes, since a constructor's address
// cannot be stored.
TComponent* CreateResolutionCaseMgt(TComponent* owner) { return new TeBayResolutionCaseMgt(owner); }
}  // namespace

constinit const ClassInfo TeBayResolutionCaseMgt::kClassInfo{.name = "TeBayResolutionCaseMgt",
                                             .parent = &TCustomeBayResolutionCaseMgt::kClassInfo,
                                             .create = &CreateResolutionCaseMgt,
                                             .flags = kClassComponent};

}  // namespace orvo
