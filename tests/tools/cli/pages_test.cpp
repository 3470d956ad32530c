// `orvo call --paginate` end to end: the program walks the pages of a paged call against the
// loopback paged service of the tests (tests/support/paged_service.h), which answers each request
// with the page it asks for and records the page numbers asked. The output is read back as the
// stream it is said to be: one document a line, each line parsed on its own (libxml2 for XML,
// nlohmann-json for JSON Lines).
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>

#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/engine/ebay_pages.h>
#include "tests/support/http_test_server.h"
#include "tests/support/paged_service.h"
#include "tests/tools/cli/cli_test.h"

namespace orvo::cli_test {
namespace {

using orvo::testing::HttpTestServer;
using orvo::testing::PagedService;
using orvo::testing::PageScript;
using orvo::testing::RecordedRequest;
using orvo::testing::Reply;

constexpr const char* kApiNs = "urn:ebay:apis:eBLBaseComponents";
constexpr const char* kSearchNs = "http://www.ebay.com/marketplace/search/v1/services";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));  // a last line without its end: caught by the callers
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The texts of the elements named `name` of one XML document, in document order; nullopt when
// the line is not one well-formed document.
std::optional<std::vector<std::string>> XmlTexts(const std::string& doc, const std::string& name) {
  xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!d) return std::nullopt;
  std::vector<std::string> texts;
  std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
    for (; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      if (name == reinterpret_cast<const char*>(n->name)) {
        xmlChar* t = xmlNodeGetContent(n);
        texts.emplace_back(reinterpret_cast<const char*>(t));
        xmlFree(t);
      }
      walk(n->children);
    }
  };
  walk(xmlDocGetRootElement(d));
  xmlFreeDoc(d);
  return texts;
}

std::string RootOf(const std::string& doc) {
  xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!d) return {};
  std::string root = reinterpret_cast<const char*>(xmlDocGetRootElement(d)->name);
  xmlFreeDoc(d);
  return root;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// A gate a server's handler waits at until the test opens it (or minutes pass: a safety net
// against a hang, not a measure).
class Gate {
 public:
  void Wait() {
    std::unique_lock g(lock_);
    changed_.wait_for(g, std::chrono::minutes(3), [&] { return open_; });
  }
  void Open() {
    std::lock_guard g(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Trading's GetSellerList (or another call of Trading's) answered page by page by the paged
// service; the program's session points at it.
struct TradingPages {
  explicit TradingPages(const TPagedCalls& rows = TPagedCallOf<TeBayT_GetSellerListRequest>::kRows,
                        std::string root = "GetSellerListResponse", std::string lane = {})
      : row(PagedCallRow(rows, lane)),
        paged(server, {.root = std::move(root), .ns = kApiNs, .ack = "Ack", .row = &row, .itemId = "ItemID",
                       .pageAfter = lane}) {}

  std::vector<std::string> Args(const std::string& call, std::vector<std::string> more) const {
    std::vector<std::string> args = {"call", "trading", call, "--set", "DevID=dev", "--set", "AppID=app",
                                     "--set", "CertID=cert", "--set", "Token=token", "--set",
                                     "TradingUrl=" + server.Url("/ws"), "--set", "EPSURL=" + server.Url("/eps"),
                                     // One attempt a page: the pages asked are the requests sent.
                                     "--retries", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  Outcome Run(std::vector<std::string> more, const std::string& call = "GetSellerList") const {
    return home.Run(Args(call, std::move(more)));
  }
  // The server's threads may still be answering a page the program gave up on: they end before
  // the paged service and the row they answer from go.
  ~TradingPages() { server.Stop(); }

  Home home;
  HttpTestServer server;
  const TPagedCallInfo& row;
  PagedService paged;
};

// 1, 2 and many pages in both forms: one document a line, each parsed alone, the pages' items in
// order; the pages asked for are 1 to n, and nothing is on stderr off a terminal.
TEST(Paginate, OneTwoAndManyPagesAreAStreamOfDocuments) {
  TradingPages t;
  // A line end in a value stays inside its document's line.
  t.server.SetHandler([&t](const RecordedRequest& r) {
    Reply reply = t.paged.Respond(r);
    const std::string id = "<ItemID>" + PagedService::ItemId(2, 1) + "</ItemID>";
    if (size_t at = reply.body.find(id); at != std::string::npos)
      reply.body.replace(at, id.size(), "<ItemID>line\nend</ItemID>");
    return reply;
  });
  auto expected = [&t](int pages) {
    std::vector<std::string> ids = t.paged.IdsOf(1, pages);
    for (std::string& id : ids)
      if (id == PagedService::ItemId(2, 1)) id = "line\nend";
    return ids;
  };
  for (int pages : {1, 2, 7}) {
    SCOPED_TRACE(pages);
    t.paged.Script({.pages = pages, .perPage = 2});
    Outcome xml = t.Run({"Pagination.EntriesPerPage=2", "--paginate"});
    ASSERT_EQ(xml.status, 0) << xml.err;
    EXPECT_EQ(xml.err, "");
    EXPECT_EQ(t.paged.PagesAsked(), Range(1, pages));
    ASSERT_TRUE(xml.out.ends_with("\n"));
    std::vector<std::string> lines = SplitLines(xml.out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(pages)) << xml.out;
    std::vector<std::string> ids;
    for (size_t p = 0; p < lines.size(); ++p) {
      EXPECT_TRUE(lines[p].starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"")) << lines[p];
      EXPECT_EQ(RootOf(lines[p]), "GetSellerListResponse");
      auto texts = XmlTexts(lines[p], "ItemID");
      ASSERT_TRUE(texts) << "page " << p + 1 << " is no document: " << lines[p];
      auto number = XmlTexts(lines[p], "TotalNumberOfPages");
      EXPECT_EQ(*number, std::vector<std::string>{std::to_string(pages)});
      ids.insert(ids.end(), texts->begin(), texts->end());
    }
    EXPECT_EQ(ids, expected(pages));

    Outcome json = t.Run({"Pagination.EntriesPerPage=2", "--paginate", "-o", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    lines = SplitLines(json.out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(pages)) << json.out;
    ids.clear();
    for (const std::string& line : lines) {
      nlohmann::json page = nlohmann::json::parse(line);  // raises, failing the test, when it is none
      EXPECT_EQ(page["Ack"], "Success");
      for (const auto& item : page["ItemArray"]["Item"]) ids.push_back(item["ItemID"]);
    }
    EXPECT_EQ(ids, expected(pages));

    // --select of a list: its items of every page, one a line, in both forms.
    Outcome items = t.Run({"--paginate", "--select", "ItemArray.Item", "-o", "json"});
    ASSERT_EQ(items.status, 0) << items.err;
    ids.clear();
    for (const std::string& line : SplitLines(items.out)) ids.push_back(nlohmann::json::parse(line)["ItemID"]);
    EXPECT_EQ(ids, expected(pages));
    Outcome xmlItems = t.Run({"--paginate", "--select", "ItemArray.Item"});
    ASSERT_EQ(xmlItems.status, 0) << xmlItems.err;
    ids.clear();
    for (const std::string& line : SplitLines(xmlItems.out)) {
      EXPECT_EQ(RootOf(line), "Item") << line;
      auto texts = XmlTexts(line, "ItemID");
      ASSERT_TRUE(texts && texts->size() == 1) << line;
      ids.push_back(texts->front());
    }
    EXPECT_EQ(ids, expected(pages));
    EXPECT_EQ(t.paged.PagesAsked().size(), static_cast<size_t>(4 * pages));
  }
  // A value selected: one document (XML) or JSON value a line, one for each page.
  t.paged.Script({.pages = 3, .perPage = 2});
  Outcome value = t.Run({"--paginate", "--select", "PaginationResult.TotalNumberOfPages"});
  EXPECT_EQ(value.out, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><TotalNumberOfPages>3</TotalNumberOfPages>\n"
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><TotalNumberOfPages>3</TotalNumberOfPages>\n"
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><TotalNumberOfPages>3</TotalNumberOfPages>\n");
  EXPECT_EQ(t.Run({"--paginate", "--select", "PaginationResult.TotalNumberOfPages", "-o", "json"}).out, "3\n3\n3\n");
}

// Where the walk ends: an empty first page, a service that claims more pages than it has, the
// count of --max-pages, a start page of the request's own; the pages asked for say so.
TEST(Paginate, TheWalkEndsWhereItMust) {
  TradingPages t;
  struct {
    const char* name;
    PageScript script;
    std::vector<std::string> args;
    std::vector<int> asked;
  } rows[] = {
      {"an empty first page", {.pages = 1, .perPage = 0}, {}, {1}},
      {"more pages claimed than there are", {.pages = 2, .perPage = 2, .claimed = 5}, {}, {1, 2, 3}},
      {"--max-pages", {.pages = 5, .perPage = 2}, {"--max-pages", "2"}, {1, 2}},
      {"the request's own start page", {.pages = 5, .perPage = 2}, {"Pagination.PageNumber=3", "--max-pages", "2"},
       {3, 4}},
      {"a short last page", {.pages = 3, .perPage = 2, .lastPage = 1}, {}, {1, 2, 3}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    t.paged.Script(r.script);
    std::vector<std::string> args = {"--paginate", "-o", "json"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    Outcome o = t.Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(t.paged.PagesAsked(), r.asked);
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), r.asked.size()) << o.out;
    for (size_t k = 0; k < lines.size(); ++k) {
      nlohmann::json page = nlohmann::json::parse(lines[k]);
      std::vector<std::string> ids;
      if (page.contains("ItemArray"))
        for (const auto& item : page["ItemArray"]["Item"]) ids.push_back(item["ItemID"]);
      EXPECT_EQ(ids, t.paged.IdsOf(r.asked[k], r.asked[k])) << lines[k];
    }
  }
  // Each request carries its page number in its Pagination, beside the request's own values.
  t.paged.Script({.pages = 2, .perPage = 2});
  t.server.ClearRequests();
  ASSERT_EQ(t.Run({"Pagination.EntriesPerPage=2", "--paginate"}).status, 0);
  std::vector<RecordedRequest> sent = t.server.Requests();
  ASSERT_EQ(sent.size(), 2u);
  for (int page : {1, 2})
    EXPECT_NE(sent[page - 1].body.find("<Pagination><EntriesPerPage>2</EntriesPerPage><PageNumber>" +
                                       std::to_string(page) + "</PageNumber></Pagination>"),
              std::string::npos)
        << sent[page - 1].body;

  // An empty first page holds no items: a list selected is found in no answer (as for one call).
  t.paged.Script({.pages = 1, .perPage = 0, .claimed = 0});
  Outcome none = t.Run({"--paginate", "--select", "ItemArray.Item", "-o", "json"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "orvo: --select ItemArray.Item: the answers hold nothing there\n");
}

// A page that fails ends the walk with exit status 1: the pages before it are printed whole, and
// the answer of a page the service refused follows them (its errors can be read), as a single
// call's is; a transport failure has no answer to print.
TEST(Paginate, APageThatFailsEndsTheWalk) {
  TradingPages t;
  for (bool overHttp : {false, true}) {
    SCOPED_TRACE(overHttp ? "HTTP 500" : "the service's failure");
    t.paged.Script({.pages = 4, .perPage = 2, .failAt = 3, .failOverHttp = overHttp});
    Outcome o = t.Run({"--paginate", "-o", "json"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(t.paged.PagesAsked(), Range(1, 3));
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), overHttp ? 2u : 3u) << o.out;
    for (size_t k = 0; k < 2; ++k) EXPECT_EQ(nlohmann::json::parse(lines[k])["Ack"], "Success");
    if (!overHttp) {
      EXPECT_EQ(nlohmann::json::parse(lines[2])["Ack"], "Failure");
    }
    EXPECT_TRUE(o.err.starts_with(overHttp ? "orvo: GetSellerList failed: transport failure, code "
                                           : "orvo: GetSellerList failed: service error, code 77: "))
        << o.err;
    EXPECT_TRUE(o.err.ends_with(" (page 3)\n")) << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << o.err;

    // The items of the pages before, and nothing of the failed one.
    Outcome items = t.Run({"--paginate", "-o", "json", "--select", "ItemArray.Item"});
    EXPECT_EQ(items.status, 1);
    std::vector<std::string> ids;
    for (const std::string& line : SplitLines(items.out)) ids.push_back(nlohmann::json::parse(line)["ItemID"]);
    EXPECT_EQ(ids, t.paged.IdsOf(1, 2));
  }
  // A warning of one page is said once, naming its page, after a walk that went on to its end.
  t.paged.Script({.pages = 3, .perPage = 1, .warnAt2 = true});
  Outcome w = t.Run({"--paginate", "-o", "json"});
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(Lines(w.out), 3u);
  EXPECT_TRUE(w.err.starts_with("orvo: GetSellerList answered with a warning, code 21: ")) << w.err;
  EXPECT_TRUE(w.err.ends_with(" (page 2)\n")) << w.err;
}

// A call that pages several lists walks the one --list names; its page number goes into that
// list's Pagination.
TEST(Paginate, AListOfACallThatPagesSeveral) {
  TradingPages t(TPagedCallOf<TeBayT_GetMyeBaySellingRequest>::kRows, "GetMyeBaySellingResponse", "ActiveList");
  t.paged.Script({.pages = 3, .perPage = 2});
  Outcome o = t.Run({"ActiveList.Include=true", "SoldList.Include=true", "--paginate", "--list", "activelist",
                     "--select", "ActiveList.ItemArray.Item", "-o", "json"},
                    "GetMyeBaySelling");
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> ids;
  for (const std::string& line : SplitLines(o.out)) ids.push_back(nlohmann::json::parse(line)["ItemID"]);
  EXPECT_EQ(ids, t.paged.IdsOf(1, 3));
  EXPECT_EQ(t.paged.PagesAsked(), Range(1, 3));
  const std::string body = t.server.LastRequest().body;
  EXPECT_NE(body.find("<ActiveList><Include>true</Include><Pagination><PageNumber>3</PageNumber></Pagination>"),
            std::string::npos)
      << body;
  EXPECT_EQ(body.find("<SoldList><Include>true</Include><Pagination>"), std::string::npos) << body;
}

// Finding answers no page after 100: a walk that reaches it ends there with a warning, exit 0.
TEST(Paginate, TheServicesLastPageEndsTheWalkWithAWarning) {
  Home home;
  HttpTestServer server;
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayF_FindItemsAdvancedRequest>::kRows, "");
  ASSERT_EQ(row.pageLimit, 100);
  PagedService paged(server, {.root = "findItemsAdvancedResponse", .ns = kSearchNs, .ack = "ack", .row = &row,
                              .itemId = "itemId"});
  paged.Script({.pages = 250, .perPage = 1});
  Outcome o = home.Run({"call", "finding", "findItemsAdvanced", "keywords=lamp", "paginationInput.pageNumber=99",
                        "--paginate", "--select", "searchResult.item", "-o", "json", "--set", "AppID=app", "--set",
                        "FindingUrl=" + server.Url("/f"), "--retries", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(paged.PagesAsked(), (std::vector<int>{99, 100}));
  std::vector<std::string> ids;
  for (const std::string& line : SplitLines(o.out)) ids.push_back(nlohmann::json::parse(line)["itemId"]);
  EXPECT_EQ(ids, paged.IdsOf(99, 100));
  EXPECT_NE(o.err.find("the service answers no page after 100: the walk ended there, of 250 pages"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(Lines(o.err), 1u) << o.err;
}

// Progress: on a terminal one line rewritten for each page asked for (k of n once an answer said
// n) and erased at the end; off a terminal nothing, or with --verbose a line each.
TEST(Paginate, TheProgressLineIsOnATerminalOnly) {
  TradingPages t;
  t.paged.Script({.pages = 3, .perPage = 2});
  const std::vector<std::string> args = t.Args("GetSellerList", {"--paginate", "-o", "json"});
  Outcome plain = t.home.Run(args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");

  OrvoProcess tty(args, t.home.env, {}, t.home.dir.path().string(), {}, 80);
  Outcome onTerminal = tty.Wait();
  ASSERT_EQ(onTerminal.status, 0) << onTerminal.err;
  EXPECT_EQ(onTerminal.err,
            "\r\033[KGetSellerList: page 1\r\033[KGetSellerList: page 2 of 3\r\033[KGetSellerList: page 3 of 3"
            "\r\033[K");
  EXPECT_EQ(onTerminal.out, plain.out);

  std::vector<std::string> verbose = args;
  verbose.push_back("--verbose");
  Outcome v = t.home.Run(verbose);
  ASSERT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.err,
            "GetSellerList: page 1\nGetSellerList: page 2 of 3\nGetSellerList: page 3 of 3\n"
            "GetSellerList: 3 pages, the last page\n");
  EXPECT_EQ(v.out, plain.out);
}

// Ctrl-C while a page comes: that page is printed, no other is asked for, exit status 130 with
// the output whole. A second Ctrl-C aborts the page in flight; the pages before it stay.
TEST(Paginate, CtrlCStopsAfterThePageInFlight) {
  for (bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "twice" : "once");
    // The gate outlives the server, whose handler may still wait at it.
    Gate gate;
    TradingPages t;
    t.server.SetHandler([&](const RecordedRequest& r) {
      if (orvo::testing::PageNumberIn(r.body) == 2) gate.Wait();
      return t.paged.Respond(r);
    });
    t.paged.Script({.pages = 4, .perPage = 2});
    OrvoProcess run(t.Args("GetSellerList", {"--paginate"}), t.home.env, {}, t.home.dir.path().string());
    ASSERT_TRUE(t.server.WaitForRequests(2));
    run.Signal(SIGINT);
    ASSERT_TRUE(run.WaitForErr("orvo: interrupted; stopping after the page in flight (Ctrl-C again aborts it)\n"));
    if (twice) run.Signal(SIGINT);
    else gate.Open();
    Outcome o = run.Wait();
    gate.Open();
    EXPECT_EQ(o.status, 130) << o.err;
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), twice ? 1u : 2u) << o.out;
    std::vector<std::string> ids;
    for (const std::string& line : lines) {
      auto texts = XmlTexts(line, "ItemID");
      ASSERT_TRUE(texts) << line;
      ids.insert(ids.end(), texts->begin(), texts->end());
    }
    EXPECT_EQ(ids, t.paged.IdsOf(1, twice ? 1 : 2));
    EXPECT_TRUE(o.err.ends_with(twice ? "orvo: interrupted; the page in flight was aborted, after page 1\n"
                                      : "orvo: interrupted; stopped after page 2\n"))
        << o.err;
    // No page after the one in flight was asked for (the requests as they arrived).
    std::vector<int> asked;
    for (const RecordedRequest& r : t.server.Requests()) asked.push_back(orvo::testing::PageNumberIn(r.body));
    EXPECT_EQ(asked, Range(1, 2));
  }
}

// What --paginate refuses, before anything is sent (exit status 2, one line naming it).
TEST(Paginate, MisuseIsRefusedBeforeAnythingIsSent) {
  TradingPages t;
  t.paged.Script({.pages = 3});
  struct {
    std::string call;
    std::vector<std::string> args;
    const char* line;
  } rows[] = {
      {"GetItem", {"--paginate"},
       "orvo: --paginate: GetItem is not a paged call (orvo operations trading --paged lists the paged calls)\n"},
      {"GetMyeBaySelling", {"--paginate"},
       "orvo: --paginate: GetMyeBaySelling pages several lists; name the one to walk with --list (ScheduledList, "
       "ActiveList, SoldList, UnsoldList)\n"},
      {"GetMyeBaySelling", {"--paginate", "--list", "WatchList"},
       "orvo: --list WatchList: GetMyeBaySelling pages no list of that name (its lists: ScheduledList, ActiveList, "
       "SoldList, UnsoldList)\n"},
      {"GetSellerList", {"--paginate", "--list", "ActiveList"},
       "orvo: --list ActiveList: GetSellerList pages no list of that name (it pages one: leave --list out)\n"},
      {"GetSellerList", {"--max-pages", "2"}, "orvo: --max-pages: give it with --paginate\n"},
      {"GetSellerList", {"--paginate", "--max-pages", "0"}, "orvo: --max-pages 0: give a number of pages, from 1\n"},
      {"GetSellerList", {"--list", "ActiveList"}, "orvo: --list: give it with --paginate\n"},
      {"GetSellerList", {"--paginate", "-o", "pnv"}, "orvo: -o pnv: --paginate writes XML or JSON documents, one a line\n"},
      {"GetSellerList", {"--paginate", "--pretty"}, "orvo: --pretty: --paginate writes one document a line\n"},
      {"GetSellerList", {"--paginate", "--select", "ItemArray.Itme"}, nullptr},
      {"GetSellerList", {"--paginate", "Pagination.PageNumber=x"}, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args.back());
    Outcome o = t.Run(r.args, r.call);
    EXPECT_EQ(o.status, 2) << o.err;
    if (r.line) {
      EXPECT_EQ(o.err, r.line);
    } else {
      EXPECT_EQ(Lines(o.err), 1u) << o.err;
    }
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(t.server.RequestCount(), 0u);
}

}  // namespace
}  // namespace orvo::cli_test
