/*
 * Lets a TeBayBestMatch be made through its class info: CreateBestMatch fills the factory slot
 * that the parent's class info leaves null.
 */
#include <orvo/apis/bestmatch/bestmatch_component.h>

namespace orvo {

namespace {
TComponent* CreateBestMatch(TComponent* owner) { return new TeBayBestMatch(owner); }
}  // namespace

constinit const ClassInfo TeBayBestMatch::kClassInfo{.name = "TeBayBestMatch",
                                                     .parent = &TCustomeBayBestMatch::kClassInfo,
                                                     .create = &CreateBestMatch,
                                                     .flags = kClassComponent};

}  // namespace orvo
