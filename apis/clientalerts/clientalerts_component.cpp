/*
 * Provides the factory for TeBayClientAlert, whose parent class info has none; the version is not
 * repeated here, as the parent's entry holds it.
 */
#include <orvo/apis/clientalerts/clientalerts_component.h>

namespace orvo {

namespace {
TComponent* CreateClientAlert(TComponent* owner) { return new TeBayClientAlert(owner); }
}  // namespace

constinit const ClassInfo TeBayClientAlert::kClassInfo{.name = "TeBayClientAlert",
                                                       .parent = &TCustomeBayClientAlert::kClassInfo,
                                                       .create = &CreateClientAlert,
                                                       .flags = kClassComponent};

}  // namespace orvo
