// Start-up of run-time package 1: its schema units in one ordered table.
//
// The units start in table order and unload in reverse; a unit whose start fails (a class name
// already held by another class) stops the start-up there and its exception reaches the caller,
// the units before it staying started. Both routines are counted: only the first
// RuntimePackage1_Initialize and the balancing last RuntimePackage1_Finalize do the work. The
// package's service clients and components have nothing to do at start-up, and the base run-time
// is loaded by each unit first.
#pragma once

#include <span>

#include <orvo/platform/rtl/units.h>

namespace orvo {

void RuntimePackage1_Initialize();
void RuntimePackage1_Finalize();

// The package's schema units in start-up order.
std::span<const UnitRoutines> RuntimePackage1_Units() noexcept;

}  // namespace orvo
