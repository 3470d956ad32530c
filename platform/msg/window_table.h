// Internal to orvo_msg: the process-wide table of windows.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include <orvo/platform/msg/types.h>

namespace orvo::msg::detail {

class MessageQueue;
struct WindowRecord;

// Windows by handle. Posting holds the table shared and destroying holds it exclusively, so a
// message is never queued for a window once its destruction has dropped the pending ones.
// Lock order: the table, then a queue or a window record; the class registry is never taken
// while the table is held.
class WindowTable {
 public:
  static WindowTable& Instance();

  // A window of a registered class owned by the calling thread; kNoWindow for an unknown class.
  WindowHandle Create(std::string_view class_name);
  bool Destroy(WindowHandle window);
  bool Post(const Message& message);
  // Runs the window procedure in the calling thread, which must own the window; empty when the
  // window no longer exists.
  std::optional<LResult> Dispatch(const Message& message);
  ThreadId Owner(WindowHandle window);
  // Destroys every window of the queue's thread and closes the queue.
  void DestroyThreadWindows(MessageQueue& queue);

 private:
  WindowTable() = default;

  std::shared_mutex mutex_;
  std::unordered_map<WindowHandle, std::shared_ptr<WindowRecord>> windows_;
  WindowHandle next_handle_ = 1;
};

// The class registry's side of window creation (window_class.cpp): the procedure of a class with
// one more window counted against it (nullptr when the class is not registered), and the release
// of that count.
WindowProc AcquireWindowClass(std::string_view class_name);
void ReleaseWindowClass(std::string_view class_name);

}  // namespace orvo::msg::detail
