/*
 * Gives TeBayBusinessPoliciesMgt a class info with a working factory, which is what separates it
 * from its parent's entry, where create is null.
 */
#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_component.h>

namespace orvo {

namespace {
TComponent* CreateBusinessPoliciesMgt(TComponent* owner) { return new TeBayBusinessPoliciesMgt(owner); }
}  // namespace

constinit const ClassInfo TeBayBusinessPoliciesMgt::kClassInfo{.name = "TeBayBusinessPoliciesMgt",
                                             .parent = &TCustomeBayBusinessPoliciesMgt::kClassInfo,
                                             .create = &CreateBusinessPoliciesMgt,
                                             .flags = kClassComponent};

}  // namespace orvo
