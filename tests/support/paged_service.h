// A loopback service that answers a paged call page by page: each request gets the page its body
// asks for, the answer built from the call's row of the paged-call table (where the count of pages,
// the more-flag and the items go). The script says how many pages there are, how many the answers
// claim, how many items each holds and which page fails; the page numbers the requests carried are
// kept in order.
//
//   PagedService paged(server, {.root = "GetSellerListResponse", .ns = kNs, .ack = "Ack",
//                               .row = &row, .itemId = "ItemID"});
//   paged.Script({.pages = 3, .perPage = 2});
//   ... walk ...; paged.PagesAsked() == {1, 2, 3}; paged.ItemId(2, 0) == "p2-0"
#pragma once

#include <orvo/base/model/orvo_paged_calls.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_server.h"

namespace orvo::testing {

struct PagedShape {
  std::string root = {};  // the answer's root element
  std::string ns = {};    // its namespace
  std::string ack = {};   // the acknowledgement's element ("Ack", "ack")
  const TPagedCallInfo* row = nullptr;
  std::string itemId = {};  // a path below an item where its id goes ("ItemID", "caseId.id")
  // The request element before the page number, for a call that carries several ("ActiveList").
  std::string pageAfter = {};
};

struct PageScript {
  int pages = 1;              // pages the service has
  int perPage = 2;            // items on each page, the last one too unless lastPage says otherwise
  int lastPage = -1;          // items on the last page
  int claimed = -1;           // the count of pages the answers give (-1: `pages`; 0: none given)
  int failAt = 0;             // this page fails (0: none)
  bool failOverHttp = false;  // ... with HTTP 500, else with the service's failure document
  bool warnAt2 = false;       // page 2 is acknowledged with a warning
  bool moreFlag = true;       // the answers carry the more-flag where the row has one
};

class PagedService {
 public:
  PagedService(TestServer& server, PagedShape shape);
  void Script(PageScript script);
  // The page number of each request, in order (0 where the body carries none).
  std::vector<int> PagesAsked() const;
  // The id of item `k` of page `page`.
  static std::string ItemId(int page, int k) { return "p" + std::to_string(page) + "-" + std::to_string(k); }
  // The ids a walk should see for pages `from` to `to` of the script.
  std::vector<std::string> IdsOf(int from, int to) const;
  // The answer to a request for `page`.
  std::string Page(int page) const;
  // The server's answer to `request` (the handler it installs; a test's own handler may end in it).
  Reply Respond(const RecordedRequest& request);

 private:
  struct State;
  explicit PagedService(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Held by the server's handler too, which may still answer a late request after this goes.
  std::shared_ptr<State> state_;
};

// The page number a request body carries after `after` (the first one when `after` is empty); 0
// when there is none.
int PageNumberIn(std::string_view body, std::string_view after = {});

}  // namespace orvo::testing
