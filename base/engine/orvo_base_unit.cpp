#include <orvo/base/engine/orvo_base_unit.h>

#include <cstdlib>

#include <orvo/base/error/orvo_error.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/transports/transport_urlmon.h>
#include <orvo/base/transports/transport_winhttp.h>
#include <orvo/base/transports/transport_winhttp_com.h>
#include <orvo/base/transports/transport_wininet.h>
#include <orvo/platform/rtl/object.h>
#include <orvo/platform/rtl/units.h>

namespace orvo {

namespace {
LoadCounter& Counter() {
  static LoadCounter c;
  return c;
}

// The property cache's first use starts the base run-time. Set ahead of every other static
// initialiser of this library, so no cache use made while it loads can miss it.
[[gnu::constructor(101)]] void HookCacheStart() { SetPropertyCacheStart(&StartBaseUnitOnFirstUse); }

void Start() {
  ORVORTTICache.store(new TORVORTTICache, std::memory_order_release);
  ClassRegistry::Register(TeBayWinInetHTTPLayer::kClassInfo);
  OpenWinInetSession();
  LoadErrorTexts();
  ClassRegistry::Register(TeBayUrlMonHTTPLayer::kClassInfo);
  ClassRegistry::Register(TeBayWinHttpHTTPLayer::kClassInfo);
  ClassRegistry::Register(TeBayWinHttpComHTTPLayer::kClassInfo);
}
}  // namespace

void InitializeBaseUnit() { Counter().Enter(&Start); }

void StartBaseUnitOnFirstUse() {
  // The exit handler runs before the destructors of statics made earlier (the counter among
  // them) and after those of statics made later, such as a component at namespace scope.
  if (Counter().EnterIfIdle(&Start)) std::atexit([] { FinalizeBaseUnit(); });
}

void FinalizeBaseUnit() {
  Counter().Leave([] {
    ReleaseErrorTexts();
    CloseWinInetSession();
    delete ORVORTTICache.exchange(nullptr, std::memory_order_acq_rel);
  });
}

}  // namespace orvo
