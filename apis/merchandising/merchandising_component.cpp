/*
 * Gives TeBayMerchandising a class record whose parent is the client's record and whose creation
 * function allocates the component with the owner passed in, so it can be made from the record
 * alone.
 */
#include <orvo/apis/merchandising/merchandising_component.h>

namespace orvo {

namespace {
TComponent* CreateMerchandising(TComponent* owner) { return new TeBayMerchandising(owner); }
}  // namespace

constinit const ClassInfo TeBayMerchandising::kClassInfo{.name = "TeBayMerchandising",
                                                         .parent = &TCustomeBayMerchandising::kClassInfo,
                                                         .create = &CreateMerchandising,
                                                         .flags = kClassComponent};

}  // namespace orvo
