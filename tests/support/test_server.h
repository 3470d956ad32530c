// What the loopback test servers share: the record of a request as it arrived, the scripted
// reply, and the server interface that the HTTP tests and benchmarks use.
//
//   HttpTestServer server;                                   // or RawTestServer, or HTTPS
//   server.SetReply(Reply::Text(200, "hello"));               // or SetHandler(...)
//   ... request server.Url("/path?x=1") ...
//   server.Requests()[0].Header("User-Agent");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvo::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string target;  // as on the request line
  std::string path;    // the target up to "?", not decoded
  std::string query;   // after "?", not decoded; empty when there is none
  std::string version;
  // In the order received (RawTestServer), or sorted by name (HttpTestServer, whose parser
  // keeps no order).
  HeaderList headers;
  std::string body;
  int client_port = 0;  // the client's source port: equal ports mean one connection
  int connection = 0;   // RawTestServer: 1-based number of the connection it came on

  // The first value of the header (names compared without regard to case), "" when absent.
  std::string Header(std::string_view name) const;
  size_t HeaderCount(std::string_view name) const;
  bool HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }
};

inline constexpr size_t kNever = static_cast<size_t>(-1);

struct Reply {
  int status = 200;
  std::string reason;  // empty: the usual text of the status
  HeaderList headers;  // in the order they are sent; Content-Length is added unless given
  std::string body;
  // A large body shared by every answer instead of `body` (never copied per request).
  std::shared_ptr<const std::string> shared_body;

  std::chrono::milliseconds delay{0};      // before the status line
  size_t chunk = 0;                        // the body in pieces of this size ...
  std::chrono::milliseconds chunk_delay{0};  // ... with this pause before each piece
  size_t stall_after = kNever;             // body bytes sent, then the answer stalls ...
  std::chrono::milliseconds stall{30000};  // ... this long (ends early when the server stops)

  // RawTestServer only.
  enum class End { KeepAlive, Close, Reset };
  End end = End::KeepAlive;                // after the answer
  size_t reset_after = kNever;             // reset the connection after this many body bytes
  long long content_length = -1;           // announced length instead of the body's (-2: none)
  bool chunked = false;                    // send the body with chunked transfer coding
  std::string raw;                         // non-empty: exactly these bytes, nothing built
  bool silent = false;                     // read the request and never answer (for `stall`)
  bool reset_unanswered = false;           // read the request, then reset the connection at once

  std::string_view Body() const { return shared_body ? std::string_view(*shared_body) : std::string_view(body); }

  static Reply Text(int status, std::string body, std::string content_type = "text/plain");
  static Reply Shared(std::shared_ptr<const std::string> body, std::string content_type = "application/octet-stream");
  // `body` gzip-compressed, announced with the Content-Encoding spelling given.
  static Reply Gzipped(std::string_view body, std::string encoding = "gzip", std::string content_type = "text/xml");
  static Reply Redirect(int status, std::string location);
  // Headers and `sent` body bytes at once, then nothing for `stall`.
  static Reply Stalled(std::string body, size_t sent, std::chrono::milliseconds stall = std::chrono::seconds(30));
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// Common to both servers: recording, the script and the stall release.
class TestServer {
 public:
  virtual ~TestServer() = default;
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  uint16_t port() const { return port_; }
  virtual bool secure() const { return false; }
  // "http://127.0.0.1:<port>" + target (target starts with "/").
  std::string Url(std::string_view target = "/") const;
  std::string Origin() const;

  void SetReply(Reply reply);        // every request gets this answer
  void SetHandler(Handler handler);  // or the handler's
  // With false, requests are recorded without their bodies (the handler still sees them).
  void SetKeepBodies(bool keep);

  std::vector<RecordedRequest> Requests() const;
  size_t RequestCount() const;
  RecordedRequest LastRequest() const;  // an empty record when there is none
  void ClearRequests();
  // Waits until at least `count` requests arrived (false after the time-out).
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  // Ends every stall and delay at once (also done when the server stops).
  void ReleaseStalls();

 protected:
  TestServer() = default;
  Reply Answer(RecordedRequest request);
  // Sleeps up to `duration`; false when the stalls were released.
  bool Pause(std::chrono::milliseconds duration);
  bool released() const;

  uint16_t port_ = 0;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<RecordedRequest> requests_;
  Handler handler_;
  bool keep_bodies_ = true;
  Reply reply_ = Reply::Text(200, "OK");
  bool released_ = false;
};

// A port on 127.0.0.1 with nothing listening on it (connections are refused), kept so until the
// process ends: no server can take it meanwhile.
uint16_t UnusedPort();

// Compression helpers for scripted bodies and checks.
std::string Gzip(std::string_view data);
std::string Gunzip(std::string_view data);  // throws std::runtime_error on damaged input
// A valid gzip member of `zeros` zero bytes (about a thousandth of that in size, made in
// moments: one compressed megabyte is repeated), whose size field says `announced` instead of
// the real size modulo 4 GiB: a bomb, with the size field wrapped or lying.
std::string GzipBomb(uint64_t zeros, uint32_t announced);

// `size` bytes of a repeating, recognisable pattern.
std::string PatternBody(size_t size);

}  // namespace orvo::testing
