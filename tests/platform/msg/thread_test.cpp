/*
 * Starts threads through the library's own calls, lets them run to their end and checks what the
 * caller can observe on the way. A thread is created suspended unless kRunning is passed, and then
 * needs one resume. Resuming, priorities, exit codes and closing go by the handle, while waiting
 * goes by the id, so a wait still works after the handle is closed. Routines report through locals
 * captured by reference, so these locals must outlive the thread; the wait for its end or a join
 * comes before they are read as results.
 */
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <set>

#include "msg_test_support.h"
#include <orvo/platform/msg/thread.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo::msg {
namespace {

// Linux keeps nice values per thread, and an id of 0 means the caller, so this gives the calling
// thread's own value. Since -1 is a valid nice value, only errno can tell it from a failure, hence
// the reset before the call.
int CurrentNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, 0);
}

// The process id is also the id of the main thread, so this reads the main thread's nice value
// whichever thread calls it.
int ProcessNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
}

// Drops CAP_SYS_NICE from the calling thread's effective set (capabilities are per thread).
bool DropSysNiceForThisThread() {
  // The 0 selects the calling thread. Version 3 of the interface splits the capability sets over
  // two 32-bit words, hence the array of two.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // CAP_SYS_NICE is 23, so this clears bit 23 of word 0. The sets were read first so that the
  // other capabilities are written back unchanged.
  data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Holds the soft nice limit at 0 (no raising of priorities without privileges) for its life.
class NoNiceRaising {
 public:
  // The limit counts for the whole process, not just this thread. The kernel allows nice values
  // down to 20 - rlim_cur, so 0 leaves no room for raising.
  NoNiceRaising() {
    ::getrlimit(RLIMIT_NICE, &saved_);
    // Starting from the saved limits keeps the hard limit as it was, and a soft limit may be
    // raised back up to the hard one without privileges.
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NICE, &none);
  }
  ~NoNiceRaising() { ::setrlimit(RLIMIT_NICE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  CreatedThread t = CreateThread([&]() -> std::uint32_t {
    ran = true;
    return 7;
  });
  ASSERT_TRUE(t);
  EXPECT_NE(t.id, 0u);
  // Gives a thread that was wrongly started at creation time to set the flag.
  Sleep(30);
  EXPECT_FALSE(ran);
  // A timeout of 0 only asks for the state: a suspended thread counts as not ended, and it has no
  // exit code yet.
  EXPECT_FALSE(WaitForThreadEnd(t.id, 0));
  EXPECT_FALSE(GetThreadExitCode(t.handle).has_value());

  EXPECT_TRUE(ResumeThread(t.handle));
  EXPECT_FALSE(ResumeThread(t.handle)) << "a thread is resumed once";
  EXPECT_TRUE(WaitForThreadEnd(t.id));
  EXPECT_TRUE(ran);
  // The exit code stays readable after the end for as long as the handle is open.
  EXPECT_EQ(GetThreadExitCode(t.handle), 7u);
  EXPECT_TRUE(CloseThreadHandle(t.handle));
  EXPECT_FALSE(CloseThreadHandle(t.handle));
  EXPECT_FALSE(ResumeThread(t.handle));
}

std::uint32_t AddOne(void* argument) {
  auto* value = static_cast<std::atomic<int>*>(argument);
  // The increment yields the new value, so 41 becomes 42 both in the caller's variable and in the
  // exit code.
  return static_cast<std::uint32_t>(++*value);
}

TEST(ThreadTest, RoutineGetsItsArgumentAndItsResultIsTheExitCode) {
  std::atomic<int> value{41};
  CreatedThread t = CreateThread(AddOne, &value, ThreadStart::kRunning);
  ASSERT_TRUE(t);
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(GetThreadExitCode(t.handle), 42u);
  CloseThreadHandle(t.handle);
}

TEST(ThreadTest, MisuseRaises) {
  // The two forms of CreateThread, function pointer with argument and function object, each refuse
  // an empty routine.
  EXPECT_THROW(CreateThread(ThreadRoutine{nullptr}, nullptr), EArgumentError);
  EXPECT_THROW(CreateThread(std::function<std::uint32_t()>{}), EArgumentError);
  // A thread waiting for its own end would block for good, so the call throws instead.
  EXPECT_THROW(WaitForThreadEnd(CurrentThreadId()), EArgumentError);
}

TEST(ThreadTest, UnknownHandlesAndIdsAreHarmless) {
  constexpr ThreadHandle kUnknown = 0xFFFFFFF0u;
  EXPECT_FALSE(ResumeThread(kUnknown));
  EXPECT_FALSE(SetThreadPriority(kUnknown, kPriorityNormal));
  EXPECT_FALSE(GetThreadPriority(kUnknown).has_value());
  EXPECT_FALSE(CloseThreadHandle(kUnknown));
  EXPECT_FALSE(GetThreadExitCode(kUnknown).has_value());
  // An id that no thread has counts as ended, so this wait succeeds where the calls by handle
  // report failure.
  EXPECT_TRUE(WaitForThreadEnd(0xFFFFFFF0u, 0)) << "no such thread is running";
}

TEST(ThreadTest, ClosingTheHandleOfANeverResumedThreadCancelsIt) {
  std::atomic<bool> ran{false};
  // The routine captures a copy, so the count returns to 1 only once the routine object itself has
  // been destroyed.
  auto owned = std::make_shared<int>(1);
  CreatedThread t = CreateThread([&ran, owned]() -> std::uint32_t {
    ran = true;
    return 0;
  });
  ASSERT_TRUE(t);
  EXPECT_TRUE(CloseThreadHandle(t.handle));
  // A cancelled thread counts as ended although its routine never ran; without that this wait
  // would hang.
  EXPECT_TRUE(WaitForThreadEnd(t.id));
  EXPECT_FALSE(ran);
  EXPECT_EQ(owned.use_count(), 1) << "the routine's state is released";
}

TEST(ThreadTest, WorkerClosesItsOwnHandleAndTheOwnerWaitsByItsId) {
  std::atomic<ThreadHandle> own{0};
  std::atomic<bool> closed_by_itself{false};
  auto state = std::make_shared<int>(0);
  CreatedThread t = CreateThread([&, state]() -> std::uint32_t {
    Sleep(20);
    closed_by_itself = CloseThreadHandle(own.load());
    return 0;
  });
  ASSERT_TRUE(t);
  // The thread is still suspended here, so the handle is stored before the routine can load it.
  // Starting it with kRunning would let it read 0.
  own = t.handle;
  ASSERT_TRUE(ResumeThread(t.handle));
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  EXPECT_TRUE(closed_by_itself);
  EXPECT_FALSE(CloseThreadHandle(t.handle)) << "already closed by the thread";
  EXPECT_EQ(state.use_count(), 1) << "at the reported end the routine's captures are gone";
}

TEST(ThreadTest, WaitForThreadEndTimesOutWhileTheThreadRuns) {
  std::atomic<bool> release{false};
  CreatedThread t = CreateThread([&]() -> std::uint32_t {
    while (!release) Sleep(1);
    return 0;
  }, ThreadStart::kRunning);
  ASSERT_TRUE(t);
  // The routine loops until release is set, so the 20 ms run out first.
  EXPECT_FALSE(WaitForThreadEnd(t.id, 20));
  // Other threads may be alive as well, so only a lower bound can be checked.
  EXPECT_GE(LiveThreadCount(), 1u);
  release = true;
  EXPECT_TRUE(WaitForThreadEnd(t.id, kInfinite));
  EXPECT_TRUE(WaitForThreadEnd(t.id, 0)) << "an ended thread stays ended";
  CloseThreadHandle(t.handle);
}

TEST(ThreadTest, AnEscapingExceptionEndsTheThreadWithADistinctCode) {
  // An exception leaving a plain std::thread would terminate the process; here it is turned into
  // an exit code that the owner can read.
  CreatedThread t = CreateThread([]() -> std::uint32_t { throw std::runtime_error("boom"); },
                                 ThreadStart::kRunning);
  ASSERT_TRUE(t);
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  EXPECT_EQ(GetThreadExitCode(t.handle), kExitCodeUncaughtException);
  CloseThreadHandle(t.handle);
}

TEST(ThreadTest, IdsAreStablePerThreadAndDistinct) {
  ThreadId mine = CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(CurrentThreadId(), mine);
  std::set<ThreadId> seen{mine};
  // One thread ends before the next is created, so an id scheme that recycles the ids of ended
  // threads would show up as a duplicate.
  for (int i = 0; i < 8; ++i) {
    std::atomic<ThreadId> inside{0};
    CreatedThread t = CreateThread([&]() -> std::uint32_t {
      inside = CurrentThreadId();
      return 0;
    }, ThreadStart::kRunning);
    ASSERT_TRUE(t);
    ASSERT_TRUE(WaitForThreadEnd(t.id));
    EXPECT_EQ(inside.load(), t.id);
    EXPECT_TRUE(seen.insert(t.id).second) << "id " << t.id << " handed out twice";
    CloseThreadHandle(t.handle);
  }
  // An outside thread gets an id of its own as well.
  ThreadId outside = 0;
  // A std::thread does not come from CreateThread, yet must get an id too. The join makes the
  // plain variable readable here.
  std::thread([&] { outside = CurrentThreadId(); }).join();
  EXPECT_TRUE(seen.insert(outside).second);
}

// Lowering a priority is always allowed; the thread then runs at the mapped nice value.
struct LoweringCase {
  int level;
  int nice_offset;  // from the process's nice value
  bool absolute;    // the value is absolute instead
};

class PriorityLoweringTest : public ::testing::TestWithParam<LoweringCase> {};

TEST_P(PriorityLoweringTest, SuspendedThreadRunsAtTheLevelSetBeforeResume) {
  const LoweringCase c = GetParam();
  // 1000 lies outside the nice range, so a routine that never stored its value cannot pass by
  // chance.
  std::atomic<int> nice_inside{1000};
  CreatedThread t = CreateThread([&]() -> std::uint32_t {
    nice_inside = CurrentNice();
    return 0;
  });
  ASSERT_TRUE(t);
  ASSERT_TRUE(SetThreadPriority(t.handle, c.level));
  EXPECT_EQ(GetThreadPriority(t.handle), c.level);
  ASSERT_TRUE(ResumeThread(t.handle));
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  // Nice values stop at 19: with a process at 12, an offset of 10 gives min(19, 22) = 19, and with
  // a process at 0 it gives 10. The idle level is 19 whatever the process has.
  int expected = c.absolute ? c.nice_offset : std::min(19, ProcessNice() + c.nice_offset);
  EXPECT_EQ(nice_inside.load(), expected);
  CloseThreadHandle(t.handle);
}

INSTANTIATE_TEST_SUITE_P(Levels, PriorityLoweringTest,
                         ::testing::Values(LoweringCase{kPriorityNormal, 0, false},
                                           LoweringCase{kPriorityLower, 5, false},
                                           LoweringCase{kPriorityLowest, 10, false},
                                           LoweringCase{kPriorityIdle, 19, true}));

TEST(ThreadPriorityTest, ARefusedChangeReportsFalseAndTheThreadStillRuns) {
  // Needed together with the dropped capability: a thread holding CAP_SYS_NICE ignores the limit,
  // and one without it could still raise priorities up to the limit.
  NoNiceRaising no_raising;
  std::atomic<bool> ran{false};
  CreatedThread t = CreateThread([&]() -> std::uint32_t {
    ran = true;
    return 5;
  });
  ASSERT_TRUE(t);
  // The change is asked for by a thread without the privilege to raise priorities.
  bool dropped = false;
  bool raised = true;
  bool lowered_again = true;
  // A thread of its own takes the loss of the capability with it, so the test's thread keeps its
  // privileges for the tests that follow.
  std::thread([&] {
    dropped = DropSysNiceForThisThread();
    raised = SetThreadPriority(t.handle, kPriorityTimeCritical);
    // Going down to idle succeeds and the way back to normal is refused, so the whole expression
    // is false and idle remains the level in force.
    lowered_again = SetThreadPriority(t.handle, kPriorityIdle) &&
                    SetThreadPriority(t.handle, kPriorityNormal);
  }).join();
  ASSERT_TRUE(dropped);
  EXPECT_FALSE(raised);
  EXPECT_FALSE(lowered_again) << "without privileges a lowered priority cannot be raised back";
  EXPECT_EQ(GetThreadPriority(t.handle), kPriorityIdle) << "the last level that took effect";
  ASSERT_TRUE(ResumeThread(t.handle));
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  EXPECT_TRUE(ran);
  EXPECT_EQ(GetThreadExitCode(t.handle), 5u);
  CloseThreadHandle(t.handle);
}

TEST(ThreadPriorityTest, LevelsOutsideTheTableRaiseAndEndedThreadsRefuse) {
  CreatedThread t = CreateThread([]() -> std::uint32_t { return 0; }, ThreadStart::kRunning);
  ASSERT_TRUE(t);
  // The thread may or may not have ended by now, so a bad level must throw in both states; a valid
  // level on an ended thread only returns false.
  for (int level : {-16, -3, 3, 7, 16}) {
    EXPECT_THROW(SetThreadPriority(t.handle, level), EArgumentError) << level;
  }
  ASSERT_TRUE(WaitForThreadEnd(t.id));
  EXPECT_FALSE(SetThreadPriority(t.handle, kPriorityLowest));
  CloseThreadHandle(t.handle);
}

TEST(ThreadTest, SleepWaitsAtLeastTheGivenTime) {
  auto start = std::chrono::steady_clock::now();
  Sleep(15);
  // Only the lower bound is checked because the scheduler may wake the thread later. The steady
  // clock is not moved by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

TEST(ThreadTest, EndedThreadsLeaveNothingBehind) {
  // Measured first, since threads from elsewhere in the process may be included in the count.
  std::size_t before = LiveThreadCount();
  std::vector<CreatedThread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.push_back(CreateThread([]() -> std::uint32_t { return 0; }, ThreadStart::kRunning));
    ASSERT_TRUE(threads.back());
  }
  for (const auto& t : threads) {
    ASSERT_TRUE(WaitForThreadEnd(t.id));
    CloseThreadHandle(t.handle);
  }
  // Holds only if a thread has left the count by the time the wait for it returns.
  EXPECT_EQ(LiveThreadCount(), before);
}

}  // namespace
}  // namespace orvo::msg
