// Demo: three Trading calls through TeBayTrading with the default transport.
//
//   orvo_demo                                 against an in-process loopback service that
//                                             answers like the real one, with recorded answers
//   orvo_demo --session FILE --section NAME   against the addresses and keys of a real session
//             [--item ITEMID]                 file (GetItem needs an item id there)
//
// GeteBayOfficialTime and GetUser run synchronously with Call; GetItem runs on a worker thread
// with Start, and its end arrives through OnSuccess/OnError while this thread pumps messages.
// The first request is printed as the client hands it to the transport, credentials masked.
// The exit code is 0 when every call succeeded, 1 when one failed or the session did not load.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/error/orvo_error.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/platform/msg/pump.h>
#include <orvo/platform/rtl/datetime.h>

using namespace orvo;

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Recorded answers of the service, by call name; small built-in ones when the corpus of
// recorded documents is not next to the project.
struct Answers {
  std::string officialTime, user, item;
  std::string source;
  explicit Answers(const std::filesystem::path& corpus) {
    auto trading = corpus / "trading";
    officialTime = ReadFile(trading / "GeteBayOfficialTimeResponse-success-v467.xml");
    user = ReadFile(trading / "live-GetUser-DE-sandbox-Response.xml");
    item = ReadFile(trading / "GetItemResponse-sku-v869.xml");
    source = trading.string();
    if (officialTime.empty() || user.empty() || item.empty()) {
      const char* ns = "xmlns=\"urn:ebay:apis:eBLBaseComponents\"";
      officialTime = std::string("<GeteBayOfficialTimeResponse ") + ns +
                     "><Timestamp>2026-12-18T12:00:00.000Z</Timestamp><Ack>Success</Ack></GeteBayOfficialTimeResponse>";
      user = std::string("<GetUserResponse ") + ns +
             "><Ack>Success</Ack><User><UserID>demo_user</UserID><FeedbackScore>42</FeedbackScore>"
             "<RegistrationDate>2015-03-31T08:57:26.000Z</RegistrationDate><Site>Germany</Site></User></GetUserResponse>";
      item = std::string("<GetItemResponse ") + ns +
             "><Ack>Success</Ack><Item><ItemID>110142400319</ItemID><Title>Demo item</Title>"
             "<SellingStatus><CurrentPrice currencyID=\"USD\">1.12</CurrentPrice></SellingStatus></Item></GetItemResponse>";
      source = "built-in answers (no recorded documents found)";
    }
  }
};

// The loopback service: POST /ws/api.dll answered by the call-name header.
class LoopbackService {
 public:
  explicit LoopbackService(const Answers& a) : answers_(a) {
    server_.Post("/ws/api.dll", [this](const httplib::Request& req, httplib::Response& res) {
      std::string call = req.get_header_value("X-EBAY-API-CALL-NAME");
      const std::string* body = call == "GeteBayOfficialTime" ? &answers_.officialTime
                                : call == "GetUser"           ? &answers_.user
                                : call == "GetItem"           ? &answers_.item
                                                              : nullptr;
      ++requests_;
      if (!body) {
        res.status = 400;
        res.set_content("unknown call", "text/plain");
        return;
      }
      res.set_content(*body, "text/xml");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackService() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ws/api.dll"; }
  int Requests() const { return requests_; }

 private:
  const Answers& answers_;
  httplib::Server server_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

std::string LocalTime(TDateTime dt) {
  DateTimeParts p;
  if (!TryDecodeDateTime(dt, p)) return "?";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return buf;
}

const char* ErrorClassName(uint16_t type) {
  switch (type) {
    case etWarning: return "warning";
    case etServiceError: return "service error";
    case etHTTPError: return "HTTP or transport failure";
    case etXMLError: return "XML failure";
    case etAborted: return "aborted";
    case etOtherError: return "library failure";
    default: return "no error";
  }
}

void ReportFailure(const TeBay& c, const char* call) {
  TORVOError e = const_cast<TeBay&>(c).Error();
  std::printf("  %s failed (%s), code %s: %s\n", call, ErrorClassName(e.EType), e.ECode.c_str(), e.EStr.c_str());
}

// What each transport class is on this system.
std::string DescribeTransport(const std::string& className) {
  if (className == "TeBayWinInetHTTPLayer") return "WinInet-style transport on libcurl";
  if (className == "TeBayWinHttpHTTPLayer") return "WinHTTP-style transport on libcurl";
  if (className == "TeBayWinHttpComHTTPLayer") return "WinHttpRequest-style transport on libcurl";
  if (className == "TeBayUrlMonHTTPLayer") return "URL-moniker-style transport on libcurl";
  return "transport " + className;
}

// The credential values of a header line or of the request document, replaced by asterisks.
std::string MaskHeader(const std::string& line) {
  for (const char* name : {"X-EBAY-API-IAF-TOKEN", "X-EBAY-API-SESSION-CERTIFICATE", "X-EBAY-API-DEV-NAME",
                           "X-EBAY-API-APP-NAME", "X-EBAY-API-CERT-NAME"}) {
    std::string prefix = std::string(name) + ": ";
    if (line.rfind(prefix, 0) != 0) continue;
    // The session certificate is three values; each is masked apart.
    return prefix + (std::string(name) == "X-EBAY-API-SESSION-CERTIFICATE" ? "****;****;****" : "****");
  }
  return line;
}

std::string MaskDocument(std::string xml) {
  const std::string open = "<eBayAuthToken>", close = "</eBayAuthToken>";
  for (size_t b = xml.find(open); b != std::string::npos; b = xml.find(open, b + 1)) {
    size_t e = xml.find(close, b);
    if (e == std::string::npos) break;
    xml.replace(b + open.size(), e - b - open.size(), "****");
  }
  return xml;
}

// The header lines the Trading client gives the transport for `callName`, and the body sent.
void PrintRequest(TeBayTrading& trading, const std::string& callName) {
  TStringList headers;
  TCustomeBayTrading::kRules.addHeaders(trading, *trading.Session(), callName, headers);
  headers.Add("Content-Type: text/xml");
  std::printf("  The request as sent (credentials masked):\n");
  for (int i = 0; i < headers.Count(); ++i) std::printf("    %s\n", MaskHeader(headers.Strings(i)).c_str());
  std::printf("\n    %s\n", MaskDocument(trading.HTTTPRequest()).c_str());
}

std::string Text(TXWSDLType* v) { return v->IsNull() ? "(none)" : v->GetW3CValue(); }

// The three calls; the number that failed.
int RunCalls(TeBaySession& session, const std::string& itemId) {
  TeBayTrading trading;
  trading.SetSession(&session);
  std::printf("Component %s, %s\n\n", trading.Version().c_str(),
              DescribeTransport(trading.HTTP()->LayerClassName()).c_str());
  int failures = 0;

  // 1. The service's official time, synchronously.
  std::printf("GeteBayOfficialTime (Call):\n");
  trading.GeteBayOfficialTime().Request();
  bool ok = trading.Call();
  PrintRequest(trading, "GeteBayOfficialTime");
  if (ok) {
    TeBayT_GeteBayOfficialTimeResponse* r = trading.GeteBayOfficialTime().Response();
    std::printf("  Ack %s, official time %s GMT (%s local), %u ms\n", Text(r->Ack()).c_str(),
                Text(r->Timestamp()).c_str(), LocalTime(r->Timestamp()->AsLocalDateTime()).c_str(),
                trading.RequestDuration());
  } else {
    ReportFailure(trading, "GeteBayOfficialTime");
    ++failures;
  }

  // 2. The user of the token, synchronously.
  std::printf("\nGetUser (Call):\n");
  trading.GetUser().Request()->DetailLevel()->New()->set_ReturnAll();
  if (trading.Call()) {
    TeBayT_UserType* u = trading.GetUser().Response()->User();
    std::printf("  %s, feedback score %s, site %s, registered %s, status %s\n", Text(u->UserID()).c_str(),
                Text(u->FeedbackScore()).c_str(), Text(u->Site()).c_str(), Text(u->RegistrationDate()).c_str(),
                Text(u->Status()).c_str());
  } else {
    ReportFailure(trading, "GetUser");
    ++failures;
  }

  // 3. An item, on a worker thread; the events arrive here while this thread pumps.
  std::printf("\nGetItem (Start, events in this thread):\n");
  trading.GetItem().Request()->ItemID()->SetValue(itemId);
  std::atomic<bool> done{false}, succeeded{false};
  trading.SetOnSuccess([&](TeBayTrading* t) {
    TeBayT_ItemType* item = t->GetItem().Response()->Item();
    std::printf("  OnSuccess: item %s \"%s\", current price %s %s, %d pictures, seller %s\n", Text(item->ItemID()).c_str(),
                Text(item->Title()).c_str(), Text(item->SellingStatus()->CurrentPrice()).c_str(),
                Text(item->SellingStatus()->CurrentPrice()->currencyID()).c_str(),
                item->PictureDetails()->PictureURL()->Count(), Text(item->Seller()->UserID()).c_str());
    succeeded = true;
    done = true;
  });
  trading.SetOnError([&](TeBayTrading* t) {
    ReportFailure(*t, "GetItem");
    done = true;
  });
  if (!trading.Start()) {
    std::printf("  the worker could not be started\n");
  } else {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    while (!done && std::chrono::steady_clock::now() < until) msg::WaitAndProcessMessages(50);
    if (!done) {
      std::printf("  no answer in time; aborting\n");
      trading.Abort();
    }
  }
  if (!succeeded) ++failures;
  std::u16string request = trading.XMLRequest(false, false);
  std::printf("\nThe GetItem request as sent: %zu characters, the answer %zu bytes.\n", request.size(),
              trading.HTTTPResponse().size());
  if (failures) std::printf("%d of 3 calls failed.\n", failures);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sessionFile, section, itemId = "110142400319";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--session" && i + 1 < argc) sessionFile = argv[++i];
    else if (a == "--section" && i + 1 < argc) section = argv[++i];
    else if (a == "--item" && i + 1 < argc) itemId = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--session FILE --section NAME [--item ITEMID]]\n", argv[0]);
      return 2;
    }
  }
  if (sessionFile.empty() != section.empty()) {
    std::fprintf(stderr, "--session and --section go together\n");
    return 2;
  }

  TeBaySession session(nullptr);
  std::unique_ptr<Answers> answers;
  std::unique_ptr<LoopbackService> service;
  if (sessionFile.empty()) {
    answers = std::make_unique<Answers>(std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus");
    service = std::make_unique<LoopbackService>(*answers);
    session.setDevID("demo-dev");
    session.setAppID("demo-app");
    session.setCertID("demo-cert");
    session.setToken("demo-token");
    session.setSiteID(77);
    session.setTradingUrl(service->Url());
    session.setEPSURL(service->Url());
    std::printf("Loopback service at %s, answering with %s\n\n", service->Url().c_str(), answers->source.c_str());
  } else {
    if (!session.LoadFromINI(sessionFile, section)) {
      std::fprintf(stderr, "Session [%s] of %s did not load: %s\n", section.c_str(), sessionFile.c_str(),
                   session.LoadFailureReason().c_str());
      return 1;
    }
    std::printf("Session [%s] of %s, Trading at %s\n\n", section.c_str(), sessionFile.c_str(),
                session.TradingUrl().c_str());
  }

  // The start and finish calls are optional: the first component starts what it needs and the
  // process exit finishes it. Here the finish closes the transports' kept connections before
  // the loopback service stops.
  TradingUnits_Initialize();
  int failures = RunCalls(session, itemId);
  TradingUnits_Finalize();
  if (service) std::printf("The loopback service answered %d requests.\n", service->Requests());
  return failures ? 1 : 0;
}
