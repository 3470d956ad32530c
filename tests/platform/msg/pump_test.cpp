/*
 * Checks how a thread's message queue is drained through the pump calls, the wake-up descriptor
 * and a filtered peek. Tests post to windows, pump on the thread that owns them, then compare what
 * the procedures recorded in the process-wide Recorder or what is still queued. Where another
 * thread owns the window, its handle is passed through an atomic, and the main thread posts only
 * once that has changed from kNoWindow.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "msg_test_support.h"

namespace orvo::msg {
namespace {

using testing::Eventually;
using testing::MessageTest;
using testing::Recorder;
using testing::RunOnThread;

// Polls without reading, so a probe leaves the descriptor as it was. The default timeout of 0
// answers at once; a timeout, a poll error or an event without POLLIN gives false.
bool Readable(int fd, int timeout_ms = 0) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN) != 0;
}

TEST_F(MessageTest, ProcessMessagesDispatchesEverythingPendingInOrder) {
  WindowHandle a = MakeWindow();
  WindowHandle b = MakeWindow();
  // a gets 1, 3, 5 and b gets 2, 4, 6. Seeing 1 to 6 in sequence below shows that order holds
  // across the windows of a thread, not just within one.
  for (std::uint32_t i = 1; i <= 6; ++i) ASSERT_TRUE(PostMessage(i % 2 ? a : b, i, 0, 0));
  EXPECT_EQ(ProcessMessages(), 6u);
  EXPECT_EQ(ProcessMessages(), 0u);
  auto got = Recorder::Take();
  ASSERT_EQ(got.size(), 6u);
  for (std::uint32_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(got[i - 1].message, i);
    EXPECT_EQ(got[i - 1].window, i % 2 ? a : b);
  }
}

// A procedure that posts a follow-up for every message below 100.
LResult RepostingProc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  testing::RecordingProc(window, message, wparam, lparam);
  // 1 leads to 101, which is no longer below 100, so the chain ends after one follow-up.
  if (message < 100) PostMessage(window, message + 100, 0, 0);
  return 0;
}

TEST(PumpTest, MessagesPostedWhileProcessingWaitForTheNextRound) {
  const std::string name = testing::UniqueClassName("Repost");
  ASSERT_EQ(RegisterWindowClass(name, RepostingProc), RegisterClassResult::kRegistered);
  WindowHandle w = CreateWindow(name);
  int fd = WakeHandle();
  ASSERT_TRUE(PostMessage(w, 1, 0, 0));
  ASSERT_TRUE(PostMessage(w, 2, 0, 0));
  // This round takes 1 and 2 only; 101 and 102, posted from inside it, are left for the second
  // call. A pump that ran until the queue was empty would return 4 here.
  EXPECT_EQ(ProcessMessages(), 2u);
  EXPECT_EQ(PendingMessageCount(), 2u);
  EXPECT_TRUE(Readable(fd)) << "the follow-ups keep the descriptor readable";
  EXPECT_EQ(ProcessMessages(), 2u);
  EXPECT_FALSE(Readable(fd));
  EXPECT_EQ(Recorder::Take().size(), 4u);
  DestroyWindow(w);
  UnregisterWindowClass(name);
}

TEST_F(MessageTest, WaitingOnAnEmptyQueueTimesOut) {
  MakeWindow();
  EXPECT_FALSE(WaitForMessage(0));
  EXPECT_FALSE(WaitForMessage(10));
  EXPECT_EQ(WaitAndProcessMessages(10), 0u);
}

TEST_F(MessageTest, ThePumpOfAnotherThreadWakesForAPost) {
  std::atomic<WindowHandle> w{kNoWindow};
  std::atomic<std::size_t> processed{0};
  CreatedThread t = CreateThread([&]() -> std::uint32_t {
    w = CreateWindow(class_name_);
    // With no time limit, only the post can end this wait. It may arrive before or after the wait
    // begins; the result is 1 either way.
    processed = WaitAndProcessMessages(kInfinite);
    return 0;
  }, ThreadStart::kRunning);
  ASSERT_TRUE(t);
  ASSERT_TRUE(Eventually([&] { return w.load() != kNoWindow; }));
  ASSERT_TRUE(PostMessage(w, 77, 0, 0));
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  CloseThreadHandle(t.handle);
  EXPECT_EQ(processed, 1u);
  auto got = Recorder::Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].thread, t.id) << "the procedure runs on the owner thread";
}

TEST_F(MessageTest, CrossThreadPostsMakeTheWakeHandleReadable) {
  WindowHandle w = MakeWindow();
  int fd = WakeHandle();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WakeHandle(), fd) << "one descriptor per thread queue";
  EXPECT_FALSE(Readable(fd));
  RunOnThread([&] {
    EXPECT_NE(WakeHandle(), fd) << "each thread has its own";
    PostMessage(w, 1, 0, 0);
  });
  EXPECT_TRUE(Readable(fd, 20000));
  EXPECT_EQ(ProcessMessages(), 1u);
  EXPECT_FALSE(Readable(fd)) << "an emptied queue resets the descriptor";
}

TEST_F(MessageTest, TheWakeHandleIsReadableExactlyWhileMessagesWait) {
  WindowHandle a = MakeWindow();
  WindowHandle b = MakeWindow();
  ASSERT_TRUE(PostMessage(a, 1, 0, 0));
  // The descriptor is first asked for with a message already queued, so it has to start out
  // readable rather than wait for the next post.
  int fd = WakeHandle();
  EXPECT_TRUE(Readable(fd)) << "asked for after a post";
  ASSERT_TRUE(PostMessage(b, 2, 0, 0));
  ASSERT_TRUE(PeekMessage(a, 0, 0, PeekMode::kRemove));
  EXPECT_TRUE(Readable(fd)) << "b's message still waits";
  ASSERT_TRUE(PeekMessage(kNoWindow, 0, 0, PeekMode::kNoRemove));
  EXPECT_TRUE(Readable(fd));
  // b's message was only peeked at above, so it is still queued; destroying b discards it and
  // empties the queue without a removing peek.
  ASSERT_TRUE(DestroyWindow(b));
  EXPECT_FALSE(Readable(fd)) << "dropping the last message resets it";
  ASSERT_TRUE(PostMessage(a, 3, 0, 0));
  EXPECT_TRUE(Readable(fd));
  ASSERT_TRUE(PeekMessage(kNoWindow, 0, 0, PeekMode::kRemove));
  EXPECT_FALSE(Readable(fd));
}

// A foreign event loop: epoll on the wake-up descriptor, the pump when it is reported.
TEST_F(MessageTest, AnEpollLoopDrivesThePump) {
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 250;
  std::atomic<WindowHandle> w{kNoWindow};
  // 1 means the epoll set could not be prepared, 2 that a wait failed or saw nothing for 20
  // seconds. Either one ends the loop.
  std::atomic<int> loop_error{0};
  CreatedThread loop = CreateThread([&]() -> std::uint32_t {
    w = CreateWindow(class_name_);
    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    // Without EPOLLET the report is level-triggered: messages left after a pump round make the
    // next wait return at once.
    ev.events = EPOLLIN;
    ev.data.fd = WakeHandle();
    if (ep < 0 || ::epoll_ctl(ep, EPOLL_CTL_ADD, ev.data.fd, &ev) != 0) loop_error = 1;
    std::size_t done = 0;
    while (loop_error == 0 && done < kPosters * kPerPoster) {
      epoll_event out{};
      int n = ::epoll_wait(ep, &out, 1, 20000);
      if (n != 1) {
        loop_error = 2;
        break;
      }
      // Counts messages, not wake-ups: one report may cover many posts, and the loop ends at 4 *
      // 250 = 1000.
      done += ProcessMessages();
    }
    ::close(ep);
    return 0;
  }, ThreadStart::kRunning);
  ASSERT_TRUE(loop);
  ASSERT_TRUE(Eventually([&] { return w.load() != kNoWindow; }));
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPerPoster; ++i) PostMessage(w, 1000 + p, i, 0);
    });
  }
  for (auto& t : posters) t.join();
  ASSERT_TRUE(WaitForThreadEnd(loop.id));
  CloseThreadHandle(loop.handle);
  EXPECT_EQ(loop_error, 0);
  EXPECT_EQ(Recorder::Take().size(), static_cast<std::size_t>(kPosters * kPerPoster));
}

// The end-of-call pattern: a worker posts 9977 to a component's window; the thread that owns the
// window waits, dispatching only that window's 9977 messages, until the handler has cleared the
// component's busy state. Everything else stays queued for the application's own pump.
constexpr std::uint32_t kEndOfCall = 9977;

struct FakeComponent {
  std::atomic<bool> busy{true};
  std::atomic<int> handled{0};
  std::atomic<WParam> result{99};
};

LResult EndOfCallProc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  if (message != kEndOfCall) return DefWindowProc(window, message, wparam, lparam);
  // lparam carries the component's address, so the component has to outlive the message.
  auto* component = reinterpret_cast<FakeComponent*>(lparam);
  component->result = wparam;
  component->handled++;
  // Cleared last, so that code seeing busy as false finds result and handled already set.
  component->busy = false;
  return 0;
}

struct Worker {
  WindowHandle window;
  WindowHandle other;
  FakeComponent* component;
};

std::uint32_t WorkerRoutine(void* argument) {
  auto* w = static_cast<Worker*>(argument);
  Sleep(20);
  PostMessage(w->other, kEndOfCall, 1, 0);  // another component's end: not ours to take
  PostMessage(w->window, 5, 0, 0);          // another message of our window
  PostMessage(w->window, kEndOfCall, 1, reinterpret_cast<LParam>(w->component));
  return 0;
}

TEST_F(MessageTest, AbortsFilteredPumpTakesOnlyItsWindowsEndOfCall) {
  const std::string name = testing::UniqueClassName("Sync");
  ASSERT_EQ(RegisterWindowClass(name, EndOfCallProc), RegisterClassResult::kRegistered);
  WindowHandle hidden = CreateWindow(name);
  WindowHandle other = MakeWindow();
  FakeComponent component;
  Worker worker{hidden, other, &component};
  ASSERT_TRUE(PostMessage(other, 1, 0, 0));  // the application's own, queued earlier

  // Starts suspended, so the priority is set before the routine runs. The routine gets a pointer
  // to worker, which must outlast the thread.
  CreatedThread t = CreateThread(WorkerRoutine, &worker);
  ASSERT_TRUE(t);
  SetThreadPriority(t.handle, kPriorityLowest);
  ASSERT_TRUE(ResumeThread(t.handle));
  SetThreadPriority(t.handle, kPriorityNormal);  // as Abort does; may be refused, which is fine
  int rounds = 0;
  while (component.busy) {
    while (auto m = PeekMessage(hidden, kEndOfCall, kEndOfCall, PeekMode::kRemove)) DispatchMessage(*m);
    // Sleeps only if the handler has not run yet, so a finished call is not delayed. At 10 ms a
    // round, the limit of 2000 below allows about 20 seconds.
    if (component.busy) Sleep(10);
    ASSERT_LT(++rounds, 2000);
  }
  EXPECT_EQ(component.handled, 1);
  EXPECT_EQ(component.result, 1u);
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  CloseThreadHandle(t.handle);

  // Left in order: the application's message, the other window's 9977, our window's 5.
  std::vector<std::pair<WindowHandle, std::uint32_t>> left;
  while (auto m = PeekMessage(kNoWindow, 0, 0, PeekMode::kRemove)) left.emplace_back(m->window, m->message);
  std::vector<std::pair<WindowHandle, std::uint32_t>> expected = {{other, 1}, {other, kEndOfCall}, {hidden, 5}};
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(Recorder::Take().empty()) << "nothing was dispatched to the other window";
  DestroyWindow(hidden);
  EXPECT_TRUE(UnregisterWindowClass(name));
}

}  // namespace
}  // namespace orvo::msg
