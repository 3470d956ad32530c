/*
 * Ties each window handle to its owner thread, queue and procedure. Create enters a record, Post
 * pushes to the owner's queue, and Dispatch runs the procedure on the owner thread while counting
 * the call. Destroy removes the record first and then, from another thread, waits for that count
 * to reach zero.
 */
#include <orvo/platform/msg/window_table.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <orvo/platform/msg/message_queue.h>
#include <orvo/platform/msg/thread.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo::msg::detail {

struct WindowRecord {
  WindowHandle handle = kNoWindow;
  std::string class_name;
  WindowProc proc = nullptr;
  ThreadId owner = 0;
  std::shared_ptr<MessageQueue> queue;
  // Procedure calls in progress, so that a destruction from another thread can wait for them.
  std::mutex mutex;
  std::condition_variable idle;
  // A count, not a flag, because a procedure may dispatch to its own window again: two nested
  // calls make it 2, and a waiting destroyer goes on only at 0.
  int dispatching = 0;
};

namespace {

void WaitUntilIdle(WindowRecord& record) {
  std::unique_lock lock(record.mutex);
  record.idle.wait(lock, [&] { return record.dispatching == 0; });
}

}  // namespace

WindowTable& WindowTable::Instance() {
  // Never destroyed: threads ending during process exit still destroy their windows here.
  static WindowTable* table = new WindowTable;
  return *table;
}

WindowHandle WindowTable::Create(std::string_view class_name) {
  // Taken before the table lock, as the lock order demands; the count it adds is given back by
  // Destroy or DestroyThreadWindows.
  WindowProc proc = AcquireWindowClass(class_name);
  if (proc == nullptr) return kNoWindow;
  auto record = std::make_shared<WindowRecord>();
  record->class_name = std::string(class_name);
  record->proc = proc;
  record->owner = CurrentThreadId();
  record->queue = CurrentQueue();
  std::unique_lock lock(mutex_);
  record->handle = next_handle_++;
  windows_.emplace(record->handle, record);
  return record->handle;
}

bool WindowTable::Destroy(WindowHandle window) {
  std::shared_ptr<WindowRecord> record;
  {
    std::unique_lock lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    record = std::move(it->second);
    windows_.erase(it);
    // Still under the exclusive lock, so no Post can add a message after the pending ones are
    // dropped.
    record->queue->DropWindow(window);
  }
  ReleaseWindowClass(record->class_name);
  // The owner may be inside the procedure right now; from another thread, wait until it has
  // returned. On the owner's own thread any such call is further up this very stack.
  if (record->owner != CurrentThreadId()) WaitUntilIdle(*record);
  return true;
}

bool WindowTable::Post(const Message& message) {
  std::shared_lock lock(mutex_);
  auto it = windows_.find(message.window);
  if (it == windows_.end()) return false;
  return it->second->queue->Push(message);
}

std::optional<LResult> WindowTable::Dispatch(const Message& message) {
  std::shared_ptr<WindowRecord> record;
  {
    std::shared_lock lock(mutex_);
    auto it = windows_.find(message.window);
    if (it == windows_.end()) return std::nullopt;
    if (it->second->owner != CurrentThreadId()) {
      throw EArgumentError("DispatchMessage: the window belongs to another thread");
    }
    record = it->second;
    std::lock_guard count(record->mutex);
    // Raised while the table is still held shared: a Destroy either comes first, and the lookup
    // above fails, or comes later and sees this call in the count.
    ++record->dispatching;
  }
  // Lowers the count when the procedure returns or throws; otherwise a destroyer on another thread
  // would wait forever. The table lock is already released, so the procedure may itself create,
  // post to or destroy windows.
  struct Done {
    WindowRecord& record;
    ~Done() {
      std::lock_guard lock(record.mutex);
      if (--record.dispatching == 0) record.idle.notify_all();
    }
  } done{*record};
  return record->proc(message.window, message.message, message.wparam, message.lparam);
}

ThreadId WindowTable::Owner(WindowHandle window) {
  std::shared_lock lock(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second->owner;
}

void WindowTable::DestroyThreadWindows(MessageQueue& queue) {
  std::vector<std::string> classes;
  {
    std::unique_lock lock(mutex_);
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second->queue.get() == &queue) {
        // One entry per window, so a class with three windows here is released three times.
        classes.push_back(it->second->class_name);
        it = windows_.erase(it);
      } else {
        ++it;
      }
    }
    queue.Close();
  }
  for (const auto& name : classes) ReleaseWindowClass(name);
}

}  // namespace orvo::msg::detail
