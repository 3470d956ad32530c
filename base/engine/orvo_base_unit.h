// Loading and unloading of the base run-time.
//
// Start-up order: the property cache is created, the default transport is registered and its
// process-wide session opened, the error texts are loaded, then the other transports are
// registered. Unloading runs in reverse; the property cache is freed last. Both are counted:
// only the first Initialize and the balancing last Finalize do the work.
#pragma once

#include <cxxabi.h>

#include <orvo/base/model/orvo_schema_unload.h>  // StartUnitsIfNotRegistered

// The handle of the library (or executable) this code is linked into, as static destructors use.
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace orvo {

void InitializeBaseUnit();
void FinalizeBaseUnit();
// Starts the base run-time when it is not started, as a counted start that is balanced at
// process exit; does nothing when it runs already. Every component calls it when it is made,
// so that an application need not call InitializeBaseUnit itself.
// The property cache's first use calls it too.
void StartBaseUnitOnFirstUse();

// Starts a service's units on the first use of its client: when `probe` is not registered yet,
// runs `initialize` as a counted start that `finalize` balances; does nothing when the units run
// already. The balancing belongs to the library that calls this, which compiles its own copy:
// it runs when that library is unloaded or at process exit, whichever comes first, so `finalize`
// (code of that library or of one it links) never runs once that code is gone. Later starts are
// balanced first.
static inline void StartUnitsOnFirstUse(const ClassInfo& probe, void (*initialize)(), void (*finalize)()) {
  if (!StartUnitsIfNotRegistered(probe, initialize)) return;
  // The calling library's own handle ties the handler to its dlclose; the executable's ties it to
  // the process exit.
  abi::__cxa_atexit([](void* f) { reinterpret_cast<void (*)()>(f)(); }, reinterpret_cast<void*>(finalize),
                    &__dso_handle);
}

// Keeps the base run-time loaded for its lifetime.
class BaseUnitScope {
 public:
  BaseUnitScope() { InitializeBaseUnit(); }
  ~BaseUnitScope() { FinalizeBaseUnit(); }
  BaseUnitScope(const BaseUnitScope&) = delete;
  BaseUnitScope& operator=(const BaseUnitScope&) = delete;
};

}  // namespace orvo
