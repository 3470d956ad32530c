/*
 * Ties TeBayFinding to its class record: the client's record is the parent, and the creation
 * function supplies the new component that the client's own record cannot.
 */
#include <orvo/apis/finding/finding_component.h>

namespace orvo {

namespace {
TComponent* CreateFinding(TComponent* owner) { return new TeBayFinding(owner); }
}  // namespace

constinit const ClassInfo TeBayFinding::kClassInfo{.name = "TeBayFinding",
                                                   .parent = &TCustomeBayFinding::kClassInfo,
                                                   .create = &CreateFinding,
                                                   .flags = kClassComponent};

}  // namespace orvo
