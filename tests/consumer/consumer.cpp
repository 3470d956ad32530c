// A program using the library as an application does, built against an installed tree (CMake
// package or pkg-config) or with the library as a subproject: one Trading call, GeteBayOfficialTime,
// against a loopback service started here. Exit status 0 when the call went out as the service
// expects it and its answer came back into the response object.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/platform/rtl/datetime.h>

namespace {

// Runs an HTTP server on a free loopback port in a second thread, points a session's URLs at it
// and makes the call through a Trading component that uses this session. The handler stores the
// headers and body it receives in Seen and replies with the text below. The response object is
// checked while the server still runs, the recorded request after the server thread has been
// joined. A mismatch is printed and counted in failures, and a count above zero makes the exit
// status 1.
constexpr const char* kAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<GeteBayOfficialTimeResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
    "<Timestamp>2026-12-18T21:34:56.789Z</Timestamp><Ack>Success</Ack><Version>1423</Version>"
    "</GeteBayOfficialTimeResponse>";

// Written by the handler on a server thread and read by main, hence the lock.
struct Seen {
  std::mutex lock;
  int requests = 0;
  std::string callName, devName, appName, certName, siteId, body;
};

int failures = 0;

// Reports and goes on, so one run can show several mismatches. The text is built by the caller
// even when the check holds.
void Expect(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "consumer: FAILED: %s\n", what.c_str());
    ++failures;
  }
}

}  // namespace

int main() {
  Seen seen;
  httplib::Server server;
  server.Post("/ws/api.dll", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard g(seen.lock);
    ++seen.requests;
    seen.callName = req.get_header_value("X-EBAY-API-CALL-NAME");
    seen.devName = req.get_header_value("X-EBAY-API-DEV-NAME");
    seen.appName = req.get_header_value("X-EBAY-API-APP-NAME");
    seen.certName = req.get_header_value("X-EBAY-API-CERT-NAME");
    seen.siteId = req.get_header_value("X-EBAY-API-SITEID");
    seen.body = req.body;
    res.set_content(kAnswer, "text/xml");
  });
  // Binding comes before the listener thread because the URL needs the port number that the system
  // picks here.
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "consumer: no loopback port\n");
    return 1;
  }
  // listen_after_bind blocks until stop(), so it needs a thread of its own. The wait below keeps
  // the call from starting before the server runs.
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ws/api.dll";

  bool called = false;
  {
    orvo::TradingUnits_Initialize();
    orvo::TeBaySession session(nullptr);
    session.setDevID("consumer-dev");
    session.setAppID("consumer-app");
    session.setCertID("consumer-cert");
    session.setToken("consumer-token");
    session.setSiteID(77);
    session.setTradingUrl(url);
    session.setEPSURL(url);

    orvo::TeBayTrading trading;
    trading.SetSession(&session);
    trading.GeteBayOfficialTime().Request();
    called = trading.Call();
    Expect(called, "the call failed: " + trading.Error().EStr);
    if (called) {
      orvo::TeBayT_GeteBayOfficialTimeResponse* r = trading.GeteBayOfficialTime().Response();
      Expect(r->Ack()->GetW3CValue() == "Success", "Ack is \"" + r->Ack()->GetW3CValue() + "\"");
      orvo::DateTimeParts t;
      // Reading the time as GMT keeps the check independent of the machine's time zone; 789 shows
      // that the fraction survives too.
      Expect(orvo::TryDecodeDateTime(r->Timestamp()->AsGMTDateTime(), t) && t.year == 2026 && t.month == 12 &&
                 t.day == 18 && t.hour == 21 && t.minute == 34 && t.second == 56 && t.millisecond == 789,
             "Timestamp is " + r->Timestamp()->GetW3CValue());
    }
    // Detaches the component while the session still exists; both are destroyed at the end of this
    // block.
    trading.SetSession(nullptr);
  }
  server.stop();
  // A std::thread destroyed while still joinable would terminate the program.
  listener.join();

  std::lock_guard g(seen.lock);
  Expect(seen.requests == 1, "the service saw " + std::to_string(seen.requests) + " requests");
  Expect(seen.callName == "GeteBayOfficialTime", "call name header \"" + seen.callName + "\"");
  Expect(seen.devName == "consumer-dev" && seen.appName == "consumer-app" && seen.certName == "consumer-cert",
         "key headers \"" + seen.devName + "\", \"" + seen.appName + "\", \"" + seen.certName + "\"");
  Expect(seen.siteId == "77", "site header \"" + seen.siteId + "\"");
  // Fragments are compared, not the whole body. The first has no closing bracket, so attributes
  // may follow the element name.
  Expect(seen.body.find("<GeteBayOfficialTimeRequest") != std::string::npos &&
             seen.body.find("<eBayAuthToken>consumer-token</eBayAuthToken>") != std::string::npos,
         "request body " + seen.body);
  if (failures) return 1;
  std::printf("consumer: GeteBayOfficialTime over loopback: ok\n");
  return 0;
}
