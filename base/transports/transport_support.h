// What the four HTTP transports share: the retry loop, the check of the caller's header lines,
// the recognition and decoding of gzip answers with a ceiling on the decoded size, and the code
// texts they record.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/platform/http/last_error.h>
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

// Runs `attempt()` (true on success) up to AttemptsFor(maxRetries) times, without a pause;
// stops at the first success, and after a failed attempt when the abort flag is set or the
// engine refused the exchange by a rule that the same request meets again (a redirect it does
// not follow: http::IsFinalFailure; the attempt runs the engine on this thread). Every other
// failure is retried, also one after which the server may already have processed a POST: a
// request that must not take effect twice carries the abstract request's InvocationID, by which
// the service recognises a repetition.
template <class Attempt>
bool RunAttempts(uint16_t maxRetries, const std::atomic<bool>* pAbort, Attempt&& attempt) {
  for (uint32_t left = AttemptsFor(maxRetries); left > 0; --left) {
    http::SetLastFailureKind(http::ErrorKind::None);
    if (attempt()) return true;
    if (AbortIsSet(pAbort) || http::IsFinalFailure(http::LastFailureKind())) break;
  }
  return false;
}

}  // namespace orvo
