// Ctrl-C: the flag it sets, and waits that it ends (a call in flight is aborted through the
// component, so the library ends it cleanly).
#pragma once

#include <orvo/base/engine/ebay.h>

namespace orvo::cli {

void InstallInterruptHandler();
bool Interrupted() noexcept;
// Runs the component's call on a thread of its own and aborts it when Ctrl-C comes.
bool RunInterruptible(TeBay& component);
// Sleeps `seconds`; false when Ctrl-C came first.
bool SleepInterruptible(int seconds);

}  // namespace orvo::cli
