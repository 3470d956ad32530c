// One-shot and periodic timers whose routine runs on a timer thread, like the multimedia timers
// the URL-moniker client uses for its time-outs.
//
//   uint32_t id = TimeSetEvent(1000, 500, &Routine, reinterpret_cast<uintptr_t>(this), TIME_ONESHOT);
//   TimeKillEvent(id);   // afterwards the routine neither runs nor is running
//
// TimeKillEvent synchronises with a routine that is running at that moment: it returns only when
// that routine has returned, so a killed timer never reaches an object destroyed after the kill.
// (Called from a routine itself, it returns at once; a routine must not wait for a thread that
// is killing its timer.) All routines run one after another on one shared timer thread; the
// resolution is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::mmtimer {

using TimerProc = void (*)(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);

inline constexpr uint32_t TIME_ONESHOT = 0x0000;
inline constexpr uint32_t TIME_PERIODIC = 0x0001;
inline constexpr uint32_t TIME_CALLBACK_FUNCTION = 0x0000;
inline constexpr uint32_t TIMERR_NOERROR = 0;
inline constexpr uint32_t MMSYSERR_INVALPARAM = 11;

// A non-zero id, or 0 when `routine` is null or the flags ask for something else than a
// function call.
uint32_t TimeSetEvent(uint32_t delay_ms, uint32_t resolution_ms, TimerProc routine, uintptr_t user, uint32_t flags);
// TIMERR_NOERROR, or MMSYSERR_INVALPARAM for an id that names no timer (also one that fired
// once and ended).
uint32_t TimeKillEvent(uint32_t id);

// For tests that decide when timers fire: while an object of this class lives, no timer fires
// on its own. FireArmed runs, on the calling thread, the routine of every timer armed at that
// moment, as if each were due (a one-shot timer ends with it); a kill synchronises with such a
// routine as with one on the timer thread. One object at a time.
class ManualTimers {
 public:
  ManualTimers();
  ~ManualTimers();
  ManualTimers(const ManualTimers&) = delete;
  ManualTimers& operator=(const ManualTimers&) = delete;

  size_t Armed() const;
  // The number of routines run.
  size_t FireArmed();
};

}  // namespace orvo::mmtimer
