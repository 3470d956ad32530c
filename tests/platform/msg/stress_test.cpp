/*
 * Loads the queues and the thread calls from many threads at once and checks what must hold under
 * any interleaving: order per poster, no procedure call after a window's destruction, no thread
 * left behind. Each test counts live and system threads before creating its own and compares at
 * the end. The live count is compared directly once the threads have been waited for; the system
 * count is polled, as a finished thread may stay listed a little longer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>
#include <vector>

#include "msg_test_support.h"

namespace orvo::msg {
namespace {

using testing::Eventually;
using testing::MessageTest;
using testing::Recorder;
using testing::SystemThreadCount;

TEST_F(MessageTest, ManyPostingThreadsKeepEachPostersOrder) {
  constexpr int kPosters = 16;
  constexpr int kPerPoster = 2000;
  const std::size_t system_threads = testing::BaselineSystemThreadCount();
  const std::size_t live = LiveThreadCount();
  WindowHandle windows[2] = {MakeWindow(), MakeWindow()};
  std::vector<CreatedThread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.push_back(CreateThread([p, &windows]() -> std::uint32_t {
      for (int i = 0; i < kPerPoster; ++i) {
        // Poster 3 sends message 103 throughout, with wparam 0, 2, 4 going to the first window and
        // 1, 3, 5 to the second. A refused post shows up as exit code 1.
        if (!PostMessage(windows[i % 2], 100 + p, static_cast<WParam>(i), p)) return 1;
      }
      return 0;
    }));
    ASSERT_TRUE(posters.back());
  }
  for (const auto& t : posters) ASSERT_TRUE(ResumeThread(t.handle));

  std::size_t received = 0;
  int idle_rounds = 0;
  // A lost message would keep the total below 32000 for good; 200 empty rounds in a row, about 20
  // seconds at 100 ms each, end the loop instead.
  while (received < kPosters * kPerPoster && idle_rounds < 200) {
    std::size_t n = WaitAndProcessMessages(100);
    received += n;
    idle_rounds = n == 0 ? idle_rounds + 1 : 0;
  }
  EXPECT_EQ(received, static_cast<std::size_t>(kPosters * kPerPoster));
  for (const auto& t : posters) {
    ASSERT_TRUE(WaitForThreadEnd(t.id));
    EXPECT_EQ(GetThreadExitCode(t.handle), 0u);
    CloseThreadHandle(t.handle);
  }

  // Per poster and window, messages arrive in posting order.
  std::map<std::pair<LParam, WindowHandle>, long> last;
  for (const auto& r : Recorder::Take()) {
    EXPECT_EQ(r.message, 100u + r.lparam);
    // Starting at -1 lets a first value of 0 pass. The strict comparison below catches a repeated
    // message as well as a reordered one.
    auto [it, fresh] = last.try_emplace({r.lparam, r.window}, -1);
    EXPECT_GT(static_cast<long>(r.wparam), it->second) << "poster " << r.lparam;
    it->second = static_cast<long>(r.wparam);
  }
  EXPECT_EQ(last.size(), static_cast<std::size_t>(kPosters * 2));
  EXPECT_EQ(LiveThreadCount(), live);
  EXPECT_TRUE(Eventually([&] { return SystemThreadCount() <= system_threads; }))
      << "threads left behind: " << SystemThreadCount() - system_threads;
}

// Windows destroyed while other threads post to them and dispatch: a procedure call never starts
// after the destruction of its window has returned.
std::mutex g_destroyed_mutex;
// Guarded by g_destroyed_mutex and never emptied, so the check relies on a handle not being given
// to a new window.
std::unordered_set<WindowHandle> g_destroyed;
std::atomic<int> g_late_calls{0};
std::atomic<int> g_calls{0};

LResult CheckingProc(WindowHandle window, std::uint32_t, WParam, LParam) {
  {
    std::lock_guard lock(g_destroyed_mutex);
    if (g_destroyed.count(window) != 0) g_late_calls++;
  }
  g_calls++;
  return 0;
}

TEST(MessageStressTest, ThreadsPostDispatchAndDestroyEachOthersWindows) {
  constexpr int kThreads = 8;
  constexpr int kSteps = 10000;
  const std::string name = testing::UniqueClassName("Churn");
  ASSERT_EQ(RegisterWindowClass(name, CheckingProc), RegisterClassResult::kRegistered);
  g_late_calls = 0;
  g_calls = 0;
  const std::size_t system_threads = testing::BaselineSystemThreadCount();
  const std::size_t live = LiveThreadCount();

  std::atomic<WindowHandle> slots[kThreads];
  for (auto& s : slots) s = kNoWindow;
  auto destroy = [](WindowHandle w) {
    // The handle is recorded only after DestroyWindow has returned true, so a call checked while
    // the destruction is under way is not counted as late.
    if (w != kNoWindow && DestroyWindow(w)) {
      std::lock_guard lock(g_destroyed_mutex);
      g_destroyed.insert(w);
    }
  };
  std::vector<CreatedThread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(CreateThread([&, i]() -> std::uint32_t {
      std::mt19937 rng(1234 + i);
      slots[i] = CreateWindow(name);
      for (int step = 0; step < kSteps; ++step) {
        int pick = static_cast<int>(rng() % kThreads);
        switch (rng() % 20) {
          case 0:
            // The exchange hands a stored handle to one thread only, so two threads do not both
            // try to destroy it.
            destroy(slots[pick].exchange(kNoWindow));
            break;
          case 1:
            // Only thread i fills slot i and the others just empty it, so no handle can be
            // overwritten between the test and the store.
            if (slots[i] == kNoWindow) slots[i] = CreateWindow(name);
            break;
          case 2:
          case 3:
          case 4:
          case 5:
            ProcessMessages();
            break;
          default:
            // 14 of the 20 draws end here. The slot may be empty or its window already destroyed,
            // so the result is not checked.
            PostMessage(slots[pick], 1, step, i);
            break;
        }
      }
      ProcessMessages();
      return 0;  // the windows still held go with the thread, unprocessed messages with them
    }, ThreadStart::kSuspended));
    ASSERT_TRUE(threads.back());
    if (i % 2) SetThreadPriority(threads.back().handle, kPriorityLower);
  }
  for (const auto& t : threads) ASSERT_TRUE(ResumeThread(t.handle));
  for (const auto& t : threads) {
    ASSERT_TRUE(WaitForThreadEnd(t.id));
    CloseThreadHandle(t.handle);
  }
  for (auto& s : slots) EXPECT_FALSE(IsWindow(s.load()));
  EXPECT_EQ(g_late_calls, 0);
  EXPECT_GT(g_calls, 0);
  EXPECT_TRUE(UnregisterWindowClass(name)) << "every window of the class is gone";
  EXPECT_EQ(LiveThreadCount(), live);
  EXPECT_TRUE(Eventually([&] { return SystemThreadCount() <= system_threads; }));
}

TEST(ThreadStressTest, ConcurrentCreationResumptionAndCancellation) {
  constexpr int kCreators = 8;
  constexpr int kPerCreator = 50;
  const std::size_t system_threads = testing::BaselineSystemThreadCount();
  const std::size_t live = LiveThreadCount();
  std::atomic<int> ran{0};
  std::atomic<int> resumed{0};
  std::vector<std::thread> creators;
  for (int c = 0; c < kCreators; ++c) {
    creators.emplace_back([&, c] {
      for (int i = 0; i < kPerCreator; ++i) {
        CreatedThread t = CreateThread([&]() -> std::uint32_t {
          ran++;
          return 0;
        });
        if (!t) continue;
        SetThreadPriority(t.handle, (i % 3) ? kPriorityNormal : kPriorityLowest);
        // Creator 0 resumes i = 1, 3, 5 and creator 1 resumes 0, 2, 4, which gives 8 * 25 = 200
        // threads if every creation succeeds.
        if ((i + c) % 2) {
          ResumeThread(t.handle);
          resumed++;
        }
        // This has to come before the wait: a thread never resumed ends only through the close,
        // while a resumed one still runs its body.
        CloseThreadHandle(t.handle);  // cancels the ones never resumed
        WaitForThreadEnd(t.id);
      }
    });
  }
  for (auto& t : creators) t.join();
  EXPECT_EQ(ran.load(), resumed.load());
  EXPECT_EQ(LiveThreadCount(), live);
  EXPECT_TRUE(Eventually([&] { return SystemThreadCount() <= system_threads; }));
}

}  // namespace
}  // namespace orvo::msg
