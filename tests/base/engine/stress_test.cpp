#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvo::test
