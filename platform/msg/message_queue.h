// Internal to orvo_msg: the per-thread message queue behind windows, PeekMessage and the pump.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <orvo/platform/msg/types.h>

namespace orvo::msg::detail {

// Messages posted to the windows of one thread, in posting order. Any thread pushes; only the
// owner takes. The wake-up eventfd, once asked for, is readable exactly while messages wait.
class MessageQueue {
 public:
  explicit MessageQueue(ThreadId owner) : owner_(owner) {}
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  ThreadId owner() const { return owner_; }

  // False once the queue is closed.
  bool Push(const Message& message);
  // The first message matching the filters (window kNoWindow: any; min and max 0: any number,
  // otherwise min <= number <= max), taken out of the queue when remove is set.
  std::optional<Message> Find(WindowHandle window, std::uint32_t min, std::uint32_t max, bool remove);
  void DropWindow(WindowHandle window);
  // Drops every message and refuses further ones; the thread has ended.
  void Close();
  bool WaitNotEmpty(std::uint32_t timeout_ms);
  std::size_t Size();
  int WakeHandle();

 private:
  void SignalLocked();
  void ResetLocked();

  const ThreadId owner_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Message> messages_;
  int wake_fd_ = -1;
  bool closed_ = false;
};

// The calling thread's queue, created on first use.
std::shared_ptr<MessageQueue> CurrentQueue();

// Destroys the calling thread's windows and closes its queue. Runs when a thread ends: from the
// routine wrapper of threads created here, from a thread-local destructor for the others.
void EndThreadMessaging();

}  // namespace orvo::msg::detail
