/*
 * Runs routines on detached threads and lets callers steer them by handle or wait for them by id.
 * A shared record per thread carries its state, system id, priority level and exit code, and its
 * condition variable announces the changes. The table finds a record by handle until the handle is
 * closed, and by id until the thread ends, so either may go first. CreateThread enters the record
 * and waits until the new thread has published its system id; RunThread then waits out a suspended
 * start, runs the body, ends the thread's messaging and reports the end.
 */
#include <orvo/platform/msg/thread.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <orvo/platform/msg/message_queue.h>
#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/tick.h>

namespace orvo::msg {
namespace {

// A thread starts as kSuspended or kRunning. Resuming turns kSuspended into kRunning, closing the
// handle turns it into kCancelled, and both lead to kEnded; nothing goes back to kSuspended.
enum class State { kSuspended, kRunning, kCancelled, kEnded };

// The mutex guards the fields from state down. The body needs no lock: the creator sets it before
// the thread starts, and after that only the thread itself uses it.
struct ThreadRecord {
  ThreadId id = 0;
  std::function<std::uint32_t()> body;
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::kSuspended;
  bool started = false;  // the thread is up and has published its system id
  pid_t tid = 0;
  int level = kPriorityNormal;
  std::uint32_t exit_code = 0;
};

// 0 means no id yet. RunThread sets it for threads created here; other threads draw one at their
// first CurrentThreadId call.
thread_local ThreadId tl_current_id = 0;

ThreadId NewThreadId() {
  // Relaxed order is enough, as the ids only have to differ. When the counter wraps, 0 is skipped
  // because it stands for "no id yet".
  static std::atomic<ThreadId> next{1};
  ThreadId id = next.fetch_add(1, std::memory_order_relaxed);
  while (id == 0) id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

// Open handles and running threads. Lock order: the table, then a record. Never destroyed: threads that end during process exit may
// still report to it.
class ThreadTable {
 public:
  static ThreadTable& Instance() {
    static ThreadTable* table = new ThreadTable;
    return *table;
  }

  ThreadHandle Add(const std::shared_ptr<ThreadRecord>& record) {
    std::lock_guard lock(mutex_);
    while (next_handle_ == 0 || handles_.count(next_handle_) != 0) ++next_handle_;
    // Handles count up from 1. After a wrap the loop above passes over 0 and handles still open,
    // so a new handle never names two records.
    ThreadHandle handle = next_handle_++;
    handles_.emplace(handle, record);
    live_.emplace(record->id, record);
    return handle;
  }

  std::shared_ptr<ThreadRecord> Find(ThreadHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
  }

  // Removes only the handle. The thread runs on, and its entry by id stays until it ends.
  std::shared_ptr<ThreadRecord> Take(ThreadHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return nullptr;
    auto record = std::move(it->second);
    handles_.erase(it);
    return record;
  }

  std::shared_ptr<ThreadRecord> FindLive(ThreadId id) {
    std::lock_guard lock(mutex_);
    auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second;
  }

  // Undoes the entry by id for a thread that could not be started; one that ran leaves through
  // MarkEnded.
  void Ended(ThreadId id) {
    std::lock_guard lock(mutex_);
    live_.erase(id);
  }

  // The end is reported to waiters and to LiveThreadCount in one step.
  void MarkEnded(ThreadRecord& record, std::uint32_t exit_code) {
    std::lock_guard lock(mutex_);
    std::lock_guard record_lock(record.mutex);
    record.exit_code = exit_code;
    record.state = State::kEnded;
    record.changed.notify_all();
    // This may drop the table's last pointer to the record, but RunThread still holds its own, so
    // the record outlives the locks.
    live_.erase(record.id);
  }

  std::size_t LiveCount() {
    std::lock_guard lock(mutex_);
    return live_.size();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<ThreadHandle, std::shared_ptr<ThreadRecord>> handles_;
  std::unordered_map<ThreadId, std::shared_ptr<ThreadRecord>> live_;
  ThreadHandle next_handle_ = 1;
};

void RunThread(std::shared_ptr<ThreadRecord> record) {
  tl_current_id = record->id;
  bool run = false;
  {
    std::unique_lock lock(record->mutex);
    record->tid = static_cast<pid_t>(::syscall(SYS_gettid));
    record->started = true;
    record->changed.notify_all();
    // Passes at once for a thread created running. A cancelled one also wakes here, but skips the
    // body and ends with exit code 0.
    record->changed.wait(lock, [&] { return record->state != State::kSuspended; });
    run = record->state == State::kRunning;
  }
  std::uint32_t exit_code = 0;
  if (run) {
    try {
      exit_code = record->body();
    } catch (...) {
      // An exception that left the thread's function would terminate the whole process.
      exit_code = kExitCodeUncaughtException;
    }
  }
  // Everything the routine owns or touches goes before the end is reported.
  record->body = nullptr;
  // Called here because the thread-local slot's destructor would run only after this function
  // returns, when waiters may already have been told of the end.
  detail::EndThreadMessaging();
  ThreadTable::Instance().MarkEnded(*record, exit_code);
}

// The nice value for a level; idle and time-critical are absolute, the rest relative to the
// process's own nice value.
int NiceFor(int level) {
  switch (level) {
    case kPriorityIdle:
      return 19;
    case kPriorityTimeCritical:
      return -20;
    default:
      break;
  }
  // -1 is a valid nice value as well as the error result, so only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  if (base == -1 && errno != 0) base = 0;
  int offset = 0;
  switch (level) {
    case kPriorityLowest: offset = 10; break;
    case kPriorityLower: offset = 5; break;
    case kPriorityNormal: offset = 0; break;
    case kPriorityHigher: offset = -5; break;
    case kPriorityHighest: offset = -10; break;
    default: break;
  }
  // With a process at nice 15, kPriorityLowest gives 25, held to 19; at nice 5, kPriorityHighest
  // gives -5.
  return std::clamp(base + offset, -20, 19);
}

bool IsPriorityLevel(int level) {
  switch (level) {
    case kPriorityIdle:
    case kPriorityLowest:
    case kPriorityLower:
    case kPriorityNormal:
    case kPriorityHigher:
    case kPriorityHighest:
    case kPriorityTimeCritical:
      return true;
    default:
      return false;
  }
}

}  // namespace

CreatedThread CreateThread(std::function<std::uint32_t()> body, ThreadStart start) {
  if (!body) throw EArgumentError("CreateThread: no thread routine");
  auto record = std::make_shared<ThreadRecord>();
  record->id = NewThreadId();
  record->body = std::move(body);
  record->state = start == ThreadStart::kRunning ? State::kRunning : State::kSuspended;
  ThreadTable& table = ThreadTable::Instance();
  ThreadHandle handle = table.Add(record);
  try {
    // Nobody joins the thread, as its end is reported through the record, of which it gets its own
    // shared pointer.
    std::thread(RunThread, record).detach();
  } catch (const std::system_error&) {
    // Both entries must go, or LiveThreadCount would count a thread that never ran.
    table.Take(handle);
    table.Ended(record->id);
    return {};
  }
  // The system id is needed before anyone may set the priority.
  std::unique_lock lock(record->mutex);
  // Until then tid may be 0, which setpriority takes to mean the caller itself. A suspended thread
  // publishes its id before it pauses, so this wait ends for it too.
  record->changed.wait(lock, [&] { return record->started; });
  return {handle, record->id};
}

CreatedThread CreateThread(ThreadRoutine routine, void* argument, ThreadStart start) {
  if (routine == nullptr) throw EArgumentError("CreateThread: no thread routine");
  return CreateThread([routine, argument] { return routine(argument); }, start);
}

bool ResumeThread(ThreadHandle handle) {
  auto record = ThreadTable::Instance().Find(handle);
  if (!record) return false;
  std::lock_guard lock(record->mutex);
  // There is no suspend count: one call releases the thread, and a second returns false.
  if (record->state != State::kSuspended) return false;
  record->state = State::kRunning;
  record->changed.notify_all();
  return true;
}

bool SetThreadPriority(ThreadHandle handle, int level) {
  if (!IsPriorityLevel(level)) {
    throw EArgumentError("SetThreadPriority: " + std::to_string(level) + " is not a priority level");
  }
  auto record = ThreadTable::Instance().Find(handle);
  if (!record) return false;
  // Holding the record's lock keeps the thread from ending, so its system id cannot have passed
  // to another thread.
  std::lock_guard lock(record->mutex);
  if (record->state == State::kEnded || record->state == State::kCancelled) return false;
  // The system may refuse, for instance a raise without the privilege for it; the recorded level
  // then stays as it was.
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(record->tid), NiceFor(level)) != 0) return false;
  record->level = level;
  return true;
}

std::optional<int> GetThreadPriority(ThreadHandle handle) {
  auto record = ThreadTable::Instance().Find(handle);
  if (!record) return std::nullopt;
  std::lock_guard lock(record->mutex);
  // The level last set with success, not one read from the system, so it can be asked for even
  // after the thread has ended.
  return record->level;
}

bool CloseThreadHandle(ThreadHandle handle) {
  auto record = ThreadTable::Instance().Take(handle);
  if (!record) return false;
  std::lock_guard lock(record->mutex);
  // A running thread is left alone; closing its handle only gives up access to its priority and
  // exit code.
  if (record->state == State::kSuspended) {
    // Nobody can resume it any more; let it end instead of waiting for ever.
    record->state = State::kCancelled;
    record->changed.notify_all();
  }
  return true;
}

bool WaitForThreadEnd(ThreadId id, std::uint32_t timeout_ms) {
  if (id == CurrentThreadId()) throw EArgumentError("WaitForThreadEnd: a thread cannot wait for its own end");
  auto record = ThreadTable::Instance().FindLive(id);
  // An id that is not live counts as ended, whether its thread has finished or the id was never
  // given out.
  if (!record) return true;
  std::unique_lock lock(record->mutex);
  auto ended = [&] { return record->state == State::kEnded; };
  if (timeout_ms == kInfinite) {
    record->changed.wait(lock, ended);
    return true;
  }
  return record->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), ended);
}

std::optional<std::uint32_t> GetThreadExitCode(ThreadHandle handle) {
  auto record = ThreadTable::Instance().Find(handle);
  if (!record) return std::nullopt;
  std::lock_guard lock(record->mutex);
  // No value means an unknown handle or a thread that has not ended. The code stays readable until
  // the handle is closed.
  if (record->state != State::kEnded) return std::nullopt;
  return record->exit_code;
}

ThreadId CurrentThreadId() {
  if (tl_current_id == 0) tl_current_id = NewThreadId();
  return tl_current_id;
}

void Sleep(std::uint32_t ms) { SleepMs(ms); }

std::size_t LiveThreadCount() { return ThreadTable::Instance().LiveCount(); }

}  // namespace orvo::msg
