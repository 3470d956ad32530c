/*
 * Walks the pages of a paged service call, either handing them to a handler within one call or
 * giving out their items one by one. A row chosen by PagedCallRow says where the request holds the
 * page number and where the answer tells what follows. Both forms drive the same cursor: Begin
 * once, Fetch while More holds, then Finish, with Evaluate judging each fetched page.
 * TeBayPageWalk runs it as the component's FCallBody, possibly on a worker thread. TeBayItemWalk
 * runs it in the caller's thread and keeps the component busy from First until Close.
 */
#include <orvo/base/engine/ebay_pages.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/platform/rtl/convert.h>

#include <optional>

namespace orvo {

namespace {

// The object at `path` below `obj`, or null where the tree holds none; nothing is built.
const TXWSDLClass* Find(const TXWSDLClass* obj, const char* path) {
  // A row leaves a path null when its call has no such field, so a null path counts as not found.
  if (!obj || !path) return nullptr;
  try {
    return PNVFindPath(*obj, path);
  } catch (const EPnvReadError&) {
    return nullptr;
  }
}

// Missing object, null value and text that is not a number all give nullopt, which Evaluate must
// tell apart from a real 0.
std::optional<int32_t> IntAt(const TXWSDLClass* obj, const char* path) {
  auto* v = DynCast<TXWSDLType>(Find(obj, path));
  int32_t n = 0;
  if (!v || v->IsNull() || !TryStrToInt(Trim(v->GetW3CValue()), n)) return std::nullopt;
  return n;
}

std::optional<bool> BoolAt(const TXWSDLClass* obj, const char* path) {
  auto* v = DynCast<TXWSDLType>(Find(obj, path));
  if (!v || v->IsNull()) return std::nullopt;
  std::string t = Trim(v->GetW3CValue());
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0") return false;
  return std::nullopt;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Setting bit 0x20 folds ASCII letters: 'A' (0x41) and 'a' (0x61) both compare as 0x61.
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// The lanes of `calls`, for a message: "ScheduledList, ActiveList, ...".
std::string Lanes(const TPagedCalls& calls) {
  std::string out;
  for (int32_t i = 0; i < calls.count; ++i) {
    if (!out.empty()) out += ", ";
    out += calls.rows[i].lane;
  }
  return out;
}

}  // namespace

// Returns a reference into `calls.rows`. An empty lane is accepted only when there is a single
// row; with several, the exception lists the names to choose from.
const TPagedCallInfo& PagedCallRow(const TPagedCalls& calls, std::string_view lane) {
  if (calls.count == 0) throw Exception("The call is not paged");
  const char* call = calls.rows[0].call;
  if (lane.empty()) {
    if (calls.count == 1) return calls.rows[0];
    throw Exception(std::string(call) + " pages several lists; name the one to walk: " + Lanes(calls));
  }
  for (int32_t i = 0; i < calls.count; ++i)
    if (SameText(calls.rows[i].lane, lane)) return calls.rows[i];
  throw Exception(
      std::string(call) + " pages no list " + std::string(lane) +
      (calls.count == 1 && !*calls.rows[0].lane ? " (it pages its answer)" : " (its lists: " + Lanes(calls) + ")"));
}

// ---- the cursor -------------------------------------------------------------------------------

TeBayPageCursor::TeBayPageCursor(TeBayXmlClient& client, const TPagedCallInfo& row, int32_t maxPages)
    : client_(client), row_(row), maxPages_(maxPages) {}

// Prepares the walk without sending anything: finds the start page, makes the value object for the
// page number and reads the page size. False means the error is recorded and the walk is over.
bool TeBayPageCursor::Begin() {
  TXWSDLClass* request = client_.RequestObject();
  try {
    // A list on the way to the page number is walked through its one item (Product's searches).
    std::string_view path = row_.pageNumber;
    // Each "(0)" marks a list, and the text before it is that list's path: "A(0).B.PageNumber"
    // checks the count of "A". Any count but 1 fails the walk, as the page number is written to
    // the first item alone.
    for (size_t at = path.find("(0)"); at != std::string_view::npos; at = path.find("(0)", at + 3)) {
      std::string list(path.substr(0, at));
      auto* held = DynCast<TXWSDLArray>(Find(request, list.c_str()));
      int32_t n = held ? held->Count() : 0;
      if (n != 1) {
        setORVOError(
            client_.FErr, 13,
            std::string(row_.call) + " pages one " + list + " at a time; the request holds " + std::to_string(n));
        end_ = TeBayWalkEnd::kFailed;
        done_ = true;
        return false;
      }
    }
    // The original text is kept so that it can be put back unchanged. A request holding "3" starts
    // the walk at page 3; "1", "0" or unreadable text leaves the default start.
    if (auto* v = DynCast<TXWSDLType>(Find(request, row_.pageNumber)); v && !v->IsNull()) {
      hadPage_ = true;
      originalPage_ = v->GetW3CValue();
      int32_t n = 0;
      if (TryStrToInt(Trim(originalPage_), n) && n > 1) next_ = n;
    }
    // The value object is made once and kept: each page writes its number there.
    PNVPairToXWSDLObject(*request, row_.pageNumber, std::to_string(next_));
    pageValue_ = const_cast<TXWSDLType*>(DynCast<TXWSDLType>(Find(request, row_.pageNumber)));
    // Building the path wrote a number into the request. It is taken out at once, so the request
    // shows the caller's value except while Fetch runs.
    RestorePage();
    std::string entries(row_.pageNumber);
    // EntriesPerPage is looked up beside the page number: "P.PageNumber" gives "P.EntriesPerPage".
    // Without a dot, npos + 1 wraps to 0 and the bare name remains. A result of 0 means the page
    // size is unknown.
    entries = entries.substr(0, entries.find_last_of('.') + 1) + "EntriesPerPage";
    entriesPerPage_ = IntAt(request, entries.c_str()).value_or(0);
  } catch (const std::exception& e) {
    setORVOError(client_.FErr, 13, e.what());
    end_ = TeBayWalkEnd::kFailed;
    done_ = true;
    return false;
  }
  // A start beyond the limit is no failure: Begin returns true with the walk already done, no page
  // is fetched, and Finish records why.
  if (row_.pageLimit > 0 && next_ > row_.pageLimit) {
    done_ = true;
    end_ = TeBayWalkEnd::kServiceLimit;
  }
  return true;
}

void TeBayPageCursor::SetPage(int32_t number) {
  if (pageValue_) pageValue_->SetW3CValue(std::to_string(number));
}

// Relies on pageValue_ staying in the request tree for the whole walk. A number that was absent
// before is cleared, though the objects built on its path remain.
void TeBayPageCursor::RestorePage() {
  if (!pageValue_) return;
  if (hadPage_)
    pageValue_->SetW3CValue(originalPage_);
  else
    pageValue_->Clear();
}

// Gets page next_ and evaluates it. With `insideCall` the walk is itself the body of a running
// call, so MakeDaCall is used directly; otherwise each page goes through InternalSyncCall as a
// call of its own.
bool TeBayPageCursor::Fetch(bool insideCall) {
  TeBayXmlClient& c = client_;
  bool ok = false;
  if (c.FAbort.load()) {
    ok = false;
  } else {
    SetPage(next_);
    // Puts the caller's page number back when this block is left, also by an exception, and before
    // the result is looked at.
    struct Restore {
      TeBayPageCursor* self;
      ~Restore() { self->RestorePage(); }
    } restore{this};
    if (insideCall) {
      // The page's own captures and streams: a walk holds no more than one page.
      setORVOError(c.FErr, 0);
      c.FErr.EAttempts.clear();
      c.FXMLRequestStream->Clear();
      c.FXMLResponseStream->Clear();
      c.FHTTPLayer->getRequestStream().Clear();
      c.FHTTPLayer->getResponseStream().Clear();
      ok = c.MakeDaCall();
    } else {
      ok = c.InternalSyncCall();
    }
  }
  // An abort outranks a good answer: a page that arrived while FAbort was being set is not handed
  // out.
  if (!ok || c.FAbort.load()) {
    done_ = true;
    if (c.FAbort.load()) {
      end_ = TeBayWalkEnd::kAborted;
      setORVOError(c.FErr, 1);
    } else {
      end_ = TeBayWalkEnd::kFailed;
      // next_ still names the page just tried, because only Evaluate advances it.
      c.FErr.EStr += " (page " + std::to_string(next_) + ")";
    }
    return false;
  }
  // The next page resets FErr, so the first warning is copied here and Finish puts it back at the
  // end of the walk.
  if (c.FErr.EType == etWarning && !warned_) {
    warned_ = true;
    warning_ = c.FErr;
    warning_.EStr += " (page " + std::to_string(next_) + ")";
  }
  Evaluate();
  return true;
}

void TeBayPageCursor::Evaluate() {
  const TXWSDLClass* response = client_.ResponseObject();
  std::optional<int32_t> total = IntAt(response, row_.totalPages);
  std::optional<bool> more = BoolAt(response, row_.hasMore);
  // -1 means the call names no item list; 0 means it names one that is empty or absent from this
  // answer.
  int32_t items = -1;
  if (row_.items) {
    auto* list = DynCast<TXWSDLArray>(Find(response, row_.items));
    items = list ? list->Count() : 0;
  }
  // Any one sign is enough: no items, the total reached, or an explicit "no more". On page 4 of 4
  // the second holds even if items came.
  bool last = items == 0 || (total && next_ >= *total) || (more && !*more);
  if (!total && !more) {
    if (row_.totalPages || row_.hasMore || items < 0)
      last = true;  // the answer does not say what follows: nothing is asked for on a guess
    else if (entriesPerPage_ > 0 && items < entriesPerPage_)
      last = true;  // a short page of a call whose answers give no count
  }
  // The page number follows the service, the index counts pages of this walk: a start at page 3
  // gives number 3, index 1.
  page_ = {next_, total.value_or(0), page_.index + 1, last};
  if (last) {
    // A true last page is tested first, so it is not reported as a cap. maxPages_ limits the index
    // and pageLimit the number: starting at 3 with maxPages_ 2 stops after page 4.
    end_ = TeBayWalkEnd::kLastPage;
  } else if (maxPages_ > 0 && page_.index >= maxPages_) {
    end_ = TeBayWalkEnd::kMaxPages;
    page_.last = true;
  } else if (row_.pageLimit > 0 && next_ >= row_.pageLimit) {
    end_ = TeBayWalkEnd::kServiceLimit;
    page_.last = true;
  }
  done_ = page_.last;
  ++next_;
}

void TeBayPageCursor::Stop(TeBayWalkEnd why) noexcept {
  // An abort also ends a walk whose last page is being handed over.
  if (!done_ || (why == TeBayWalkEnd::kAborted && end_ != TeBayWalkEnd::kFailed)) end_ = why;
  done_ = true;
}

// Leaves the error of an unsuccessful walk alone. The note about the service limit takes
// precedence over a kept warning.
void TeBayPageCursor::Finish() {
  if (!Succeeded()) return;
  if (end_ == TeBayWalkEnd::kServiceLimit) {
    std::string detail = "the service answers no page after " + std::to_string(row_.pageLimit);
    if (page_.index == 0)
      detail += ": the request asks for page " + std::to_string(next_) + ", nothing was sent";
    else
      detail += ": the walk ended there" +
                (page_.total > row_.pageLimit ? ", of " + std::to_string(page_.total) + " pages" : std::string());
    setORVOError(client_.FErr, 8, detail);
  } else if (warned_) {
    client_.FErr = warning_;
  }
}

// ---- the walk over pages ---------------------------------------------------------------------

struct TeBayPageWalk::State {
  const TPagedCallInfo* row;
  int32_t maxPages;
  Handler handler;
  bool started;
  std::atomic<int32_t> pages{0};
  std::atomic<TeBayWalkEnd> end{TeBayWalkEnd::kNotEnded};
};

TeBayPageWalk::TeBayPageWalk(TeBayAbstractFunction* view, const ClassInfo& request, const ClassInfo& response,
                             const TPagedCallInfo& row)
    : view_(view), request_(request), response_(response), row_(row) {}

int32_t TeBayPageWalk::Pages() const noexcept { return state_ ? state_->pages.load() : 0; }
TeBayWalkEnd TeBayPageWalk::End() const noexcept { return state_ ? state_->end.load() : TeBayWalkEnd::kNotEnded; }

std::shared_ptr<TeBayPageWalk::State> TeBayPageWalk::Prepare(bool started) {
  // The view's request and response (raising while the component is busy), then the body of the
  // next call: the walk.
  view_->getRequestAs(request_, response_);
  auto state = std::make_shared<State>();
  state->row = &row_;
  state->maxPages = maxPages_;
  // A copy, so a handler set later applies to the next walk only.
  state->handler = handler_;
  state->started = started;
  state_ = state;
  TeBayXmlClient& client = *view_->Client();
  client.FCallBody = [&client, state] { return Run(client, state); };
  return state;
}

bool TeBayPageWalk::Call() {
  TeBayXmlClient& client = *view_->Client();
  Prepare(false);
  // A call that never reaches its body (a component being destroyed) leaves no walk behind.
  struct Drop {
    TeBayXmlClient& c;
    ~Drop() { c.FCallBody = nullptr; }
  } drop{client};
  return client.Call();
}

bool TeBayPageWalk::Start() {
  TeBayXmlClient& client = *view_->Client();
  Prepare(true);
  bool started = false;
  try {
    started = client.Start();
  } catch (...) {
    client.FCallBody = nullptr;
    throw;
  }
  // Cleared only when no worker took the call. After a successful start the body belongs to the
  // worker and must not be touched from here.
  if (!started) client.FCallBody = nullptr;
  return started;
}

bool TeBayPageWalk::Run(TeBayXmlClient& client, const std::shared_ptr<State>& held) {
  State& state = *held;
  TeBayPageCursor cursor(client, *state.row, state.maxPages);
  // Declared after the cursor, so it is destroyed first and can still read its end, on every
  // return and on an exception.
  struct Ended {
    TeBayPageCursor& cursor;
    State& state;
    ~Ended() { state.end = cursor.End(); }
  } ended{cursor, state};
  if (!cursor.Begin()) return false;
  // What a page's handler left for the worker: read once the handler has returned.
  struct Outcome {
    bool more = true;
    std::string raised;
  };
  while (cursor.More()) {
    if (!cursor.Fetch(true)) break;
    // Published before the handler runs, so Pages() called there already counts this page.
    state.pages = cursor.Page().index;
    if (!state.handler) continue;
    auto outcome = std::make_shared<Outcome>();
    TXWSDLClass* response = client.ResponseObject();
    TeBayPageInfo info = cursor.Page();
    // In a started walk the handler runs in the event thread and may outlast this frame (an
    // Abort there does not wait for it): it holds what it uses.
    auto work = [&client, held, response, info, outcome] {
      // A component being destroyed gets no more handler calls; the walk is told to stop instead.
      if (client.IsDestroying()) {
        outcome->more = false;
        return;
      }
      // In a synchronous walk the handler runs on the caller's stack, so its exception is let
      // through. In a started one it is carried back as text for the worker to record.
      if (!held->started) {
        outcome->more = held->handler(response, info);
        return;
      }
      try {
        outcome->more = held->handler(response, info);
      } catch (const std::exception& e) {
        outcome->raised = e.what();
      } catch (...) {
        outcome->raised = "an exception";
      }
    };
    // After false the handler may still be running, so `outcome` is not read on this path.
    if (!client.RunInEventThread(std::move(work))) {
      cursor.Stop(TeBayWalkEnd::kAborted);
      break;
    }
    if (!outcome->raised.empty()) {
      setORVOError(client.FErr, 6, "the page handler raised: " + outcome->raised);
      cursor.Stop(TeBayWalkEnd::kFailed);
      return false;
    }
    if (!outcome->more) cursor.Stop(TeBayWalkEnd::kStopped);
  }
  cursor.Finish();
  return cursor.Succeeded();
}

// ---- the items of every page -----------------------------------------------------------------

TeBayItemWalk::TeBayItemWalk(TeBayAbstractFunction* view, const ClassInfo& request, const ClassInfo& response,
                             const TPagedCallInfo& row, const ClassInfo& itemClass)
    : view_(view), request_(request), response_(response), row_(row) {
  // Checked on construction, so a walk with the wrong item type fails before any request. The
  // class asked for may be the row's item class or one of its ancestors.
  if (!row.items || !row.itemClass) throw Exception(std::string(row.call) + " has no list of items to walk");
  if (!row.itemClass->InheritsFrom(&itemClass))
    throw EInvalidCast(std::string("The items of ") + row.call + " are " + row.itemClass->name + ", not " +
                       itemClass.name);
}

TeBayItemWalk::~TeBayItemWalk() { Close(); }

TXWSDLClass* TeBayItemWalk::First() {
  if (started_) throw Exception("The items of a walk are read once");
  view_->getRequestAs(request_, response_);  // raises while the component is busy
  TeBayXmlClient& client = *view_->Client();
  client.RaiseBusy();
  // Set only after the checks that can raise, so a refused First can be tried again.
  started_ = true;
  client.setBusy(true);
  // An abort left from an earlier call would otherwise end this walk before its first page.
  client.FAbort = false;
  // Counts the whole walk as call work, including the time between items, so destruction waits
  // until Close has run.
  client.EnterCallWork();
  open_ = true;
  cursor_ = std::make_unique<TeBayPageCursor>(client, row_, maxPages_);
  try {
    if (!cursor_->Begin()) {
      Close();
      return nullptr;
    }
  } catch (...) {
    Close();
    throw;
  }
  return Advance();
}

TXWSDLClass* TeBayItemWalk::Next() { return open_ ? Advance() : nullptr; }

TXWSDLClass* TeBayItemWalk::Advance() {
  try {
    while (true) {
      if (view_->Client()->FAbort.load()) {
        cursor_->Stop(TeBayWalkEnd::kAborted);
        break;
      }
      // index_ starts at -1 for each page, so a list of two gives items 0 and 1, then the third
      // pass falls through to the next page.
      if (list_ && ++index_ < list_->Count()) return list_->Get(index_);
      // Dropped before fetching, so no pointer into the previous answer is kept while the next one
      // arrives.
      list_ = nullptr;
      if (!cursor_->More() || !cursor_->Fetch(false)) break;
      pages_ = cursor_->Page().index;
      list_ = DynCast<TXWSDLArray>(const_cast<TXWSDLClass*>(Find(view_->Client()->ResponseObject(), row_.items)));
      index_ = -1;
    }
  } catch (...) {
    Close();
    throw;
  }
  Close();
  return nullptr;
}

// Runs its work once per opened walk, whether reached by the end, an exception or the destructor
// of a walk left halfway.
void TeBayItemWalk::Close() noexcept {
  if (!open_) return;
  open_ = false;
  list_ = nullptr;
  TeBayXmlClient& client = *view_->Client();
  try {
    if (client.FAbort.load()) {
      cursor_->Stop(TeBayWalkEnd::kAborted);
      if (cursor_->End() == TeBayWalkEnd::kAborted) setORVOError(client.FErr, 1);
    }
    cursor_->Finish();
  } catch (...) {
  }
  end_ = cursor_->End();
  if (end_ == TeBayWalkEnd::kNotEnded) end_ = TeBayWalkEnd::kStopped;  // left before its end
  // Copied while the component is still busy, since a later call may overwrite FErr.
  error_ = client.FErr;
  client.LeaveCallWork();
  client.setBusy(false);
}

}  // namespace orvo
