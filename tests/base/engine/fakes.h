// A fake transport and a fake service client that drive the call engine without a network.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include <orvo/base/engine/ebay.h>
#include <orvo/base/engine/orvo_base_unit.h>
#include "tests/base/model/fixture/fixture_schema.h"

namespace orvo::test {

// Registered as "TFakeHTTPLayer" (and "TFakeHTTPLayer2", a second class for replacement).
class TFakeHTTPLayer : public TeBayHTTPLayer {
  ORVO_DECLARE_CLASS(TFakeHTTPLayer)

 public:
  explicit TFakeHTTPLayer(TComponent* owner) : TeBayHTTPLayer(owner) { ++created; }
  ~TFakeHTTPLayer() override { ++destroyed; }
  TMemoryStream& getRequestStream() override { return request_; }
  TMemoryStream& getResponseStream() override { return response_; }
  TStringList& getRequestHeaderList() override { return headers_; }
  bool Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec,
            uint16_t maxRetries, TORVOError& err, const std::atomic<bool>* pAbort) override;
  void Abort() noexcept override;

  // Script: the answer body, whether the call succeeds, and an optional block until aborted.
  static inline std::string answer = "<ok/>";
  static inline bool succeed = true;
  static inline std::atomic<bool> blockUntilAborted{false};
  static inline std::atomic<int> created{0}, destroyed{0}, calls{0}, aborts{0};
  static inline std::mutex lastLock;
  static inline std::string lastHeaders;  // guarded by lastLock
  static void Reset();

 private:
  TMemoryStream request_, response_;
  TStringList headers_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool aborted_ = false;
};

class TFakeHTTPLayer2 : public TFakeHTTPLayer {
  ORVO_DECLARE_CLASS(TFakeHTTPLayer2)

 public:
  using TFakeHTTPLayer::TFakeHTTPLayer;
};

// A service client whose MakeDaCall writes the request, posts it through the transport and,
// on success, copies the answer into the response capture.
class TFakeClient : public TeBay {
  ORVO_DECLARE_CLASS(TFakeClient)

 public:
  explicit TFakeClient(TComponent* owner = nullptr);
  ~TFakeClient() override { BeforeDestruction(); }
  bool IsSessionValid() override { return sessionValid; }

  bool sessionValid = true;
  std::atomic<int> makeDaCalls{0};
  // Runs inside MakeDaCall before the transport is called (a test's hook).
  std::function<void(TFakeClient&)> during;
  std::function<bool(TFakeClient&)> result;  // replaces the transport's result when set

  using TeBay::FAbort;
  using TeBay::FErr;
  using TeBay::ReleaseRequestObject;
  using TeBay::RequestObject;
  using TeBay::ResponseObject;
  using TeBay::SetRequestObject;
  using TeBay::SetResponseObject;
  TeBayHTTPLayer* Transport() const { return FHTTPLayer; }
  // Fresh request and response objects owned by the component.
  void NewObjects();

 protected:
  bool MakeDaCall() override;
};

// Loads the units and registers the fakes once per test program.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// Pumps the calling thread's messages until `done` or the time-out; true when done.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000);

}  // namespace orvo::test
