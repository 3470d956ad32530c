/*
 * Serves a millisecond tick from the steady clock, or from a replacement function held in an
 * atomic pointer that each call reads afresh.
 */
#include <orvo/platform/rtl/tick.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvo {

namespace {
std::atomic<uint32_t (*)()> gSource{nullptr};
}

uint32_t GetTickCount() noexcept {
  if (auto s = gSource.load(std::memory_order_acquire)) return s();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // The cast keeps the low 32 bits, which makes the tick wrap.
  return static_cast<uint32_t>(ms.count());
}

void SetTickSource(uint32_t (*source)()) noexcept { gSource.store(source, std::memory_order_release); }

void SleepMs(uint32_t ms) noexcept { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace orvo
