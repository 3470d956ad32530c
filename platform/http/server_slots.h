// Internal: the process-wide limit on requests in flight per server (settings.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace orvo::http::detail {

class ServerSlots {
 public:
  static ServerSlots& Instance();

  enum class Outcome { Acquired, TimedOut, Aborted };
  // Waits for a free slot of the origin until the deadline; `aborted` is polled while waiting.
  Outcome Acquire(const std::string& origin, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool()>& aborted);
  void Release(const std::string& origin);

 private:
  std::mutex lock_;
  std::condition_variable freed_;
  std::map<std::string, uint32_t> in_flight_;
};

}  // namespace orvo::http::detail
