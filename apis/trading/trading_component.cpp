#include "apis/trading/trading_component.h"

namespace orvo {

namespace {
TComponent* CreateTrading(TComponent* owner) { return new TeBayTrading(owner); }
}  // namespace

constinit const ClassInfo TeBayTrading::kClassInfo{
    .name = "TeBayTrading", .parent = &TCustomeBayTrading::kClassInfo, .create = &CreateTrading, .flags = kClassComponent};

TeBayTrading::TeBayTrading(TComponent* owner) : TCustomeBayTrading(owner), FeBayFunction(new TeBayAbstractFunction(this)) {}

TeBayTrading::~TeBayTrading() {
  BeforeDestruction();
  delete FeBayFunction;
  FeBayFunction = nullptr;
}

void TeBayTrading::SetOnSuccess(TeBayTrading_Event handler) {
  TCustomeBayTrading::SetOnSuccess(
      handler ? TCustomeBayTrading_Event([h = std::move(handler)](TCustomeBayTrading* s) { h(static_cast<TeBayTrading*>(s)); })
              : TCustomeBayTrading_Event());
}

void TeBayTrading::SetOnError(TeBayTrading_Event handler) {
  TCustomeBayTrading::SetOnError(
      handler ? TCustomeBayTrading_Event([h = std::move(handler)](TCustomeBayTrading* s) { h(static_cast<TeBayTrading*>(s)); })
              : TCustomeBayTrading_Event());
}

}  // namespace orvo
