/*
 * Keeps one message queue per thread in a thread-local slot, made when CurrentQueue is first
 * called. Push appends from any thread, Find and DropWindow take messages out, and one mutex
 * guards the list, the closed flag and the descriptor together. A change that makes the list empty
 * or non-empty updates the eventfd under that same lock, so that the two agree. When a thread
 * ends, its windows are destroyed before the slot gives up the queue.
 */
#include <orvo/platform/msg/message_queue.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

#include <orvo/platform/msg/thread.h>
#include <orvo/platform/msg/window_table.h>

namespace orvo::msg::detail {
namespace {

bool Matches(const Message& m, WindowHandle window, std::uint32_t min, std::uint32_t max) {
  // Only a pair of zeros lifts the number filter: 0 and 5 still limits it to 0 through 5, and 5
  // and 0 matches nothing.
  if (window != kNoWindow && m.window != window) return false;
  if (min == 0 && max == 0) return true;
  return min <= m.message && m.message <= max;
}

// Owns the thread's queue; ending the thread ends its messaging.
struct QueueSlot {
  std::shared_ptr<MessageQueue> queue;
  ~QueueSlot() { Release(); }
  void Release() {
    if (!queue) return;
    // The windows go first, as this call still needs the queue; another holder of the shared
    // pointer can keep the object alive past the reset.
    WindowTable::Instance().DestroyThreadWindows(*queue);
    queue.reset();
  }
};

thread_local QueueSlot tl_slot;

}  // namespace

MessageQueue::~MessageQueue() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool MessageQueue::Push(const Message& message) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  messages_.push_back(message);
  // Only the step from empty to one message signals. A second Push leaves the counter at 1.
  if (messages_.size() == 1) SignalLocked();
  posted_.notify_all();
  return true;
}

std::optional<Message> MessageQueue::Find(WindowHandle window, std::uint32_t min, std::uint32_t max,
                                          bool remove) {
  std::lock_guard lock(mutex_);
  for (auto it = messages_.begin(); it != messages_.end(); ++it) {
    if (!Matches(*it, window, min, max)) continue;
    Message found = *it;
    if (remove) {
      messages_.erase(it);
      if (messages_.empty()) ResetLocked();
    }
    return found;
  }
  return std::nullopt;
}

void MessageQueue::DropWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  if (std::erase_if(messages_, [&](const Message& m) { return m.window == window; }) != 0 &&
      messages_.empty()) {
    ResetLocked();
  }
}

void MessageQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  messages_.clear();
  ResetLocked();
}

bool MessageQueue::WaitNotEmpty(std::uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  auto pending = [&] { return !messages_.empty(); };
  if (timeout_ms == kInfinite) {
    posted_.wait(lock, pending);
    return true;
  }
  return posted_.wait_for(lock, std::chrono::milliseconds(timeout_ms), pending);
}

std::size_t MessageQueue::Size() {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

int MessageQueue::WakeHandle() {
  std::lock_guard lock(mutex_);
  if (wake_fd_ < 0) {
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Messages pushed before the descriptor existed raised no signal, so it must start readable
    // when some already wait.
    if (wake_fd_ >= 0 && !messages_.empty()) SignalLocked();
  }
  return wake_fd_;
}

// The counter goes 0 -> 1 when the queue stops being empty and back to 0 when it empties, so the
// descriptor is readable exactly while messages wait (level-triggered for poll, epoll, Qt).
void MessageQueue::SignalLocked() {
  if (wake_fd_ < 0) return;
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void MessageQueue::ResetLocked() {
  if (wake_fd_ < 0) return;
  std::uint64_t count = 0;
  // Reading sets the counter back to 0. If it is 0 already, as when Close finds an empty queue,
  // the non-blocking read returns at once instead of hanging with the lock held.
  [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
}

std::shared_ptr<MessageQueue> CurrentQueue() {
  if (!tl_slot.queue) tl_slot.queue = std::make_shared<MessageQueue>(CurrentThreadId());
  return tl_slot.queue;
}

void EndThreadMessaging() { tl_slot.Release(); }

}  // namespace orvo::msg::detail
