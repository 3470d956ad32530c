/*
 * Runs engine calls in process. The static fields of the transport are the script: a test sets
 * them, the client's MakeDaCall pushes a fixed request through the transport, and Call turns the
 * script into a response body or an error. The client picks its transport by class name, which is
 * why the environment registers both transport classes before the tests run. The script and the
 * counters are shared by all transports of the program, so a test resets them before it makes a
 * client.
 */
#include "tests/base/engine/fakes.h"

#include <gtest/gtest.h>

#include <chrono>

#include <orvo/platform/msg/msg.h>

namespace orvo::test {

namespace {
TComponent* CreateFake(TComponent* owner) { return new TFakeHTTPLayer(owner); }
TComponent* CreateFake2(TComponent* owner) { return new TFakeHTTPLayer2(owner); }
}  // namespace

constinit const ClassInfo TFakeHTTPLayer::kClassInfo{
    .name = "TFakeHTTPLayer", .parent = &TeBayHTTPLayer::kClassInfo, .create = &CreateFake, .flags = kClassComponent};
constinit const ClassInfo TFakeHTTPLayer2::kClassInfo{
    .name = "TFakeHTTPLayer2", .parent = &TFakeHTTPLayer::kClassInfo, .create = &CreateFake2, .flags = kClassComponent};
// There is no create function and SetUp does not register this class: the tests construct the
// client themselves.
constinit const ClassInfo TFakeClient::kClassInfo{.name = "TFakeClient",
                                                  .parent = &TeBay::kClassInfo,
                                                  .create = nullptr,
                                                  .flags = kClassComponent,
                                                  .apiVersion = "777"};

// The script outlives each test. A blockUntilAborted left set would make the next test's Call wait
// up to 30 seconds.
void TFakeHTTPLayer::Reset() {
  answer = "<ok/>";
  succeed = true;
  blockUntilAborted = false;
  created = destroyed = calls = aborts = 0;
  std::lock_guard g(lastLock);
  lastHeaders.clear();
}

bool TFakeHTTPLayer::Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec,
                          uint16_t maxRetries, TORVOError& err, const std::atomic<bool>* pAbort) {
  ++calls;
  {
    std::lock_guard g(lastLock);
    lastHeaders = headers_.Text();
  }
  if (blockUntilAborted) {
    std::unique_lock g(lock_);
    // An Abort() that came before the wait has left aborted_ set, so the wait then ends at once.
    // The 30 seconds keep a test that never aborts from hanging.
    wake_.wait_for(g, std::chrono::seconds(30), [&] { return aborted_ || AbortIsSet(pAbort); });
    aborted_ = false;
    setORVOError(err, 6, "aborted");
    return false;
  }
  if (AbortIsSet(pAbort)) return false;
  if (!succeed) {
    setORVOError(err, 7, "HTTP Response Code", "500");
    return false;
  }
  response_.Assign(answer);
  return setORVOError(err, 0);
}

void TFakeHTTPLayer::Abort() noexcept {
  ++aborts;
  // Setting the flag under the lock means a Call between its check and its sleep cannot miss the
  // wake-up.
  std::lock_guard g(lock_);
  aborted_ = true;
  wake_.notify_all();
}

TFakeClient::TFakeClient(TComponent* owner) : TeBay(owner) {
  if (HTTP()) HTTP()->SetHTTPLayerClass("TFakeHTTPLayer");
}

void TFakeClient::NewObjects() {
  SetRequestObject(fixture::TFix_AddThingsRequest::Create(this));
  SetResponseObject(fixture::TFix_ShippingType::Create(this));
}

bool TFakeClient::MakeDaCall() {
  ++makeDaCalls;
  FRequestType = "AddThings";
  FXMLRequestStream->Assign("<AddThingsRequest/>");
  FHTTPLayer->getRequestStream().Assign("<AddThingsRequest/>");
  FHTTPLayer->getRequestHeaderList().Add("X-Call: AddThings");
  if (during) during(*this);
  bool ok = FHTTPLayer->Call("http://127.0.0.1:1/", "POST", HTTP()->GetCompression(), HTTP()->GetTimeOut(),
                             HTTP()->GetRetries(), FErr, &FAbort);
  // The hook decides after the transport has run, so the call is still counted, but the response
  // is not copied and FSuccess is not set here.
  if (result) return result(*this);
  if (!ok) return false;
  FXMLResponseStream->LoadFromStream(FHTTPLayer->getResponseStream());
  FSuccess = true;
  return true;
}

void EngineEnvironment::SetUp() {
  InitializeBaseUnit();
  fixture::FixtureSchema_Initialize();
  ClassRegistry::Register(TFakeHTTPLayer::kClassInfo);
  ClassRegistry::Register(TFakeHTTPLayer2::kClassInfo);
}

void EngineEnvironment::TearDown() {
  fixture::FixtureSchema_Finalize();
  FinalizeBaseUnit();
}

namespace {
// Static initialization adds the environment before main runs the tests, and GoogleTest takes
// ownership of it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // time-out of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    msg::WaitAndProcessMessages(5);
  }
  return true;
}

}  // namespace orvo::test
