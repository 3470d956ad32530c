// Locks and interlocked counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace orvo {

// A recursive lock: a thread that holds it may take it again.
using TCriticalSection = std::recursive_mutex;
using TLockGuard = std::lock_guard<std::recursive_mutex>;

inline int32_t InterlockedIncrement(std::atomic<int32_t>& v) noexcept { return v.fetch_add(1) + 1; }
inline int32_t InterlockedDecrement(std::atomic<int32_t>& v) noexcept { return v.fetch_sub(1) - 1; }

}  // namespace orvo
