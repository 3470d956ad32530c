/*
 * Provides the factory and class record of the Related Items Management component, the creatable
 * class on top of the client.
 */
#include <orvo/apis/relateditemsmgt/relateditemsmgt_component.h>

namespace orvo {

namespace {
TComponent* CreateRelatedItemsMgt(TComponent* owner) { return new TeBayRelatedItemsMgt(owner); }
}  // namespace

// The client's own record has a null create; this one fills it in.
constinit const ClassInfo TeBayRelatedItemsMgt::kClassInfo{.name = "TeBayRelatedItemsMgt",
                                             .parent = &TCustomeBayRelatedItemsMgt::kClassInfo,
                                             .create = &CreateRelatedItemsMgt,
                                             .flags = kClassComponent};

}  // namespace orvo
