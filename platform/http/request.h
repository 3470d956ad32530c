// One HTTP exchange on the engine: configured, sent, and its answer read in pieces.
//
//   Request r(session);                 // the session decides connection reuse and cookies
//   r.SetMethod("POST"); r.SetUrl(url); r.AddHeaderLine("Content-Type: text/xml"); r.SetBody(xml);
//   r.Send() && r.ReceiveResponse();    // status and headers are known after ReceiveResponse
//   while ((n = r.Read(buf, sizeof buf)) > 0) ...;   // 0: end of body, -1: failure (error())
//
// The steps run on the calling thread; Abort() may come from any thread at any time and makes a
// blocked step (connect, send, waiting for the headers, a read) fail at once with
// ErrorKind::Aborted. After a failure every later step fails with the same error.
//
// What travels:
// - The URL exactly as given: path and query are neither decoded nor normalised ("/a/../b"
//   stays); a fragment ("#...") never travels.
// - The caller's header lines in their order, after the engine's own Host, User-Agent (unless
//   the caller gives one), Accept (the accept types, none when empty) and Cookie lines, and
//   before Content-Length (always the engine's, from the body: a caller's Content-Length line is
//   left out). No "Expect: 100-continue", no Content-Type of the engine's own, no
//   Accept-Encoding: the body of the answer arrives exactly as the server sent it (never
//   decoded). A header line with CR, LF, NUL or another control character (but TAB) in its
//   value, an invalid name or without ": " is refused and the request then fails with
//   ErrorKind::InvalidHeader before anything is sent.
// - The answer's header block as HTTP wants it read: a CR or NUL inside a line is a blank, a
//   folded line joins the field before with one blank, a continuation before the first field is
//   dropped; the fields and the raw text (raw_headers) both show the block so.
// - TLS always verifies the server's certificate chain and host name against the system store
//   plus the extra CA file (settings.h).
//
// Each request also leaves what it ended with in the calling thread's exchange record
// (last_exchange.h): its failure's kind, or its answer's status and Retry-After.
//
// Redirects (301, 302, 303, 307, 308 with a Location) are followed, at most kMaxRedirects in a
// row: 303, and 301/302 after a POST, continue as GET without a body; 307 and 308 repeat the
// method and body. A redirect from https to http is never followed (ErrorKind::RedirectInsecure).
// Caller headers travel again. Nothing of the caller's goes to another origin (scheme, host and
// port): a request whose next hop would carry a body, or a header line other than Accept,
// Accept-Encoding, Accept-Language, Content-Type and User-Agent, or whose address had a query, is
// not followed there (not even connected to) and fails with ErrorKind::RedirectCrossOrigin, whose
// reason names the other origin. Header lines are the way credentials travel (Authorization,
// Cookie and the services' own token and key lines), and a body or a query may hold them too (a
// GET service puts its token in the query, which a redirect may carry along), so the engine takes
// any of them as a possible credential. Credentials given by SetCredentials or the provider never
// go to another origin either.
//
// Server authentication: the credentials (SetCredentials, or the provider) answer one Basic
// challenge (401 with "WWW-Authenticate: Basic"); they are never sent before the server asks.
//
// Time-outs: connecting (name resolution and the TCP handshake) is bounded by the connect
// time-out, 60 s unless set lower; sending and receiving have inactivity time-outs (no byte
// moved for that long; 0 = no limit), the receive one counted per wait for the headers or for a
// piece of the body, and also bounding a TLS handshake once the TCP connection is up (the
// whole connect, TLS included, stays within the connect time-out too). A total time-out, when
// set, is a deadline for the whole exchange whatever moves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/http/error.h>
#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/session.h>

struct curl_slist;

namespace orvo::http {

namespace detail {
struct Channel;
struct RequestProbe;  // the fuzz targets' way to hand an answer's header lines to the engine

// Resolves a redirect's Location value against the address that was answered (libcurl's URL
// parser, the path kept as it is); false when no address results.
bool ResolveLocation(const std::string& base, const std::string& location, std::string& out);
// Whether the WWW-Authenticate challenges of an answer offer the Basic scheme.
bool AsksForBasic(const HeaderFields& headers);
}

inline constexpr int kMaxRedirects = 10;
// The most bytes the status line and header lines of one answer may take; more fail the
// exchange with ErrorKind::HeaderOverflow, as a single line past libcurl's own limit does.
inline constexpr size_t kMaxHeaderBytes = 256 * 1024;
inline constexpr uint32_t kMaxConnectTimeoutMs = 60000;

struct Timeouts {
  uint32_t connect_ms = kMaxConnectTimeoutMs;  // 0 or more than 60000: 60000
  uint32_t send_ms = 0;                        // 0: no limit
  uint32_t receive_ms = 0;                     // 0: no limit
  // The whole exchange, from Send to the end of the body, redirects included; 0: no limit.
  uint32_t total_ms = 0;
};

// Moments of an exchange, reported to the event handler on the calling thread, outside libcurl.
enum class RequestEvent {
  Connecting,   // text: the host about to be resolved and connected (again after a redirect)
  Sending,      // text: the host; the connection is up (or reused) and the request goes out
  Redirecting,  // text: the new address
  Headers,      // text: empty; the final status and headers are in
};

class Request {
 public:
  explicit Request(std::shared_ptr<Session> session);
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Set-up, before Send. The method is any HTTP token ("GET" when unset); the URL an absolute
  // http or https address.
  void SetMethod(std::string method);
  void SetUrl(std::string url);
  // Each returns false and records ErrorKind::InvalidHeader for a refused line.
  bool AddHeader(std::string_view name, std::string_view value);
  bool AddHeaderLine(std::string_view line);
  bool AddHeaderText(std::string_view text);  // lines separated by CR LF (or LF)
  void SetBody(std::string body);
  void SetCredentials(std::string user, std::string password);
  void SetTimeouts(const Timeouts& timeouts);
  void SetAcceptTypes(std::vector<std::string> types);  // default {"*/*"}
  void SetFollowRedirects(bool follow);
  void SetUseCookies(bool use);  // default: the session's choice
  void SetEventHandler(std::function<void(RequestEvent, std::string_view)> handler);
  // Asked once when the server asks for Basic authentication and no credentials were set;
  // returning false (or an empty user) leaves the 401 answer as it is.
  void SetCredentialsProvider(std::function<bool(std::string& user, std::string& password)> provider);

  // Connects and sends the request; returns when it is sent (or the answer began).
  bool Send();
  // Waits for the final answer's status and headers (following redirects); calls Send if needed.
  bool ReceiveResponse();
  // Up to `size` bytes of the body: more than 0, 0 at its end, -1 on failure.
  long Read(void* buffer, size_t size);

  // Any thread, any time, any number of times.
  void Abort();
  bool aborted() const { return aborted_.load(); }

  // The answer, once ReceiveResponse succeeded.
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  const std::string& http_version() const { return version_; }
  const HeaderFields& headers() const { return headers_; }
  // The status line and header lines, each ended by CR LF, then an empty line.
  const std::string& raw_headers() const { return raw_headers_; }
  const std::string& url() const { return url_; }  // the address answered (after redirects)
  int redirects() const { return redirects_; }
  // The header lines as they were handed to libcurl for the last hop.
  const std::vector<std::string>& sent_header_lines() const { return sent_lines_; }
  // Whether the last hop ran on a connection kept from an earlier request.
  bool reused_connection() const { return reused_; }

  const Error& error() const { return error_; }

 private:
  friend struct detail::RequestProbe;
  enum class Goal { Sent, Headers, Data };
  enum class State { Setup, Sending, Sent, Answered, Finished, Failed };

  // Records the failure (the first one stays); `reason` replaces the kind's name in the
  // reason, which gets the address it concerns.
  bool Fail(ErrorKind kind, std::string message, int curl_code = 0, std::string_view reason = {});
  std::string Reason(ErrorKind kind, std::string_view what) const;
  // Fails with the transfer's libcurl result; `easy` and `headers_seen` classify it.
  bool FailFromCurl(void* easy, bool headers_seen);  // easy: the libcurl handle, or null
  // Gives back this request's connection slot of its origin, if it holds one.
  void ReleaseSlot();
  bool StartHop();
  // Lets go of the hop's channel: back to the session's pool when `keep_channel` (parked when
  // the rest of a small body is still to come), else closed.
  void EndHop(bool keep_channel);
  bool WorthDraining() const;
  // Whether the hop's TCP connection is up (a TLS handshake may still run on it).
  bool TcpConnected() const;
  bool Drive(Goal goal);
  bool GoalReached(Goal goal) const;
  bool FollowUp();
  // Whether the next hop would carry a body or header lines of the caller's beyond those that
  // only negotiate the answer, or the address asked for had a query.
  bool CarriesCallerData() const;
  void Emit(RequestEvent event, std::string_view text);
  void ConfigureEasy();

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnPrereq(void* self, char*, char*, int, int);

  std::shared_ptr<Session> session_;
  std::string method_ = "GET";
  std::string url_;
  HeaderFields request_headers_;
  std::string body_;
  std::string user_, password_;
  Timeouts timeouts_;
  std::vector<std::string> accept_types_{"*/*"};
  bool follow_ = true;
  int use_cookies_ = -1;  // -1: the session's choice
  std::function<void(RequestEvent, std::string_view)> on_event_;
  std::function<bool(std::string&, std::string&)> credentials_provider_;

  State state_ = State::Setup;
  Error error_;
  std::string origin_slot_;  // the origin whose server slot is held
  std::unique_ptr<detail::Channel> channel_;
  ::curl_slist* header_list_ = nullptr;
  std::vector<std::string> sent_lines_;
  std::string host_;
  bool secure_ = false;
  bool query_given_ = false;  // the address given to Send has a query
  bool basic_auth_ = false;  // send the credentials preemptively on this hop
  bool auth_asked_ = false;
  bool request_sent_ = false;  // a hop's request began to go out (see last_exchange.h)

  // Hop state, written by libcurl's callbacks on the calling thread.
  bool connected_ = false;
  bool headers_done_ = false;
  bool done_ = false;
  bool reused_ = false;
  int curl_result_ = 0;
  bool header_overflow_ = false;
  std::chrono::steady_clock::time_point last_activity_;
  std::chrono::steady_clock::time_point tcp_up_;  // when the TCP connection was seen up
  std::chrono::steady_clock::time_point deadline_;  // of the whole exchange (total_ms), set by Send
  long long uploaded_ = 0;
  long long hop_body_size_ = 0;
  std::string header_block_;
  char curl_message_[256] = {};  // libcurl's detailed text of the last failure
  std::string pending_connect_event_;
  bool sending_event_pending_ = false;

  // The answer.
  int status_ = 0;
  std::string reason_, version_, raw_headers_;
  HeaderFields headers_;
  int redirects_ = 0;
  std::string buffer_;
  size_t buffer_pos_ = 0;

  // Abort from other threads: the flag, and the multi handle to wake while one is driven.
  std::atomic<bool> aborted_{false};
  std::mutex wake_lock_;
  void* wake_multi_ = nullptr;
};

}  // namespace orvo::http
