/*
 * Defines how a Return Management component is made from its class record: the factory passes the
 * owner straight to the constructor.
 */
#include <orvo/apis/returnmgt/returnmgt_component.h>

namespace orvo {

namespace {
TComponent* CreateReturnMgt(TComponent* owner) { return new TeBayReturnMgt(owner); }
}  // namespace

// kClassComponent is stated again here, as in the client's record.
constinit const ClassInfo TeBayReturnMgt::kClassInfo{.name = "TeBayReturnMgt",
                                             .parent = &TCustomeBayReturnMgt::kClassInfo,
                                             .create = &CreateReturnMgt,
                                             .flags = kClassComponent};

}  // namespace orvo
