// The four transports as rows of one table: what each one is expected to do where they differ,
// and a small harness that runs one call of a transport against the loopback servers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/error/orvo_error.h>
#include <orvo/platform/http/urlmon.h>

namespace orvo::test {

// How an attempt's failure of the platform interface is written down.
enum class FailureForm {
  Hex,          // entry 6, detail = operation + " : " + reason, code "0x" + hex
  HexWithText,  // entry 6, detail = operation + " : " + reason, code "0x" + hex + " : " + text
  MessageCode,  // entry 6, detail = the object's message (WinHTTP text, " : ", reason) + " : " + decimal, code "2"
  HResult,      // entry 6, detail = the binding's result in signed decimal + " : " + reason, code = the result
};

// What a call ended by the abort flag leaves in the record.
enum class AbortRecord {
  FailedStep,  // entry 6 of the step that the abort broke (or the entry of the attempt's start)
  Unchanged,   // the record as it was before the call
  Entry0,      // entry 0, result false
};

struct TransportProfile {
  const char* className;
  bool asksGzip;        // "Accept-Encoding: gzip" first when compression is on
  bool asksGzipAlways;  // ... and also when it is off
  bool decodesGzip;
  bool streamAtEnd;        // the response stream is left at its end (else at 0)
  bool readsErrorBodies;   // the body of a non-200 answer lands in the response stream
  bool cracksUrl;          // refuses address parts longer than the buffers
  bool reusesConnections;  // across attempts and calls
  FailureForm form;
  AbortRecord abortRecord;
  size_t maxHeaderValue;  // longest header value sent (SIZE_MAX: no limit)
  const char* crackStep;  // operation names in the Hex forms
  const char* sendStep;
  const char* receiveStep;  // where a wait for the headers is broken
  const char* readStep;
};

const std::vector<TransportProfile>& Transports();
void PrintTo(const TransportProfile& profile, std::ostream* os);
std::string ProfileName(const ::testing::TestParamInfo<TransportProfile>& info);

// Failures whose record differs by transport: the platform number behind each.
enum class Failure { CannotConnect, TlsHostName, TlsUntrusted, TlsExpired, Timeout, Cancelled, HeaderOverflow };
uint32_t WinInetCode(Failure f);
uint32_t WinHttpCode(Failure f);
urlmon::HRESULT BindingResult(Failure f);

// How the reason of failure `f` begins, in the transports that give one.
const char* ReasonStart(Failure f);
// Checks `err` against what `profile` records for failure `f` at operation `step`.
void ExpectFailure(const TransportProfile& profile, const TORVOError& err, Failure f, const char* step);
// Entry 7 for `status`, in the transport's form.
void ExpectStatusError(const TransportProfile& profile, const TORVOError& err, int status);

// A transport made by its registered class name, without an owner.
std::unique_ptr<TeBayHTTPLayer> MakeTransport(const char* className);

struct CallArgs {
  std::string url{};
  std::string method = "POST";
  std::string body{};
  std::vector<std::string> headers{};
  bool compression = true;
  uint16_t timeoutSec = 30;
  uint16_t retries = 1;
};

struct CallOutcome {
  bool ok = false;
  TORVOError err;
  std::string body;      // the response stream's content
  int64_t position = 0;  // the response stream's position after the call
  std::chrono::milliseconds elapsed{0};
};

// Fills the transport's streams and header list as the engine and a service client do, runs
// Call, and reads the outcome. `err` starts as given (to see what an attempt leaves).
CallOutcome RunCall(TeBayHTTPLayer& layer, const CallArgs& args, const std::atomic<bool>* abort = nullptr,
                    TORVOError start = {});

// The pauses between attempts of every transport of the test program: none (each one ends at
// once, or is refused when the abort flag is set). Set by the environment below.
void SkipRetryPauses();

// Loads the base unit once per test program, trusts the test CA through the setting and skips
// the pauses between attempts.
class TransportEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace orvo::test
