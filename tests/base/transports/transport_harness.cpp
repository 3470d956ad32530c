/*
 * Runs one call of a registered transport and checks the error record it leaves against the table
 * row of that transport. A test takes a row, makes the layer from the row's class name, runs the
 * call and hands the record to the checks, which choose the expected texts and numbers by the
 * row's failure form. A reason is compared only by its start, because ports and durations vary. A
 * global environment, registered during static initialization, prepares the process-wide settings
 * before the first test and takes them back in reverse order after the last.
 */
#include "tests/base/transports/transport_harness.h"

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/winhttp.h>
#include <orvo/platform/rtl/object.h>
#include "tests/support/test_certificates.h"

namespace orvo::test {

// The rows are built on first use, whichever source file asks first, and the reference stays valid
// until the program exits. Rows with empty step names have a form whose check never reads the
// step.
const std::vector<TransportProfile>& Transports() {
  // clang-format off
  static const std::vector<TransportProfile> rows = {
      {.className = "TeBayWinInetHTTPLayer",
       .asksGzip = true, .asksGzipAlways = false, .decodesGzip = true,
       .streamAtEnd = false, .readsErrorBodies = false, .cracksUrl = true, .reusesConnections = true,
       .form = FailureForm::Hex, .abortRecord = AbortRecord::FailedStep, .maxHeaderValue = SIZE_MAX,
       .crackStep = "InternetCrackUrl", .sendStep = "HttpSendRequest", .receiveStep = "HttpSendRequest",
       .readStep = "InternetReadFile"},
      {.className = "TeBayWinHttpHTTPLayer",
       .asksGzip = true, .asksGzipAlways = false, .decodesGzip = true,
       .streamAtEnd = false, .readsErrorBodies = false, .cracksUrl = true, .reusesConnections = false,
       .form = FailureForm::HexWithText, .abortRecord = AbortRecord::FailedStep, .maxHeaderValue = SIZE_MAX,
       .crackStep = "WinHttpCrackURL", .sendStep = "WinHttpSendRequest", .receiveStep = "WinHttpReceiveResponse",
       .readStep = "WinHttpReadData"},
      {.className = "TeBayWinHttpComHTTPLayer",
       .asksGzip = true, .asksGzipAlways = true, .decodesGzip = true,
       .streamAtEnd = false, .readsErrorBodies = false, .cracksUrl = false, .reusesConnections = false,
       .form = FailureForm::MessageCode, .abortRecord = AbortRecord::Unchanged, .maxHeaderValue = 9999,
       .crackStep = "", .sendStep = "", .receiveStep = "", .readStep = ""},
      {.className = "TeBayUrlMonHTTPLayer",
       .asksGzip = false, .asksGzipAlways = false, .decodesGzip = false,
       .streamAtEnd = true, .readsErrorBodies = true, .cracksUrl = false, .reusesConnections = true,
       .form = FailureForm::HResult, .abortRecord = AbortRecord::Entry0, .maxHeaderValue = SIZE_MAX,
       .crackStep = "", .sendStep = "", .receiveStep = "", .readStep = ""},
  };
  // clang-format on
  return rows;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TransportProfile; without it a failing parameter would be printed as raw bytes.
void PrintTo(const TransportProfile& profile, std::ostream* os) { *os << profile.className; }

std::string ProfileName(const ::testing::TestParamInfo<TransportProfile>& info) {
  std::string name = info.param.className;  // "TeBay...HTTPLayer"
  // Cuts the 5 characters of "TeBay" and the 9 of "HTTPLayer": "TeBayUrlMonHTTPLayer" has 20,
  // which leaves the 6 of "UrlMon". A class name without both parts would give a wrong test name.
  return name.substr(5, name.size() - 5 - 9);
}

uint32_t WinInetCode(Failure f) {
  switch (f) {
    case Failure::CannotConnect:
      return 12029;
    case Failure::TlsHostName:
      return 12038;
    case Failure::TlsUntrusted:
      return 12045;
    case Failure::TlsExpired:
      return 12037;
    case Failure::Timeout:
      return 12002;
    case Failure::Cancelled:
      return 12017;
    case Failure::HeaderOverflow:
      return 12182;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new Failure lacks its number.
  return 0;
}

uint32_t WinHttpCode(Failure f) { return WinInetCode(f); }  // the same numbers for these

// The three certificate failures share one result, so in the HResult form only the reason text
// tells them apart.
urlmon::HRESULT BindingResult(Failure f) {
  switch (f) {
    case Failure::CannotConnect:
      return urlmon::INET_E_CANNOT_CONNECT;
    case Failure::TlsHostName:
    case Failure::TlsUntrusted:
    case Failure::TlsExpired:
      return urlmon::INET_E_INVALID_CERTIFICATE;
    case Failure::Timeout:
      return urlmon::INET_E_CONNECTION_TIMEOUT;
    case Failure::Cancelled:
      return urlmon::E_ABORT;
    case Failure::HeaderOverflow:
      return urlmon::HResultFromWin32(12182);
  }
  return 0;
}

// The texts stop just before the part that varies from run to run: the port after the address, or
// the duration after "timed out after ".
const char* ReasonStart(Failure f) {
  switch (f) {
    case Failure::CannotConnect:
      return "connection refused (127.0.0.1:";
    case Failure::TlsHostName:
      return "certificate name mismatch (127.0.0.1:";
    case Failure::TlsUntrusted:
      return "certificate not trusted (127.0.0.1:";
    case Failure::TlsExpired:
      return "certificate date invalid (127.0.0.1:";
    case Failure::Timeout:
      return "timed out after ";
    case Failure::Cancelled:
      return "aborted";
    case Failure::HeaderOverflow:
      return "header size overflow (127.0.0.1:";
  }
  return "";
}

namespace {
// `text` is `head`, " : " and the reason of `f` (an abort may come without one).
void ExpectReasonAfter(const std::string& text, const std::string& head, Failure f) {
  if (f == Failure::Cancelled && text == head) return;
  // Starting rfind at 0 allows a match only at index 0, which makes this a prefix test; whatever
  // follows the start of the reason is not compared.
  EXPECT_EQ(text.rfind(head + " : " + ReasonStart(f), 0), 0u) << text;
}
}  // namespace

// `step` goes into the expected text of the two Hex forms only, where it must not be null; the
// other forms ignore it.
void ExpectFailure(const TransportProfile& profile, const TORVOError& err, Failure f, const char* step) {
  const std::string prefix = "HTTP Layer Error : ";
  EXPECT_EQ(err.EType, 3);
  switch (profile.form) {
    case FailureForm::Hex:
      ExpectReasonAfter(err.EStr, prefix + step, f);
      EXPECT_EQ(err.ECode, HexCode(WinInetCode(f)));
      break;
    case FailureForm::HexWithText:
      ExpectReasonAfter(err.EStr, prefix + step, f);
      EXPECT_EQ(err.ECode, HexCode(WinHttpCode(f)) + " : " + winhttp::ErrorText(WinHttpCode(f)));
      break;
    case FailureForm::MessageCode: {
      // The request object's message: the WinHTTP text of the number, then the reason.
      std::string tail = " : " + std::to_string(WinHttpCode(f));
      // For a time-out the whole text is the prefix, the WinHTTP text, the reason and then " :
      // 12002". The varying part of the reason sits in the middle, so start and end are checked
      // separately.
      ExpectReasonAfter(err.EStr, prefix + winhttp::ErrorText(WinHttpCode(f)), f);
      // Guards the subtraction below, which would wrap around on a text shorter than the tail. A
      // failed ASSERT leaves this helper but not the test that called it.
      ASSERT_GT(err.EStr.size(), prefix.size() + tail.size()) << err.EStr;
      EXPECT_EQ(err.EStr.substr(err.EStr.size() - tail.size()), tail) << err.EStr;
      EXPECT_EQ(err.ECode, "2");
      break;
    }
    case FailureForm::HResult: {
      // The number takes the place of the step name in the text and is the whole code as well.
      std::string code = std::to_string(BindingResult(f));
      ExpectReasonAfter(err.EStr, prefix + code, f);
      EXPECT_EQ(err.ECode, code);
      break;
    }
  }
}

void ExpectStatusError(const TransportProfile& profile, const TORVOError& err, int status) {
  std::string code = std::to_string(status);
  EXPECT_EQ(err.EType, 3);
  // For status 404 the HResult form reads "HTTP Error : 404" and the others "HTTP Error : HTTP
  // Response Code"; the code is "404" in both.
  EXPECT_EQ(err.EStr,
            "HTTP Error : " + (profile.form == FailureForm::HResult ? code : std::string("HTTP Response Code")));
  EXPECT_EQ(err.ECode, code);
}

std::unique_ptr<TeBayHTTPLayer> MakeTransport(const char* className) {
  const ClassInfo* cls = ClassRegistry::Find(className);
  if (!cls || !cls->create) throw std::runtime_error(std::string("no transport class ") + className);
  // The cast is not checked at run time, so the name must belong to a class derived from
  // TeBayHTTPLayer. The returned pointer is what deletes the object.
  return std::unique_ptr<TeBayHTTPLayer>(static_cast<TeBayHTTPLayer*>(cls->create(nullptr)));
}

CallOutcome RunCall(TeBayHTTPLayer& layer, const CallArgs& args, const std::atomic<bool>* abort, TORVOError start) {
  // Both streams and the header list are emptied first, so one layer can serve several calls
  // without carrying content over.
  layer.getRequestStream().Clear();
  layer.getResponseStream().Clear();
  layer.getRequestStream().WriteText(args.body);
  TStringList& headers = layer.getRequestHeaderList();
  headers.Clear();
  for (const std::string& line : args.headers) headers.Add(line);

  CallOutcome out;
  // The record is seeded before the call, so a field that the call leaves alone still shows the
  // caller's value afterwards.
  out.err = std::move(start);
  auto begin = std::chrono::steady_clock::now();
  out.ok = layer.Call(args.url, args.method, args.compression, args.timeoutSec, args.retries, out.err, abort);
  out.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  TMemoryStream& response = layer.getResponseStream();
  // The position is taken before the content is read, so that reading cannot influence it.
  out.position = response.Position();
  out.body = response.ToString();
  headers.Clear();
  return out;
}

void SkipRetryPauses() {
  // The length of the pause is ignored, but the abort flag is still asked, so an abort between
  // attempts keeps its effect.
  SetRetryWait([](std::chrono::milliseconds, const std::atomic<bool>* pAbort) { return !AbortIsSet(pAbort); });
}

void TransportEnvironment::SetUp() {
  InitializeBaseUnit();
  // The TLS test servers use certificates of the test CA, which the system does not know.
  http::SetExtraCaFile(testing::TestCertificates::Get().ca_file);
  SkipRetryPauses();
}

void TransportEnvironment::TearDown() {
  SetRetryWait({});
  http::SetExtraCaFile({});
  FinalizeBaseUnit();
}

namespace {
// GoogleTest takes ownership of the environment and deletes it, so nothing here may do so.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TransportEnvironment);
}

}  // namespace orvo::test
