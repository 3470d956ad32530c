// What the four HTTP transports share: the retry loop (its rules in attempts.h), the check of
// the caller's header lines, the recognition and decoding of gzip answers with a ceiling on the
// decoded size, and the code texts they record; the streams of the three that own theirs, and
// the attempt of the two on a function surface.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/transports/attempts.h>
#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/platform/http/url_components.h>
#include <orvo/platform/rtl/streams.h>
#include <orvo/platform/rtl/stringlist.h>

namespace orvo {

// Ceiling on the size of a decoded (inflated) answer, process-wide; an answer that would
// decode past it fails its attempt. 0 restores the default.
inline constexpr uint64_t kDefaultMaxDecodedAnswerSize = uint64_t{1} << 30;
uint64_t MaxDecodedAnswerSize() noexcept;
void SetMaxDecodedAnswerSize(uint64_t bytes) noexcept;

// The line every transport that asks for compression puts first.
inline constexpr std::string_view kAcceptGzipLine = "Accept-Encoding: gzip";

// True for the content codings "gzip" and "x-gzip", in any letter case, blanks around ignored.
bool IsGzipEncoding(std::string_view contentEncoding) noexcept;

// Replaces `target`'s content with the inflated `encoded` bytes (zlib or gzip header detected
// automatically, concatenated gzip members included) and sets its position to 0. A damaged or
// truncated body, or one decoding past MaxDecodedAnswerSize(), raises EZLibError and leaves
// `target` empty; so does an abort flag found set between two pieces of output (the result is
// then false). A refused answer never holds more memory than the ceiling, whatever size it
// announces.
bool InflateAnswer(std::string_view encoded, TMemoryStream& target, const std::atomic<bool>* pAbort = nullptr);

// Empty when every line is "Name: value" with a token name and no CR, LF or NUL anywhere (and,
// when `maxValueLength` is given, no longer value); otherwise the detail to record, naming
// why the first unacceptable line is refused.
std::string RefusedHeaderLines(const TStringList& lines, size_t maxValueLength = SIZE_MAX);

// Puts kAcceptGzipLine in front of the lines unless it is already the first one.
void PutAcceptGzipFirst(TStringList& lines);

// The checks every transport makes before its first attempt: false, with entry 6 and the reason
// recorded, when a header line is refused (nothing is sent then); otherwise, with
// `askForGzip`, the gzip line goes first.
bool PrepareHeaderLines(TStringList& lines, bool askForGzip, TORVOError& err, size_t maxValueLength = SIZE_MAX);

// "0x" and the number in upper-case hexadecimal digits, no leading zeros ("0x2EE2").
std::string HexCode(uint32_t code);

// The capacities, in characters, that both function surfaces crack an address into: host 256,
// user 128, password 128, path 2048, extra information 2048 (terminators included).
void SetUrlPartCapacities(http::UrlComponents& parts) noexcept;

// Takes a handle out of its field and closes it with `close`, so that an attempt's clean-up and
// an Abort from another thread never close the same handle twice.
template <class Close>
void CloseTakenHandle(std::atomic<uint64_t>& field, Close&& close) noexcept {
  uint64_t handle = field.exchange(0);
  if (!handle) return;
  try {
    close(handle);
  } catch (...) {
  }
}

// The request body, the answer body and the header lines of a transport that owns them (the
// WinInet, WinHTTP and WinHttpRequest ones; the URL-moniker one hands out its client's).
class TeBayOwnStreamsHTTPLayer : public TeBayHTTPLayer {
 public:
  using TeBayHTTPLayer::TeBayHTTPLayer;

  TMemoryStream& getRequestStream() override { return FRequestStream; }
  TMemoryStream& getResponseStream() override { return FResponseStream; }
  TStringList& getRequestHeaderList() override { return FRequestHeaders; }

 protected:
  TMemoryStream FRequestStream;
  TMemoryStream FResponseStream;
  TStringList FRequestHeaders;
};

// One attempt of a transport on a function surface (WinInet, WinHTTP), in what the two do
// alike. Made at the attempt's start, it clears the answer, rewinds the request body and records
// entry 6 with no detail (what an attempt ended by the abort flag leaves); at its end it closes
// the attempt's handles through the transport's Abort.
class SurfaceAttempt {
 public:
  // `codeText` gives the text of a last-error number, for the failures recorded with it.
  SurfaceAttempt(TeBayHTTPLayer& layer, TORVOError& err, const std::atomic<bool>* pAbort,
                 std::string (*codeText)(uint32_t) = nullptr);
  ~SurfaceAttempt() { layer_.Abort(); }
  SurfaceAttempt(const SurfaceAttempt&) = delete;
  SurfaceAttempt& operator=(const SurfaceAttempt&) = delete;

  bool Aborted() const noexcept { return AbortIsSet(pAbort_); }
  // Entry 6 naming the surface call that failed and, after it, the reason and the address it
  // concerns when the surface gave them; the code is the calling thread's last error in hex,
  // followed by " : " and its text `withText`. Always false.
  bool Failed(const char* operation, bool withText = false);
  // Runs the exchange (true on a complete answer); an exception becomes entry 6 with its message.
  template <class Exchange>
  bool Run(Exchange&& exchange) {
    try {
      return exchange();
    } catch (const std::exception& e) {
      setORVOError(err_, 6, e.what());
      return false;
    }
  }
  // Reads the answer's body through `read(data, size, &count)` (count 0 at its end) in pieces of
  // the buffer's size, straight into the answer or, when `gzip`, aside for inflating. False when
  // the abort flag is found set before a piece, or when a read fails (recorded as Failed does).
  template <class Read>
  bool ReadBody(std::vector<uint8_t>& buffer, bool gzip, const char* operation, bool withText, Read&& read) {
    TMemoryStream& target = gzip ? encoded_ : response_;
    for (;;) {
      if (Aborted()) return false;
      uint32_t count = 0;
      if (!read(buffer.data(), static_cast<uint32_t>(buffer.size()), &count)) return Failed(operation, withText);
      if (count == 0) return true;
      target.WriteBuffer(buffer.data(), count);
    }
  }
  // Ends a whole answer: inflated when it came gzip-encoded, at its start, entry 0.
  bool Complete(bool gzip);

  http::UrlComponents parts;  // with the capacities of SetUrlPartCapacities

 private:
  TeBayHTTPLayer& layer_;
  TMemoryStream& response_;
  TORVOError& err_;
  const std::atomic<bool>* pAbort_;
  std::string (*codeText_)(uint32_t);
  TMemoryStream encoded_;
};

// Runs `attempt()` (true on success) up to AttemptsFor(maxRetries) times: after a failed
// attempt another one is made only when it may succeed where this one failed, after a pause,
// by the rules and with the layer's retry policy of attempts.h; never after the abort flag is
// set. `err.EAttempts` gets a line per attempt (none when the first succeeded).
template <class Attempt>
bool RunAttempts(TeBayHTTPLayer& layer, std::string_view method, uint16_t maxRetries, TORVOError& err,
                 const std::atomic<bool>* pAbort, Attempt&& attempt) {
  TAttemptRun run(layer, method, maxRetries);
  for (;;) {
    run.Begin();
    if (attempt()) {
      run.Succeeded(err);
      return true;
    }
    if (!run.RetryAfterFailure(err, pAbort)) return false;
  }
}

}  // namespace orvo
