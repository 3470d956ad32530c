#include "base/orvo_base_unit.h"

#include "base/orvo_error.h"
#include "base/orvo_rtti.h"
#include "platform/rtl/units.h"

namespace orvo {

namespace {
LoadCounter& Counter() {
  static LoadCounter c;
  return c;
}
}  // namespace

void InitializeBaseUnit() {
  Counter().Enter([] {
    ORVORTTICache = new TORVORTTICache;
    LoadErrorTexts();
  });
}

void FinalizeBaseUnit() {
  Counter().Leave([] {
    ReleaseErrorTexts();
    delete ORVORTTICache;
    ORVORTTICache = nullptr;
  });
}

}  // namespace orvo
