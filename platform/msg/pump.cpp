/*
 * Delivers the calling thread's queued messages to their window procedures through the window
 * table, and waits for or counts them; it keeps no state of its own and works on the queue that
 * CurrentQueue returns.
 */
#include <orvo/platform/msg/pump.h>

#include <orvo/platform/msg/message_queue.h>
#include <orvo/platform/msg/window_table.h>

namespace orvo::msg {

std::size_t ProcessMessages() {
  auto queue = detail::CurrentQueue();
  auto& windows = detail::WindowTable::Instance();
  std::size_t dispatched = 0;
  for (std::size_t n = queue->Size(); n > 0; --n) {
    auto message = queue->Find(kNoWindow, 0, 0, true);
    if (!message) break;  // a procedure took the rest itself
    // The message has already left the queue, so a procedure that throws does not get it again on
    // the next run.
    if (windows.Dispatch(*message)) ++dispatched;
  }
  return dispatched;
}

bool WaitForMessage(std::uint32_t timeout_ms) { return detail::CurrentQueue()->WaitNotEmpty(timeout_ms); }

std::size_t WaitAndProcessMessages(std::uint32_t timeout_ms) {
  return WaitForMessage(timeout_ms) ? ProcessMessages() : 0;
}

std::size_t PendingMessageCount() { return detail::CurrentQueue()->Size(); }

int WakeHandle() { return detail::CurrentQueue()->WakeHandle(); }

}  // namespace orvo::msg
