// Every page of a paged call, for every service: a walk over the pages of a call view, and the
// items of its pages one by one. Which calls are paged, and where their page number, count of
// pages, more-flag and items are, comes from the unit's table (base/model/orvo_paged_calls.h).
//
//   auto* req = trading.GetSellerList().Request();          // the request, set up as for one call
//   bool ok = orvo::Pages(trading.GetSellerList()).Call([](TeBayT_GetSellerListResponse* page) {
//     for (auto* item : *page->ItemArray()->Item()) Keep(item->ItemID()->Value());
//   });
//   for (TeBayT_ItemType* item : orvo::Items(trading.GetSellerList())) ...
//
// A walk starts at the request's own page number (1 when it has none) and makes one call per page
// with the same request, which it gives back unchanged. It hands each answer over and ends after
// the last page (the count of pages reached, the more-flag false, or a page without items), when
// the page handler says stop, after the caller's number of pages, on Abort() (between pages and
// within one: entry 1), or at the first page that fails (its entry, naming the page; the pages
// handed over before stay the caller's). A service that answers only up to a page number
// (Finding's 100) ends the walk there with a warning (entry 8), not an error.
//
// One answer object serves every page: the component's response, read again for each page. What
// the caller wants to keep it takes out before the next page (values, or CopyFrom into an object
// of its own); nothing of a page is held after the next one is read.
//
// The component is busy from the first page to the end of the walk: Abort() works at any time,
// other calls and the component's busy-guarded properties are refused meanwhile (a page handler
// gets the answer as an argument). With Call() the pages are handed over in the caller's thread.
// With Start() the walk runs on the call's worker thread and each page is handed over in the
// thread the component's events go to (the starting thread, or the worker with
// emInCurrentThread), the worker waiting until the handler has returned; the walk's end fires
// OnSuccess or OnError once, as a call's does.
#pragma once

#include <orvo/base/engine/ebay_xml_client.h>
#include <orvo/base/model/orvo_paged_calls.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvo {

// What a page handler is told of its page.
struct TeBayPageInfo {
  int32_t number = 0;  // the page's number, as asked for
  int32_t total = 0;   // the count of pages the answer gives; 0 when it gives none
  int32_t index = 0;   // 1 for the first page of the walk
  bool last = false;   // no page follows in this walk
};

// Why a walk ended.
enum class TeBayWalkEnd : uint8_t {
  kNotEnded,      // not run, or running
  kLastPage,      // the service's last page
  kStopped,       // the page handler said stop
  kMaxPages,      // the caller's number of pages was reached
  kServiceLimit,  // the service answers no page after this one (a warning)
  kAborted,
  kFailed,  // a page failed, or the request could not be walked
};

// The row of `calls` a walk follows: its only row, or the one whose lane is `lane` (ignoring case).
// Raises for a call that is not paged, a lane it does not page, and no lane where it pages several.
const TPagedCallInfo& PagedCallRow(const TPagedCalls& calls, std::string_view lane);

// The page arithmetic of one walk: where it starts, the page number written into the request for
// each page (and taken back out), what each answer says of the pages, and where the walk ends.
class TeBayPageCursor {
 public:
  TeBayPageCursor(TeBayXmlClient& client, const TPagedCallInfo& row, int32_t maxPages);
  // Reads the start page; false (entry 13, nothing sent) when the request cannot be walked. A start
  // past the service's last page ends the walk at once, with its warning.
  bool Begin();
  bool More() const noexcept { return !done_; }
  // Fetches the next page into the response. Inside a call's body a page is the service's call
  // (MakeDaCall); else each page is a call body of its own. False when the page failed or the call
  // was aborted.
  bool Fetch(bool insideCall);
  const TeBayPageInfo& Page() const noexcept { return page_; }
  void Stop(TeBayWalkEnd why) noexcept;
  // Leaves the walk's outcome in the error record: the service's limit as a warning, else the
  // first page's warning, else the last page's record.
  void Finish();
  TeBayWalkEnd End() const noexcept { return end_; }
  bool Succeeded() const noexcept { return end_ != TeBayWalkEnd::kAborted && end_ != TeBayWalkEnd::kFailed; }

 private:
  void SetPage(int32_t number);
  void RestorePage();
  void Evaluate();

  TeBayXmlClient& client_;
  const TPagedCallInfo& row_;
  int32_t maxPages_;
  TXWSDLType* pageValue_ = nullptr;  // the request's page number
  bool hadPage_ = false;             // ... and what it held before the walk
  std::string originalPage_;
  int32_t next_ = 1;
  int32_t entriesPerPage_ = 0;  // the request's, for rows whose answer gives no count
  TeBayPageInfo page_;
  bool done_ = false;
  TeBayWalkEnd end_ = TeBayWalkEnd::kNotEnded;
  bool warned_ = false;
  TORVOError warning_;
};

// A walk over the pages of one call, untyped: `view` is the component's view object, `request`
// and `response` the call's classes, `row` the call's row in its unit's table.
class TeBayPageWalk {
 public:
  // Sees each page; false stops the walk after it.
  using Handler = std::function<bool(TXWSDLClass* response, const TeBayPageInfo& page)>;

  TeBayPageWalk(TeBayAbstractFunction* view, const ClassInfo& request, const ClassInfo& response,
                const TPagedCallInfo& row);
  // At most `pages` pages (0: every page).
  void SetMaxPages(int32_t pages) noexcept { maxPages_ = pages; }
  void SetOnPage(Handler handler) { handler_ = std::move(handler); }
  // The walk in the caller's thread; true when it ended without failing (the error record then
  // holds entry 0 or a warning). An exception of the page handler leaves the walk and the call.
  bool Call();
  // The walk on the call's worker thread; true when the worker was started.
  bool Start();
  // Of the last walk: the pages handed over, and why it ended (kNotEnded while it runs).
  int32_t Pages() const noexcept;
  TeBayWalkEnd End() const noexcept;
  const TPagedCallInfo& Row() const noexcept { return row_; }

 private:
  struct State;
  std::shared_ptr<State> Prepare(bool started);
  static bool Run(TeBayXmlClient& client, const std::shared_ptr<State>& state);

  TeBayAbstractFunction* view_;
  const ClassInfo& request_;
  const ClassInfo& response_;
  const TPagedCallInfo& row_;
  int32_t maxPages_ = 0;
  Handler handler_;
  std::shared_ptr<State> state_;
};

// The items of every page of a walk, one by one (a single pass). The component is busy from the
// first item until the last has been read (or the walk failed, or the object goes); each page's
// items are gone when the next page is read.
class TeBayItemWalk {
 public:
  TeBayItemWalk(TeBayAbstractFunction* view, const ClassInfo& request, const ClassInfo& response,
                const TPagedCallInfo& row, const ClassInfo& itemClass);
  ~TeBayItemWalk();
  TeBayItemWalk(const TeBayItemWalk&) = delete;
  TeBayItemWalk& operator=(const TeBayItemWalk&) = delete;

  void SetMaxPages(int32_t pages) noexcept { maxPages_ = pages; }
  // The first item (starting the walk), then the next ones; null at the end.
  TXWSDLClass* First();
  TXWSDLClass* Next();
  // Once the items have ended: whether the walk ended without failing, its error record, the
  // pages read and why it ended.
  bool Ok() const noexcept { return end_ != TeBayWalkEnd::kAborted && end_ != TeBayWalkEnd::kFailed; }
  const TORVOError& Error() const noexcept { return error_; }
  int32_t Pages() const noexcept { return pages_; }
  TeBayWalkEnd End() const noexcept { return end_; }

 private:
  TXWSDLClass* Advance();
  void Close() noexcept;

  TeBayAbstractFunction* view_;
  const ClassInfo& request_;
  const ClassInfo& response_;
  const TPagedCallInfo& row_;
  int32_t maxPages_ = 0;
  std::unique_ptr<TeBayPageCursor> cursor_;
  bool started_ = false;
  bool open_ = false;
  TXWSDLArray* list_ = nullptr;
  int32_t index_ = -1;
  int32_t pages_ = 0;
  TeBayWalkEnd end_ = TeBayWalkEnd::kNotEnded;
  TORVOError error_;
};

// ---- the typed forms ----------------------------------------------------------------------------

// The walk over the pages of a call view, the handler seeing the call's response class.
template <class Req, class Resp>
class TeBayPages {
  static_assert(TPagedCallOf<Req>::kRows.count > 0, "this call is not paged");

 public:
  explicit TeBayPages(TeBayCallView<Req, Resp> view, std::string_view lane = {})
      : walk_(view.Function(), Req::kClassInfo, Resp::kClassInfo, PagedCallRow(TPagedCallOf<Req>::kRows, lane)) {}

  TeBayPages& SetMaxPages(int32_t pages) noexcept {
    walk_.SetMaxPages(pages);
    return *this;
  }
  // `handler(Resp* page)` or `handler(Resp* page, const TeBayPageInfo& info)`, returning nothing
  // (every page) or bool (false stops after this page).
  template <class F>
  TeBayPages& SetOnPage(F handler) {
    walk_.SetOnPage([h = std::move(handler)](TXWSDLClass* response, const TeBayPageInfo& info) mutable {
      auto* page = static_cast<Resp*>(response);
      if constexpr (std::is_invocable_v<F&, Resp*, const TeBayPageInfo&>) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Resp*, const TeBayPageInfo&>>) {
          h(page, info);
          return true;
        } else {
          return static_cast<bool>(h(page, info));
        }
      } else if constexpr (std::is_void_v<std::invoke_result_t<F&, Resp*>>) {
        h(page);
        return true;
      } else {
        return static_cast<bool>(h(page));
      }
    });
    return *this;
  }
  bool Call() { return walk_.Call(); }
  template <class F>
  bool Call(F handler) {
    SetOnPage(std::move(handler));
    return walk_.Call();
  }
  bool Start() { return walk_.Start(); }
  int32_t Pages() const noexcept { return walk_.Pages(); }
  TeBayWalkEnd End() const noexcept { return walk_.End(); }
  const TPagedCallInfo& Row() const noexcept { return walk_.Row(); }

 private:
  TeBayPageWalk walk_;
};

// The pages of `view`'s call; `lane` names the list where the call pages several
// (GetMyeBaySelling's "ActiveList").
template <class Req, class Resp>
TeBayPages<Req, Resp> Pages(TeBayCallView<Req, Resp> view, std::string_view lane = {}) {
  return TeBayPages<Req, Resp>(view, lane);
}

// The items of every page, for a range-for: `for (Item* item : Items(view)) ...`.
template <class Item>
class TeBayItems {
 public:
  TeBayItems(TeBayAbstractFunction* view, const ClassInfo& request, const ClassInfo& response,
             const TPagedCallInfo& row)
      : walk_(view, request, response, row, Item::kClassInfo) {}

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Item*;
    using difference_type = std::ptrdiff_t;
    using reference = Item*;
    iterator() = default;
    Item* operator*() const noexcept { return item_; }
    iterator& operator++() {
      item_ = static_cast<Item*>(walk_->Next());
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const noexcept { return item_ == nullptr; }

   private:
    friend class TeBayItems;
    iterator(TeBayItemWalk* walk, Item* item) : walk_(walk), item_(item) {}
    TeBayItemWalk* walk_ = nullptr;
    Item* item_ = nullptr;
  };

  TeBayItems& SetMaxPages(int32_t pages) noexcept {
    walk_.SetMaxPages(pages);
    return *this;
  }
  iterator begin() { return iterator(&walk_, static_cast<Item*>(walk_.First())); }
  std::default_sentinel_t end() const noexcept { return {}; }
  bool Ok() const noexcept { return walk_.Ok(); }
  const TORVOError& Error() const noexcept { return walk_.Error(); }
  int32_t Pages() const noexcept { return walk_.Pages(); }
  TeBayWalkEnd End() const noexcept { return walk_.End(); }

 private:
  TeBayItemWalk walk_;
};

// The items of `view`'s call across its pages, as the call's item class (or `Item`, which the
// list's element class must derive from); `lane` as for Pages.
template <class Item = void, class Req, class Resp>
auto Items(TeBayCallView<Req, Resp> view, std::string_view lane = {}) {
  static_assert(TPagedCallOf<Req>::kRows.count > 0, "this call is not paged");
  using I = std::conditional_t<std::is_void_v<Item>, typename TPagedCallOf<Req>::Item, Item>;
  return TeBayItems<I>(view.Function(), Req::kClassInfo, Resp::kClassInfo,
                       PagedCallRow(TPagedCallOf<Req>::kRows, lane));
}

}  // namespace orvo
