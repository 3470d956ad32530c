#include "tools/cli/loopback.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <orvo/base/session/ebay_session.h>
#include <orvo/base/json/orvo_json.h>
#include "tests/support/lms_stand_in.h"
#include "tools/cli/services.h"

namespace orvo::cli {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty text, which Answer treats like a missing recording.
// Binary mode keeps the recorded bytes unchanged.
std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The built-in success answer of a call: acknowledgement and time stamp of its response.
std::string BuiltInAnswer(const Service& svc, const Call& call) {
  constexpr const char* kStamp = "2026-12-19T12:00:00.000Z";
  std::string root = JsonRootNameOf(call.response->name);
  if (svc.shape == AnswerShape::kJson) return std::string("{\"Ack\":\"Success\",\"Timestamp\":\"") + kStamp + "\"}";
  std::string ns = svc.nameSpace.empty() ? "" : " xmlns=\"" + std::string(svc.nameSpace) + "\"";
  // The two XML shapes differ in both the case and the order of their elements: Timestamp then Ack
  // for kApi, ack then timestamp otherwise.
  std::string body = svc.shape == AnswerShape::kApi
                         ? std::string("<Timestamp>") + kStamp + "</Timestamp><Ack>Success</Ack>"
                         : std::string("<ack>Success</ack><timestamp>") + kStamp + "</timestamp>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + ns + ">" + body + "</" + root + ">";
}

}  // namespace

fs::path CorpusRoot() {
  std::error_code ec;
  // A non-empty variable settles the matter: if it names no directory, the result is empty and the
  // source tree is not tried. The error_code overload keeps a failed check from throwing.
  if (const char* env = std::getenv("ORVO_CORPUS"); env && *env) return fs::is_directory(env, ec) ? fs::path(env) : fs::path();
#ifdef ORVO_SOURCE_DIR
  fs::path beside = fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus";
  // This resolves the ".." step, so a source directory /a/b gives /a/shared/corpus.
  if (fs::is_directory(beside, ec)) return fs::weakly_canonical(beside, ec);
#endif
  return {};
}

struct Loopback::Impl {
  fs::path corpus;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  testing::LmsStandIn lms;  // File Transfer and Bulk Data Exchange, with their jobs

  void AnswerLms(const httplib::Request& req, httplib::Response& res) {
    testing::RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.path;
    r.body = req.body;
    for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
    testing::Reply reply = lms.Handle(r);
    res.status = reply.status;
    std::string type = "text/xml";
    for (const auto& [name, value] : reply.headers) {
      // The type is held back for set_content, with text/xml if the reply names none.
      // Content-Length is dropped because the server writes its own for the body; passing it on
      // would send it twice.
      if (SameTextAscii(name, "Content-Type")) type = value;
      else if (!SameTextAscii(name, "Content-Length")) res.set_header(name, value);
    }
    res.set_content(std::string(reply.Body()), type);
  }

  // The recorded answer of a call, or empty.
  std::string Recorded(const Service& svc, const Call& call) const {
    if (corpus.empty()) return {};
    std::error_code ec;
    fs::path dir = corpus / svc.corpus;
    if (!fs::is_directory(dir, ec)) return {};
    const std::string want = LowerAscii(call.name + "Response");
    const char* ext = svc.shape == AnswerShape::kJson ? ".json" : ".xml";
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (!entry.is_regular_file()) continue;
      std::string name = entry.path().filename().string();
      std::string lower = LowerAscii(name);
      if (!lower.starts_with(want) || entry.path().extension() != ext) continue;
      // The character after the prefix must end the call's name. For GetItem,
      // "GetItemResponse-1.xml" and "GetItemResponse.xml" match, while "GetItemResponseX.xml" does
      // not. The prefix ignores case, but the extension test above does not.
      char next = lower.size() > want.size() ? lower[want.size()] : '\0';
      if (next != '-' && next != '.') continue;
      if (lower.find("failure") != std::string::npos) continue;
      found.push_back(entry.path());
    }
    if (found.empty()) return {};
    // Directory order is unspecified, so sorting makes the choice repeatable. It is textual:
    // "-10.xml" comes before "-2.xml".
    std::sort(found.begin(), found.end());
    return ReadWhole(found.front());
  }

  void Answer(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path.substr(1);
    const Service* svc = FindService(path);
    // These two paths branch off before the call name is read, so they need none of the headers
    // below.
    if (path == "filetransfer" || path == "bulkdata") return AnswerLms(req, res);
    std::string callName = req.get_header_value("X-EBAY-API-CALL-NAME");
    if (callName.empty()) callName = req.get_header_value("X-EBAY-SOA-OPERATION-NAME");
    if (callName.empty()) callName = req.get_param_value("callname");
    // An unknown service and an unknown call both leave this empty and share the 404 answer.
    std::optional<Call> call = svc ? svc->FindCall(callName) : std::nullopt;
    if (!call) {
      res.status = 404;
      res.set_content("no such service or call here: /" + path + " " + callName, "text/plain");
      return;
    }
    std::string body = Recorded(*svc, *call);
    if (body.empty()) body = BuiltInAnswer(*svc, *call);
    res.set_content(body, svc->shape == AnswerShape::kJson ? "application/json" : "text/xml; charset=utf-8");
  }
};

Loopback::Loopback(fs::path corpus) : impl_(std::make_unique<Impl>()) {
  impl_->corpus = std::move(corpus);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->Answer(req, res); };
  // Each answer closes its connection, so that stopping waits for no connection kept open.
  impl_->server.set_keep_alive_max_count(1);
  impl_->server.Post(".*", handler);
  impl_->server.Get(".*", handler);
  // Binding happens here, before the thread starts, so the port is known to BaseUrl when the
  // constructor returns. The wait below makes sure that stop() meets a server already running,
  // even if the object is destroyed at once.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Loopback::~Loopback() {
  impl_->server.stop();
  // The join must follow stop(), which makes the listening call return; destroying a thread that
  // is still joinable would end the program.
  impl_->thread.join();
}

std::string Loopback::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::string Loopback::Source() const {
  return impl_->corpus.empty() ? "built-in answers (no recorded documents found)"
                               : "recorded answers of " + impl_->corpus.string() + " (built-in ones where none)";
}

void Loopback::Configure(TeBaySession& session) const {
  session.setDevID("loopback-dev");
  session.setAppID("loopback-app");
  session.setCertID("loopback-cert");
  session.setToken("loopback-token");
  session.setGlobalID("EBAY-US");
  session.setSiteID(0);
  // The service name becomes the path that Answer strips of its slash and looks up again.
  for (const Service& s : Services()) s.setAddress(session, BaseUrl() + "/" + s.name);
}

}  // namespace orvo::cli
