/*
 * Runs timer routines on one background thread that sleeps until the earliest due time, or on the
 * caller's thread in manual mode. The lock guards the timer map and the mark of the running
 * routine, but is released while a routine runs, so a routine may add or kill timers itself.
 * `changed_` wakes the thread when timers or mode change; `ran_` wakes those waiting for a routine
 * to end.
 */
#include <orvo/platform/http/mmtimer.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo::mmtimer {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  Clock::time_point due;
  uint32_t period_ms = 0;  // 0: one-shot
  TimerProc routine = nullptr;
  uintptr_t user = 0;
};

class TimerService {
 public:
  static TimerService& Instance() {
    static auto* service = new TimerService;  // its thread runs until the process ends
    return *service;
  }

  uint32_t Add(uint32_t delay_ms, uint32_t period_ms, TimerProc routine, uintptr_t user) {
    std::lock_guard guard(lock_);
    // The thread starts with the first timer. Loop needs the lock held here, so it first looks at
    // the map after the timer is in it.
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    uint32_t id = next_id_++;
    // After the largest id the counter wraps to 0, which is skipped because 0 means failure to
    // callers and "none" in `running_`.
    if (next_id_ == 0) next_id_ = 1;
    timers_[id] = Timer{Clock::now() + std::chrono::milliseconds(delay_ms), period_ms, routine, user};
    changed_.notify_all();
    return id;
  }

  uint32_t Kill(uint32_t id) {
    std::unique_lock guard(lock_);
    bool known = timers_.erase(id) > 0;
    if (running_ == id) {
      known = true;
      // Waiting means the routine no longer uses its `user` value once Kill returns. A routine
      // killing its own timer must not wait, as it would wait for itself. A caller must not hold a
      // lock that the routine needs.
      if (std::this_thread::get_id() != running_thread_) ran_.wait(guard, [&] { return running_ != id; });
    }
    changed_.notify_all();
    return known ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
  }

  void SetManual(bool manual) {
    std::lock_guard guard(lock_);
    manual_ = manual;
    changed_.notify_all();
  }

  size_t Armed() {
    std::lock_guard guard(lock_);
    return timers_.size();
  }

  size_t FireArmed() {
    std::unique_lock guard(lock_);
    ran_.wait(guard, [&] { return running_ == 0; });  // one routine at a time, wherever it runs
    // The ids are copied because routines may change the map during the round; timers they add are
    // not fired in it. Calling this from inside a routine would block forever on the wait above.
    std::vector<uint32_t> ids;
    for (const auto& [id, timer] : timers_) ids.push_back(id);
    size_t fired = 0;
    for (uint32_t id : ids) {
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;  // killed by a routine run before it
      Run(guard, it, Clock::now() + std::chrono::milliseconds(it->second.period_ms));
      ++fired;
    }
    return fired;
  }

 private:
  // Runs the timer's routine with the lock released; a one-shot timer ends first, a periodic
  // one comes again at `next`.
  void Run(std::unique_lock<std::mutex>& guard, std::map<uint32_t, Timer>::iterator it, Clock::time_point next) {
    uint32_t id = it->first;
    // Copied because the entry is erased below or may be killed while the lock is released.
    Timer timer = it->second;
    if (timer.period_ms) {
      it->second.due = next;
    } else {
      timers_.erase(it);
    }
    running_ = id;
    running_thread_ = std::this_thread::get_id();
    guard.unlock();
    timer.routine(id, 0, timer.user, 0, 0);
    guard.lock();
    running_ = 0;
    running_thread_ = {};
    ran_.notify_all();
  }

  void Loop() {
    std::unique_lock guard(lock_);
    for (;;) {
      if (timers_.empty() || manual_) {
        changed_.wait(guard);
        continue;
      }
      auto next = timers_.begin();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due < next->second.due) next = it;
      Clock::time_point due = next->second.due;  // a copy: the entry may go while waiting
      if (Clock::now() < due) {
        changed_.wait_until(guard, due);
        continue;
      }
      // Counting from the due time keeps delays from adding up: due at 100 with period 50 and run
      // at 103, the timer comes again at 150.
      Run(guard, next, due + std::chrono::milliseconds(next->second.period_ms));
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::condition_variable ran_;
  std::map<uint32_t, Timer> timers_;
  uint32_t next_id_ = 1;
  uint32_t running_ = 0;
  std::thread::id running_thread_;
  bool manual_ = false;
  std::thread thread_;
};

}  // namespace

uint32_t TimeSetEvent(uint32_t delay_ms, uint32_t resolution_ms, TimerProc routine, uintptr_t user, uint32_t flags) {
  if (!routine || (flags & ~TIME_PERIODIC) != TIME_CALLBACK_FUNCTION) return 0;
  // A periodic timer with delay 0 gets period 1, since a period of 0 would make it one-shot.
  uint32_t period = (flags & TIME_PERIODIC) ? std::max<uint32_t>(delay_ms, 1) : 0;
  return TimerService::Instance().Add(delay_ms, period, routine, user);
}

uint32_t TimeKillEvent(uint32_t id) {
  if (id == 0) return MMSYSERR_INVALPARAM;
  return TimerService::Instance().Kill(id);
}

ManualTimers::ManualTimers() { TimerService::Instance().SetManual(true); }
// Timers that came due in manual mode and are still armed now run on the background thread.
ManualTimers::~ManualTimers() { TimerService::Instance().SetManual(false); }
size_t ManualTimers::Armed() const { return TimerService::Instance().Armed(); }
size_t ManualTimers::FireArmed() { return TimerService::Instance().FireArmed(); }

}  // namespace orvo::mmtimer
