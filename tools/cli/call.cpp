// `orvo call`: one call of a service through its component. The request is made from request
// documents and pairs, all checked before anything is sent; the answer, or the part of it that
// --select names (checked before sending too), is printed in the form asked for. With --paginate
// the call's pages are walked (pages.cpp), after the same checks and the check that it is paged.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include <orvo/base/pnv/orvo_pnv_documents.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include "tools/cli/call.h"
#include "tools/cli/capture.h"
#include "tools/cli/command.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/loopback.h"
#include "tools/cli/output.h"
#include "tools/cli/services.h"
#include "tools/cli/session.h"

namespace orvo::cli {

// Values outside the cases, such as that of a record holding no error, take the default, so a
// caller can build its message from the result without a null check.
const char* ErrorKindName(uint16_t type) {
  switch (type) {
    case etWarning: return "warning";
    case etServiceError: return "service error";
    case etHTTPError: return "transport failure";
    case etXMLError: return "XML failure";
    case etAborted: return "aborted";
    case etOtherError: return "library failure";
    default: return "no error";
  }
}

namespace {

// Reads the whole input into memory as bytes; binary mode keeps the line ends as they are in the
// file. With "-" stdin is drained to its end, so it can serve only one document in a run. An empty
// file gives an empty string, while a file that cannot be opened is misuse, reported with the
// option that named it.
std::string ReadInput(const std::string& file, const char* option) {
  if (file == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Misuse{std::string(option) + " " + file + ": cannot read the file"};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The request documents, then the pairs over them: every value checked as it is stored.
void ReadRequest(const CallOptions& o, const std::string& rootName, TXWSDLClass& request) {
  // Tested before either document is read, so that the mistake does not first wait for stdin.
  if (!o.xml.empty() && !o.json.empty()) throw Misuse{"--xml and --json: give one request document"};
  const bool xml = !o.xml.empty();
  if (xml || !o.json.empty()) {
    const std::string& file = xml ? o.xml : o.json;
    const char* option = xml ? "--xml" : "--json";
    // Read outside the try: ReadInput raises Misuse that already names option and file, and only
    // the parser's exceptions need that prefix added below.
    std::string doc = ReadInput(file, option);
    try {
      if (xml) XMLRequestToXWSDLObject(request, doc, rootName);
      else JsonRequestToXWSDLObject(request, doc, rootName);
    } catch (const Exception& e) {
      throw Misuse{std::string(option) + " " + file + ": " + e.what()};
    }
  }
  // The pairs are stored in command line order into the object the document has filled, so one
  // document can be reused with a few values changed on the command line.
  for (const std::string& pair : o.pairs) {
    // The first "=" splits the pair, so a value may hold more of them: "Item.Title=a=b" gives the
    // path Item.Title and the value "a=b". "ItemID=" passes with an empty value; only a word
    // without "=" is refused here.
    size_t eq = pair.find('=');
    if (eq == std::string::npos) throw Misuse{pair + ": give PATH=VALUE"};
    try {
      PNVPairToXWSDLObject(request, std::string_view(pair).substr(0, eq), PNVLineValue(std::string_view(pair).substr(eq + 1)));
    } catch (const EPnvReadError& e) {
      throw Misuse{e.what()};
    }
  }
}

// Runs in fixed stages: check the options, read the request, print it and stop for a dry run,
// apply the session, then send or hand over to CallPages. Mistakes found on the way are thrown as
// Misuse; the other outcomes are returned as exit statuses. The checks of options and paths stand
// before the session is touched, so a mistyped command sends nothing.
int CallCommand(const CallOptions& o) {
  const Service& svc = ServiceNamed(o.service);
  // The loopback service outlives the component, whose transport closes its connections first.
  std::unique_ptr<Loopback> loopback;
  // Making the component also starts the service's units, which the class information used from
  // here on belongs to, so it comes before the operation is looked up.
  auto component = svc.make();
  const Call call = CallNamed(svc, o.operation);
  const TPagedCallInfo* row = nullptr;
  if (!o.paginate && (o.maxPages || !o.list.empty()))
    throw Misuse{std::string(o.maxPages ? "--max-pages" : "--list") + ": give it with --paginate"};
  // The optional tells an absent option from a given zero: without --max-pages this passes, while
  // 0 or -3 is refused.
  if (o.maxPages && *o.maxPages < 1)
    throw Misuse{"--max-pages " + std::to_string(*o.maxPages) + ": give a number of pages, from 1"};
  if (o.paginate) {
    // PagedRow raises Misuse for a call that cannot be walked, so a row that is set means a valid
    // walk; further down it is what chooses CallPages over the single call.
    row = &PagedRow(svc, call, o.list);
    if (o.output == "pnv") throw Misuse{"-o pnv: --paginate writes XML or JSON documents, one a line"};
    if (o.pretty) throw Misuse{"--pretty: --paginate writes one document a line"};
  }
  bool selectsList = false;
  if (!o.select.empty()) {
    try {
      // Checked against the response class, since no answer exists yet. The class the path ends at
      // also tells whether it names a whole list, which the walk needs in order to print items
      // instead of documents.
      selectsList = PNVCheckPath(*call.response, o.select).Has(kClassArray);
    } catch (const EPnvReadError& e) {
      throw Misuse{"--select " + std::string(e.what())};
    }
  }

  auto* view = new TeBayAbstractFunction(component.get());  // owned by the component
  TXWSDLClass* request = view->getRequestAs(*call.request, *call.response);
  ReadRequest(o, RootName(svc, *call.request), *request);

  OutputOptions out;
  // The option accepts only xml, json and pnv, so the last branch stands for xml.
  out.form = o.output == "json" ? OutputForm::kJson : o.output == "pnv" ? OutputForm::kPnv : OutputForm::kXml;
  // --pretty wins when both flags are given. With neither, the output is indented on a terminal
  // and compact when piped or redirected.
  out.pretty = o.pretty || (!o.compact && ::isatty(STDOUT_FILENO));
  // Shown without namespace: the reader binds by local names, and people read it more easily.
  out.nameSpace = {};

  // This also comes before the walk, so --dry-run with --paginate prints the request as it was
  // read and asks for no page.
  if (o.dryRun) {  // a request only printed needs no session
    std::fputs(Render({request, RootName(svc, *call.request), {}, {}}, out).c_str(), stdout);
    return kExitOk;
  }
  if (o.session.loopback) {
    loopback = std::make_unique<Loopback>(CorpusRoot());
    loopback->Configure(*component->Session());
  }
  ApplySession(o.session, *component, {svc.rules});
  // Whatever the outcome: a refresh token replaced while the call renewed its token is kept.
  struct KeepRefreshToken {
    const SessionOptions& options;
    const TeBaySession& session;
    // Runs on every way out from here, including the return from the walk, the interrupted return
    // and a Misuse thrown by the capture or the selection. The guard is declared after the
    // component, so it is destroyed first and its session reference is still valid.
    ~KeepRefreshToken() { KeepRenewedRefreshToken(options, session); }
  } keep{o.session, *component->Session()};
  if (row) {
    // --pretty was refused with --paginate, but a terminal may have switched indentation on above,
    // and that would spread a page over several lines.
    out.pretty = false;
    return CallPages({o, svc, call, *component, view, *row, out, selectsList});
  }

  bool ok = RunInterruptible(*component);
  // Looked at before the result, so an aborted call ends with status 130 and is neither captured,
  // printed nor reported as a failure.
  if (Interrupted()) {
    std::fprintf(stderr, "orvo: interrupted; the call was aborted\n");
    return kExitInterrupted;
  }
  const std::string callName = TeBayXmlClient::CallNameOf(request->ClassName(), svc.rules->lowerCaseCallName);
  // Stands before the outcome is examined, so a failed call is saved too. If the folder or a file
  // cannot be written, the Misuse ends the command before the answer is printed.
  if (!o.capture.empty()) Capture(o.capture, svc, *component, callName);
  TORVOError err = component->Error();
  TXWSDLClass* response = view->getResponseAs(*call.request, *call.response);
  const TeBaySession& session = *component->Session();
  bool selectedNothing = false;
  // The answer is printed whenever the service gave one, so that its own errors can be read.
  if (ok || err.EType == etServiceError) {
    Shown shown{response, RootName(svc, response->ClassType()), {}, {}};
    if (!o.select.empty()) {
      shown.path = o.select;
      // The second argument is taken by value, and this matters: NameSelection overwrites
      // shown.name before it uses the root name. By reference, the path "Ack" would get "Ack" as
      // its holder instead of the root element's name.
      NameSelection(shown, shown.name);
      try {
        // The earlier check covered the path against the class; this one follows it through the
        // answer received, where an element or a list index may be absent.
        shown.obj = PNVFindPath(*response, o.select);
      } catch (const EPnvReadError& e) {
        throw Misuse{"--select " + std::string(e.what())};
      }
      // An element that is present but null counts as absent, so both end in the same message and
      // exit status.
      if (shown.obj && shown.obj->IsNull()) shown.obj = nullptr;
    }
    // Only a successful call is reported as having nothing at the path. After a service error the
    // flag stays false, so the error itself is reported below and not the empty selection.
    if (shown.obj) std::fputs(Render(shown, out).c_str(), stdout);
    else if (ok) selectedNothing = true;
  }
  // A warning only adds a line on stderr; the exit status is left to the tests that follow.
  if (err.EType == etWarning) SayWarning(call, err, session);
  if (selectedNothing) {
    std::fprintf(stderr, "orvo: --select %s: the answer holds nothing there\n", o.select.c_str());
    return kExitFailed;
  }
  if (ok) return kExitOk;
  SayFailure(call, err, session);
  return kExitFailed;
}

}  // namespace

// Only the last two names of the path matter. "searchResult.item(0).title" gives the name "title"
// and the holder "item"; "ItemArray.Item(2)" gives "Item" and "ItemArray"; a path without a dot
// takes rootName as its holder.
void NameSelection(Shown& shown, std::string rootName) {
  // Cuts a list index off, as element names carry none. Without "(" the find gives npos and the
  // whole segment is kept.
  auto bare = [](std::string_view seg) { return std::string(seg.substr(0, seg.find('('))); };
  std::string_view path = shown.path;
  size_t dot = path.rfind('.');
  shown.name = bare(dot == std::string_view::npos ? path : path.substr(dot + 1));
  if (dot == std::string_view::npos) {
    shown.holder = std::move(rootName);
  } else {
    std::string_view before = path.substr(0, dot);
    size_t prev = before.rfind('.');
    shown.holder = bare(prev == std::string_view::npos ? before : before.substr(prev + 1));
  }
}

void SayWarning(const Call& call, const TORVOError& err, const TeBaySession& session) {
  // The finished line is masked, not its parts, so a credential repeated in the service's own
  // error text is covered as well.
  std::fprintf(stderr, "%s\n",
               Masked("orvo: " + call.name + " answered with a warning, code " + err.ECode + ": " + err.EStr, session)
                   .c_str());
}

void SayFailure(const Call& call, const TORVOError& err, const TeBaySession& session) {
  std::fprintf(stderr, "%s\n",
               Masked("orvo: " + call.name + " failed: " + ErrorKindName(err.EType) + ", code " + err.ECode + ": " +
                          err.EStr,
                      session)
                   .c_str());
  // The text comes masked already, and is empty when there is nothing to add, in which case
  // nothing is written.
  std::fputs(AttemptLines(err, session).c_str(), stderr);
}

std::string AttemptLines(const TORVOError& err, const TeBaySession& session) {
  const std::vector<std::string>& lines = err.EAttempts;
  // A single attempt that had none after it by the retry count: its line says what the failure did.
  if (lines.empty() || (lines.size() == 1 && lines[0].ends_with("; no attempt left"))) return {};
  std::string text;
  for (const std::string& line : lines) text += "orvo:   " + line + "\n";
  return Masked(std::move(text), session);
}

const TPagedCallInfo& PagedRow(const Service& svc, const Call& call, const std::string& list) {
  const TPagedCalls rows = PagedCallsOf(*call.request);
  if (rows.count == 0)
    throw Misuse{"--paginate: " + call.name + " is not a paged call (orvo operations " + std::string(svc.name) +
                 " --paged lists the paged calls)"};
  const std::string lists = PagedLists(rows);
  // Without --list a single row leaves no choice to make. With several, none is picked silently,
  // and the message offers the names.
  if (list.empty()) {
    if (rows.count == 1) return rows.rows[0];
    throw Misuse{"--paginate: " + call.name + " pages several lists; name the one to walk with --list (" + lists + ")"};
  }
  // "activelist" finds "ActiveList". A row whose lane is empty cannot match, because list is not
  // empty here; the message below then advises leaving --list out.
  for (int32_t i = 0; i < rows.count; ++i)
    if (SameTextAscii(rows.rows[i].lane, list)) return rows.rows[i];
  throw Misuse{"--list " + list + ": " + call.name + " pages no list of that name" +
               (lists.empty() ? " (it pages one: leave --list out)" : " (its lists: " + lists + ")")};
}

void AddCallCommand(CLI::App& app, Commands& commands) {
  // The parser writes into these options after this function has returned, so they are shared: the
  // run function at the end holds a reference that keeps them alive until the command has run.
  auto o = std::make_shared<CallOptions>();
  auto* call = app.add_subcommand("call", "send one call and print its answer");
  call->add_option("service", o->service, "the service")->required();
  call->add_option("operation", o->operation, "the operation (orvo operations SERVICE)")->required();
  call->add_option("pairs", o->pairs,
                   "request values, PATH=VALUE (ItemID=1, itemFilter(0).name=MaxPrice); %0A, %0D and %25 in a value "
                   "stand for LF, CR and %");
  call->add_option("--xml", o->xml, "request document in XML (FILE, or - for stdin)");
  call->add_option("--json", o->json, "request document in JSON (FILE, or - for stdin)");
  // The default shown in the help is read from the field at this moment, so it follows the initial
  // value in CallOptions.
  call->add_option("--output,-o", o->output, "xml, json or pnv (pairs, as the request takes them)")
      ->check(CLI::IsMember({"xml", "json", "pnv"}))
      ->capture_default_str();
  call->add_option("--select", o->select,
                   "print only the value or subtree at PATH; exit status 1 when the answer holds nothing there");
  call->add_option("--capture", o->capture, "save request and answer, credentials masked, into DIR");
  call->add_flag("--dry-run", o->dryRun, "print the request in the output form instead of sending it");
  call->add_flag("--pretty", o->pretty, "indent XML and JSON also when not on a terminal");
  call->add_flag("--compact", o->compact, "no indentation also on a terminal");
  call->add_flag("--paginate", o->paginate,
                 "every page of a paged call (orvo operations SERVICE --paged), one document a line; with --select "
                 "of a list, its items of every page, one a line");
  call->add_option("--max-pages", o->maxPages, "with --paginate: at most N pages");
  call->add_option("--list", o->list,
                   "with --paginate, the list to walk of a call that pages several, as orvo operations shows them "
                   "(GetMyeBaySelling --list ActiveList)");
  call->add_flag("--verbose,-v", o->verbose,
                 "progress on stderr also when it is no terminal (with --paginate: a line for each page asked for)");
  AddSessionOptions(call, o->session);
  call->footer(
      "Examples:\n"
      "  orvo call shopping GetSingleItem ItemID=110012345678 --loopback\n"
      "  orvo call finding findItemsByKeywords keywords=phone 'itemFilter(0).name=MaxPrice' \\\n"
      "      'itemFilter(0).value(0)=25' --loopback -o json\n"
      "  orvo call finding findItemsByKeywords keywords=phone --loopback --select 'searchResult.item(0).title'\n"
      "  orvo call trading AddItem Item.Title=Lamp --dry-run -o json > request.json\n"
      "  orvo call trading AddItem --json request.json --session sessions.ini --section Sandbox\n"
      "  orvo call finding findItemsByKeywords keywords=lamp --set AppID=KEY --set FindingUrl=URL --capture cap\n"
      "  orvo call trading GetSellerList EndTimeFrom=2024-01-01T00:00:00Z EndTimeTo=2024-03-01T00:00:00Z \\\n"
      "      Pagination.EntriesPerPage=200 --paginate --select ItemArray.Item -o json > items.jsonl\n"
      "  orvo call finding findItemsAdvanced keywords=lamp --paginate --max-pages 5 > pages.xml\n"
      "  orvo call trading GetMyeBaySelling ActiveList.Include=true --paginate --list ActiveList -o json\n"
      "\n"
      "With --paginate each page is one line: a JSON document (JSON Lines), or an XML document with its\n"
      "declaration and the line ends of its text written &#10;, so that line tools split the stream\n"
      "(split -l 1, sed -n 3p, while read -r page). On a terminal stderr shows page k of n. Ctrl-C\n"
      "stops after the page in flight (a second Ctrl-C aborts it); what was printed stays whole.\n"
      "\n"
      "Exit status: 0 success, 1 the call (or a page) failed (or --select found nothing), 2 misuse,\n"
      "130 Ctrl-C.");
  // Only registered here; the options still hold their defaults until the command line is parsed.
  commands.push_back({call, [o] { return CallCommand(*o); }});
}

}  // namespace orvo::cli
