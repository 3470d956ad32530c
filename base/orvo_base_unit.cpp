/*
 * Sets up and tears down the library's shared state, the RTTI cache, transport class
 * registrations, WinINet session and error texts, through one load counter that both entry points
 * share.
 */
#include "base/orvo_base_unit.h"

#include "base/orvo_error.h"
#include "base/orvo_rtti.h"
#include "base/transport_urlmon.h"
#include "base/transport_winhttp.h"
#include "base/transport_winhttp_com.h"
#include "base/transport_wininet.h"
#include "platform/rtl/units.h"

namespace orvo {

namespace {
// Built on first call, so it is usable even during static initialization of other units.
LoadCounter& Counter() {
  static LoadCounter c;
  return c;
}
}  // namespace

void InitializeBaseUnit() {
  Counter().Enter([] {
    ORVORTTICache = new TORVORTTICache;
    ClassRegistry::Register(TeBayWinInetHTTPLayer::kClassInfo);
    OpenWinInetSession();
    LoadErrorTexts();
    ClassRegistry::Register(TeBayUrlMonHTTPLayer::kClassInfo);
    ClassRegistry::Register(TeBayWinHttpHTTPLayer::kClassInfo);
    ClassRegistry::Register(TeBayWinHttpComHTTPLayer::kClassInfo);
  });
}

void FinalizeBaseUnit() {
  Counter().Leave([] {
    // Undoes the setup in reverse order; the class registrations are left in place.
    ReleaseErrorTexts();
    CloseWinInetSession();
    delete ORVORTTICache;
    ORVORTTICache = nullptr;
  });
}

}  // namespace orvo
