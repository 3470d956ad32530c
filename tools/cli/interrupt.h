// Ctrl-C: the flag it sets, and waits that it ends (a call in flight is aborted through the
// component, so the library ends it cleanly).
#pragma once

#include <functional>

#include <orvo/base/engine/ebay.h>

namespace orvo::cli {

void InstallInterruptHandler();
bool Interrupted() noexcept;
// Runs the component's call on a thread of its own and aborts it when Ctrl-C comes.
bool RunInterruptible(TeBay& component);
// Runs `work`, a call of the component (or a walk over pages), on a thread of its own; an
// exception of `work` comes out here. The first Ctrl-C calls `noticed` (in this thread) and lets
// the work end itself (it asks Interrupted() where it can stop); a second one aborts the call in
// flight through the component, and a third ends the program.
bool RunInterruptible(TeBay& component, const std::function<bool()>& work, const std::function<void()>& noticed);
// Sleeps `seconds`; false when Ctrl-C came first.
bool SleepInterruptible(int seconds);

}  // namespace orvo::cli
