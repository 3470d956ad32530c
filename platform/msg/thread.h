// Threads: created suspended, resumed once, detached, with best-effort priorities.
//
// A thread runs its routine once, after ResumeThread. It is never joined: whoever holds the
// handle closes it (the thread may close its own handle from inside the routine), and an owner
// that must not go on before the thread is done waits with WaitForThreadEnd on the thread's id,
// which stays valid whoever closed the handle. When WaitForThreadEnd reports the end, the
// routine has returned and the thread's windows and message queue are gone; the thread touches
// nothing of the caller's any more and leaves the system a moment later.
//
// The layer starts no helper threads of its own. LiveThreadCount tells how many threads created
// here have not yet ended, so an application (or a test) can check that none is left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <orvo/platform/msg/types.h>

namespace orvo::msg {

// The host's priority levels, idle to time-critical. On Linux they become per-thread nice values
// relative to the process's own: idle 19 and time-critical -20 absolute, the others base+10,
// +5, 0, -5, -10 (clamped to -20..19).
inline constexpr int kPriorityIdle = -15;
inline constexpr int kPriorityLowest = -2;
inline constexpr int kPriorityLower = -1;
inline constexpr int kPriorityNormal = 0;
inline constexpr int kPriorityHigher = 1;
inline constexpr int kPriorityHighest = 2;
inline constexpr int kPriorityTimeCritical = 15;

// A routine with its argument; the value returned is the thread's exit code.
using ThreadRoutine = std::uint32_t (*)(void* argument);

enum class ThreadStart {
  kSuspended,  // the routine waits for ResumeThread
  kRunning,    // the routine starts at once
};

// The result of CreateThread; handle and id are 0 when the thread could not be created.
struct CreatedThread {
  ThreadHandle handle = 0;
  ThreadId id = 0;
  explicit operator bool() const { return handle != 0; }
};

// Exit code of a thread whose routine let an exception escape (the exception is swallowed).
inline constexpr std::uint32_t kExitCodeUncaughtException = 0xE0000001u;

// Creates a thread with the default stack size running routine(argument). A failure of the
// system (no resources) gives an empty result; a null routine raises orvo::EArgumentError.
CreatedThread CreateThread(ThreadRoutine routine, void* argument,
                           ThreadStart start = ThreadStart::kSuspended);
CreatedThread CreateThread(std::function<std::uint32_t()> body,
                           ThreadStart start = ThreadStart::kSuspended);

// Lets a suspended thread run its routine. False for an unknown handle or a thread that was
// already resumed.
bool ResumeThread(ThreadHandle handle);

// Sets the priority to one of the levels above (another value raises orvo::EArgumentError).
// Best effort: false when the system refuses (raising a priority usually needs privileges, and
// without them a lowered priority cannot be raised back), the thread has ended, or the handle is
// unknown. A refusal changes nothing else: the thread runs as before, or when resumed.
bool SetThreadPriority(ThreadHandle handle, int level);

// The last level set successfully (kPriorityNormal at first); empty for an unknown handle.
std::optional<int> GetThreadPriority(ThreadHandle handle);

// Closes the handle; the thread goes on and cleans up after itself. Closing the handle of a
// thread that was never resumed cancels it: it ends without running its routine. False for an
// unknown handle.
bool CloseThreadHandle(ThreadHandle handle);

// Waits until the thread with this id has ended; true when it has (also at once for an id of no
// running thread created here), false at the time-out. Waiting for the calling thread itself
// raises orvo::EArgumentError.
bool WaitForThreadEnd(ThreadId id, std::uint32_t timeout_ms = kInfinite);

// The exit code once the thread has ended; empty while it runs or for an unknown handle.
std::optional<std::uint32_t> GetThreadExitCode(ThreadHandle handle);

// The calling thread's id.
ThreadId CurrentThreadId();

// Sleeps the calling thread.
void Sleep(std::uint32_t ms);

// Threads created here whose end WaitForThreadEnd would not yet report.
std::size_t LiveThreadCount();

}  // namespace orvo::msg
