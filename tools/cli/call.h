// What the parts of `orvo call` share: its options, and the lines that end a call on stderr. The
// command is call.cpp; the walk over every page of a paged call (--paginate) is pages.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <orvo/base/engine/ebay_xml_client.h>
#include "tools/cli/output.h"
#include "tools/cli/services.h"
#include "tools/cli/session.h"

namespace orvo::cli {

struct CallOptions {
  std::string service, operation;
  std::vector<std::string> pairs;
  std::string xml, json, output = "xml", select, capture;
  bool pretty = false, compact = false, dryRun = false;
  // Every page: at most maxPages of them (0: every one), of the list named where the call pages
  // several; verbose writes a progress line for each page also when stderr is no terminal.
  bool paginate = false, verbose = false;
  std::optional<int> maxPages;
  std::string list;
  SessionOptions session;
};

// Names the element of what a selecting path shows (its last name) and of what holds it (the
// name before it, or `rootName` for a path of one name).
void NameSelection(Shown& shown, std::string rootName);

// The line of a warning the call ended with, and of its failure (credentials masked).
void SayWarning(const Call& call, const TORVOError& err, const TeBaySession& session);
void SayFailure(const Call& call, const TORVOError& err, const TeBaySession& session);
// The attempt lines of a failure's record, one "orvo:   attempt ..." line each (credentials
// masked), when the call made more than one attempt or its one attempt was not repeated though
// more were allowed; empty otherwise. SayFailure writes them after its line.
std::string AttemptLines(const TORVOError& err, const TeBaySession& session);

// The row of the paged-call table a walk of `call` follows: the call's only one, or the one of
// the list `list` names (ignoring case). Misuse, naming the call, for a call that is not paged, a
// list it does not page, or no list named where it pages several.
const TPagedCallInfo& PagedRow(const Service& svc, const Call& call, const std::string& list);

// What a walk needs of the call set up by `orvo call`: its component with the session applied and
// the request read, the call's view, the output form and what --select names.
struct CallSetup {
  const CallOptions& o;
  const Service& svc;
  const Call& call;
  TeBayXmlClient& component;
  TeBayAbstractFunction* view;
  const TPagedCallInfo& row;
  OutputOptions out;
  bool selectsList;  // --select names a list: its items are the stream
};

// `orvo call --paginate`: every page, printed as it comes; the exit status.
int CallPages(const CallSetup& setup);

}  // namespace orvo::cli
