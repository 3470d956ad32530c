// The WinHttpRequest object on the engine: one request per Open, sent synchronously or in the
// background, its whole answer kept in the object. Every failing call raises ERequestError with
// a message and sets the calling thread's last error (last_error.h) to the WinHTTP number.
//
//   WinHttpRequest req;
//   req.SetTimeouts(0, 60000, 30000, receive_ms);
//   req.Open("POST", url, true);                     // true: Send returns at once
//   req.SetRequestHeader("Accept-Encoding", "gzip");
//   req.Send(body);
//   while (!req.WaitForResponse(0)) sleep ...;        // raises when the request failed
//   req.Status(); req.ResponseStream(); req.GetResponseHeader("Content-Encoding");
//   req.Abort();
//
// Each object has its own connections (nothing is kept between objects), no cookie store, the
// engine's redirect rules (request.h) and never decodes the body. It sends "Accept: */*" unless
// an Accept header is set. Time-outs as in winhttp.h.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <orvo/platform/http/error.h>
#include <orvo/platform/http/header_line.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo::http {
class Request;
class Session;
}  // namespace orvo::http

namespace orvo::winhttpreq {

inline constexpr char kClassId[] = "{2087C2F4-2CEF-4953-A8AB-66779B670495}";

class ERequestError : public Exception {
 public:
  ERequestError(const std::string& message, uint32_t code) : Exception(message), code_(code) {}
  uint32_t code() const { return code_; }                 // the WinHTTP (or system) number
  int32_t hresult() const { return static_cast<int32_t>(0x80070000u | (code_ & 0xFFFF)); }

 private:
  uint32_t code_;
};

class WinHttpRequest {
 public:
  WinHttpRequest();
  ~WinHttpRequest();  // aborts a transfer still running
  WinHttpRequest(const WinHttpRequest&) = delete;
  WinHttpRequest& operator=(const WinHttpRequest&) = delete;

  // Milliseconds; 0 and -1 mean no limit (connecting stays bounded to 60 s).
  void SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms);
  // Drops any earlier request of the object. Raises for an unusable method or address.
  void Open(std::string_view method, std::string_view url, bool async = false);
  // Replaces a header of the same name set before. Raises for names or values with CR, LF or
  // NUL, or names that are no HTTP token; before Open or after Send.
  void SetRequestHeader(std::string_view header, std::string_view value);
  // Sends the bytes (empty: an empty body). Synchronous objects return when the whole answer is
  // in and raise on failure; asynchronous ones start the transfer and return at once.
  void Send(std::string_view body = {});
  void Send(const std::vector<uint8_t>& body);
  // Waits up to `timeout_seconds` (-1: without limit, 0: not at all) and returns whether the
  // answer is complete; raises when the request failed.
  bool WaitForResponse(int timeout_seconds = -1);

  // The answer, once complete (they raise before).
  int32_t Status() const;
  std::string StatusText() const;
  std::string ResponseStream() const;  // the raw body bytes
  std::string ResponseBody() const { return ResponseStream(); }
  // The header's value ("" when the answer has no such header), all lines separated by CR LF.
  std::string GetResponseHeader(std::string_view header) const;
  std::string GetAllResponseHeaders() const;

  // Ends the transfer at once; any thread; also when nothing runs.
  void Abort();

 private:
  enum class State { Created, Opened, Sending, Done, Failed, Aborted };
  [[noreturn]] void Raise(uint32_t code, const std::string& message) const;
  void RaiseFailure() const;
  void RequireDone() const;
  void Transfer();
  void Stop();

  mutable std::mutex lock_;
  std::condition_variable finished_;
  State state_ = State::Created;
  bool async_ = false;
  int timeouts_[4] = {0, 60000, 30000, 30000};
  std::string method_, url_;
  http::HeaderFields headers_;
  std::shared_ptr<http::Session> session_;
  std::unique_ptr<http::Request> engine_;
  std::thread worker_;

  // The answer.
  int32_t status_ = 0;
  std::string status_text_;
  http::HeaderFields response_headers_;
  std::string raw_headers_;
  std::string response_;
  http::Error error_;
};

}  // namespace orvo::winhttpreq
