// Walks over the pages of paged calls, for every family of answers, against the loopback paged
// service: the page numbers the requests carry, where each walk stops, what the caller is handed,
// and what the walk leaves behind (the request, the error record).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apis/pages/families.h"
#include "tests/support/raw_test_server.h"

namespace orvo::pages_test {
namespace {

using testing::PagedService;
using testing::PageScript;
using testing::RawTestServer;

// Both ends are included: Range(3, 5) gives 3, 4, 5, and a `from` above `to` gives an empty list.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// What a walk handed over.
struct Seen {
  std::vector<TeBayPageInfo> pages;
  std::vector<std::string> ids;
  // Borrowed pointers that the component's walk hands out, kept for comparing addresses. The ids
  // above are copied as text because the answer object they are read from is filled again by the
  // next page.
  std::vector<TXWSDLClass*> responses;
};

// The parameter is a family's name rather than a Family, because a Family needs the server's
// address and each test's server is made with its fixture. SetUp looks the name up once the
// address is known. The service and the walker share one paging row, so both sides agree on where
// page numbers and items sit.
class FamilyWalk : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    families = Families(server.Url("/svc"));
    const Family& f = FamilyNamed(families, GetParam());
    walker = f.make();
    testing::PagedShape shape = f.shape;
    shape.row = walker.row;
    idPath = shape.itemId;
    paged = std::make_unique<PagedService>(server, shape);
  }
  // A handler of a test's own may still be answering: it ends before what it uses goes.
  void TearDown() override { server.Stop(); }
  // The walk's handler that records every page; `stopAt` stops after that page.
  TeBayPageWalk::Handler Recorder(Seen& seen, int stopAt = 0) {
    // `seen` is captured by reference, so it has to outlive the walk; the tests declare it first.
    // Pages are indexed from 1, so the default `stopAt` of 0 matches no page and the handler keeps
    // asking for more.
    return [this, &seen, stopAt](TXWSDLClass* response, const TeBayPageInfo& info) {
      seen.pages.push_back(info);
      seen.responses.push_back(response);
      // An answer without the list adds its page to `seen` but no ids, so an empty page and a
      // missing list look alike here.
      if (auto* list = DynCast<TXWSDLArray>(PNVFindPath(*response, walker.row->items)))
        for (int32_t k = 0; k < list->Count(); ++k) seen.ids.push_back(IdOf(list->Get(k), idPath));
      return info.index != stopAt;
    };
  }
  TORVOError Error() { return walker.component->Error(); }
  // The request's page number as text, "" while it has none.
  std::string RequestPage() {
    // A path that finds nothing and a field that is null both count as no page number.
    auto* v = DynCast<TXWSDLType>(PNVFindPath(*walker.Request(), walker.row->pageNumber));
    return v && !v->IsNull() ? v->GetW3CValue() : "";
  }

  RawTestServer server;
  std::vector<Family> families;
  Walker walker;
  std::string idPath;
  // Holds on to `server`, so it is declared after it and is destroyed before it.
  std::unique_ptr<PagedService> paged;
};

TEST_P(FamilyWalk, EveryPageIsAskedForInTurnAndHandedOverOnce) {
  struct Case {
    int pages, perPage, lastPage;
  } cases[] = {{1, 3, -1}, {2, 2, 1}, {7, 2, -1}};
  // The rounds share one component and one request. A page number left behind by one round would
  // make the next start at that page, and its list of pages asked would no longer begin at 1.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.pages) + " pages");
    paged->Script({.pages = k.pages, .perPage = k.perPage, .lastPage = k.lastPage});
    Seen seen;
    TeBayPageWalk walk = walker.Walk();
    walk.SetOnPage(Recorder(seen));
    ASSERT_TRUE(walk.Call()) << Error().EStr;
    EXPECT_EQ(paged->PagesAsked(), Range(1, k.pages));
    EXPECT_EQ(seen.ids, paged->IdsOf(1, k.pages));
    // A fatal check, since the loop below indexes `pages` and `responses` up to this count.
    ASSERT_EQ(seen.pages.size(), static_cast<size_t>(k.pages));
    for (int i = 0; i < k.pages; ++i) {
      EXPECT_EQ(seen.pages[i].number, i + 1);
      EXPECT_EQ(seen.pages[i].index, i + 1);
      EXPECT_EQ(seen.pages[i].last, i + 1 == k.pages);
      // One answer object serves every page.
      EXPECT_EQ(seen.responses[i], walker.Response());
    }
    EXPECT_EQ(walk.Pages(), k.pages);
    EXPECT_EQ(walk.End(), TeBayWalkEnd::kLastPage);
    EXPECT_EQ(Error().EType, etNone);
    EXPECT_FALSE(walker.component->Busy());
    // The request is given back as it was: without a page number.
    EXPECT_EQ(RequestPage(), "");
  }
}

TEST_P(FamilyWalk, AnEmptyFirstPageIsTheWholeAnswer) {
  // The service claims no pages at all, yet the walk still makes one request and hands that page
  // over, marked as last.
  paged->Script({.pages = 1, .perPage = 0, .claimed = 0});
  Seen seen;
  TeBayPageWalk walk = walker.Walk();
  walk.SetOnPage(Recorder(seen));
  ASSERT_TRUE(walk.Call()) << Error().EStr;
  EXPECT_EQ(paged->PagesAsked(), std::vector<int>{1});
  ASSERT_EQ(seen.pages.size(), 1u);
  EXPECT_TRUE(seen.pages[0].last);
  EXPECT_TRUE(seen.ids.empty());
  TeBayItemWalk items = walker.ItemWalk();
  EXPECT_EQ(items.First(), nullptr);
  // First() returns null both for no items and for a failure; Ok() tells the two apart.
  EXPECT_TRUE(items.Ok());
  EXPECT_EQ(items.Pages(), 1);
}

TEST_P(FamilyWalk, AFailedPageEndsTheWalkAndTheRecordNamesIt) {
  for (bool overHttp : {false, true}) {
    SCOPED_TRACE(overHttp ? "HTTP 500" : "the service's failure");
    paged->Script({.pages = 5, .perPage = 2, .failAt = 3, .failOverHttp = overHttp});
    Seen seen;
    TeBayPageWalk walk = walker.Walk();
    walk.SetOnPage(Recorder(seen));
    EXPECT_FALSE(walk.Call());
    // Page 3 was asked for, so it is in this list, while Pages() below counts the two handed over.
    // A repeated request for page 3 would show up as a second 3.
    EXPECT_EQ(paged->PagesAsked(), Range(1, 3));
    // The pages before the failure were handed over and stay the caller's.
    EXPECT_EQ(seen.ids, paged->IdsOf(1, 2));
    EXPECT_EQ(walk.Pages(), 2);
    EXPECT_EQ(walk.End(), TeBayWalkEnd::kFailed);
    TORVOError e = Error();
    EXPECT_EQ(e.EType, overHttp ? etHTTPError : etServiceError);
    EXPECT_NE(e.EStr.find("(page 3)"), std::string::npos) << e.EStr;
    if (!overHttp) {
      EXPECT_EQ(e.ECode, "77");
    }
    EXPECT_EQ(RequestPage(), "");
  }
}

// Three pages exist but six are claimed. Page 4 comes back empty and ends the walk, so pages 5 and
// 6 are not asked for. The empty page is still handed over, which makes four pages but ids from
// three, and the end counts as a success.
TEST_P(FamilyWalk, AServiceThatClaimsMorePagesThanItHasEndsAtTheFirstEmptyPage) {
  paged->Script({.pages = 3, .perPage = 2, .claimed = 6});
  Seen seen;
  TeBayPageWalk walk = walker.Walk();
  walk.SetOnPage(Recorder(seen));
  ASSERT_TRUE(walk.Call()) << Error().EStr;
  EXPECT_EQ(paged->PagesAsked(), Range(1, 4));
  EXPECT_EQ(seen.ids, paged->IdsOf(1, 3));
  ASSERT_EQ(seen.pages.size(), 4u);
  EXPECT_TRUE(seen.pages.back().last);
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kLastPage);
}

TEST_P(FamilyWalk, TheWalkStartsAtTheRequestsOwnPageAndGivesItBack) {
  paged->Script({.pages = 5, .perPage = 1});
  PNVPairToXWSDLObject(*walker.Request(), walker.row->pageNumber, "3");
  Seen seen;
  TeBayPageWalk walk = walker.Walk();
  walk.SetOnPage(Recorder(seen));
  ASSERT_TRUE(walk.Call()) << Error().EStr;
  EXPECT_EQ(paged->PagesAsked(), Range(3, 5));
  EXPECT_EQ(seen.ids, paged->IdsOf(3, 5));
  // `index` counts the pages of this walk, `number` is the service's own page number: starting at
  // page 3, the first page has index 1 and number 3.
  EXPECT_EQ(seen.pages.front().index, 1);
  EXPECT_EQ(seen.pages.front().number, 3);
  EXPECT_EQ(RequestPage(), "3");
}

// All three cases end after page 2 of 5, and a 0 switches a column off. Stopping by the handler or
// by the limit is a success with a clean error record; an abort makes Call() return false and
// leaves etAborted.
TEST_P(FamilyWalk, TheHandlerTheCallersLimitAndAbortStopTheWalk) {
  struct Case {
    const char* what;
    int stopAt, maxPages, abortAt;
    bool result;
    TeBayWalkEnd end;
    uint16_t type;
  } cases[] = {
      {"the handler says stop", 2, 0, 0, true, TeBayWalkEnd::kStopped, etNone},
      {"at most two pages", 0, 2, 0, true, TeBayWalkEnd::kMaxPages, etNone},
      {"abort in the handler", 0, 0, 2, false, TeBayWalkEnd::kAborted, etAborted},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    paged->Script({.pages = 5, .perPage = 2});
    Seen seen;
    TeBayPageWalk walk = walker.Walk();
    walk.SetMaxPages(k.maxPages);
    TeBayPageWalk::Handler record = Recorder(seen, k.stopAt);
    walk.SetOnPage([&](TXWSDLClass* r, const TeBayPageInfo& info) {
      bool more = record(r, info);
      // The handler still returns true here, so it is the abort alone that ends the walk.
      if (info.index == k.abortAt) walker.component->Abort();
      return more;
    });
    EXPECT_EQ(walk.Call(), k.result);
    EXPECT_EQ(paged->PagesAsked(), Range(1, 2));
    EXPECT_EQ(seen.ids, paged->IdsOf(1, 2));
    EXPECT_EQ(walk.End(), k.end);
    EXPECT_EQ(Error().EType, k.type) << Error().EStr;
    // With a limit the walk knows beforehand that page 2 is its last and marks it so, although the
    // service has more.
    if (k.maxPages) {
      EXPECT_TRUE(seen.pages.back().last);
    }
  }
}

TEST_P(FamilyWalk, AnAbortWhilePageTwoIsInFlightEndsTheWalk) {
  paged->Script({.pages = 5, .perPage = 2});
  // The server aborts the call when page 2 arrives (once it has noted the request), then answers it
  // all the same.
  server.SetHandler([this](const testing::RecordedRequest& r) {
    testing::Reply reply = paged->Respond(r);
    if (testing::PageNumberIn(r.body) == 2) walker.component->Abort();
    return reply;
  });
  Seen seen;
  TeBayPageWalk walk = walker.Walk();
  walk.SetOnPage(Recorder(seen));
  EXPECT_FALSE(walk.Call());
  EXPECT_EQ(paged->PagesAsked(), Range(1, 2));
  // The answer to page 2 does arrive, but after the abort it is not handed over.
  EXPECT_EQ(seen.ids, paged->IdsOf(1, 1));
  EXPECT_EQ(walk.End(), TeBayWalkEnd::kAborted);
  EXPECT_EQ(Error().EType, etAborted);
  EXPECT_EQ(RequestPage(), "");
}

// A warning does not stop the walk: page 3 is still fetched and Call() returns true. The later
// page without a warning does not wipe the record. No handler is set, which a walk allows.
TEST_P(FamilyWalk, AWarningOfOnePageIsKeptWithItsPage) {
  paged->Script({.pages = 3, .perPage = 1, .warnAt2 = true});
  TeBayPageWalk walk = walker.Walk();
  ASSERT_TRUE(walk.Call()) << Error().EStr;
  EXPECT_EQ(paged->PagesAsked(), Range(1, 3));
  TORVOError e = Error();
  EXPECT_EQ(e.EType, etWarning);
  EXPECT_EQ(e.ECode, "21");
  EXPECT_NE(e.EStr.find("(page 2)"), std::string::npos) << e.EStr;
}

TEST_P(FamilyWalk, TheItemsOfEveryPageComeOneByOne) {
  paged->Script({.pages = 4, .perPage = 3, .lastPage = 2});
  std::vector<std::string> ids;
  {
    TeBayItemWalk items = walker.ItemWalk();
    for (TXWSDLClass* item = items.First(); item; item = items.Next()) {
      // Holds up to the last item, because the component is released when Next() finds no more.
      EXPECT_TRUE(walker.component->Busy());
      ids.push_back(IdOf(item, idPath));
    }
    EXPECT_TRUE(items.Ok()) << items.Error().EStr;
    EXPECT_EQ(items.Pages(), 4);
    EXPECT_EQ(items.End(), TeBayWalkEnd::kLastPage);
    // The walk is over once its items are: the component is free again.
    EXPECT_FALSE(walker.component->Busy());
    // A finished item walk cannot be started again; another pass needs a new ItemWalk().
    EXPECT_THROW(items.First(), Exception);
  }
  EXPECT_EQ(ids, paged->IdsOf(1, 4));
  EXPECT_EQ(paged->PagesAsked(), Range(1, 4));
}

TEST_P(FamilyWalk, ItemsLeftEarlyFreeTheComponentAndAFailedPageEndsThem) {
  paged->Script({.pages = 4, .perPage = 2});
  {
    TeBayItemWalk items = walker.ItemWalk();
    ASSERT_NE(items.First(), nullptr);
    ASSERT_NE(items.Next(), nullptr);
    // With two items a page, the third item is the first of page 2, so this Next() fetches that
    // page. Leaving the scope here ends the walk with pages 3 and 4 never asked for.
    ASSERT_NE(items.Next(), nullptr);  // page 2
    EXPECT_TRUE(walker.component->Busy());
  }
  EXPECT_FALSE(walker.component->Busy());
  EXPECT_EQ(paged->PagesAsked(), Range(1, 2));
  EXPECT_EQ(RequestPage(), "");

  paged->Script({.pages = 4, .perPage = 2, .failAt = 2});
  TeBayItemWalk items = walker.ItemWalk();
  std::vector<std::string> ids;
  // The failure of page 2 ends the loop with a null, just as a normal end would, so Ok() and End()
  // have to be asked afterwards.
  for (TXWSDLClass* item = items.First(); item; item = items.Next()) ids.push_back(IdOf(item, idPath));
  EXPECT_EQ(ids, paged->IdsOf(1, 1));
  EXPECT_FALSE(items.Ok());
  EXPECT_EQ(items.End(), TeBayWalkEnd::kFailed);
  EXPECT_NE(items.Error().EStr.find("(page 2)"), std::string::npos) << items.Error().EStr;
}

TEST_P(FamilyWalk, TheComponentIsBusyForTheWholeWalk) {
  paged->Script({.pages = 2, .perPage = 1});
  TeBayPageWalk walk = walker.Walk();
  bool refused = false;
  walk.SetOnPage([&](TXWSDLClass*, const TeBayPageInfo&) {
    EXPECT_TRUE(walker.component->Busy());
    try {
      // Throws while the walk holds the component. The exception is caught here so that it does
      // not reach the walk, which then goes on to page 2.
      walker.component->Call();
    } catch (const Exception&) {
      refused = true;
    }
    return true;
  });
  ASSERT_TRUE(walk.Call());
  EXPECT_TRUE(refused);
  // The next plain call is one call again.
  paged->Script({.pages = 2, .perPage = 1});
  ASSERT_TRUE(walker.component->Call()) << Error().EStr;
  // The service notes 0 for a request without a page number. The single entry shows that a plain
  // call neither keeps the walk's numbering nor goes on to page 2.
  EXPECT_EQ(paged->PagesAsked(), std::vector<int>{0});
}

// The family names also become the test name suffixes, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Families, FamilyWalk, ::testing::ValuesIn(FamilyNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orvo::pages_test
