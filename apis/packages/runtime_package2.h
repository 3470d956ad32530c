// Start-up of run-time package 2: its schema units in one ordered table (Return Management,
// Resolution Case Management, Business Policies Management, Related Items Management).
//
// As package 1's: the units start in table order and unload in reverse; a unit whose start
// fails (a class name already held by another class) stops the start-up there and its exception
// reaches the caller, the units before it staying started. Both routines are counted. The
// package's service clients and components have nothing to do at start-up, and each unit loads
// the base run-time first.
#pragma once

#include <span>

#include <orvo/platform/rtl/units.h>

namespace orvo {

void RuntimePackage2_Initialize();
void RuntimePackage2_Finalize();

// The package's schema units in start-up order.
std::span<const UnitRoutines> RuntimePackage2_Units() noexcept;

}  // namespace orvo
