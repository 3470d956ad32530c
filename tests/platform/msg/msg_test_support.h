// Shared pieces of the message-layer tests: a procedure that records what it receives, a fixture
// with a class of its own, and small thread helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <orvo/platform/msg/msg.h>

namespace orvo::msg::testing {

struct Received {
  WindowHandle window;
  std::uint32_t message;
  WParam wparam;
  LParam lparam;
  ThreadId thread;
};

// Everything RecordingProc has been called with, process-wide.
class Recorder {
 public:
  static void Add(const Received& r) {
    std::lock_guard lock(mutex());
    log().push_back(r);
  }
  static std::vector<Received> Take() {
    std::lock_guard lock(mutex());
    std::vector<Received> out;
    out.swap(log());
    return out;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Received>& log() {
    static std::vector<Received> v;
    return v;
  }
};

inline LResult RecordingProc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  Recorder::Add({window, message, wparam, lparam, CurrentThreadId()});
  return lparam + 1;
}

inline LResult OtherProc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  return DefWindowProc(window, message, wparam, lparam);
}

// A class name no other test uses.
inline std::string UniqueClassName(const std::string& stem) {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return stem + "." + (info ? std::string(info->test_suite_name()) + "." + info->name() : "x") + "." +
         std::to_string(counter++);
}

// A recording class of the test's own; windows made through it are destroyed afterwards.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    class_name_ = UniqueClassName("Rec");
    ASSERT_EQ(RegisterWindowClass(class_name_, RecordingProc), RegisterClassResult::kRegistered);
    Recorder::Take();
    // Leave this thread's queue empty for the test.
    while (PeekMessage(kNoWindow, 0, 0, PeekMode::kRemove)) {
    }
  }
  void TearDown() override {
    for (WindowHandle w : windows_) DestroyWindow(w);
    EXPECT_TRUE(UnregisterWindowClass(class_name_));
  }
  WindowHandle MakeWindow() {
    WindowHandle w = CreateWindow(class_name_);
    EXPECT_NE(w, kNoWindow);
    windows_.push_back(w);
    return w;
  }

  std::string class_name_;
  std::vector<WindowHandle> windows_;
};

// Runs body on a thread created here and waits for its end.
template <typename Body>
void RunOnThread(Body body) {
  CreatedThread t = CreateThread([body]() mutable -> std::uint32_t {
    body();
    return 0;
  }, ThreadStart::kRunning);
  ASSERT_TRUE(t);
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  CloseThreadHandle(t.handle);
}

// Waits (with a generous limit, for slow sanitizer builds) until pred holds.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A window owned by a thread created here that stays until the object goes.
class ForeignWindow {
 public:
  explicit ForeignWindow(const std::string& class_name) {
    thread_ = CreateThread([this, class_name]() -> std::uint32_t {
      window_ = CreateWindow(class_name);
      ready_ = true;
      while (!done_) Sleep(1);
      return 0;
    }, ThreadStart::kRunning);
    EXPECT_TRUE(thread_);
    EXPECT_TRUE(Eventually([&] { return ready_.load(); }));
  }
  ~ForeignWindow() {
    done_ = true;
    WaitForThreadEnd(thread_.id);
    CloseThreadHandle(thread_.handle);
  }
  WindowHandle handle() const { return window_; }

 private:
  CreatedThread thread_;
  std::atomic<WindowHandle> window_{kNoWindow};
  std::atomic<bool> ready_{false};
  std::atomic<bool> done_{false};
};

// Threads of this process as the system sees them.
inline std::size_t SystemThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The count to come back to. A first thread is started and joined before counting, because some
// runtimes (the sanitizers) start a helper thread of their own at the first thread creation.
inline std::size_t BaselineSystemThreadCount() {
  std::thread([] {}).join();
  return SystemThreadCount();
}

}  // namespace orvo::msg::testing
