/*
 * Supplies the run-time class record of the Trading component, with the factory that builds one
 * for an owner.
 */
#include <orvo/apis/trading/trading_component.h>

namespace orvo {

namespace {
TComponent* CreateTrading(TComponent* owner) { return new TeBayTrading(owner); }
}  // namespace

constinit const ClassInfo TeBayTrading::kClassInfo{
    .name = "TeBayTrading", .parent = &TCustomeBayTrading::kClassInfo, .create = &CreateTrading, .flags = kClassComponent};

}  // namespace orvo
