// Basic types of the threads-and-messages layer: handles, identifiers, message parameters.
#pragma once

#include <cstdint>

namespace orvo::msg {

// A thread handle from CreateThread; 0 is "no thread". Handles are taken from a counter and are
// not reused while open.
using ThreadHandle = std::uint32_t;

// A thread identifier. Every thread (created here or not) gets one on first use; identifiers come
// from a process-wide counter, so an identifier is never handed to a second thread.
using ThreadId = std::uint32_t;

// A window handle; 0 is "no window" (and, as a filter, "any window of this thread"). Handles come
// from a 64-bit counter and are never reused, so a stale handle simply names no window.
using WindowHandle = std::uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

// Message parameters and the window procedure's result, each 64 bits wide so that a pointer fits.
using WParam = std::uint64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;

// A window procedure. A plain function so that the class registry can tell two procedures apart.
using WindowProc = LResult (*)(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);

// One queued message.
struct Message {
  WindowHandle window = kNoWindow;
  std::uint32_t message = 0;
  WParam wparam = 0;
  LParam lparam = 0;
};

// Time-outs in milliseconds; kInfinite waits without limit.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

}  // namespace orvo::msg
