/*
 * Follows messages from posting to the window procedure. A post goes to the queue of the thread
 * that created the window; that thread takes messages out by window and number and dispatches
 * them, or lets ProcessMessages do both. Destroying a window, from its own thread or another,
 * drops its queued messages and refuses new ones. Tests on the MessageTest fixture use its
 * recording procedure, read back through Recorder, while tests that need another procedure
 * register a class of their own and unregister it at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "msg_test_support.h"
#include <orvo/platform/rtl/exceptions.h>

namespace orvo::msg {
namespace {

using testing::Eventually;
using testing::MessageTest;
using testing::Received;
using testing::Recorder;
using testing::RunOnThread;

struct Posted {
  int window;  // index into the test's windows
  std::uint32_t message;
};

// Two windows of this thread, six messages: A1 B2 A9977 B9977 A3 A9977.
const std::vector<Posted> kSequence = {{0, 1}, {1, 2}, {0, 9977}, {1, 9977}, {0, 3}, {0, 9977}};

// The messages in taken and left together make up kSequence, each list in posting order.
struct FilterCase {
  const char* name;
  int window;  // -1: kNoWindow, -2: a window of another thread
  std::uint32_t min;
  std::uint32_t max;
  std::vector<Posted> taken;
  std::vector<Posted> left;
};

// Bounds of 0 and 0 mean any number; otherwise both ends are included. The range 2 to 3 takes B2
// and A3 and leaves A1, A9977, B9977, A9977, while 5 to 4 matches nothing.
const FilterCase kFilterCases[] = {
    {"AnyWindowAnyNumber", -1, 0, 0, kSequence, {}},
    {"OneWindow", 0, 0, 0, {{0, 1}, {0, 9977}, {0, 3}, {0, 9977}}, {{1, 2}, {1, 9977}}},
    {"OneNumber", -1, 9977, 9977, {{0, 9977}, {1, 9977}, {0, 9977}}, {{0, 1}, {1, 2}, {0, 3}}},
    {"OneNumberOfOneWindow", 0, 9977, 9977, {{0, 9977}, {0, 9977}}, {{0, 1}, {1, 2}, {1, 9977}, {0, 3}}},
    {"Range", -1, 2, 3, {{1, 2}, {0, 3}}, {{0, 1}, {0, 9977}, {1, 9977}, {0, 9977}}},
    {"EmptyRange", -1, 5, 4, {}, kSequence},
    {"WindowOfAnotherThread", -2, 0, 0, {}, kSequence},
};

class PeekFilterTest : public MessageTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(PeekFilterTest, TakesMatchingMessagesInOrderAndLeavesTheRestInOrder) {
  const FilterCase& c = GetParam();
  WindowHandle windows[2] = {MakeWindow(), MakeWindow()};
  // This window exists but belongs to another thread, so filtering this thread's queue by it finds
  // nothing.
  testing::ForeignWindow other(class_name_);
  const WindowHandle foreign = other.handle();
  ASSERT_NE(foreign, kNoWindow);
  for (std::size_t i = 0; i < kSequence.size(); ++i) {
    ASSERT_TRUE(PostMessage(windows[kSequence[i].window], kSequence[i].message, i, 0));
  }
  WindowHandle filter = c.window == -1 ? kNoWindow : c.window == -2 ? foreign : windows[c.window];

  // A failed ASSERT leaves only this lambda. It keeps a surplus message from indexing past the
  // expected list, and the comparison of k after each loop reports the wrong count.
  auto check = [&](const std::vector<Posted>& expected, const Message& got, std::size_t k) {
    ASSERT_LT(k, expected.size());
    EXPECT_EQ(got.window, windows[expected[k].window]) << "message " << k;
    EXPECT_EQ(got.message, expected[k].message) << "message " << k;
  };
  std::size_t k = 0;
  while (auto m = PeekMessage(filter, c.min, c.max, PeekMode::kRemove)) check(c.taken, *m, k++);
  EXPECT_EQ(k, c.taken.size());
  // Counted before the second loop empties the queue.
  EXPECT_EQ(PendingMessageCount(), c.left.size());
  k = 0;
  while (auto m = PeekMessage(kNoWindow, 0, 0, PeekMode::kRemove)) check(c.left, *m, k++);
  EXPECT_EQ(k, c.left.size());
}

INSTANTIATE_TEST_SUITE_P(Filters, PeekFilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageTest, PeekWithoutRemoveLeavesTheMessage) {
  WindowHandle w = MakeWindow();
  ASSERT_TRUE(PostMessage(w, 10, 1, 2));
  ASSERT_TRUE(PostMessage(w, 11, 3, 4));
  auto first = PeekMessage(kNoWindow, 0, 0, PeekMode::kNoRemove);
  auto again = PeekMessage(kNoWindow, 0, 0, PeekMode::kNoRemove);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->message, 10u);
  EXPECT_EQ(again->message, 10u);
  EXPECT_EQ(PendingMessageCount(), 2u);
  // A filter that matches neither 10 nor 11 gives nothing although the queue is not empty.
  EXPECT_FALSE(PeekMessage(w, 12, 20, PeekMode::kNoRemove));
}

TEST_F(MessageTest, DispatchHandsTheFullParametersToTheProcedureAndReturnsItsResult) {
  WindowHandle w = MakeWindow();
  // Values near the ends of both types would show any narrowing on the way. Starting 7 above the
  // minimum, lparam + 1, which the recording procedure returns, cannot overflow.
  const WParam wparam = std::numeric_limits<WParam>::max() - 5;
  const LParam lparam = std::numeric_limits<LParam>::min() + 7;
  ASSERT_TRUE(PostMessage(w, 0xFFFFFFFFu, wparam, lparam));
  auto m = PeekMessage(w, 0, 0, PeekMode::kRemove);
  ASSERT_TRUE(m);
  EXPECT_EQ(DispatchMessage(*m), lparam + 1);
  auto got = Recorder::Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, w);
  EXPECT_EQ(got[0].message, 0xFFFFFFFFu);
  EXPECT_EQ(got[0].wparam, wparam);
  EXPECT_EQ(got[0].lparam, lparam);
  EXPECT_EQ(got[0].thread, CurrentThreadId());
  EXPECT_EQ(DefWindowProc(w, 1, 2, 3), 0);
}

TEST_F(MessageTest, AWindowBelongsToTheThreadThatCreatedIt) {
  WindowHandle mine = MakeWindow();
  EXPECT_TRUE(IsWindow(mine));
  EXPECT_EQ(WindowThreadId(mine), CurrentThreadId());
  // Another thread's posts go to this thread's queue, not to the poster's.
  std::size_t poster_pending = 99;
  RunOnThread([&] {
    PostMessage(mine, 5, 0, 0);
    poster_pending = PendingMessageCount();
  });
  EXPECT_EQ(poster_pending, 0u);
  EXPECT_EQ(PendingMessageCount(), 1u);
}

TEST_F(MessageTest, DispatchingAnotherThreadsWindowRaises) {
  testing::ForeignWindow theirs(class_name_);
  ASSERT_NE(theirs.handle(), kNoWindow);
  // The message is built by hand because this thread's queue would not hold one for a foreign
  // window.
  EXPECT_THROW(DispatchMessage(Message{theirs.handle(), 1, 0, 0}), EArgumentError);
  EXPECT_TRUE(Recorder::Take().empty());
}

TEST_F(MessageTest, DestroyingAWindowDropsItsMessagesAndRefusesLaterPosts) {
  WindowHandle doomed = MakeWindow();
  WindowHandle kept = MakeWindow();
  ASSERT_TRUE(PostMessage(doomed, 1, 0, 0));
  ASSERT_TRUE(PostMessage(kept, 2, 0, 0));
  // Messages for the doomed window lie on both sides of the kept one, so the removal has to pick
  // them out by window.
  ASSERT_TRUE(PostMessage(doomed, 3, 0, 0));
  EXPECT_TRUE(DestroyWindow(doomed));
  EXPECT_FALSE(DestroyWindow(doomed));
  EXPECT_FALSE(IsWindow(doomed));
  EXPECT_EQ(WindowThreadId(doomed), 0u);
  EXPECT_FALSE(PostMessage(doomed, 4, 0, 0));
  EXPECT_FALSE(PostMessage(kNoWindow, 4, 0, 0));
  EXPECT_EQ(ProcessMessages(), 1u);
  auto got = Recorder::Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, kept);
  EXPECT_NE(MakeWindow(), doomed) << "handles are not reused";
}

TEST_F(MessageTest, AMessageTakenBeforeItsWindowWasDestroyedIsDropped) {
  WindowHandle w = MakeWindow();
  ASSERT_TRUE(PostMessage(w, 1, 0, 0));
  // Once taken, the message is out of reach of the queue clean-up in DestroyWindow, so the
  // dispatch itself must notice that the window is gone. It returns 0 and does not throw, unlike
  // for another thread's window.
  auto m = PeekMessage(w, 0, 0, PeekMode::kRemove);
  ASSERT_TRUE(m);
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_EQ(DispatchMessage(*m), 0);
  EXPECT_TRUE(Recorder::Take().empty());
}

TEST_F(MessageTest, DestroyingFromAnotherThreadWorks) {
  WindowHandle w = MakeWindow();
  ASSERT_TRUE(PostMessage(w, 1, 0, 0));
  bool destroyed = false;
  RunOnThread([&] { destroyed = DestroyWindow(w); });
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(w));
  // The other thread's call emptied the queue of the owner, not its own.
  EXPECT_EQ(PendingMessageCount(), 0u);
  EXPECT_EQ(ProcessMessages(), 0u);
}

// A procedure that blocks until released, to catch a destruction that does not wait for it.
std::atomic<bool> g_in_proc{false};
std::atomic<bool> g_release_proc{false};
std::atomic<bool> g_proc_returned{false};

// A window procedure is a plain function without captures, so it talks to the test through these
// globals.
LResult BlockingProc(WindowHandle, std::uint32_t, WParam, LParam) {
  g_in_proc = true;
  while (!g_release_proc) Sleep(1);
  g_proc_returned = true;
  return 0;
}

TEST(WindowDestroyTest, DestroyingFromAnotherThreadWaitsForARunningProcedure) {
  const std::string name = testing::UniqueClassName("Block");
  ASSERT_EQ(RegisterWindowClass(name, BlockingProc), RegisterClassResult::kRegistered);
  // The flags outlive the test, so a repeated run in the same process would start with the values
  // of the last one.
  g_in_proc = false;
  g_release_proc = false;
  g_proc_returned = false;
  std::atomic<WindowHandle> w{kNoWindow};
  // The owner handles messages until its window is gone and then ends by itself. The limit of 10
  // on each wait makes it look at IsWindow again even when no message comes.
  CreatedThread owner = CreateThread([&]() -> std::uint32_t {
    w = CreateWindow(name);
    while (IsWindow(w)) WaitAndProcessMessages(10);
    return 0;
  }, ThreadStart::kRunning);
  ASSERT_TRUE(owner);
  ASSERT_TRUE(Eventually([&] { return w.load() != kNoWindow; }));
  ASSERT_TRUE(PostMessage(w, 1, 0, 0));
  // The destruction must not start before the procedure is running, or there would be nothing for
  // it to wait for.
  ASSERT_TRUE(Eventually([&] { return g_in_proc.load(); }));

  std::atomic<bool> destroy_returned{false};
  bool proc_done_at_return = false;
  std::thread destroyer([&] {
    DestroyWindow(w);
    // Read right after DestroyWindow returns: false here would mean that it came back while the
    // procedure was still running.
    proc_done_at_return = g_proc_returned;
    destroy_returned = true;
  });
  // Gone for posters as soon as the destruction has begun, which then waits for the procedure.
  ASSERT_TRUE(Eventually([&] { return !IsWindow(w); }));
  EXPECT_FALSE(destroy_returned);
  EXPECT_FALSE(PostMessage(w, 2, 0, 0)) << "the window is already gone for posters";
  // Has to come before the join, as the destroyer waits for the procedure and the procedure waits
  // for this flag.
  g_release_proc = true;
  destroyer.join();
  EXPECT_TRUE(proc_done_at_return);
  ASSERT_TRUE(WaitForThreadEnd(owner.id));
  CloseThreadHandle(owner.handle);
  EXPECT_TRUE(UnregisterWindowClass(name));
}

// A procedure that destroys its own window at the first message.
LResult SelfDestroyingProc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  testing::RecordingProc(window, message, wparam, lparam);
  // The destruction comes from inside the running procedure, so waiting for that procedure to
  // finish, as another thread's call does, would never end.
  DestroyWindow(window);
  return 0;
}

TEST(WindowDestroyTest, AProcedureMayDestroyItsOwnWindow) {
  const std::string name = testing::UniqueClassName("Self");
  ASSERT_EQ(RegisterWindowClass(name, SelfDestroyingProc), RegisterClassResult::kRegistered);
  // Discards what earlier tests recorded, so that the count at the end covers this test alone.
  Recorder::Take();
  WindowHandle w = CreateWindow(name);
  ASSERT_TRUE(PostMessage(w, 1, 0, 0));
  ASSERT_TRUE(PostMessage(w, 2, 0, 0));
  EXPECT_EQ(ProcessMessages(), 1u) << "the second message went with the window";
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(Recorder::Take().size(), 1u);
  EXPECT_TRUE(UnregisterWindowClass(name));
}

TEST_F(MessageTest, WindowsOfAnEndedThreadAreDestroyed) {
  WindowHandle w = kNoWindow;
  RunOnThread([&] {
    w = CreateWindow(class_name_);
    PostMessage(w, 1, 0, 0);
  });
  ASSERT_NE(w, kNoWindow);
  // The thread has ended by now and took its window and the unprocessed message with it; the
  // procedure never saw that message.
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessage(w, 2, 0, 0));
  EXPECT_TRUE(Recorder::Take().empty());
  // So are those of a thread not created here.
  std::thread([&] { w = CreateWindow(class_name_); }).join();
  EXPECT_FALSE(IsWindow(w));
}

// A procedure that throws for message 13.
LResult ThrowingProc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam) {
  if (message == 13) throw std::runtime_error("handler failed");
  return testing::RecordingProc(window, message, wparam, lparam);
}

TEST(WindowDispatchTest, AnExceptionFromAProcedurePassesThroughAndLaterMessagesStay) {
  const std::string name = testing::UniqueClassName("Throw");
  ASSERT_EQ(RegisterWindowClass(name, ThrowingProc), RegisterClassResult::kRegistered);
  Recorder::Take();
  WindowHandle w = CreateWindow(name);
  for (std::uint32_t m : {12u, 13u, 14u}) ASSERT_TRUE(PostMessage(w, m, 0, 0));
  // Message 12 is handled, 13 is taken from the queue and throws, and 14 is not reached, which
  // leaves one message for the next call.
  EXPECT_THROW(ProcessMessages(), std::runtime_error);
  EXPECT_EQ(PendingMessageCount(), 1u);
  EXPECT_EQ(ProcessMessages(), 1u);
  auto got = Recorder::Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, 12u);
  EXPECT_EQ(got[1].message, 14u);
  // After the throw the window works as before; a later destruction from another thread does
  // not wait for a call that ended with an exception.
  bool destroyed = false;
  std::thread([&] { destroyed = DestroyWindow(w); }).join();
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(UnregisterWindowClass(name));
}

}  // namespace
}  // namespace orvo::msg
