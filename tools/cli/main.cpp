// orvo: the command line of the library. Every command is a thin use of the library's API:
// the services' components and call tables, the run-time class model, the XML engine, the
// name-value paths and the JSON forms of schema objects, the session store.
//
// Exit status: 0 success, 1 a call (or check) that failed, 2 misuse.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include <orvo/base/json/orvo_json.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/orvo_value_text.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include "tools/cli/bulk.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/loopback.h"
#include "tools/cli/output.h"
#include "tools/cli/services.h"
#include "tools/cli/session.h"

namespace orvo::cli {

namespace fs = std::filesystem;

namespace {

// A mistake of the command line: printed as one line, exit status 2.
struct Misuse {
  std::string message;
};

std::string ReadInput(const std::string& file, const char* option) {
  if (file == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Misuse{std::string(option) + " " + file + ": cannot read the file"};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const Service& ServiceNamed(const std::string& name) {
  const Service* s = FindService(name);
  if (!s) throw Misuse{"no service " + name + " (orvo services lists them)"};
  return *s;
}

Call CallNamed(const Service& svc, const std::string& name) {
  std::optional<Call> c = svc.FindCall(name);
  if (!c) throw Misuse{std::string("no operation ") + name + " in " + svc.name + " (orvo operations " + svc.name +
                       " lists them)"};
  return *c;
}

// The text of a schema value's type, for describe.
std::string TypeOf(const ClassInfo& cls) {
  if (cls.Has(kClassArray)) {
    const ClassInfo* elem = cls.elementClass ? ClassRegistry::Find(cls.elementClass) : nullptr;
    return "list of " + (elem ? TypeOf(*elem) : std::string(cls.elementClass ? cls.elementClass : "?"));
  }
  if (cls.Has(kClassValue)) {
    TValueKind k = ValueKindOf(cls);
    if (k == TValueKind::kEnum) return std::string("enumeration ") + cls.name;
    std::string kind = ValueKindName(k);
    std::string_view n = cls.name;
    return n.starts_with("TXWSDL") ? kind : kind + " (" + std::string(n) + ")";
  }
  return cls.name;
}

// The enumeration values of a class, read from a fresh instance.
std::string EnumValues(const ClassInfo& cls) {
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(cls, nullptr));
  auto* e = DynCast<TXWSDLEnum>(obj.get());
  if (!e) return {};
  std::string values;
  for (int32_t i = 0; i < e->EnumCount(); ++i) values += (i ? ", " : "") + std::string(e->EnumValue(i));
  if (e->IsCustomValueAllowed()) values += values.empty() ? "(any text)" : ", or any text";
  return values;
}

// A class of the service by its registered name, its name without the prefix, or a call's name
// (its request class).
const ClassInfo& ClassNamed(const Service& svc, const std::string& name) {
  if (const ClassInfo* c = ClassRegistry::Find(name)) return *c;
  std::vector<Call> calls = svc.Calls();
  std::string_view first = calls.empty() ? "" : calls.front().request->name;
  std::string prefix(first.substr(0, first.find('_') + 1));
  if (const ClassInfo* c = ClassRegistry::Find(prefix + name)) return *c;
  for (const Call& c : calls)
    if (SameTextAscii(c.name, name)) return *c.request;
  throw Misuse{"no class " + name + " in " + svc.name + " (give a class as " + prefix + "ItemType, or an operation)"};
}

int Describe(const std::string& serviceName, const std::string& className) {
  const Service& svc = ServiceNamed(serviceName);
  auto component = svc.make();  // starts the service's units
  const ClassInfo& cls = ClassNamed(svc, className);
  std::printf("%s", cls.name);
  if (cls.parent && cls.parent->Has(kClassSchema)) std::printf(" : %s", cls.parent->name);
  std::printf("\n");
  if (cls.Has(kClassEnum) || (cls.Has(kClassValue) && ValueKindOf(cls) == TValueKind::kEnum)) {
    std::printf("  values: %s\n", EnumValues(cls).c_str());
  } else if (cls.Has(kClassArray)) {
    std::printf("  %s\n", TypeOf(cls).c_str());
  }
  for (const PropInfo* p : CollectObjectProps(cls)) {
    if (!p->type->Has(kClassSchema)) continue;
    std::string_view name = TORVOXml::propNameToNodeName(p->name);
    std::string type = TypeOf(*p->type);
    std::printf("  %-36s %s%s\n", std::string(name).c_str(), type.c_str(),
                (p->flags & kPropAttribute) ? " (attribute)" : "");
    const ClassInfo* valueCls = p->type;
    if (valueCls->Has(kClassArray) && valueCls->elementClass) valueCls = ClassRegistry::Find(valueCls->elementClass);
    if (valueCls && valueCls->Has(kClassValue) && ValueKindOf(*valueCls) == TValueKind::kEnum)
      std::printf("  %-36s   values: %s\n", "", EnumValues(*valueCls).c_str());
  }
  return 0;
}

// The credentials of a session, masked wherever they stand in a capture.
std::string Masked(std::string text, const TeBaySession& s) {
  for (const std::string& secret : {s.getToken(), s.getOAuth(), s.getCertID(), s.getAdminPassword(), s.getDevID(),
                                    s.getAppID()}) {
    if (secret.size() < 3) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
      text.replace(at, secret.size(), "****");
  }
  return text;
}

void WriteFileOrMisuse(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw Misuse{"--capture: cannot write " + p.string()};
}

void Capture(const std::string& dir, const Service& svc, TeBayXmlClient& c, const std::string& callName) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) throw Misuse{"--capture " + dir + ": cannot make the folder"};
  TeBaySession& s = *c.Session();
  TStringList headers;
  if (svc.rules->addHeaders) svc.rules->addHeaders(c, s, callName, headers);
  else if (svc.rules->soaHeaders) AddSoaHeaderLines(*svc.rules->soaHeaders, s, callName, headers);
  std::string lines;
  for (int i = 0; i < headers.Count(); ++i) lines += headers.Strings(i) + "\n";
  const char* answerExt = svc.shape == AnswerShape::kJson ? ".json" : ".xml";
  WriteFileOrMisuse(fs::path(dir) / (callName + "-request-headers.txt"), Masked(lines, s));
  WriteFileOrMisuse(fs::path(dir) / (callName + "-request.xml"), Masked(c.HTTTPRequest(), s));
  WriteFileOrMisuse(fs::path(dir) / (callName + "-response" + answerExt), Masked(c.HTTTPResponse(), s));
}

const char* ErrorClassName(uint16_t type) {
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

// The root element of a request or response document: the class name between its prefix and
// "Type", its first letter lower-cased for the services that spell their calls so.
std::string RootName(const Service& svc, const TXWSDLClass& obj) {
  std::string name = JsonRootNameOf(obj.ClassName());
  if (svc.rules->lowerCaseCallName && !name.empty()) name[0] = static_cast<char>(std::tolower(name[0]));
  return name;
}

struct CallOptions {
  std::string service, operation;
  std::vector<std::string> pairs;
  std::string xml, json, output = "xml", select, capture;
  bool pretty = false, compact = false, dryRun = false;
  SessionOptions session;
};

int CallCommand(const CallOptions& o) {
  const Service& svc = ServiceNamed(o.service);
  // The loopback service outlives the component, whose transport closes its connections first.
  std::unique_ptr<Loopback> loopback;
  if (o.session.loopback && !o.dryRun) loopback = std::make_unique<Loopback>(CorpusRoot());
  auto component = svc.make();
  const Call call = CallNamed(svc, o.operation);
  if (loopback) loopback->Configure(*component->Session());
  try {
    if (!o.dryRun) ApplySession(o.session, *component);  // a request only printed needs no session
  } catch (const SessionMisuse& m) {
    throw Misuse{m.message};
  }

  auto* view = new TeBayAbstractFunction(component.get());  // owned by the component
  TXWSDLClass* request = view->getRequestAs(*call.request, *call.response);
  if (!o.xml.empty() && !o.json.empty()) throw Misuse{"--xml and --json: give one request document"};
  if (!o.xml.empty()) {
    std::string doc = ReadInput(o.xml, "--xml");
    TMemoryStream ms;
    ms.Write(doc.data(), static_cast<int64_t>(doc.size()));
    ms.SetPosition(0);
    try {
      TORVOXml().XMLStreamToXWSDLObject(request, ms, nullptr);
    } catch (const EXmlReadError& e) {
      throw Misuse{"--xml " + o.xml + ": " + e.Reason()};
    }
  }
  if (!o.json.empty()) {
    std::string doc = ReadInput(o.json, "--json");
    TMemoryStream ms;
    ms.Write(doc.data(), static_cast<int64_t>(doc.size()));
    ms.SetPosition(0);
    std::string xml = JsonStreamToUTF8XMLString(ms, "request");
    std::string squeezed;
    for (char c : doc)
      if (!std::isspace(static_cast<unsigned char>(c))) squeezed += c;
    if (xml.ends_with("<request></request>") && squeezed != "{}")
      throw Misuse{"--json " + o.json + ": not a JSON object"};
    TMemoryStream xs;
    xs.Write(xml.data(), static_cast<int64_t>(xml.size()));
    xs.SetPosition(0);
    TORVOXml reader;
    reader.SetValueElementIsValue(true);
    try {
      reader.XMLStreamToXWSDLObject(request, xs, nullptr);
    } catch (const EXmlReadError& e) {
      throw Misuse{"--json " + o.json + ": " + e.Reason()};
    }
  }
  for (const std::string& pair : o.pairs) {
    size_t eq = pair.find('=');
    if (eq == std::string::npos) throw Misuse{pair + ": give PATH=VALUE"};
    try {
      PNVPairToXWSDLObject(*request, std::string_view(pair).substr(0, eq), std::string_view(pair).substr(eq + 1));
    } catch (const EPnvReadError& e) {
      throw Misuse{e.what()};
    }
  }

  OutputOptions out;
  out.form = o.output == "json" ? OutputForm::kJson : o.output == "pnv" ? OutputForm::kPnv : OutputForm::kXml;
  out.pretty = o.pretty || (!o.compact && ::isatty(STDOUT_FILENO));
  // Shown without namespace: the reader binds by local names, and people read it more easily.
  out.nameSpace = {};

  if (o.dryRun) {
    std::fputs(Render(*request, RootName(svc, *request), {}, out).c_str(), stdout);
    return 0;
  }

  bool ok = RunInterruptible(*component);
  const std::string callName = TeBayXmlClient::CallNameOf(request->ClassName(), svc.rules->lowerCaseCallName);
  if (!o.capture.empty()) Capture(o.capture, svc, *component, callName);
  TORVOError err = component->Error();
  TXWSDLClass* response = view->getResponseAs(*call.request, *call.response);
  // The answer is printed whenever the service gave one, so that its own errors can be read.
  if (ok || err.EType == etServiceError) {
    const TXWSDLClass* shown = response;
    std::string name = RootName(svc, *response), prefix;
    if (!o.select.empty()) {
      try {
        shown = PNVFindPath(*response, o.select);
      } catch (const EPnvReadError& e) {
        throw Misuse{"--select " + std::string(e.what())};
      }
      prefix = o.select;
      std::string_view last = o.select;
      last = last.substr(last.rfind('.') + 1);
      name = std::string(last.substr(0, last.find('(')));
    }
    if (shown) std::fputs(Render(*shown, name, prefix, out).c_str(), stdout);
  }
  if (err.EType == etWarning) std::fprintf(stderr, "orvo: %s answered with a warning, code %s: %s\n", call.name.c_str(),
                                           err.ECode.c_str(), err.EStr.c_str());
  if (ok) return 0;
  std::fprintf(stderr, "orvo: %s failed: %s, code %s: %s\n", call.name.c_str(), ErrorClassName(err.EType),
               err.ECode.c_str(), err.EStr.c_str());
  if (Interrupted()) std::fprintf(stderr, "orvo: interrupted; the call was aborted\n");
  return 1;
}

void AddSessionOptions(CLI::App* cmd, SessionOptions& s) {
  cmd->add_option("--session", s.file, "session file (default $ORVO_SESSION, then $XDG_CONFIG_HOME/orvo/sessions.ini)");
  cmd->add_option("--section", s.section, "section of the session file")->capture_default_str();
  // One value per --set, so that the request's pairs after it stay pairs.
  cmd->add_option("--set", s.sets, "a one-off session value, KEY=VALUE (repeatable)")->allow_extra_args(false);
  cmd->add_option("--transport", s.transport, "wininet, winhttp, winhttpcom or urlmon (or a transport class)");
  cmd->add_option("--timeout", s.timeout, "seconds a request may take");
  cmd->add_option("--retries", s.retries, "attempts after a failed request");
  cmd->add_flag("--loopback", s.loopback, "answer from the in-process loopback service instead");
}

std::string VersionText() {
  return "orvo " + std::to_string(TeBay::GetORVOMajorVersion()) + "." + std::to_string(TeBay::GetORVOMinorVersion());
}

int Run(int argc, char** argv) {
  CLI::App app{"orvo: call the marketplace's services from the command line", "orvo"};
  app.set_version_flag("--version", VersionText());
  app.require_subcommand(1);
  app.footer("Exit status: 0 success, 1 the call failed, 2 misuse. See man orvo.");

  bool namesOnly = false;
  auto* services = app.add_subcommand("services", "list the services");
  services->add_flag("--names", namesOnly, "names only, one a line");

  std::string service, className;
  auto* operations = app.add_subcommand("operations", "list a service's operations");
  operations->add_option("service", service, "the service (orvo services)")->required();
  operations->add_flag("--names", namesOnly, "names only, one a line");

  auto* describe = app.add_subcommand("describe", "a class's properties, their types and values");
  describe->add_option("service", service, "the service")->required();
  describe->add_option("class", className, "a class (TeBayS_ItemType, ItemType) or an operation (its request)")
      ->required();

  CallOptions co;
  auto* call = app.add_subcommand("call", "send one call and print its answer");
  call->add_option("service", co.service, "the service")->required();
  call->add_option("operation", co.operation, "the operation (orvo operations SERVICE)")->required();
  call->add_option("pairs", co.pairs, "request values, PATH=VALUE (ItemID=1, itemFilter(0).name=MaxPrice)");
  call->add_option("--xml", co.xml, "request document in XML (FILE, or - for stdin)");
  call->add_option("--json", co.json, "request document in JSON (FILE, or - for stdin)");
  call->add_option("--output,-o", co.output, "xml, json or pnv")
      ->check(CLI::IsMember({"xml", "json", "pnv"}))
      ->capture_default_str();
  call->add_option("--select", co.select, "print only the value or subtree at PATH");
  call->add_option("--capture", co.capture, "save request and answer, credentials masked, into DIR");
  call->add_flag("--dry-run", co.dryRun, "print the request in the output form instead of sending it");
  call->add_flag("--pretty", co.pretty, "indent XML and JSON also when not on a terminal");
  call->add_flag("--compact", co.compact, "no indentation also on a terminal");
  AddSessionOptions(call, co.session);

  std::string checkFile, checkSection = "EBAYSESSION";
  auto* session = app.add_subcommand("session", "session files");
  session->require_subcommand(1);
  auto* check = session->add_subcommand("check", "what a section holds for each service (never a secret)");
  check->add_option("section", checkSection, "the section")->capture_default_str();
  check->add_option("--session", checkFile, "session file (default as for call)");

  BulkOptions bo;
  AddBulkCommands(app, bo, [&](CLI::App* cmd) { AddSessionOptions(cmd, bo.session); });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    // The command the mistake is in: the deepest one parsed so far.
    std::string where = "orvo";
    for (CLI::App* cur = &app; !cur->get_subcommands().empty();) {
      cur = cur->get_subcommands().front();
      where += " " + cur->get_name();
    }
    std::fprintf(stderr, "orvo: %s (see %s --help)\n", e.what(), where.c_str());
    return 2;
  }

  try {
    if (services->parsed()) {
      for (const Service& s : Services()) {
        if (namesOnly) std::printf("%s\n", s.name);
        else std::printf("%-20s %s\n", s.name, s.title);
      }
      return 0;
    }
    if (operations->parsed()) {
      const Service& svc = ServiceNamed(service);
      auto component = svc.make();
      for (const Call& c : svc.Calls()) {
        if (namesOnly) std::printf("%s\n", c.name.c_str());
        else std::printf("%-44s %s -> %s\n", c.name.c_str(), c.request->name, c.response->name);
      }
      return 0;
    }
    if (describe->parsed()) return Describe(service, className);
    if (call->parsed()) return CallCommand(co);
    if (check->parsed()) return SessionCheck(checkFile, checkSection);
    return RunBulk(app, bo);
  } catch (const Misuse& m) {
    std::fprintf(stderr, "orvo: %s\n", m.message.c_str());
    return 2;
  } catch (const SessionMisuse& m) {
    std::fprintf(stderr, "orvo: %s\n", m.message.c_str());
    return 2;
  } catch (const BulkMisuse& m) {
    std::fprintf(stderr, "orvo: %s\n", m.message.c_str());
    return 2;
  }
}

}  // namespace
}  // namespace orvo::cli

int main(int argc, char** argv) {
  orvo::cli::InstallInterruptHandler();
  try {
    return orvo::cli::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvo: %s\n", e.what());
    return 1;
  }
}
