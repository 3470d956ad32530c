#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include <orvo/platform/msg/msg.h>
#include "tests/base/engine/fakes.h"

namespace orvo::test {
namespace {

// 10,000 started calls over 8 components, with aborts from this and another thread and
// components destroyed in the middle of calls; no thread may be left behind.
TEST(EngineStress, ManyStartedCallsWithAbortsAndDestructions) {
  TFakeHTTPLayer::Reset();
  constexpr int kSlots = 8;
  constexpr int kCalls = 10000;
  std::mt19937 rng(12345);
  std::unique_ptr<TFakeClient> slots[kSlots];
  std::atomic<int> events{0};
  int started = 0;
  auto make = [&](int i) {
    slots[i] = std::make_unique<TFakeClient>();
    slots[i]->NewObjects();
    if (i % 2) slots[i]->SetEventMode(TeBay_EventMode::emInCurrentThread);
    slots[i]->SetOnSuccess([&](TeBay*) { ++events; });
    slots[i]->SetOnError([&](TeBay*) { ++events; });
  };
  for (int i = 0; i < kSlots; ++i) make(i);
  while (started < kCalls) {
    int i = static_cast<int>(rng() % kSlots);
    TFakeClient& c = *slots[i];
    switch (rng() % 8) {
      case 0:
        c.Abort();
        break;
      case 1:
        slots[i].reset();  // possibly in the middle of a call
        make(i);
        break;
      case 2: {
        std::thread t([&c] { c.Abort(); });
        t.join();
        break;
      }
      default:
        if (!c.Busy() && c.Start()) ++started;
    }
    msg::ProcessMessages();
  }
  for (auto& s : slots) s.reset();
  EXPECT_GT(events.load(), 0);
  EXPECT_TRUE(PumpUntil([] { return msg::LiveThreadCount() == 0; }, 20000));
  EXPECT_EQ(TeBay::BusyCount(), 0);
}

// Out of line: GCC, seeing the allocation and the component's destroying delete in one function,
// takes them for a mismatched pair.
[[gnu::noinline]] std::unique_ptr<TFakeClient> NewClient() {
  auto c = std::make_unique<TFakeClient>();
  c->NewObjects();
  return c;
}

// The end of a started call handed over while its worker is still inside the component (in its
// current-thread event), the next call started and ended, then the component destroyed: the
// destructor must wait for the earlier worker as well, which reads its sender until it sees the
// destruction and a little after. The ThreadSanitizer stage repeats this test many times.
TEST(EngineStress, DestroyedWhileAnEarlierWorkerIsStillInside) {
  TFakeHTTPLayer::Reset();
  constexpr int kRounds = 20;
  std::array<std::atomic<int>, kRounds> events{};
  for (std::atomic<int>& n : events) {
    std::unique_ptr<TFakeClient> c = NewClient();
    c->SetEventMode(TeBay_EventMode::emInCurrentThread);
    c->SetOnSuccess([&n](TeBay* sender) {
      if (++n != 1) return;
      while (!sender->IsDestroying()) std::this_thread::yield();
      for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(sender->Busy());
        std::this_thread::yield();
      }
    });
    ASSERT_TRUE(c->Start());
    while (n == 0) std::this_thread::yield();  // the first worker is in its event, busy is over
    ASSERT_TRUE(c->Start());
    while (c->Busy()) std::this_thread::yield();
    c.reset();
    EXPECT_GE(n, 1);
  }
  EXPECT_TRUE(PumpUntil([] { return msg::LiveThreadCount() == 0; }));
}

}  // namespace
}  // namespace orvo::test
