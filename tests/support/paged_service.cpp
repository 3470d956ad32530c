/*
 * Builds the XML answers of a paged call from a script and a table row, and notes which page each
 * request asked for. A request's body is scanned for its page number, the number is recorded, and
 * the answer is put together as a small tree of elements. Script, shape and recorded numbers live
 * in one State. The service's methods take its mutex, while State's own methods take no lock and
 * rely on the caller holding it.
 */
#include "tests/support/paged_service.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvo::testing {

namespace {

// A few elements built from paths, children in the order first added.
struct Node {
  std::string name;
  std::string text;  // raw XML content of a leaf
  std::vector<std::unique_ptr<Node>> children;

  // Reusing an existing child is what puts "A.B" and "A.C" under one A. The pointer stays valid as
  // children grow, because each node is allocated on its own.
  Node* Child(const std::string& n) {
    for (auto& c : children)
      if (c->name == n) return c.get();
    children.push_back(std::make_unique<Node>(Node{n, {}, {}}));
    return children.back().get();
  }
  void Write(std::string& out) const {
    out += "<" + name + ">";
    // Text goes out unescaped, so it may itself hold markup, as the items' text does.
    out += text;
    for (const auto& c : children) c->Write(out);
    out += "</" + name + ">";
  }
};

// Splits at the dots and cuts each step at its "(": "A.B(x).C" gives A, B, C.
std::vector<std::string> Steps(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    size_t dot = path.find('.');
    std::string step(path.substr(0, dot));
    if (size_t open = step.find('('); open != std::string::npos) step.erase(open);
    out.push_back(step);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  }
  return out;
}

// The node at `path` below `root` (made where missing); `last` false stops before the last step.
Node* At(Node& root, std::string_view path, bool last = true) {
  std::vector<std::string> steps = Steps(path);
  // The path needs at least one step here; with exactly one, the result is `root` itself.
  if (!last) steps.pop_back();
  Node* n = &root;
  for (const std::string& s : steps) n = n->Child(s);
  return n;
}

// `value` wrapped in the elements of `path` ("caseId.id" -> <caseId><id>value</id></caseId>).
std::string Wrapped(std::string_view path, const std::string& value) {
  std::vector<std::string> steps = Steps(path);
  std::string out = value;
  // Runs from the last step outwards, so the first step ends up outermost; an empty path returns
  // the value bare.
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out = "<" + *it + ">" + out + "</" + *it + ">";
  return out;
}

}  // namespace

int PageNumberIn(std::string_view body, std::string_view after) {
  size_t from = 0;
  if (!after.empty()) {
    from = body.find("<" + std::string(after) + ">");
    if (from == std::string_view::npos) return 0;
  }
  for (size_t at = from; (at = body.find('<', at)) != std::string_view::npos; ++at) {
    std::string_view rest = body.substr(at + 1);
    // "pagenumber>" has 11 characters; with fewer left, no later "<" can match either.
    if (rest.size() < 11) break;
    std::string name(rest.substr(0, 11));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The copy gives atoi a terminated string, and atoi stops at the closing tag: "3</PageNumber>"
    // gives 3.
    if (name == "pagenumber>") return std::atoi(std::string(rest.substr(11, 12)).c_str());
  }
  return 0;
}

struct PagedService::State {
  PagedShape shape;
  mutable std::mutex lock;
  PageScript script;
  std::vector<int> asked;

  // With pages 3, perPage 2 and lastPage 1 the pages hold 2, 2 and 1 items, and page 4 holds none.
  int ItemsOn(int page) const {
    if (page < 1 || page > script.pages) return 0;
    if (page == script.pages && script.lastPage >= 0) return script.lastPage;
    return script.perPage;
  }
  std::string Page(int page) const;
};

PagedService::PagedService(TestServer& server, PagedShape shape) : state_(std::make_shared<State>()) {
  state_->shape = std::move(shape);
  // Captures the state and not `this`, so the handler does not depend on this object's lifetime.
  server.SetHandler([state = state_](const RecordedRequest& r) {
    PagedService held(state);
    return held.Respond(r);
  });
}

void PagedService::Script(PageScript script) {
  std::lock_guard g(state_->lock);
  state_->script = script;
  state_->asked.clear();
}

std::vector<int> PagedService::PagesAsked() const {
  std::lock_guard g(state_->lock);
  return state_->asked;
}

std::vector<std::string> PagedService::IdsOf(int from, int to) const {
  std::lock_guard g(state_->lock);
  std::vector<std::string> ids;
  for (int p = from; p <= to; ++p)
    for (int k = 0; k < state_->ItemsOn(p); ++k) ids.push_back(ItemId(p, k));
  return ids;
}

std::string PagedService::Page(int page) const {
  std::lock_guard g(state_->lock);
  return state_->Page(page);
}

std::string PagedService::State::Page(int page) const {
  const TPagedCallInfo& row = *shape.row;
  const PageScript& s = script;
  // A failure over HTTP is not rendered here; Respond answers it before it asks for the document.
  const bool fails = page == s.failAt && !s.failOverHttp;
  const bool warns = page == 2 && s.warnAt2;
  std::string body = "<" + shape.ack + ">" +
                     (fails   ? "Failure"
                      : warns ? "Warning"
                              : "Success") +
                     "</" + shape.ack + ">";
  if (fails || warns) {
    const std::string code = std::to_string(fails ? 77 : 21), text = "page " + std::to_string(page);
    if (shape.ack == "ack")
      body +=
          "<errorMessage><error><errorId>" + code + "</errorId><message>" + text + "</message></error></errorMessage>";
    else
      body += "<Errors><ShortMessage>" + text + "</ShortMessage><ErrorCode>" + code + "</ErrorCode></Errors>";
  }
  if (!fails) {
    Node root{shape.root, {}, {}};
    // With pages 3 and claimed 5, page 3 still says "true" for more, and page 4 comes back without
    // items.
    const int claimed = s.claimed < 0 ? s.pages : s.claimed;
    if (row.totalPages && claimed > 0) At(root, row.totalPages)->text = std::to_string(claimed);
    if (row.hasMore && s.moreFlag) At(root, row.hasMore)->text = page < claimed ? "true" : "false";
    if (row.items) {
      // Stops at the parent because At would find the same item element again, while each item
      // needs its own.
      Node* holder = At(root, row.items, false);
      const std::string element = Steps(row.items).back();
      for (int k = 0; k < ItemsOn(page); ++k)
        holder->children.push_back(std::make_unique<Node>(Node{element, Wrapped(shape.itemId, ItemId(page, k)), {}}));
    }
    for (const auto& c : root.children) c->Write(body);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + shape.root + " xmlns=\"" + shape.ns + "\">" + body + "</" +
         shape.root + ">";
}

Reply PagedService::Respond(const RecordedRequest& request) {
  std::lock_guard g(state_->lock);
  int page = PageNumberIn(request.body, state_->shape.pageAfter);
  // Recorded before the default is applied: a request without a number is kept as 0 but answered
  // as page 1.
  state_->asked.push_back(page);
  if (page == 0) page = 1;
  if (page == state_->script.failAt && state_->script.failOverHttp)
    return Reply::Text(500, "page " + std::to_string(page));
  // Calls the State's Page, since the service's own would lock the held mutex again.
  return Reply::Text(200, state_->Page(page), "text/xml");
}

}  // namespace orvo::testing
