// Walks started on the worker thread: each page handed over in the thread the component's events
// go to while the worker waits, one end event, and aborts from every place a walk can be in: a page
// in flight, a page waiting for its handler, the handler itself, the component's destruction.
#include <gtest/gtest.h>
#include <orvo/platform/msg/msg.h>
#include <orvo/platform/msg/pump.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/apis/pages/families.h"
#include "tests/support/raw_test_server.h"

namespace orvo::pages_test {
namespace {

using testing::PagedService;
using testing::RawTestServer;

// Pumps this thread's messages until `done` (false after a minute).
bool PumpUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    msg::WaitAndProcessMessages(20);
  }
  return true;
}

// Waits until a message waits in this thread's queue (false after a minute).
bool WaitForPending() {
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (msg::PendingMessageCount() == 0)
    if (std::chrono::steady_clock::now() > until)
      return false;
    else
      std::this_thread::yield();
  return true;
}

class StartedWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    PointAt(*trading.Session(), server.Url("/svc"));
    trading.HTTP()->SetRetries(1);
    trading.SetOnSuccess([this](TeBayTrading* t) {
      endBusy = t->Busy();
      ++success;
    });
    trading.SetOnError([this](TeBayTrading*) { ++error; });
  }
  // Handlers of the tests' own may still be answering: they end before what they use goes.
  void TearDown() override {
    released = true;
    server.Stop();
  }
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetSellerListRequest>::kRows, "");
  RawTestServer server;
  PagedService paged{server,
                     {.root = "GetSellerListResponse", .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "ItemID"}};
  TeBayTrading trading;
  std::atomic<int> success{0}, error{0};
  std::atomic<bool> endBusy{true};
  std::atomic<bool> released{false};  // lets a request the server holds go on
};

TEST_F(StartedWalk, PagesComeInTheStartingThreadThenOneEndEvent) {
  paged.Script({.pages = 6, .perPage = 2});
  const uint32_t me = msg::CurrentThreadId();
  std::vector<std::string> ids;
  std::vector<int> numbers;
  int successBeforeLastPage = -1;
  auto walk = Pages(trading.GetSellerList());
  walk.SetOnPage([&](TeBayT_GetSellerListResponse* page, const TeBayPageInfo& info) {
    EXPECT_EQ(msg::CurrentThreadId(), me);
    EXPECT_TRUE(trading.Busy());
    for (auto* item : *page->ItemArray()->Item()) ids.push_back(item->ItemID()->Value());
    numbers.push_back(info.number);
    if (info.last) successBeforeLastPage = success;
  });
  ASSERT_TRUE(walk.Start());
  ASSERT_TRUE(PumpUntil([&] { return success + error > 0; }));
  EXPECT_EQ(success, 1);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(endBusy);
  EXPECT_EQ(successBeforeLastPage, 0);
  EXPECT_EQ(ids, paged.IdsOf(1, 6));
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(walk.Pages(), 6);
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kLastPage);
  EXPECT_EQ(paged.PagesAsked(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(StartedWalk, InCurrentThreadModeThePagesComeOnTheWorker) {
  paged.Script({.pages = 3, .perPage = 1});
  trading.SetEventMode(TeBay_EventMode::emInCurrentThread);
  const uint32_t me = msg::CurrentThreadId();
  std::atomic<int> pages{0}, onWorker{0};
  auto walk = Pages(trading.GetSellerList());
  walk.SetOnPage([&](TeBayT_GetSellerListResponse*) {
    ++pages;
    if (msg::CurrentThreadId() != me) ++onWorker;
  });
  ASSERT_TRUE(walk.Start());
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (success + error == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(success, 1);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(onWorker, 3);
}

TEST_F(StartedWalk, AFailedPageEndsTheStartedWalkWithOneErrorEvent) {
  paged.Script({.pages = 4, .perPage = 1, .failAt = 3});
  int pages = 0;
  auto walk = Pages(trading.GetSellerList());
  walk.SetOnPage([&](TeBayT_GetSellerListResponse*) { ++pages; });
  ASSERT_TRUE(walk.Start());
  ASSERT_TRUE(PumpUntil([&] { return success + error > 0; }));
  EXPECT_EQ(error, 1);
  EXPECT_EQ(success, 0);
  EXPECT_EQ(pages, 2);
  EXPECT_NE(trading.Error().EStr.find("(page 3)"), std::string::npos);
}

TEST_F(StartedWalk, AHandlersExceptionEndsTheStartedWalkWithOneErrorEvent) {
  paged.Script({.pages = 4, .perPage = 1});
  auto walk = Pages(trading.GetSellerList());
  walk.SetOnPage([](TeBayT_GetSellerListResponse*, const TeBayPageInfo& info) {
    if (info.index == 2) throw std::runtime_error("no room left");
  });
  ASSERT_TRUE(walk.Start());
  ASSERT_TRUE(PumpUntil([&] { return success + error > 0; }));
  EXPECT_EQ(error, 1);
  EXPECT_EQ(trading.Error().EStr, "HTTP Layer Error : the page handler raised: no room left");
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kFailed);
  EXPECT_EQ(paged.PagesAsked(), (std::vector<int>{1, 2}));
}

TEST_F(StartedWalk, AbortFromTheStartingThreadWhileAPageWaitsForItsHandler) {
  paged.Script({.pages = 5, .perPage = 1});
  int pages = 0;
  auto walk = Pages(trading.GetSellerList());
  walk.SetOnPage([&](TeBayT_GetSellerListResponse*) { ++pages; });
  ASSERT_TRUE(walk.Start());
  // Page 1 is fetched and its handler waits in this thread's queue, which nobody pumps yet.
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_TRUE(WaitForPending());
  trading.Abort();
  EXPECT_FALSE(trading.Busy());
  EXPECT_EQ(error, 1);
  msg::ProcessMessages();
  // The page that waited is not handed over after the walk's end.
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(trading.Error().EType, etAborted);
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kAborted);
  EXPECT_EQ(paged.PagesAsked(), std::vector<int>{1});
}

TEST_F(StartedWalk, AbortInThePageHandlerEndsTheWalkThere) {
  paged.Script({.pages = 5, .perPage = 1});
  int pages = 0, errorsSeenInHandler = -1;
  auto walk = Pages(trading.GetSellerList());
  walk.SetOnPage([&](TeBayT_GetSellerListResponse*, const TeBayPageInfo& info) {
    ++pages;
    if (info.index == 2) {
      trading.Abort();  // returns once the walk has ended; the error event fired within
      errorsSeenInHandler = error;
    }
  });
  ASSERT_TRUE(walk.Start());
  ASSERT_TRUE(PumpUntil([&] { return success + error > 0; }));
  msg::ProcessMessages();
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(errorsSeenInHandler, 1);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(success, 0);
  EXPECT_EQ(paged.PagesAsked(), (std::vector<int>{1, 2}));
}

TEST_F(StartedWalk, AbortFromAnotherThreadWhileAPageIsInFlight) {
  paged.Script({.pages = 5, .perPage = 1});
  // The server holds page 3 until a third thread has aborted the walk.
  std::atomic<bool> page3{false}, aborted{false};
  server.SetHandler([&](const testing::RecordedRequest& r) {
    if (testing::PageNumberIn(r.body) == 3) {
      page3 = true;
      auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!aborted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return paged.Respond(r);
  });
  std::thread aborter([&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!page3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    trading.Abort();  // returns once the worker has ended
    aborted = true;
  });
  int pages = 0;
  auto walk = Pages(trading.GetSellerList());
  walk.SetOnPage([&](TeBayT_GetSellerListResponse*) { ++pages; });
  ASSERT_TRUE(walk.Start());
  ASSERT_TRUE(PumpUntil([&] { return success + error > 0; }));
  aborter.join();
  msg::ProcessMessages();
  EXPECT_EQ(error, 1);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(trading.Error().EType, etAborted);
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kAborted);
}

// The component goes while its walk waits: for page 2's answer, which the server holds until then,
// or for page 1's handler, which waits in this thread's queue.
TEST_F(StartedWalk, DestroyingTheComponentDuringAStartedWalk) {
  for (bool inFlight : {true, false}) {
    SCOPED_TRACE(inFlight ? "page in flight" : "page waiting for its handler");
    paged.Script({.pages = 5, .perPage = 1});
    released = false;
    server.SetHandler([this, inFlight](const testing::RecordedRequest& r) {
      if (inFlight && testing::PageNumberIn(r.body) == 2)
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return paged.Respond(r);
    });
    int pages = 0;
    auto t = std::make_unique<TeBayTrading>();
    PointAt(*t->Session(), server.Url("/svc"));
    auto walk = Pages(t->GetSellerList());
    walk.SetOnPage([&](TeBayT_GetSellerListResponse*) { ++pages; });
    ASSERT_TRUE(walk.Start());
    if (inFlight) {
      ASSERT_TRUE(PumpUntil([&] { return pages == 1 && server.RequestCount() == 2; }));
    } else {
      ASSERT_TRUE(server.WaitForRequests(1));
      ASSERT_TRUE(WaitForPending());
    }
    t.reset();  // aborts the walk and waits for its worker
    released = true;
    msg::ProcessMessages();
    EXPECT_EQ(pages, inFlight ? 1 : 0);
    EXPECT_EQ(walk.End(), TeBayWalkEnd::kAborted);
  }
}

}  // namespace
}  // namespace orvo::pages_test
