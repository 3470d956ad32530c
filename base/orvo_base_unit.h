// Loading and unloading of the base run-time.
//
// Start-up order: the property cache is created, the default transport is registered and its
// process-wide session opened, the error texts are loaded, then the other transports are
// registered. Unloading runs in reverse; the property cache is freed last. Both are counted:
// only the first Initialize and the balancing last Finalize do the work.
#pragma once

namespace orvo {

struct ClassInfo;

void InitializeBaseUnit();
void FinalizeBaseUnit();
// Starts the base run-time when it is not started, as a counted start that is balanced at
// process exit; does nothing when it runs already. Every component calls it when it is made,
// so that an application need not call InitializeBaseUnit itself.
void StartBaseUnitOnFirstUse();
// Starts a service's units on the first use of its client: when `probe`, a class of those units,
// is not registered yet, runs `initialize` as a counted start that `finalize` balances at process
// exit; does nothing when the units run already (started by the application or before).
void StartUnitsOnFirstUse(const ClassInfo& probe, void (*initialize)(), void (*finalize)());

// Keeps the base run-time loaded for its lifetime.
class BaseUnitScope {
 public:
  BaseUnitScope() { InitializeBaseUnit(); }
  ~BaseUnitScope() { FinalizeBaseUnit(); }
  BaseUnitScope(const BaseUnitScope&) = delete;
  BaseUnitScope& operator=(const BaseUnitScope&) = delete;
};

}  // namespace orvo
