/*
 * Passes escaped debug lines to one process-wide hook; an atomic flag spares callers the lock
 * while none is set.
 */
#include <orvo/platform/rtl/debuglog.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace orvo {

namespace {
std::mutex gLock;
std::shared_ptr<DebugHook> gHook;
std::atomic<bool> gActive{false};
}  // namespace

void SetDebugHook(DebugHook hook) {
  std::lock_guard g(gLock);
  gHook = hook ? std::make_shared<DebugHook>(std::move(hook)) : nullptr;
  gActive.store(gHook != nullptr, std::memory_order_release);
}

std::string EscapeControlChars(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so UTF-8 bytes from 128 up pass unchanged; a tab (9) becomes \x09.
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void DebugOutput(std::string_view line) {
  if (!gActive.load(std::memory_order_acquire)) return;
  // This copy keeps the hook alive if SetDebugHook replaces it mid-call; running it unlocked lets
  // it call SetDebugHook without deadlock.
  std::shared_ptr<DebugHook> hook;
  {
    std::lock_guard g(gLock);
    hook = gHook;
  }
  if (hook) (*hook)(EscapeControlChars(line));
}

}  // namespace orvo
