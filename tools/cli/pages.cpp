// `orvo call --paginate`: every page of a paged call through the library's walk (base/engine/
// ebay_pages.h), each page printed as it comes as one line of a stream of documents (output.h's
// RenderLine): the whole answer, what --select names in it, or the items of the list it names.
// Nothing of a page is held after the next one is read.
//
// Ctrl-C lets the page in flight come and be printed, then ends the walk (exit status 130); a
// second one aborts that page. A line is written whole or not at all, so that the output stays a
// stream of whole documents.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <orvo/base/engine/ebay_pages.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/platform/rtl/convert.h>
#include "tools/cli/call.h"
#include "tools/cli/capture.h"
#include "tools/cli/command.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/progress.h"

namespace orvo::cli {

namespace {

// The page the walk starts at: the request's own page number, 1 when it holds none.
int32_t StartPage(const TXWSDLClass& request, const TPagedCallInfo& row) {
  try {
    auto* v = DynCast<TXWSDLType>(PNVFindPath(request, row.pageNumber));
    int32_t n = 0;
    if (v && !v->IsNull() && TryStrToInt(Trim(v->GetW3CValue()), n) && n > 1) return n;
  } catch (const EPnvReadError&) {
  }
  return 1;
}

// The lines of one answer: the whole answer, the part --select names, or the items of the list
// it names; `held` tells whether the answer holds anything at the path.
std::string PageLines(const CallSetup& s, const TXWSDLClass* response, bool& held) {
  Shown shown{response, RootName(s.svc, response->ClassType()), {}, {}};
  if (s.o.select.empty()) {
    held = true;
    return RenderLine(shown, s.out);
  }
  shown.path = s.o.select;
  NameSelection(shown, shown.name);
  const TXWSDLClass* at = nullptr;
  try {
    at = PNVFindPath(*response, s.o.select);
  } catch (const EPnvReadError& e) {
    throw Misuse{"--select " + std::string(e.what())};
  }
  held = at && !at->IsNull();
  if (!held) return {};
  auto* list = DynCast<TXWSDLArray>(at);
  if (!s.selectsList || !list) {
    shown.obj = at;
    return RenderLine(shown, s.out);
  }
  std::string lines;
  for (int32_t k = 0; k < list->Count(); ++k) {
    if (const TXWSDLClass* item = list->Get(k)) {
      shown.obj = item;
      lines += RenderLine(shown, s.out);
    }
  }
  return lines;
}

// Writes `text` to stdout and flushes it; false (errno set) when it could not.
bool Write(const std::string& text) {
  errno = 0;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0;
}

const char* EndText(TeBayWalkEnd end) {
  switch (end) {
    case TeBayWalkEnd::kLastPage: return "the last page";
    case TeBayWalkEnd::kMaxPages: return "--max-pages reached";
    case TeBayWalkEnd::kServiceLimit: return "the service's last page";
    case TeBayWalkEnd::kStopped: return "stopped";
    case TeBayWalkEnd::kAborted: return "aborted";
    case TeBayWalkEnd::kFailed: return "a page failed";
    default: return "not ended";
  }
}

}  // namespace

int CallPages(const CallSetup& s) {
  TeBayXmlClient& component = s.component;
  TXWSDLClass* request = s.view->getRequestAs(*s.call.request, *s.call.response);
  const TeBaySession& session = *component.Session();
  TeBayPageWalk walk(s.view, *s.call.request, *s.call.response, s.row);
  walk.SetMaxPages(s.o.maxPages.value_or(0));

  Progress progress(s.o.verbose);
  // Output on the terminal the progress line is on erases that line first.
  const bool sharedTerminal = progress.Terminal() && ::isatty(STDOUT_FILENO);
  const bool named = PagedCallsOf(*s.call.request).count > 1;
  const std::string label = s.call.name + (named ? " " + std::string(s.row.lane) : std::string());
  auto asking = [&](int32_t number, int32_t total) {
    progress.Say(label + ": page " + std::to_string(number) + (total > 0 ? " of " + std::to_string(total) : ""));
  };

  bool heldAnything = false;
  int32_t lastPrinted = 0;
  int writeError = 0;
  walk.SetOnPage([&](TXWSDLClass* response, const TeBayPageInfo& info) {
    bool held = false;
    const std::string lines = PageLines(s, response, held);
    heldAnything = heldAnything || held;
    if (sharedTerminal) progress.Clear();
    if (!Write(lines)) {
      writeError = errno ? errno : EIO;
      return false;
    }
    lastPrinted = info.number;
    if (Interrupted()) return false;
    if (!info.last) asking(info.number + 1, info.total);
    return true;
  });

  asking(StartPage(*request, s.row), 0);
  const bool ok = RunInterruptible(
      component, [&] { return walk.Call(); },
      [&] { progress.Note("orvo: interrupted; stopping after the page in flight (Ctrl-C again aborts it)"); });
  progress.Clear();
  if (s.o.verbose && !progress.Terminal())
    std::fprintf(stderr, "%s: %d page%s, %s\n", label.c_str(), walk.Pages(), walk.Pages() == 1 ? "" : "s",
                 EndText(walk.End()));

  if (writeError) {
    std::fprintf(stderr, "orvo: cannot write the output: %s\n", std::strerror(writeError));
    return kExitFailed;
  }
  if (!s.o.capture.empty())
    Capture(s.o.capture, s.svc, component,
            TeBayXmlClient::CallNameOf(request->ClassName(), s.svc.rules->lowerCaseCallName));
  const TORVOError err = component.Error();
  // Ctrl-C, unless the walk ended by a failure first: that is said as it is.
  if (Interrupted() && walk.End() != TeBayWalkEnd::kFailed) {
    std::string line = "orvo: interrupted; ";
    if (walk.End() == TeBayWalkEnd::kAborted)
      line += "the page in flight was aborted" + (lastPrinted ? ", after page " + std::to_string(lastPrinted) : "");
    else
      line += "stopped after page " + std::to_string(lastPrinted);
    std::fprintf(stderr, "%s\n", line.c_str());
    return kExitInterrupted;
  }
  // The answer of a page the service refused is printed, as a single call's is, so that its own
  // errors can be read: a whole document after the whole pages before it.
  if (!ok && err.EType == etServiceError) {
    bool held = false;
    const std::string lines = PageLines(s, s.view->getResponseAs(*s.call.request, *s.call.response), held);
    if (!Write(lines)) {
      std::fprintf(stderr, "orvo: cannot write the output: %s\n", std::strerror(errno ? errno : EIO));
      return kExitFailed;
    }
  }
  if (err.EType == etWarning) SayWarning(s.call, err, session);
  if (!ok) {
    SayFailure(s.call, err, session);
    return kExitFailed;
  }
  if (!s.o.select.empty() && !heldAnything) {
    std::fprintf(stderr, "orvo: --select %s: the answers hold nothing there\n", s.o.select.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace orvo::cli
