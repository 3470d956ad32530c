/*
 * Counts the requests in flight to each origin and makes a caller wait while its origin is at the
 * limit. Acquire adds to the count; Release, called once per acquired slot, takes it off and wakes
 * the waiters.
 */
#include <orvo/platform/http/server_slots.h>

#include <orvo/platform/http/settings.h>

namespace orvo::http::detail {

ServerSlots& ServerSlots::Instance() {
  static ServerSlots* slots = new ServerSlots;  // used until the process ends
  return *slots;
}

ServerSlots::Outcome ServerSlots::Acquire(const std::string& origin, std::chrono::steady_clock::time_point deadline,
                                          const std::function<bool()>& aborted) {
  std::unique_lock guard(lock_);
  for (;;) {
    // Looked up anew on each pass, since Release may erase the entry during the wait and leave an
    // older reference dangling.
    uint32_t& count = in_flight_[origin];
    if (count < MaxConnectionsPerServer()) {
      ++count;
      return Outcome::Acquired;
    }
    if (aborted && aborted()) return Outcome::Aborted;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Outcome::TimedOut;
    // Short slices so that an abort, which does not know this queue, is seen soon.
    freed_.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(20)));
  }
}

void ServerSlots::Release(const std::string& origin) {
  {
    std::lock_guard guard(lock_);
    auto it = in_flight_.find(origin);
    if (it == in_flight_.end()) return;
    if (--it->second == 0) in_flight_.erase(it);
  }
  freed_.notify_all();
}

}  // namespace orvo::http::detail
