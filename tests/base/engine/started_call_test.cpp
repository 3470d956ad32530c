#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <orvo/platform/msg/msg.h>
#include "tests/base/engine/fakes.h"

namespace orvo::test {
namespace {

class StartedCall : public ::testing::Test {
 protected:
  void SetUp() override { TFakeHTTPLayer::Reset(); }
};

struct Events {
  std::atomic<int> success{0}, error{0};
  std::atomic<bool> busyInHandler{true};
  std::atomic<uint32_t> thread{0};
  void Attach(TFakeClient& c) {
    c.SetOnSuccess([this](TeBay* s) {
      busyInHandler = s->Busy();
      thread = msg::CurrentThreadId();
      ++success;
    });
    c.SetOnError([this](TeBay* s) {
      busyInHandler = s->Busy();
      thread = msg::CurrentThreadId();
      ++error;
    });
  }
};

TEST_F(StartedCall, EventTableInTheMainThreadMode) {
  struct Case {
    bool transportOk;
    bool abortDuringCall;
    bool forceTrue;  // the client reports success although aborted
    int success, error;
  } cases[] = {
      {true, false, false, 1, 0},
      {false, false, false, 0, 1},
      {true, true, false, 0, 1},   // aborted: false
      {true, true, true, 0, 0},    // success after an abort request: no event
  };
  for (const Case& k : cases) {
    TFakeHTTPLayer::succeed = k.transportOk;
    TFakeClient c;
    c.NewObjects();
    Events ev;
    ev.Attach(c);
    if (k.abortDuringCall) c.during = [](TFakeClient& self) { self.FAbort = true; };
    if (k.forceTrue) c.result = [](TFakeClient&) { return true; };
    ASSERT_TRUE(c.Start());
    EXPECT_TRUE(c.Busy());
    ASSERT_TRUE(PumpUntil([&] { return !c.Busy(); }));
    EXPECT_EQ(ev.success, k.success);
    EXPECT_EQ(ev.error, k.error);
    if (ev.success + ev.error) {
      EXPECT_FALSE(ev.busyInHandler);
      EXPECT_EQ(ev.thread, msg::CurrentThreadId());
    }
  }
}

TEST_F(StartedCall, CurrentThreadModeFiresOnTheWorker) {
  TFakeClient c;
  c.NewObjects();
  Events ev;
  ev.Attach(c);
  c.SetEventMode(TeBay_EventMode::emInCurrentThread);
  ASSERT_TRUE(c.Start());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ev.success == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(ev.success, 1);
  EXPECT_FALSE(ev.busyInHandler);
  EXPECT_NE(ev.thread, msg::CurrentThreadId());
}

TEST_F(StartedCall, MissingRequestFiresOnErrorWithEntry3) {
  TFakeClient c;
  Events ev;
  ev.Attach(c);
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(PumpUntil([&] { return !c.Busy(); }));
  EXPECT_EQ(ev.error, 1);
  EXPECT_EQ(c.Error().EStr, "eBay.SRequest is NIL");
}

TEST_F(StartedCall, AbortEndsABlockedCallAndReturnsAfterItsEnd) {
  TFakeClient c;
  c.NewObjects();
  Events ev;
  ev.Attach(c);
  TFakeHTTPLayer::blockUntilAborted = true;
  std::atomic<bool> inCall{false};
  c.during = [&](TFakeClient&) { inCall = true; };
  ASSERT_TRUE(c.Start());
  while (!inCall) std::this_thread::yield();
  c.Abort();
  EXPECT_FALSE(c.Busy());
  EXPECT_EQ(ev.error, 1);
  EXPECT_EQ(c.Error().EType, 5);
  EXPECT_EQ(TFakeHTTPLayer::aborts, 1);
  c.Abort();  // idle: nothing
}

TEST_F(StartedCall, AnOnSuccessHandlerMayStartTheNextCall) {
  TFakeClient c;
  c.NewObjects();
  int done = 0;
  c.SetOnSuccess([&](TeBay* s) {
    if (++done < 3) {
      EXPECT_TRUE(s->Start());
    }
  });
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(PumpUntil([&] { return done == 3 && !c.Busy(); }));
  EXPECT_EQ(c.makeDaCalls, 3);
}

TEST_F(StartedCall, DestructionDuringACallFiresNoEvent) {
  Events ev;
  {
    TFakeClient c;
    c.NewObjects();
    ev.Attach(c);
    TFakeHTTPLayer::blockUntilAborted = true;
    std::atomic<bool> inCall{false};
    c.during = [&](TFakeClient&) { inCall = true; };
    ASSERT_TRUE(c.Start());
    while (!inCall) std::this_thread::yield();
  }
  EXPECT_EQ(ev.success + ev.error, 0);
}

TEST_F(StartedCall, DestructionFromAnotherThreadDoesNotHang) {
  auto* c = new TFakeClient;
  c->NewObjects();
  Events ev;
  ev.Attach(*c);
  TFakeHTTPLayer::blockUntilAborted = true;
  std::atomic<bool> inCall{false};
  c->during = [&](TFakeClient&) { inCall = true; };
  ASSERT_TRUE(c->Start());  // the window belongs to this thread, which does not pump now
  while (!inCall) std::this_thread::yield();
  std::thread other([c] { delete c; });
  other.join();
  EXPECT_EQ(ev.success + ev.error, 0);
  EXPECT_EQ(msg::ProcessMessages(), 0u);  // the end-of-call message went with the window
}

// The window that the end of a started call of `c` is posted to, taken from this thread's
// queue without dispatching it; kNoWindow when none arrives.
msg::WindowHandle EndOfCallWindow(TFakeClient& c) {
  for (int i = 0; i < 10000; ++i) {
    if (auto m = msg::PeekMessage(msg::kNoWindow, kEndOfCallMessage, kEndOfCallMessage, msg::PeekMode::kNoRemove)) {
      EXPECT_EQ(m->lparam, reinterpret_cast<msg::LParam>(&c));
      return m->window;
    }
    msg::Sleep(1);
  }
  return msg::kNoWindow;
}

// The first Start of a component creates its window, later ones reuse it; a second component
// gets a window of its own and registers no new class.
TEST_F(StartedCall, OneWindowClassForAllComponents) {
  msg::WindowHandle first = msg::kNoWindow;
  {
    TFakeClient a, b;
    a.NewObjects();
    b.NewObjects();
    ASSERT_TRUE(a.Start());
    first = EndOfCallWindow(a);
    ASSERT_NE(first, msg::kNoWindow);
    const msg::WindowProc proc = msg::LookupWindowClass(kSyncWindowClass);
    ASSERT_TRUE(PumpUntil([&] { return !a.Busy(); }));
    EXPECT_TRUE(msg::IsWindow(first));  // kept after the call
    ASSERT_TRUE(a.Start());
    EXPECT_EQ(EndOfCallWindow(a), first);
    ASSERT_TRUE(PumpUntil([&] { return !a.Busy(); }));
    ASSERT_TRUE(b.Start());
    msg::WindowHandle second = EndOfCallWindow(b);
    EXPECT_NE(second, msg::kNoWindow);
    EXPECT_NE(second, first);
    ASSERT_TRUE(PumpUntil([&] { return !b.Busy(); }));
    EXPECT_EQ(msg::LookupWindowClass(kSyncWindowClass), proc);
    EXPECT_EQ(msg::RegisterWindowClass(kSyncWindowClass, proc), msg::RegisterClassResult::kAlreadyRegistered);
  }
  EXPECT_FALSE(msg::IsWindow(first));  // it goes with its component
}

// The worker of a first call is still in its OnSuccess handler (current-thread mode) while a
// second call has been started and has ended. Destroying the component must wait for that first
// worker to leave it, not only for the worker of the latest call. The handler stays until the
// component is destroyed or 300 ms have passed, then reads its sender: the destruction must not
// have ended before.
TEST_F(StartedCall, DestructionWaitsForAnEarlierWorkerStillInItsEvent) {
  auto* c = new TFakeClient;
  c->NewObjects();
  c->SetEventMode(TeBay_EventMode::emInCurrentThread);
  std::atomic<int> events{0};
  std::atomic<bool> inHandler{false}, destroyed{false}, destroyedWhileInside{false}, left{false};
  c->SetOnSuccess([&](TeBay* sender) {
    if (++events != 1) return;
    inHandler = true;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!destroyed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    destroyedWhileInside = destroyed.load();
    EXPECT_FALSE(sender->Busy());
    left = true;
  });
  ASSERT_TRUE(c->Start());
  while (!inHandler) std::this_thread::yield();
  ASSERT_FALSE(c->Busy());  // busy ends before the event
  ASSERT_TRUE(c->Start());
  ASSERT_TRUE(PumpUntil([&] { return events == 2 && !c->Busy(); }));
  delete c;
  destroyed = true;
  ASSERT_TRUE(PumpUntil([&] { return left.load(); }));
  EXPECT_FALSE(destroyedWhileInside);
}

// An event handler on the worker may destroy its sender, also after starting the next call:
// the destructor does not wait for the worker it runs on, and that worker touches nothing after.
TEST_F(StartedCall, AHandlerOnTheWorkerMayDestroyItsSender) {
  for (bool startNext : {false, true}) {
    SCOPED_TRACE(startNext ? "after starting the next call" : "idle");
    auto* c = new TFakeClient;
    c->NewObjects();
    c->SetEventMode(TeBay_EventMode::emInCurrentThread);
    std::atomic<bool> gone{false};
    std::atomic<int> events{0};
    c->SetOnSuccess([&](TeBay* sender) {
      if (++events != 1) return;
      if (startNext) {
        EXPECT_TRUE(sender->Start());
      }
      std::atomic<bool>& done = gone;  // the handler's own captures go with the component
      delete sender;
      done = true;
    });
    ASSERT_TRUE(c->Start());
    ASSERT_TRUE(PumpUntil([&] { return gone.load(); }));
    EXPECT_TRUE(PumpUntil([] { return msg::LiveThreadCount() == 0; }));
  }
}

TEST_F(StartedCall, ExceptionsInHandlersAreSwallowed) {
  TFakeClient c;
  c.NewObjects();
  c.SetOnSuccess([](TeBay*) { throw std::runtime_error("handler"); });
  ASSERT_TRUE(c.Start());
  EXPECT_TRUE(PumpUntil([&] { return !c.Busy(); }));
}

}  // namespace
}  // namespace orvo::test
