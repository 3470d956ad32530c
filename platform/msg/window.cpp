/*
 * The public window calls as thin forwards: work that names a window goes to the process-wide
 * window table, while PeekMessage reads the calling thread's own queue without consulting the
 * table.
 */
#include <orvo/platform/msg/window.h>

#include <orvo/platform/msg/message_queue.h>
#include <orvo/platform/msg/window_table.h>

namespace orvo::msg {

WindowHandle CreateWindow(std::string_view class_name) {
  return detail::WindowTable::Instance().Create(class_name);
}

bool DestroyWindow(WindowHandle window) { return detail::WindowTable::Instance().Destroy(window); }

bool IsWindow(WindowHandle window) { return detail::WindowTable::Instance().Owner(window) != 0; }

ThreadId WindowThreadId(WindowHandle window) { return detail::WindowTable::Instance().Owner(window); }

bool PostMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  // Refused here because 0 means "any window" as a filter, never a destination.
  if (window == kNoWindow) return false;
  return detail::WindowTable::Instance().Post(Message{window, message, wparam, lparam});
}

std::optional<Message> PeekMessage(WindowHandle window, std::uint32_t min, std::uint32_t max,
                                   PeekMode mode) {
  return detail::CurrentQueue()->Find(window, min, max, mode == PeekMode::kRemove);
}

LResult DispatchMessage(const Message& message) {
  // A window that has gone gives an empty result, turned into 0 here, so callers cannot tell it
  // from a procedure that returned 0.
  return detail::WindowTable::Instance().Dispatch(message).value_or(0);
}

LResult DefWindowProc(WindowHandle, std::uint32_t, WParam, LParam) { return 0; }

}  // namespace orvo::msg
