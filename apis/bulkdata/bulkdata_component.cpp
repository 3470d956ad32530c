/*
 * Supplies the factory for TeBayBulkData; the new component receives the given owner, and its
 * class info names the client's as parent.
 */
#include <orvo/apis/bulkdata/bulkdata_component.h>

namespace orvo {

namespace {
TComponent* CreateBulkData(TComponent* owner) { return new TeBayBulkData(owner); }
}  // namespace

constinit const ClassInfo TeBayBulkData::kClassInfo{.name = "TeBayBulkData",
                                                    .parent = &TCustomeBayBulkData::kClassInfo,
                                                    .create = &CreateBulkData,
                                                    .flags = kClassComponent};

}  // namespace orvo
