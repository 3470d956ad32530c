// The parts of the run-time library that are used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <orvo/platform/rtl/component.h>
#include <orvo/platform/rtl/debuglog.h>
#include <orvo/platform/rtl/inifile.h>
#include <orvo/platform/rtl/object.h>
#include <orvo/platform/rtl/tick.h>
#include <orvo/platform/rtl/units.h>
#include "tests/platform/rtl/rtl_test_support.h"

namespace orvo {
namespace {

// Also a factor in expected totals, such as 8 * 1000 enters of the load counter.
constexpr int kThreads = 8;

// Runs f(0) .. f(n-1) on n threads; an exception escaping a thread fails the test.
template <class F>
void RunThreads(int n, F f) {
  // The threads share f by reference, which holds because all are joined before this function
  // returns. The index is captured by value since the loop goes on changing it.
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&f, i] {
      // An exception that leaves a thread's function ends the whole process, so it is turned into
      // a test failure here.
      try {
        f(i);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "thread " << i << ": " << e.what();
      }
    });
  for (auto& t : threads) t.join();
}

// A component with a worker that runs until the component starts being destroyed, the way a
// client waits for its helpers before its state goes.
class TWorkerOwner : public TComponent {
 public:
  TWorkerOwner(TComponent* owner, std::atomic<bool>& sawDestroying) : TComponent(owner) {
    // Started in the constructor body, when the base and seenDesigning are already initialised.
    // The caller's flag is held by reference and must outlive the worker.
    worker_ = std::thread([this, &sawDestroying] {
      while (!IsDestroying()) {
        // Once true it stays true, so the test cannot miss it by looking late.
        seenDesigning = seenDesigning || IsDesigning();
        std::this_thread::yield();
      }
      sawDestroying = true;
    });
  }
  ~TWorkerOwner() override {
    // The order matters: this raises the flag that ends the worker's loop, and joining first would
    // wait forever. Joining here also keeps the members alive until the worker has stopped using
    // them.
    Destroying();
    worker_.join();
  }
  std::atomic<bool> seenDesigning{false};

 private:
  std::thread worker_;
};

TEST(ComponentThreads, StateFlagsAreSeenByOtherThreads) {
  std::atomic<bool> sawDestroying{false};
  auto c = std::make_unique<TWorkerOwner>(nullptr, sawDestroying);
  // Set while the worker is already running. The wait that follows makes sure the worker saw this
  // flag before destruction begins.
  c->SetDesigning(true);
  while (!c->seenDesigning) std::this_thread::yield();
  c.reset();  // returns only once the worker saw the destroying flag
  EXPECT_TRUE(sawDestroying);
}

TEST(ComponentThreads, SeparateTreesOnSeparateThreads) {
  RunThreads(kThreads, [](int) {
    for (int round = 0; round < 200; ++round) {
      auto root = std::make_unique<TComponent>(nullptr);
      TComponent* watcher = new TComponent(root.get());
      for (int i = 0; i < 20; ++i) {
        auto* c = new TComponent(root.get());
        c->SetName("c" + std::to_string(i));
        // Each round ends with these links to watcher still in place, so tearing down root has to
        // cope with them.
        c->FreeNotification(watcher);
      }
      // The watcher plus the 20 named components.
      ASSERT_EQ(root->ComponentCount(), 21);
    }
  });
}

// Lookups are compared with the addresses of these entries, so they need static storage that
// outlasts their registration.
constinit const ClassInfo kThreadClasses[] = {
    {.name = "TRtlThreadA", .parent = &TObject::kClassInfo, .create = nullptr},
    {.name = "TRtlThreadB", .parent = &TObject::kClassInfo, .create = nullptr},
    {.name = "TRtlThreadC", .parent = &TObject::kClassInfo, .create = nullptr},
};

TEST(RegistryThreads, LookUpsWhileClassesComeAndGo) {
  ClassRegistry::Register(kThreadClasses[0]);
  std::atomic<int> readersLeft{kThreads};
  std::thread changer([&] {
    for (int i = 0; readersLeft > 0; ++i) {
      // Even passes add B and remove C, odd passes do the reverse. The very first pass therefore
      // removes C before it was ever added, which must do no harm.
      ClassRegistry::Register(kThreadClasses[1 + i % 2]);
      ClassRegistry::Unregister(kThreadClasses[1 + (i + 1) % 2]);
    }
  });
  RunThreads(kThreads, [&](int) {
    for (int i = 0; i < 20000; ++i) {
      // A stays registered throughout, so it must be found every time; the lower-case name shows
      // that case is ignored.
      ASSERT_EQ(ClassRegistry::Find("trtlthreada"), &kThreadClasses[0]);
      const ClassInfo* b = ClassRegistry::Find("TRTLTHREADB");
      // B comes and goes, so both answers are right, but nothing else is.
      ASSERT_TRUE(b == nullptr || b == &kThreadClasses[1]);
      if (i % 64 == 0) (void)ClassRegistry::All();
    }
    // The changer stops once the last reader has counted down.
    --readersLeft;
  });
  changer.join();
  for (const ClassInfo& c : kThreadClasses) ClassRegistry::Unregister(c);
}

TEST(LoadCounterThreads, ConcurrentEntersInitialiseOnce) {
  LoadCounter counter;
  std::atomic<int> inits{0}, finis{0};
  RunThreads(kThreads, [&](int) {
    for (int i = 0; i < 1000; ++i) counter.Enter([&] { ++inits; });
  });
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(counter.Count(), kThreads * 1000);
  RunThreads(kThreads, [&](int) {
    // 8008 leaves meet 8000 enters. As all enters are finished, the count reaches zero once, and
    // the 8 surplus calls must neither push it below zero nor run the callback again.
    for (int i = 0; i < 1001; ++i) counter.Leave([&] { ++finis; });  // one extra each
  });
  EXPECT_EQ(finis, 1);
  EXPECT_EQ(counter.Count(), 0);
}

TEST(DebugLogThreads, HookMayChangeWhileLinesAreSent) {
  std::atomic<int> received{0};
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int i = 0; i < 500; ++i) {
      SetDebugHook([&](std::string_view) { ++received; });
      SetDebugHook({});
    }
    SetDebugHook([&](std::string_view) { ++received; });
    // Set after the final hook is installed, so the senders keep going through every swap.
    stop = true;
  });
  RunThreads(4, [&](int) {
    while (!stop) DebugOutput("line\n");
  });
  swapper.join();
  // All other threads are joined, so the counter stands still and one more line must add exactly
  // 1.
  int before = received;
  DebugOutput("last");
  EXPECT_EQ(received, before + 1);
  // The hook refers to the local counter and must not outlive it.
  SetDebugHook({});
}

std::atomic<uint32_t> gTick{0};
uint32_t AtomicTick() { return gTick.load(); }

// While another thread reads the tick, each replacement of its source holds from the next read.
TEST(TickThreads, SourceReplacedWhileRead) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) (void)GetTickCount();
  });
  for (int i = 0; i < 1000; ++i) {
    SetTickSource(i % 2 ? &AtomicTick : nullptr);
    // Raised after the source is set, so the next read must give the new value: in pass 1 it
    // becomes 2. No other thread writes it, which keeps the comparison stable.
    ++gTick;
    if (i % 2) {
      EXPECT_EQ(GetTickCount(), gTick.load());
    }
  }
  stop = true;
  reader.join();
  // The last pass, 999, leaves AtomicTick installed, so the default is put back for later tests.
  SetTickSource(nullptr);
}

class IniThreads : public rtltest::ScratchDir {};

// Writers of one file in one process never lose each other's keys.
TEST_F(IniThreads, ConcurrentWritersKeepEveryKey) {
  std::string path = Path("shared.ini");
  constexpr int kKeys = 25;
  RunThreads(kThreads, [&](int t) {
    TIniFile ini(path);
    // Every thread has its own TIniFile on the same path and its own section. A write based on a
    // stale copy of the file would wipe out keys of another thread.
    for (int k = 0; k < kKeys; ++k) ini.WriteString("S" + std::to_string(t), "k" + std::to_string(k), "v");
  });
  // Opened after the join, so it checks what reached the file.
  TMemIniFile all(path);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(all.ReadSection("S" + std::to_string(t)).size(), static_cast<size_t>(kKeys)) << t;
}

}  // namespace
}  // namespace orvo
