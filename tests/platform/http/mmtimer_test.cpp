// The one-shot and periodic timers, and the kill that waits for a routine already running.
#include <orvo/platform/http/mmtimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo::mmtimer {
namespace {

using std::chrono::milliseconds;

struct Shot {
  std::atomic<int> count{0};
  std::atomic<uint32_t> id{0};
  std::atomic<bool> finished{false};
  milliseconds work{0};
};

void Count(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* shot = reinterpret_cast<Shot*>(user);
  shot->id = id;
  std::this_thread::sleep_for(shot->work);
  ++shot->count;
  shot->finished = true;
}

bool WaitFor(const std::atomic<int>& value, int at_least, milliseconds timeout = milliseconds(5000)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (value < at_least && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(2));
  return value >= at_least;
}

TEST(MmTimer, AOneShotTimerFiresOnce) {
  Shot shot;
  uint32_t id = TimeSetEvent(20, 500, &Count, reinterpret_cast<uintptr_t>(&shot), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitFor(shot.count, 1));
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(shot.count, 1);
  EXPECT_EQ(shot.id, id);
  EXPECT_EQ(TimeKillEvent(id), MMSYSERR_INVALPARAM);  // it has ended
}

TEST(MmTimer, AKilledTimerNeverFires) {
  Shot shot;
  // Due long after the kill that follows, however late this thread runs on a busy machine.
  uint32_t id = TimeSetEvent(10000, 500, &Count, reinterpret_cast<uintptr_t>(&shot), TIME_ONESHOT);
  EXPECT_EQ(TimeKillEvent(id), TIMERR_NOERROR);
  EXPECT_EQ(TimeKillEvent(id), MMSYSERR_INVALPARAM);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(shot.count, 0);
}

TEST(MmTimer, KillWaitsForARunningRoutine) {
  Shot shot;
  shot.work = milliseconds(2000);  // still running when the kill comes, on a busy machine too
  uint32_t id = TimeSetEvent(0, 500, &Count, reinterpret_cast<uintptr_t>(&shot), TIME_ONESHOT);
  while (shot.id == 0) std::this_thread::sleep_for(milliseconds(1));  // the routine has begun
  EXPECT_EQ(TimeKillEvent(id), TIMERR_NOERROR);
  EXPECT_TRUE(shot.finished);  // the kill returned only after the routine did
}

TEST(MmTimer, PeriodicTimersRepeatUntilKilled) {
  Shot shot;
  uint32_t id = TimeSetEvent(10, 500, &Count, reinterpret_cast<uintptr_t>(&shot), TIME_PERIODIC);
  ASSERT_TRUE(WaitFor(shot.count, 3));
  EXPECT_EQ(TimeKillEvent(id), TIMERR_NOERROR);
  int after = shot.count;
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(shot.count, after);
}

// A routine that kills its own timer (as the client's Abort does) returns normally.
struct SelfKill {
  std::atomic<uint32_t> result{99};
  std::atomic<int> done{0};
};

void KillSelf(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* s = reinterpret_cast<SelfKill*>(user);
  s->result = TimeKillEvent(id);
  ++s->done;
}

TEST(MmTimer, ARoutineMayKillItsOwnTimer) {
  SelfKill s;
  TimeSetEvent(5, 500, &KillSelf, reinterpret_cast<uintptr_t>(&s), TIME_PERIODIC);
  ASSERT_TRUE(WaitFor(s.done, 1));
  std::this_thread::sleep_for(milliseconds(40));
  EXPECT_EQ(s.done, 1);
  EXPECT_EQ(s.result, TIMERR_NOERROR);
}

TEST(MmTimer, InvalidRequestsAreRefused) {
  EXPECT_EQ(TimeSetEvent(10, 500, nullptr, 0, TIME_ONESHOT), 0u);
  EXPECT_EQ(TimeSetEvent(10, 500, &Count, 0, 0x10 /* an event handle */), 0u);
  EXPECT_EQ(TimeKillEvent(0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(TimeKillEvent(0xFFFFFFF0u), MMSYSERR_INVALPARAM);
}

// An owner that kills its timer when it goes is never reached afterwards, whatever the moment.
// The owners stay in memory, so a routine that comes late is counted instead of touching freed
// memory.
struct Owner {
  std::atomic<bool> alive{true};
  std::atomic<int>* calls = nullptr;
  std::atomic<int>* late = nullptr;
  uint32_t timer = 0;
  static void Fire(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    auto* self = reinterpret_cast<Owner*>(user);
    if (!self->alive) ++*self->late;
    ++*self->calls;
  }
  void Start(uint32_t delay) { timer = TimeSetEvent(delay, 500, &Fire, reinterpret_cast<uintptr_t>(this), TIME_ONESHOT); }
  void Go() {
    TimeKillEvent(timer);
    alive = false;
  }
};

TEST(MmTimer, AKilledTimerNeverReachesADestroyedOwner) {
  std::atomic<int> calls{0}, late{0};
  std::vector<Owner> owners(200);
  for (size_t i = 0; i < owners.size(); ++i) {
    owners[i].calls = &calls;
    owners[i].late = &late;
    owners[i].Start(static_cast<uint32_t>(i % 3));
    if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 5)));
    owners[i].Go();
  }
  std::this_thread::sleep_for(milliseconds(20));  // room for a routine that would come late
  EXPECT_EQ(late, 0) << calls << " routines ran before their owner went";
}

}  // namespace
}  // namespace orvo::mmtimer
