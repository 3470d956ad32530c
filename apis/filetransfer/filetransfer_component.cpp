/*
 * Lets a TeBayFileTransfer be made from its class record, which names the client's record as
 * parent and carries a creation function that returns a new component for the given owner.
 */
#include <orvo/apis/filetransfer/filetransfer_component.h>

namespace orvo {

namespace {
TComponent* CreateFileTransfer(TComponent* owner) { return new TeBayFileTransfer(owner); }
}  // namespace

constinit const ClassInfo TeBayFileTransfer::kClassInfo{.name = "TeBayFileTransfer",
                                                        .parent = &TCustomeBayFileTransfer::kClassInfo,
                                                        .create = &CreateFileTransfer,
                                                        .flags = kClassComponent};

}  // namespace orvo
