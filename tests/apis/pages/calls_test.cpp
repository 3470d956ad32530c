// Walks of particular calls: the typed forms on Trading's GetSellerList, a call that pages several
// lists (GetMyeBaySelling), the service's last page (Finding's 100), a page input inside a list
// (Product's findProducts), and a call whose answers give no count of pages (GetMyMessages).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <orvo/platform/msg/pump.h>
#include "tests/apis/pages/families.h"
#include "tests/support/raw_test_server.h"

namespace orvo::pages_test {
namespace {

using testing::PagedService;
using testing::RawTestServer;

// Both ends are included, so Range(98, 100) gives 98, 99 and 100. If `from` is above `to` the
// result is empty.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// Each test gets a new server, so a request count starts at zero. Every service object is pointed
// at the same path, and the PagedService that a test sets up on the server decides what is
// answered there.
class Calls : public ::testing::Test {
 protected:
  std::string Url() const { return server.Url("/svc"); }
  RawTestServer server;
};

TEST_F(Calls, TypedPagesAndItemsOfGetSellerList) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  // The empty name stands for the call's only list. The row tells both sides where things are: the
  // walk finds its page fields through it, and the scripted service is given the same row to
  // answer by.
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetSellerListRequest>::kRows, "");
  PagedService paged(server,
                     {.root = "GetSellerListResponse", .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "ItemID"});
  // Three pages of two items, so a full walk hands over six ids, from p1-0 to p3-1.
  paged.Script({.pages = 3, .perPage = 2});
  trading.GetSellerList().Request()->Pagination()->EntriesPerPage()->SetValue(2);

  std::vector<std::string> ids;
  std::vector<int> totals;
  // This handler takes the page details as well and returns nothing, which lets the walk go on.
  // Handlers further down take the page alone or return a bool.
  bool ok = Pages(trading.GetSellerList()).Call([&](TeBayT_GetSellerListResponse* page, const TeBayPageInfo& info) {
    for (TeBayT_ItemType* item : *page->ItemArray()->Item()) ids.push_back(item->ItemID()->Value());
    totals.push_back(info.total);
  });
  ASSERT_TRUE(ok) << trading.Error().EStr;
  EXPECT_EQ(ids, paged.IdsOf(1, 3));
  // The total is known from the first page on and is the same on each, so a handler can show
  // progress at once.
  EXPECT_EQ(totals, (std::vector<int>{3, 3, 3}));
  // The page numbers went into the request's Pagination, beside its EntriesPerPage.
  std::string body = server.LastRequest().body;
  // This is the body of the last request, hence page 3. The caller's EntriesPerPage of 2 must
  // still be there: the walk writes its page number into the request without rebuilding the
  // Pagination around it.
  EXPECT_NE(body.find("<Pagination><EntriesPerPage>2</EntriesPerPage><PageNumber>3</PageNumber></Pagination>"),
            std::string::npos)
      << body;

  ids.clear();
  // Kept in a named variable because the outcome is asked of it after the loop. The second walk
  // starts at page 1 again, so the first one cannot have left its page number in the request.
  auto items = Items(trading.GetSellerList());
  static_assert(std::is_same_v<decltype(*items.begin()), TeBayT_ItemType*>);
  for (TeBayT_ItemType* item : items) ids.push_back(item->ItemID()->Value());
  // The loop merely ends, whether the pages ran out or a call failed. Ok is what tells the two
  // apart.
  EXPECT_TRUE(items.Ok());
  EXPECT_EQ(ids, paged.IdsOf(1, 3));
  EXPECT_EQ(paged.PagesAsked(), (std::vector<int>{1, 2, 3, 1, 2, 3}));

  // A handler that returns false stops after its page.
  auto walk = Pages(trading.GetSellerList());
  // Stopping by choice is no failure: Call still returns true, and End gives the reason.
  ASSERT_TRUE(walk.Call([](TeBayT_GetSellerListResponse*) { return false; }));
  EXPECT_EQ(walk.Pages(), 1);
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kStopped);
}

TEST_F(Calls, AnAbortInTheLoopOverItemsEndsItThere) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetSellerListRequest>::kRows, "");
  PagedService paged(server,
                     {.root = "GetSellerListResponse", .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "ItemID"});
  // On the last page too: the items after the abort are not handed over.
  for (int pages : {3, 2}) {
    // Scripting again also starts the record of asked pages afresh, which is why both rounds can
    // expect pages 1 and 2 alone.
    paged.Script({.pages = pages, .perPage = 2});
    std::vector<std::string> ids;
    auto items = Items(trading.GetSellerList());
    for (TeBayT_ItemType* item : items) {
      ids.push_back(item->ItemID()->Value());
      // The third id is p2-0, the first item of page 2. Its neighbour p2-1 has already arrived
      // with the same answer and must still be held back. In the second round page 2 is the last,
      // so no later request is left for the abort to stop.
      if (ids.size() == 3) trading.Abort();
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"p1-0", "p1-1", "p2-0"}));
    EXPECT_FALSE(items.Ok());
    EXPECT_EQ(items.End(), TeBayWalkEnd::kAborted);
    EXPECT_EQ(items.Error().EType, etAborted);
    // The object must be free again here, since the next round walks with the same one.
    EXPECT_FALSE(trading.Busy());
    EXPECT_EQ(paged.PagesAsked(), Range(1, 2));
  }
}

TEST_F(Calls, ACallThatPagesSeveralListsWalksTheOneNamed) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  const TPagedCalls& rows = TPagedCallOf<TeBayT_GetMyeBaySellingRequest>::kRows;
  EXPECT_EQ(rows.count, 4);
  try {
    // The missing name is refused when the walk is made, before Call is reached, so a wrong use
    // shows up as an exception and not as an entry in Error.
    Pages(trading.GetMyeBaySelling());
    FAIL() << "no lane named";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "GetMyeBaySelling pages several lists; name the one to walk: ScheduledList, ActiveList, "
                 "SoldList, UnsoldList");
  }
  // A name that is not among the four lists is refused in the same way.
  EXPECT_THROW(Pages(trading.GetMyeBaySelling(), "SellingSummary"), Exception);
  // The row is looked up as "activelist" while the walk below names "ActiveList": the lookup
  // ignores case.
  PagedService paged(server, {.root = "GetMyeBaySellingResponse",
                              .ns = kApiNs,
                              .ack = "Ack",
                              .row = &PagedCallRow(rows, "activelist"),
                              .itemId = "ItemID",
                              .pageAfter = "ActiveList"});
  paged.Script({.pages = 3, .perPage = 2});
  auto* req = trading.GetMyeBaySelling().Request();
  req->ActiveList()->Include()->SetValue(true);
  req->SoldList()->Include()->SetValue(true);
  // Page 4 is beyond the scripted three and serves as a marker, showing whether the walk of
  // ActiveList touches this list's page.
  req->SoldList()->Pagination()->PageNumber()->SetValue(4);
  std::vector<std::string> ids;
  // The item type is spelled out here, while Items on GetSellerList works it out from the call.
  // The call alone does not say which of its lists is walked, that being a run-time name.
  for (TeBayT_ItemType* item : Items<TeBayT_ItemType>(trading.GetMyeBaySelling(), "ActiveList"))
    ids.push_back(item->ItemID()->Value());
  EXPECT_EQ(ids, paged.IdsOf(1, 3));
  EXPECT_EQ(paged.PagesAsked(), Range(1, 3));
  // The other list's page is sent as it was on every page.
  std::string body = server.LastRequest().body;
  EXPECT_NE(
      body.find("<SoldList><Include>true</Include><Pagination><PageNumber>4</PageNumber></Pagination></SoldList>"),
      std::string::npos)
      << body;
}

TEST_F(Calls, TheSearchServiceAnswersNoPageAfterItsHundredth) {
  TeBayFinding finding;
  PointAt(*finding.Session(), Url());
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayF_FindItemsAdvancedRequest>::kRows, "");
  EXPECT_EQ(row.pageLimit, 100);
  PagedService paged(
      server, {.root = "findItemsAdvancedResponse", .ns = kSearchNs, .ack = "ack", .row = &row, .itemId = "itemId"});
  // The service claims 250 pages, far more than the limit, so the count of pages cannot be what
  // ends this walk.
  paged.Script({.pages = 250, .perPage = 1});
  // A walk starts at the page the request already names. From 98 it can take just three pages
  // before the limit, which keeps the test short.
  finding.findItemsAdvanced().Request()->paginationInput()->pageNumber()->SetValue(98);
  auto walk = Pages(finding.findItemsAdvanced());
  std::vector<int> numbers;
  ASSERT_TRUE(
      walk.Call([&](TeBayF_FindItemsAdvancedResponse*, const TeBayPageInfo& info) { numbers.push_back(info.number); }));
  EXPECT_EQ(numbers, Range(98, 100));
  EXPECT_EQ(paged.PagesAsked(), Range(98, 100));
  // Ending at the limit counts as success for Call. The caller learns that pages are left from End
  // and from the warning, so checking the return value alone would miss it.
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kServiceLimit);
  TORVOError e = finding.Error();
  EXPECT_EQ(e.EType, etWarning);
  EXPECT_EQ(e.EStr, "EBAY Warning : the service answers no page after 100: the walk ended there, of 250 pages");

  // A start past the last page it answers sends nothing.
  finding.findItemsAdvanced().Request()->paginationInput()->pageNumber()->SetValue(150);
  // The same walk object runs again and reads the start page at the time of the call, so the 150
  // set after it was made takes effect. Its page count starts over and ends at 0, not at the
  // earlier 3.
  ASSERT_TRUE(walk.Call([](TeBayF_FindItemsAdvancedResponse*) {}));
  EXPECT_EQ(walk.Pages(), 0);
  // The record still holds just the three pages of the first walk, which shows that the second
  // sent no request.
  EXPECT_EQ(paged.PagesAsked(), Range(98, 100));
  EXPECT_EQ(finding.Error().EStr,
            "EBAY Warning : the service answers no page after 100: the request asks for page 150, nothing was sent");
}

TEST_F(Calls, APageInputInsideAListIsWalkedThroughItsOneItem) {
  TeBayProduct product;
  PointAt(*product.Session(), Url());
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayP_FindProductsRequest>::kRows, "");
  // The path reaches into item 0 of the list. A page number therefore has a place only if a search
  // exists, and with two searches it would page just the first.
  EXPECT_STREQ(row.pageNumber, "productSearch(0).paginationInput.pageNumber");
  PagedService paged(server, {.root = "findProductsResponse",
                              .ns = kCatalogNs,
                              .ack = "ack",
                              .row = &row,
                              .itemId = "productIdentifier.ePID"});
  paged.Script({.pages = 2, .perPage = 2});
  // No search, or two: nothing can be walked, and nothing is sent.
  for (int searches : {0, 2}) {
    auto* req = product.findProducts().Request();
    // Cleared in each round so that the count in the message is that of this round's searches.
    req->productSearch()->Clear();
    for (int i = 0; i < searches; ++i) req->productSearch()->New()->keywords()->SetValue("k");
    // Unlike a missing list name, this depends on the request's content at the time of the call,
    // so it is reported by a false result and an Error entry, not by an exception.
    EXPECT_FALSE(Pages(product.findProducts()).Call([](TeBayP_FindProductsResponse*) {}));
    EXPECT_EQ(product.Error().EStr,
              "XML Parsing Error : findProducts pages one productSearch at a time; the request "
              "holds " +
                  std::to_string(searches));
    // The refused walk has neither added a search to make its path valid nor dropped one: the
    // request still holds 0 or 2.
    EXPECT_EQ(product.findProducts().Request()->productSearch()->Count(), searches);
  }
  EXPECT_EQ(server.RequestCount(), 0u);
  auto* req = product.findProducts().Request();
  req->productSearch()->Clear();
  // With exactly one search the walk has a single page number to advance, and the same request
  // object now works.
  req->productSearch()->New()->keywords()->SetValue("lens");
  std::vector<std::string> ids;
  for (TeBayP_Product* p : Items(product.findProducts())) ids.push_back(p->productIdentifier()->ePID()->Value());
  EXPECT_EQ(ids, paged.IdsOf(1, 2));
  EXPECT_EQ(paged.PagesAsked(), Range(1, 2));
}

TEST_F(Calls, AnAnswerWithoutACountOfPagesEndsAtAShortPage) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetMyMessagesRequest>::kRows, "");
  // The two null paths are what this test rests on. With either of them present the walk would
  // have an answer to go by and would not need the length of a page.
  EXPECT_EQ(row.totalPages, nullptr);
  EXPECT_EQ(row.hasMore, nullptr);
  PagedService paged(server,
                     {.root = "GetMyMessagesResponse", .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "MessageID"});
  // With the request's entries per page a page holding fewer is the last; without, an empty page.
  struct Case {
    int entries;
    std::vector<int> asked;
  } cases[] = {{3, Range(1, 3)}, {0, Range(1, 4)}};
  for (const Case& k : cases) {
    // The pages hold 3, 3 and 1 items, and the answer claims no count. Asking for 3 per page, the
    // walk sees 1 item on page 3 and stops there. Without that number it cannot call a page short,
    // so it asks for page 4 and stops because that is empty.
    paged.Script({.pages = 3, .perPage = 3, .lastPage = 1, .claimed = 0});
    // Removes the entries per page left by the first round, which would otherwise make the second
    // round end at page 3 as well.
    trading.GetMyMessages().Request()->Pagination()->Clear();
    if (k.entries) trading.GetMyMessages().Request()->Pagination()->EntriesPerPage()->SetValue(k.entries);
    std::vector<std::string> ids;
    for (auto* m : Items(trading.GetMyMessages())) ids.push_back(m->MessageID()->Value());
    // Both rounds give the same seven ids: the additional empty page costs a request but hands
    // over nothing.
    EXPECT_EQ(ids, paged.IdsOf(1, 3));
    EXPECT_EQ(paged.PagesAsked(), k.asked);
  }
}

TEST_F(Calls, AnAnswerThatSaysNothingOfThePagesEndsTheWalk) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetSellerListRequest>::kRows, "");
  PagedService paged(server,
                     {.root = "GetSellerListResponse", .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "ItemID"});
  // The service has three pages, but its answer claims none and its more-flag is false.
  // GetMyMessages would go on from a full page; here the walk takes the answer as the end after
  // page 1.
  paged.Script({.pages = 3, .perPage = 2, .claimed = 0, .moreFlag = false});
  auto walk = Pages(trading.GetSellerList());
  ASSERT_TRUE(walk.Call([](TeBayT_GetSellerListResponse*) {}));
  EXPECT_EQ(paged.PagesAsked(), std::vector<int>{1});
  // Reported as an ordinary last page, so the caller sees neither an error nor a warning.
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kLastPage);
}

TEST_F(Calls, TheAnswersCountEndsTheWalkThoughTheServiceHoldsMore) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetOrdersRequest>::kRows, "");
  // Both sources must be there, so that the claimed count and the more-flag are tested together.
  ASSERT_NE(row.totalPages, nullptr);
  ASSERT_NE(row.hasMore, nullptr);
  PagedService paged(server,
                     {.root = "GetOrdersResponse", .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "OrderID"});
  // Five pages there, two claimed (and the more-flag false on the second): nothing past page 2.
  paged.Script({.pages = 5, .perPage = 1, .claimed = 2});
  ASSERT_TRUE(Pages(trading.GetOrders()).Call([](TeBayT_GetOrdersResponse*) {}));
  EXPECT_EQ(paged.PagesAsked(), Range(1, 2));
}

TEST_F(Calls, AHandlersExceptionLeavesTheWalkAndTheRequestAsItWas) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetSellerListRequest>::kRows, "");
  PagedService paged(server,
                     {.root = "GetSellerListResponse", .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "ItemID"});
  paged.Script({.pages = 4, .perPage = 1});
  auto walk = Pages(trading.GetSellerList());
  // The index counts the pages of this walk from 1, so the exception leaves the handler on the
  // second page, with page 3 never asked for.
  EXPECT_THROW(walk.Call([](TeBayT_GetSellerListResponse*, const TeBayPageInfo& info) {
    if (info.index == 2) throw std::runtime_error("the caller's own failure");
  }),
               std::runtime_error);
  // The exception passes through Call to the caller, and the object must not stay marked as
  // working on a call, or no other could follow.
  EXPECT_FALSE(trading.Busy());
  EXPECT_EQ(paged.PagesAsked(), Range(1, 2));
  // The request named no page before the walk, and page 2 had been sent when the handler threw.
  // The field must be null again, or a later call would start from the page where this one broke
  // off.
  EXPECT_TRUE(trading.GetSellerList().Request()->Pagination()->PageNumber()->IsNull());
}

TEST_F(Calls, AWalkThatNeverReachesItsPagesLeavesNoWalkBehind) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetSellerListRequest>::kRows, "");
  PagedService paged(server,
                     {.root = "GetSellerListResponse", .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "ItemID"});
  paged.Script({.pages = 3, .perPage = 1});
  // Without an address the session is not valid, so the walk fails after it has been set up but
  // before its first request.
  trading.Session()->setTradingUrl("");
  EXPECT_FALSE(Pages(trading.GetSellerList()).Call([](TeBayT_GetSellerListResponse*) {}));
  EXPECT_EQ(trading.Error().ECode, "3");  // the session is not valid: nothing sent
  EXPECT_EQ(server.RequestCount(), 0u);
  // The next call is one call of one page.
  trading.Session()->setTradingUrl(Url());
  // A plain Call uses the same request. If the failed walk were still attached, this call would go
  // on through the three scripted pages.
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  // The service records 0 for a request without a page number, so this shows both that one request
  // was sent and that no page was written into it.
  EXPECT_EQ(paged.PagesAsked(), std::vector<int>{0});
}

// The README's three examples, as written there.
TEST_F(Calls, TheReadmesExamples) {
  TeBayTrading trading;
  PointAt(*trading.Session(), Url());
  const TPagedCallInfo& sellerList = PagedCallRow(TPagedCallOf<TeBayT_GetSellerListRequest>::kRows, "");
  PagedService paged(
      server, {.root = "GetSellerListResponse", .ns = kApiNs, .ack = "Ack", .row = &sellerList, .itemId = "ItemID"});
  paged.Script({.pages = 3, .perPage = 2});
  {
    auto* req = trading.GetSellerList().Request();  // set up as for one call
    req->EndTimeFrom()->SetW3CValue("2024-01-01T00:00:00.000Z");
    req->EndTimeTo()->SetW3CValue("2024-03-01T00:00:00.000Z");
    // The script sends 2 items per page against the 200 asked for, and all three pages are still
    // read. A short page does not end a walk whose answers carry a count of pages.
    req->Pagination()->EntriesPerPage()->SetValue(200);
    std::vector<std::string> ids;
    bool ok = orvo::Pages(trading.GetSellerList())
                  .Call([&](orvo::TeBayT_GetSellerListResponse* page, const orvo::TeBayPageInfo& info) {
                    for (auto* item : *page->ItemArray()->Item()) ids.push_back(item->ItemID()->Value());
                    std::printf("page %d of %d\n", info.number, info.total);
                    // Six ids stay far below 10000, so this returns true each time and the walk
                    // runs to its end.
                    return ids.size() < 10000;  // false stops after this page
                  });
    if (!ok) std::puts(trading.Error().EStr.c_str());  // the failed page's entry, "... (page 7)"
    EXPECT_TRUE(ok);
    EXPECT_EQ(ids, paged.IdsOf(1, 3));
  }

  TeBayFinding finding;
  PointAt(*finding.Session(), Url());
  // This service goes on the same server as the one before, whose results have been checked by
  // now.
  PagedService search(server, {.root = "findItemsAdvancedResponse",
                               .ns = kSearchNs,
                               .ack = "ack",
                               .row = &PagedCallRow(TPagedCallOf<TeBayF_FindItemsAdvancedRequest>::kRows, ""),
                               .itemId = "title"});
  search.Script({.pages = 2, .perPage = 2});
  {
    // The pointer hides the service of the same name until the block closes, so the check of the
    // asked pages has to stand after it.
    auto* search = finding.findItemsAdvanced().Request();
    search->keywords()->SetValue("tilt shift lens");
    search->paginationInput()->entriesPerPage()->SetValue(100);
    auto items = orvo::Items(finding.findItemsAdvanced());
    for (orvo::TeBayF_SearchItem* item : items) std::puts(item->title()->Value().c_str());
    // A walk ended by the service's page limit is Ok and yet leaves a warning, so both are asked
    // for before the text is printed.
    if (!items.Ok() || items.Error().EType == orvo::etWarning) std::puts(items.Error().EStr.c_str());
    EXPECT_EQ(items.Pages(), 2);
  }
  EXPECT_EQ(search.PagesAsked(), Range(1, 2));

  TeBayResolutionCaseMgt cases;
  PointAt(*cases.Session(), Url());
  PagedService userCases(server, {.root = "getUserCasesResponse",
                                  .ns = "http://www.ebay.com/marketplace/resolution/v1/services",
                                  .ack = "ack",
                                  .row = &PagedCallRow(TPagedCallOf<TeBayRCM_GetUserCasesRequest>::kRows, ""),
                                  .itemId = "caseId.id"});
  userCases.Script({.pages = 3, .perPage = 1});
  // Declared outside the block because the success handler holds a reference to it and runs only
  // later, while messages are processed.
  int ended = 0;
  {
    auto walk = orvo::Pages(cases.getUserCases());
    // The limit of 20 is above the three scripted pages and does not come into play. The page
    // handler belongs to the walk, while success and error are reported through the service
    // object.
    walk.SetMaxPages(20).SetOnPage([](orvo::TeBayRCM_GetUserCasesResponse* page) {
      for (auto* c : *page->cases()->caseSummary()) std::puts(c->caseId()->id()->Value().c_str());
    });
    // Runs once for the whole walk and not once per page: three pages are asked for, and the
    // counter ends at 1.
    cases.SetOnSuccess([&](orvo::TeBayResolutionCaseMgt*) {
      std::puts("all cases read");
      ++ended;
    });
    cases.SetOnError([](orvo::TeBayResolutionCaseMgt* c) { std::puts(c->Error().EStr.c_str()); });
    // Returns before the pages are read. The walk variable goes out of scope right after this, and
    // the reading goes on without it as the loop below processes this thread's messages.
    walk.Start();  // then process this thread's messages
  }
  // The time limit turns a walk that never reports success into a failed expectation instead of a
  // hang. The error handler leaves the counter alone, so a failed walk also waits out the minute.
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (ended == 0 && std::chrono::steady_clock::now() < until) msg::WaitAndProcessMessages(20);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(userCases.PagesAsked(), Range(1, 3));
}

}  // namespace
}  // namespace orvo::pages_test
