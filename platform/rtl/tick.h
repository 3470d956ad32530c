// A wrapping 32-bit millisecond tick, replaceable by tests.
#pragma once

#include <cstdint>

namespace orvo {

// Milliseconds since an arbitrary start; wraps after about 49.7 days.
uint32_t GetTickCount() noexcept;
// Replaces the tick source (null restores the clock). For tests.
void SetTickSource(uint32_t (*source)()) noexcept;
// Wrap-safe elapsed milliseconds.
inline uint32_t TicksSince(uint32_t start, uint32_t now) noexcept { return now - start; }

// Suspends the calling thread.
void SleepMs(uint32_t ms) noexcept;

}  // namespace orvo
