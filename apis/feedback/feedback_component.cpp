/*
 * Connects TeBayFeedback to the class info system with a factory that returns a new component,
 * built with the owner it is given.
 */
#include <orvo/apis/feedback/feedback_component.h>

namespace orvo {

namespace {
TComponent* CreateFeedback(TComponent* owner) { return new TeBayFeedback(owner); }
}  // namespace

constinit const ClassInfo TeBayFeedback::kClassInfo{.name = "TeBayFeedback",
                                             .parent = &TCustomeBayFeedback::kClassInfo,
                                             .create = &CreateFeedback,
                                             .flags = kClassComponent};

}  // namespace orvo
