/*
 * Completes the class record of TeBayMerchantData with the client's record as parent and a
 * creation function, so that a component can be made for an owner without naming its type.
 */
#include <orvo/apis/merchantdata/merchantdata_component.h>

namespace orvo {

namespace {
TComponent* CreateMerchantData(TComponent* owner) { return new TeBayMerchantData(owner); }
}  // namespace

constinit const ClassInfo TeBayMerchantData::kClassInfo{.name = "TeBayMerchantData",
                                                        .parent = &TCustomeBayMerchantData::kClassInfo,
                                                        .create = &CreateMerchantData,
                                                        .flags = kClassComponent};

}  // namespace orvo
