/*
 * Carries one HTTP exchange over libcurl's multi interface on the caller's thread: sending,
 * waiting for the headers and reading the body are goals of one drive loop. Each address visited
 * is a hop, which takes a channel from the session, configures its easy handle, drives it, then
 * gives the channel back or drops it. Redirects and a Basic challenge end one hop and start the
 * next inside the receive step. Receiving and reading run the earlier steps themselves when
 * needed. The first failure is kept, and later sends, receives and reads fail with it. An abort
 * sets an atomic flag and wakes the poll under a lock.
 */
#include <orvo/platform/http/request.h>

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include <orvo/platform/http/channel.h>
#include <orvo/platform/http/curl_error.h>
#include <orvo/platform/http/last_error.h>
#include <orvo/platform/http/last_exchange.h>
#include <orvo/platform/http/server_slots.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/tls_trust.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/rtl/warnings.h>

namespace orvo::http {
namespace {

// libcurl writes up to CURL_ERROR_SIZE bytes through the pointer given in ConfigureEasy and never
// learns the array's size, so a libcurl header with a larger value has to stop the build.
static_assert(CURL_ERROR_SIZE <= 256, "the message buffer of Request must hold libcurl's texts");

using Clock = std::chrono::steady_clock;

// Longest single wait in the drive loop; an abort wakes it at once in any case.
constexpr int kMaxPollMs = 1000;


bool HasHeader(const HeaderFields& fields, std::string_view name) { return FindHeader(fields, name) != nullptr; }

// Statuses such as 300 and 304 are not in the list, so those answers reach the caller as they are.
bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header lines that only say what kind of answer is wanted or what the body is: they carry
// nothing of the caller's and may go to any server.
bool IsNegotiationHeader(std::string_view name) {
  // A closed list: a name not on it, such as Authorization, Cookie or a private one, counts as the
  // caller's own in CarriesCallerData and stops a redirect to another origin.
  for (std::string_view harmless : {"Accept", "Accept-Encoding", "Accept-Language", "Content-Type", "User-Agent"})
    if (EqualsIgnoreCase(name, harmless)) return true;
  return false;
}

std::string StripFragment(const std::string& url) {
  size_t hash = url.find('#');
  return hash == std::string::npos ? url : url.substr(0, hash);
}

}  // namespace

bool detail::ResolveLocation(const std::string& base, const std::string& location, std::string& out) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, base.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK;
  char* text = nullptr;
  ok = ok && curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK;
  if (ok) out = text;
  // text is still null when a step before it failed, which curl_free accepts.
  curl_free(text);
  curl_url_cleanup(u);
  return ok;
}

// Walks through each WWW-Authenticate field, since a server may send several, and through each
// list element inside it. In 'Digest realm="a, Basic", Basic realm="x"' the first "Basic" lies in
// a quoted string and is passed over; the second one stands as a scheme and gives true.
bool detail::AsksForBasic(const HeaderFields& headers) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (size_t i = 0; const HeaderField* f = FindHeader(headers, "WWW-Authenticate", i); ++i) {
    const std::string_view v = f->value;
    size_t p = 0;
    while (p < v.size()) {
      // One list element: a token, then up to the next comma outside a quoted string. A token
      // that a blank, a comma or the end follows, and no "=", names a challenge's scheme.
      while (p < v.size() && blank(v[p])) ++p;
      size_t end = p;
      while (end < v.size() && IsToken(v.substr(end, 1))) ++end;
      size_t next = end;
      while (next < v.size() && blank(v[next])) ++next;
      // Both 'realm="x"' and 'realm = "x"' are parameters: the first has "=" directly after the
      // token, the second after blanks, which is why next looks past them.
      const bool scheme = end > p && (end == v.size() || blank(v[end]) || v[end] == ',') &&
                          (next == v.size() || v[next] != '=');
      if (scheme && EqualsIgnoreCase(v.substr(p, end - p), "Basic")) return true;
      bool quoted = false;
      // Starting at the token's end, not at p, skips what has been read. Even an empty token moves
      // p on, as the comma or another character is stepped over, so the outer loop ends on odd
      // input too.
      for (p = end; p < v.size() && (quoted || v[p] != ','); ++p) {
        // A backslash in a quoted string hides the character after it, so an escaped quote does
        // not close the string. As the last character it moves p past the end, which the loop
        // conditions allow.
        if (quoted && v[p] == '\\')
          ++p;
        else if (v[p] == '"')
          quoted = !quoted;
      }
      ++p;  // past the comma
    }
  }
  return false;
}

using detail::ResolveLocation;

namespace {

// The connect time-out in force: 0 and anything above the bound mean the bound.
uint32_t ConnectMs(const Timeouts& t) {
  // The slot wait in Send, libcurl's own limit and the failure text take their value from here, so
  // they agree on the time in force.
  return t.connect_ms == 0 ? kMaxConnectTimeoutMs : std::min(t.connect_ms, kMaxConnectTimeoutMs);
}

}  // namespace

// A null session falls back to the shared one; the later uses of session_ have no null check of
// their own.
Request::Request(std::shared_ptr<Session> session) : session_(session ? std::move(session) : Session::Shared()) {
  detail::EnsureCurl();
}

// A request dropped halfway may still leave its connection to the session. After a failure the
// channel has been dropped already and both calls find nothing to do.
Request::~Request() {
  EndHop(state_ != State::Failed);
  ReleaseSlot();
}

// An empty origin_slot_ means that no slot is held. Clearing it makes a repeated call harmless,
// which matters because Fail, the end of Read and the destructor each come here.
void Request::ReleaseSlot() {
  if (origin_slot_.empty()) return;
  detail::ServerSlots::Instance().Release(origin_slot_);
  origin_slot_.clear();
}

// Turns curl_result_ into an Error. The text libcurl wrote for this transfer is preferred to the
// general one for the code; special causes are tested before the general kind is used. easy may be
// null, in which case the system's error number is not asked for.
bool Request::FailFromCurl(void* easy, bool headers_seen) {
  auto code = static_cast<CURLcode>(curl_result_);
  std::string message = curl_message_[0] ? curl_message_ : curl_easy_strerror(code);
  ErrorKind kind = detail::KindFromCurl(code, easy, headers_seen, message);
  std::string reason;
  if (kind == ErrorKind::Connect && easy) {
    // The system's word for it: "connection refused", "no route to host", ...
    long os_error = 0;
    curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_OS_ERRNO, &os_error);
    if (os_error != 0) {
      reason = std::strerror(static_cast<int>(os_error));
      // "Connection refused" becomes "connection refused", to read well with the host in brackets
      // after it. The cast to unsigned char is needed because tolower is undefined for negative
      // values.
      if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
  } else if (kind == ErrorKind::Timeout) {
    // libcurl is given only the connect limit; the send, receive and total limits are kept by
    // Drive, which reports them itself.
    reason = "timed out after " + DurationText(ConnectMs(timeouts_)) + " connecting";
  }
  // OnHeader stops an oversized block by returning 0, which libcurl reports as a mere write error.
  // The flag holds the real cause and so is tested before the code.
  if (header_overflow_)
    return Fail(ErrorKind::HeaderOverflow, "the header lines are larger than " + std::to_string(kMaxHeaderBytes) + " bytes",
                curl_result_);
  // libcurl refuses a single header line past its own limit (100 KiB) as out of memory.
  if (code == CURLE_OUT_OF_MEMORY && connected_ && !headers_done_)
    return Fail(ErrorKind::HeaderOverflow, "a header line is larger than " + std::to_string(CURL_MAX_HTTP_HEADER) + " bytes",
                curl_result_);
  // libcurl's header store refuses a continuation line before the first field this way; no
  // other argument of ours can be wrong once the answer is coming in.
  if (code == CURLE_BAD_FUNCTION_ARGUMENT && connected_ && !headers_done_)
    return Fail(ErrorKind::BadResponse, "the header block starts with a continuation line", curl_result_);
  return Fail(kind, message, curl_result_, reason);
}

void Request::SetMethod(std::string method) { method_ = std::move(method); }
void Request::SetUrl(std::string url) { url_ = std::move(url); }

// A refused line fails the whole request, not just this call: the state becomes Failed and a later
// Send returns false.
bool Request::AddHeader(std::string_view name, std::string_view value) {
  std::string why = CheckHeader(name, value);
  if (!why.empty()) return Fail(ErrorKind::InvalidHeader, why);
  request_headers_.push_back({std::string(name), std::string(value)});
  return true;
}

bool Request::AddHeaderLine(std::string_view line) {
  std::string why = CheckHeaderLine(line);
  if (!why.empty()) return Fail(ErrorKind::InvalidHeader, why);
  request_headers_.push_back(SplitHeaderLine(line));
  return true;
}

bool Request::AddHeaderText(std::string_view text) {
  // Checked as a whole first, so that a refused text adds no line at all.
  std::vector<std::string_view> lines = SplitHeaderText(text);
  for (std::string_view line : lines) {
    std::string why = CheckHeaderLine(line);
    if (!why.empty()) return Fail(ErrorKind::InvalidHeader, why);
  }
  // A lone CR (not part of a CR LF) survives the split and is refused above; a NUL anywhere too.
  for (std::string_view line : lines) request_headers_.push_back(SplitHeaderLine(line));
  return true;
}

void Request::SetBody(std::string body) { body_ = std::move(body); }

void Request::SetCredentials(std::string user, std::string password) {
  user_ = std::move(user);
  password_ = std::move(password);
}

void Request::SetTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }
void Request::SetAcceptTypes(std::vector<std::string> types) { accept_types_ = std::move(types); }
void Request::SetFollowRedirects(bool follow) { follow_ = follow; }
// use_cookies_ has three states: negative until this is called, when the session's option decides,
// then 0 or 1, which overrides the session.
void Request::SetUseCookies(bool use) { use_cookies_ = use ? 1 : 0; }

void Request::SetEventHandler(std::function<void(RequestEvent, std::string_view)> handler) {
  on_event_ = std::move(handler);
}

void Request::SetCredentialsProvider(std::function<bool(std::string&, std::string&)> provider) {
  credentials_provider_ = std::move(provider);
}

// The flag is stored before the wake, so a loop that wakes finds it set. An abort that arrives
// just before the poll is not lost either, because libcurl lets the next poll return at once.
void Request::Abort() {
  aborted_.store(true);
  std::lock_guard guard(wake_lock_);
  // wake_multi_ is set only while this request uses the channel, and it is changed under the same
  // lock. A wake therefore never touches a handle that has gone back to the session or been
  // destroyed.
  if (wake_multi_) curl_multi_wakeup(static_cast<CURLM*>(wake_multi_));
}

// Builds the short text for the user: the given words, or the kind's name when there are none,
// followed by whatever helps to find the place, such as "timed out after ... (host and port)".
std::string Request::Reason(ErrorKind kind, std::string_view what) const {
  std::string reason = what.empty() ? std::string(ErrorKindName(kind)) : std::string(what);
  switch (kind) {
    case ErrorKind::InvalidHeader:
    case ErrorKind::RedirectCrossOrigin:  // names the other origin itself
    case ErrorKind::Aborted:
    case ErrorKind::OutOfMemory:
    case ErrorKind::Internal: return reason;
    case ErrorKind::InvalidUrl:
    // An address that could not be used may have no host to name, so the address itself is shown,
    // in the form AddressForMessages gives it.
    case ErrorKind::UnsupportedScheme: return reason + " (" + AddressForMessages(url_) + ")";
    // A name lookup has nothing to do with the port, so only the host is named.
    case ErrorKind::Resolve: {
      UrlParts parts;
      CrackUrl(url_, false, parts, kNoUrlLimits);
      return reason + " (" + parts.host + ")";
    }
    default: return reason + " (" + HostAndPort(url_) + ")";
  }
}

// Always returns false, so that callers can write "return Fail(...)". Only the first failure is
// recorded; a later one still runs the clean-up below, which does nothing when channel and slot
// are gone.
bool Request::Fail(ErrorKind kind, std::string message, int curl_code, std::string_view reason) {
  if (state_ != State::Failed) {
    // A header line refused is its own reason.
    std::string why = Reason(kind, kind == ErrorKind::InvalidHeader && reason.empty() ? message : reason);
    // message is moved from here, so the reason, which may be a copy of it, has to be built
    // before.
    error_ = Error{kind, std::move(message), curl_code, std::move(why)};
    state_ = State::Failed;
    ExchangeRecord& record = detail::MutableLastExchange();
    record.error = kind;
    record.request_sent = request_sent_;
    record.reason = error_.reason;
  }
  // The channel is not kept: after a failure its connection may be in the middle of an exchange.
  EndHop(false);
  ReleaseSlot();
  return false;
}

void Request::Emit(RequestEvent event, std::string_view text) {
  if (on_event_) on_event_(event, text);
}

// Only the Setup state does any work. A repeated call after success returns true without sending
// again, and one after a failure returns false.
bool Request::Send() {
  if (state_ == State::Failed) return false;
  if (state_ != State::Setup) return true;
  // The method goes into the request line as it stands, so a blank or a line end in it would
  // change the request; a token can hold neither.
  if (!IsToken(method_)) return Fail(ErrorKind::InvalidHeader, "\"" + method_ + "\" is not a valid method");
  UrlParts parts;
  switch (CrackUrl(url_, false, parts, kNoUrlLimits)) {
    case UrlError::None: break;
    case UrlError::UnsupportedScheme: return Fail(ErrorKind::UnsupportedScheme, "the address does not use http or https");
    default: return Fail(ErrorKind::InvalidUrl, "the address is not valid");
  }
  if (aborted_) return Fail(ErrorKind::Aborted, "aborted");
  // One point in time for the whole exchange, counted from here and not renewed by redirects. It
  // is set only when total_ms is not 0, so each use tests that first.
  if (timeouts_.total_ms != 0) deadline_ = Clock::now() + std::chrono::milliseconds(timeouts_.total_ms);
  // The query of the address asked for ("?" up to a fragment), which may hold credentials.
  std::string_view extra = parts.extra;
  // "?a=1" counts as a query; "?" alone and "?#top" do not. This is decided once, for the caller's
  // address: a query that a server puts into a redirect is not the caller's data.
  query_given_ = extra.size() > 1 && extra.front() == '?' && extra[1] != '#';

  std::string origin = OriginOf(parts);
  uint32_t connect_ms = ConnectMs(timeouts_);
  const auto start = Clock::now();
  // The wait for a slot ends at the earlier of two limits: with a connect time-out of 5000 ms and
  // a total of 3000 ms it lasts about 3 seconds, and the failure text names that shorter time.
  auto slot_deadline = start + std::chrono::milliseconds(connect_ms);
  if (timeouts_.total_ms != 0) slot_deadline = std::min(slot_deadline, deadline_);
  // No multi handle is in use yet that Abort could wake, so the predicate is what lets an abort
  // reach this wait.
  auto outcome = detail::ServerSlots::Instance().Acquire(origin, slot_deadline, [this] { return aborted_.load(); });
  if (outcome == detail::ServerSlots::Outcome::Aborted) return Fail(ErrorKind::Aborted, "aborted");
  if (outcome == detail::ServerSlots::Outcome::TimedOut)
    return Fail(ErrorKind::Timeout, "no connection to the server became free in time", 0,
                "no connection became free within " + DurationText(static_cast<uint32_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(slot_deadline - start).count())));
  // Stored only after success, so ReleaseSlot never gives back a slot that was not obtained.
  origin_slot_ = origin;

  state_ = State::Sending;
  if (!StartHop()) return false;
  if (!Drive(Goal::Sent)) return false;
  state_ = State::Sent;
  return true;
}

// Starts a transfer for the present url_: takes a channel, waits for leftovers on it, clears the
// hop's fields, configures the handle and adds it to the multi. An earlier hop must have been
// ended, since channel_ is overwritten. On false the request has failed.
bool Request::StartHop() {
  UrlParts parts;
  if (CrackUrl(url_, false, parts, kNoUrlLimits) != UrlError::None) return Fail(ErrorKind::InvalidUrl, "the address is not valid");
  host_ = parts.host;
  secure_ = parts.scheme == Scheme::Https;

  bool cookies = use_cookies_ < 0 ? session_->options().process_cookies : use_cookies_ == 1;
  const SessionOptions& so = session_->options();
  // Requests share a channel only if origin, extra CA file, cookie use and proxy settings all
  // agree. Leaving one out could put a request on a connection made under other trust or through
  // another proxy. The line feeds keep neighbouring parts from running together.
  std::string key = OriginOf(parts) + "\n" + (secure_ ? ExtraCaFile() : std::string()) + "\n" + (cookies ? "c" : "") +
                    "\n" + std::to_string(static_cast<int>(so.proxy_mode)) + so.proxy + "\n" + so.proxy_bypass;
  try {
    channel_ = session_->TakeChannel(key);
  } catch (const std::bad_alloc&) {
    return Fail(ErrorKind::OutOfMemory, "no memory for a connection");
  }
  // A parked channel still has the rest of an earlier answer to read, which has to be dealt with
  // before the handle is used again.
  if (channel_->parked()) {
    {
      // Lets Abort cut the drain wait short. The pointer is taken back right after, as the
      // configuration that follows does not poll.
      std::lock_guard guard(wake_lock_);
      wake_multi_ = channel_->multi;
    }
    // Leftovers of another request may delay this one only up to the drain limit, and never past
    // its own total deadline.
    auto until = Clock::now() + std::chrono::milliseconds(detail::Channel::kMaxDrainWaitMs);
    if (timeouts_.total_ms != 0) until = std::min(until, deadline_);
    bool settled = channel_->Settle(until, aborted_);
    {
      std::lock_guard guard(wake_lock_);
      wake_multi_ = nullptr;
    }
    if (!settled) return Fail(ErrorKind::Aborted, "aborted");
  }

  // Everything that describes one answer starts afresh. request_sent_, redirects_ and auth_asked_
  // are not reset here, since they belong to the exchange as a whole.
  connected_ = headers_done_ = done_ = reused_ = header_overflow_ = false;
  sending_event_pending_ = false;
  curl_result_ = CURLE_OK;
  uploaded_ = 0;
  header_block_.clear();
  curl_message_[0] = '\0';
  status_ = 0;
  reason_.clear();
  version_.clear();
  raw_headers_.clear();
  headers_.clear();
  buffer_.clear();
  buffer_pos_ = 0;

  ConfigureEasy();
  CURL* easy = channel_->easy;
  // After every reset: libcurl's reset also detaches the share.
  curl_easy_setopt(easy, CURLOPT_SHARE, detail::ProcessShare());
  if (cookies) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");

  Emit(RequestEvent::Connecting, host_);
  // The handler may have called Abort. There was nothing to wake then, so the flag is the only
  // trace of it.
  if (aborted_) return Fail(ErrorKind::Aborted, "aborted");
  // The zero time means that the TCP connection has not been seen up yet; Drive fills it in for
  // the handshake limit.
  tcp_up_ = {};
  if (curl_multi_add_handle(channel_->multi, easy) != CURLM_OK) return Fail(ErrorKind::Internal, "the transfer could not start");
  std::lock_guard guard(wake_lock_);
  wake_multi_ = channel_->multi;
  return true;
}

// The handle comes from a channel that may have served other requests, so it is reset and each
// option set again on every hop. The reset leaves open connections alone. Callback pointers must
// stay valid until EndHop has detached or parked the transfer.
void Request::ConfigureEasy() {
  CURL* easy = channel_->easy;
  // libcurl's reset drops the list of cookie files without freeing it; clearing it first does.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
  curl_easy_reset(easy);
  // libcurl copies string options, so the temporary may end with this statement. The body and the
  // header list further down are not copied.
  curl_easy_setopt(easy, CURLOPT_URL, StripFragment(url_).c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  // Without this libcurl may use signals for time-outs in name lookups, which does not suit a
  // program with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);  // an abort never waits for a resolver thread
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // The body is handed on as it came over the wire, so a Content-Encoding is left for the caller
  // to undo.
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // Otherwise OnHeader would see a proxy's "200" answer to CONNECT, take it for the final answer
  // and set headers_done_ before the server had said anything.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed here, hop by hop
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curl_message_);
  uint32_t connect_ms = ConnectMs(timeouts_);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_ms));

  // Verification stays on whatever happens; the extra CA file only adds trust.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host asked for; a valid chain alone is not
  // enough.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, detail::AddExtraCertificates);

  // For a mode other than these two no proxy option is set, and libcurl goes by its proxy
  // environment variables.
  const SessionOptions& so = session_->options();
  if (so.proxy_mode == ProxyMode::Direct) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  } else if (so.proxy_mode == ProxyMode::Named) {
    curl_easy_setopt(easy, CURLOPT_PROXY, so.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, so.proxy_bypass.c_str());
  }

  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Request::OnPrereq);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &detail::Channel::OpenSocket);
  // The socket callbacks get the channel, not the request, because a kept connection can be closed
  // long after this request has ended.
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, channel_.get());
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &detail::Channel::CloseSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, channel_.get());

  // Method and body.
  bool head = method_ == "HEAD";
  // HEAD never sends a body. POST, PUT and PATCH send one even when it is empty, so that a length
  // of 0 is stated; other methods, such as DELETE, send one only if it has bytes.
  bool with_body = !head && (!body_.empty() || method_ == "POST" || method_ == "PUT" || method_ == "PATCH");
  hop_body_size_ = with_body ? static_cast<long long>(body_.size()) : 0;
  if (head) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (with_body) {
    // The size is given explicitly because the body may contain NUL bytes, at which libcurl would
    // otherwise stop counting.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    // libcurl keeps this pointer and does not copy, so body_ must not change while the transfer
    // can still read it.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.data());
    // The option above has made this a POST in libcurl's eyes; this replaces only the word in the
    // request line.
    if (method_ != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_.c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (method_ != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_.c_str());
  }

  // Credentials are held back at first: basic_auth_ becomes true only when FollowUp has seen a 401
  // that asks for Basic.
  if (!user_.empty() && basic_auth_) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password_.c_str());
  }

  // Header lines: the caller's, then removals of what libcurl would add on its own.
  if (!HasHeader(request_headers_, "User-Agent")) curl_easy_setopt(easy, CURLOPT_USERAGENT, session_->user_agent().c_str());
  sent_lines_.clear();
  for (const HeaderField& field : request_headers_) {
    // The length always follows the body: a caller's line could contradict it.
    if (EqualsIgnoreCase(field.name, "Content-Length")) continue;
    // libcurl reads "Name:" (also with only blanks after it) as "remove Name" and sends
    // "Name;" as an empty header; a value of blanks is an empty value on the wire anyway.
    bool blank = field.value.find_first_not_of(" \t") == std::string::npos;
    sent_lines_.push_back(blank ? field.name + ";" : field.name + ": " + field.value);
  }
  // "Expect:" is the removal form. It keeps libcurl from announcing a larger body with "Expect:
  // 100-continue" and then waiting for the server's leave to send it.
  if (!HasHeader(request_headers_, "Expect")) sent_lines_.push_back("Expect:");
  if (!HasHeader(request_headers_, "Accept")) {
    if (accept_types_.empty()) {
      sent_lines_.push_back("Accept:");
    } else if (accept_types_ != std::vector<std::string>{"*/*"}) {
      std::string value;
      for (const auto& type : accept_types_) value += (value.empty() ? "" : ", ") + type;
      sent_lines_.push_back("Accept: " + value);
    }
  }
  // Stops libcurl from labelling the body as form data, its default for a POST, when the caller
  // has not said what it is.
  if (with_body && !HasHeader(request_headers_, "Content-Type")) sent_lines_.push_back("Content-Type:");
  if (header_list_) curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  for (const std::string& line : sent_lines_) {
    curl_slist* next = curl_slist_append(header_list_, line.c_str());
    if (!next) break;
    header_list_ = next;
  }
  // libcurl keeps the pointer, so the list has to outlive the transfer: EndHop frees it after
  // removing the handle, or passes it on with a parked channel.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_);
}

// Tells whether reading the rest of the answer is cheaper than losing the connection: the headers
// must be in, the transfer unfinished and without error, and the remainder bounded or at least
// marked by its own end.
bool Request::WorthDraining() const {
  if (!headers_done_ || done_ || curl_result_ != CURLE_OK) return false;
  CURL* easy = channel_->easy;
  curl_off_t up = 0, length = -1, down = 0;
  // Only once the whole request is out: libcurl may still read an unsent body otherwise.
  if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up) != CURLE_OK || up < hop_body_size_) return false;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
  // A length of -1 means unknown. With a length of 50000 and 42000 bytes received, 8000 are left
  // to compare with the drain limit.
  if (length >= 0) return length - down <= static_cast<curl_off_t>(detail::Channel::kMaxDrainBytes);
  // Without a length only a chunked body ends before the connection does.
  const HeaderField* coding = FindHeader(headers_, "Transfer-Encoding");
  return coding && coding->value.find("chunked") != std::string::npos;
}

// Ends the present hop, and may be called when there is none. With keep_channel the channel goes
// back to the session for reuse; without it the channel is dropped together with its connection.
void Request::EndHop(bool keep_channel) {
  {
    std::lock_guard guard(wake_lock_);
    // Comes first, so that an abort arriving later cannot wake a multi handle that another request
    // has taken over or that no longer exists.
    wake_multi_ = nullptr;
  }
  if (channel_) {
    if (keep_channel && WorthDraining()) {
      // The rest of a small body is still on its way: drained by the next request of this
      // origin, so that the kept-alive connection survives an answer read only in part.
      channel_->Park(header_list_);
      // The parked channel owns the list now; clearing the pointer keeps the code below from
      // freeing it while the transfer still uses it.
      header_list_ = nullptr;
    } else {
      // Has to precede the freeing of the header list, which the attached handle still points to.
      curl_multi_remove_handle(channel_->multi, channel_->easy);
    }
    if (keep_channel) {
      session_->ReturnChannel(std::move(channel_));
    } else {
      channel_.reset();
    }
  }
  if (header_list_) {
    curl_slist_free_all(header_list_);
    header_list_ = nullptr;
  }
}

// getpeername succeeds only once the socket has a peer, so it tells a finished TCP connect from
// one under way, at a stage where no callback of this class has reported anything yet.
bool Request::TcpConnected() const {
  curl_socket_t fd = channel_->opened_socket;
  if (fd == CURL_SOCKET_BAD) return false;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

bool Request::GoalReached(Goal goal) const {
  switch (goal) {
    // An answer that arrives before the body is fully out also counts as sent, since a server may
    // refuse early. Without a body the size is 0, and the goal is reached as soon as OnPrereq has
    // run.
    case Goal::Sent: return headers_done_ || (connected_ && uploaded_ >= hop_body_size_);
    case Goal::Headers: return headers_done_;
    case Goal::Data: return buffer_pos_ < buffer_.size();
  }
  return false;
}

// Runs the transfer until the goal is reached, the transfer ends or a limit passes. For body data,
// true may also mean that the transfer ended without more bytes, so Read looks at the buffer and
// at curl_result_ afterwards.
bool Request::Drive(Goal goal) {
  CURLM* multi = channel_->multi;
  CURL* easy = channel_->easy;
  // Inactivity is counted anew from each call, so time the caller spends between two reads is not
  // held against the server.
  last_activity_ = Clock::now();
  for (;;) {
    if (aborted_) return Fail(ErrorKind::Aborted, "aborted");
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) return Fail(ErrorKind::Internal, curl_multi_strerror(mc));
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        done_ = true;
        curl_result_ = msg->data.result;
      }
    }
    // OnPrereq only leaves a note, and the handler is called here, when libcurl's own code is no
    // longer on the stack.
    if (sending_event_pending_) {
      sending_event_pending_ = false;
      Emit(RequestEvent::Sending, host_);
      if (aborted_) return Fail(ErrorKind::Aborted, "aborted");
    }
    // Sent bytes have no callback here, so a changed count is what shows activity while sending.
    // Received bytes are noted in OnHeader and OnBody.
    curl_off_t up = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up) == CURLE_OK && up != uploaded_) {
      uploaded_ = up;
      last_activity_ = Clock::now();
    }

    // Tested before done_, so that body bytes which came in just before a connection broke are
    // delivered first; the error is reported once they have been read.
    if (GoalReached(goal)) return true;
    if (done_) {
      if (curl_result_ != CURLE_OK) return FailFromCurl(easy, headers_done_ || !header_block_.empty());
      if (!headers_done_) return Fail(ErrorKind::BadResponse, "the server's answer had no headers");
      return true;  // the whole answer is in; a body goal ends at its end
    }

    // The TCP connect is bounded by libcurl's connect time-out; a TLS handshake, sending and
    // receiving by inactivity (the handshake waits for the server as a receive does).
    uint32_t limit = 0;
    const char* what = "";
    Clock::time_point since = last_activity_;
    // After the connect, the send limit applies until the whole body is out and the receive limit
    // from then on. A limit of 0 means none, which leaves only the total deadline.
    if (connected_) {
      bool sent = uploaded_ >= hop_body_size_;
      limit = sent ? timeouts_.receive_ms : timeouts_.send_ms;
      what = sent ? "no answer data arrived in time" : "the request could not be sent in time";
    } else if (secure_ && timeouts_.receive_ms != 0 && TcpConnected()) {
      if (tcp_up_ == Clock::time_point{}) tcp_up_ = Clock::now();
      limit = timeouts_.receive_ms;
      what = "the server did not complete the TLS handshake in time";
      // The handshake is timed from when TCP was first seen up, not from the start of the connect:
      // with TCP up at 4 s and a receive limit of 10 s it may last until 14 s.
      since = std::max(last_activity_, tcp_up_);
    }
    int wait_ms = kMaxPollMs;
    if (limit != 0) {
      auto deadline = since + std::chrono::milliseconds(limit);
      auto now = Clock::now();
      if (now >= deadline) return Fail(ErrorKind::Timeout, what, 0, "timed out after " + DurationText(limit));
      // The cast rounds down, so 0.4 ms left would give a wait of 0 and a busy loop. With the 1
      // added, 2.7 ms left becomes a wait of 3 ms, just past the deadline.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      wait_ms = static_cast<int>(std::min<long long>(wait_ms, left));
    }
    if (timeouts_.total_ms != 0) {
      auto now = Clock::now();
      if (now >= deadline_)
        return Fail(ErrorKind::Timeout, "the exchange did not end in time", 0, "timed out after " + DurationText(timeouts_.total_ms));
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count() + 1;
      wait_ms = static_cast<int>(std::min<long long>(wait_ms, left));
    }
    // Returns early on socket activity, for a timer of libcurl's own or on a wake from Abort; the
    // loop then checks everything again from the top.
    mc = curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    if (mc != CURLM_OK) return Fail(ErrorKind::Internal, curl_multi_strerror(mc));
  }
}

// Each turn waits for one answer's headers and lets FollowUp decide whether it is the one for the
// caller. Calls after the answer is in return true at once, and one before Send sends first.
bool Request::ReceiveResponse() {
  if (state_ == State::Failed) return false;
  if (state_ == State::Setup && !Send()) return false;
  if (state_ == State::Answered || state_ == State::Finished) return true;
  for (;;) {
    if (!Drive(Goal::Headers)) return false;
    if (state_ == State::Failed) return false;
    bool restarted = FollowUp();
    // FollowUp returns false both when the answer stands and when it failed, so the state has to
    // tell the two apart.
    if (state_ == State::Failed) return false;
    if (restarted) continue;
    long connects = 0;
    curl_easy_getinfo(channel_->easy, CURLINFO_NUM_CONNECTS, &connects);
    // No new connection was made for this hop, so a kept one carried it.
    reused_ = connects == 0;
    state_ = State::Answered;
    ExchangeRecord& record = detail::MutableLastExchange();
    record.request_sent = request_sent_;
    record.status = status_;
    const HeaderField* retry_after = FindHeader(headers_, "Retry-After");
    // A missing field stores an empty text, so that no value from an earlier exchange stays in the
    // record.
    record.retry_after = retry_after ? retry_after->value : std::string();
    Emit(RequestEvent::Headers, {});
    if (aborted_) return Fail(ErrorKind::Aborted, "aborted");
    return true;
  }
}

bool Request::CarriesCallerData() const {
  if (!body_.empty() || query_given_) return true;
  return std::any_of(request_headers_.begin(), request_headers_.end(), [](const HeaderField& f) {
    // ConfigureEasy leaves the caller's Content-Length out, so it cannot reach the other server.
    return !IsNegotiationHeader(f.name) && !EqualsIgnoreCase(f.name, "Content-Length");  // never sent as given
  });
}

// Returns true when it has started another hop for a redirect or a Basic challenge. The limits and
// the address are checked before the old hop is ended.
bool Request::FollowUp() {
  if (follow_ && IsRedirectStatus(status_)) {
    const HeaderField* location = FindHeader(headers_, "Location");
    // Without a target there is nothing to follow, and the redirect answer itself goes to the
    // caller.
    if (!location || location->value.empty()) return false;
    if (redirects_ >= kMaxRedirects) return Fail(ErrorKind::RedirectFailed, "too many redirects");
    std::string next;
    UrlParts parts;
    if (!ResolveLocation(url_, location->value, next) || CrackUrl(next, false, parts, kNoUrlLimits) != UrlError::None)
      return Fail(ErrorKind::RedirectFailed, "the redirect names an unusable address");
    if (secure_ && parts.scheme != Scheme::Https)
      return Fail(ErrorKind::RedirectInsecure, "a redirect from https to http was refused");
    // A 303 turns everything but HEAD into GET, while 301 and 302 do so only for POST; 307 and 308
    // repeat method and body. It comes before the origin check: a POST answered by 302 has already
    // lost its body there, so that body no longer blocks the redirect.
    if ((status_ == 303 && method_ != "HEAD") || ((status_ == 301 || status_ == 302) && method_ == "POST")) {
      method_ = "GET";
      body_.clear();
      std::erase_if(request_headers_, [](const HeaderField& f) {
        return EqualsIgnoreCase(f.name, "Content-Type") || EqualsIgnoreCase(f.name, "Content-Length");
      });
    }
    UrlParts old_parts;
    CrackUrl(url_, false, old_parts, kNoUrlLimits);
    if (OriginOf(old_parts) != OriginOf(parts)) {
      if (CarriesCallerData()) {
        std::string origin = (parts.scheme == Scheme::Https ? "https://" : "http://") + HostAndPort(next);
        const std::string why = "the request carries the caller's header lines, body or query";
        return Fail(ErrorKind::RedirectCrossOrigin, "a redirect to another origin (" + origin + ") was refused: " + why,
                    0, "redirect to another origin refused, " + why + " (" + origin + ")");
      }
      // The credentials were meant for the old origin and must not be offered to the new one.
      user_.clear();
      password_.clear();
      basic_auth_ = false;
    }
    ++redirects_;
    Emit(RequestEvent::Redirecting, next);
    if (aborted_) return Fail(ErrorKind::Aborted, "aborted");
    // The connection is kept if the transfer had no error so far; EndHop then parks a short unread
    // rest of the redirect's body.
    EndHop(curl_result_ == CURLE_OK);
    url_ = next;
    return StartHop();
  }
  // Once basic_auth_ is set, a further 401 means that the credentials were refused. It goes to the
  // caller, which also keeps this from looping.
  if (status_ == 401 && !basic_auth_) {
    if (!detail::AsksForBasic(headers_)) return false;
    if (user_.empty() && credentials_provider_ && !auth_asked_) {
      // Set before the call, so the provider is asked at most once for each request, whatever it
      // answers.
      auth_asked_ = true;
      std::string user, password;
      if (credentials_provider_(user, password)) {
        user_ = std::move(user);
        password_ = std::move(password);
      }
    }
    // No user name from either source: the 401 stands as the answer.
    if (user_.empty()) return false;
    basic_auth_ = true;
    EndHop(curl_result_ == CURLE_OK);
    return StartHop();
  }
  return false;
}

// Returns the number of bytes copied, 0 at the end of the body or -1 after a failure. A size of 0
// also gives 0, without saying that the body has ended.
long Request::Read(void* buffer, size_t size) {
  if (state_ == State::Failed) return -1;
  if (state_ != State::Answered && state_ != State::Finished && !ReceiveResponse()) return -1;
  if (aborted_) {
    Fail(ErrorKind::Aborted, "aborted");
    return -1;
  }
  if (state_ == State::Finished || size == 0) return 0;
  // The network is used only when nothing is buffered, so a call may return fewer bytes than asked
  // for instead of waiting for more.
  if (buffer_pos_ == buffer_.size() && !done_ && !Drive(Goal::Data)) return -1;
  if (buffer_pos_ < buffer_.size()) {
    // The result is a long, which has 32 bits on some platforms, so a larger count is cut to fit
    // it. With 10 bytes buffered and a size of 4, three calls give 4, 4 and 2.
    size_t n = std::min({size, buffer_.size() - buffer_pos_, static_cast<size_t>(LONG_MAX)});
    std::memcpy(buffer, buffer_.data() + buffer_pos_, n);
    buffer_pos_ += n;
    if (buffer_pos_ == buffer_.size()) {
      buffer_.clear();
      buffer_pos_ = 0;
    }
    return static_cast<long>(n);
  }
  // A transfer that broke off is reported only now, after the bytes received before the break have
  // been handed out.
  if (curl_result_ != CURLE_OK) {
    FailFromCurl(channel_ ? channel_->easy : nullptr, true);
    return -1;
  }
  state_ = State::Finished;
  // The channel and the slot are given back at the end of the body, not at destruction, so that
  // another request to this server can go on while this object lives.
  EndHop(true);
  ReleaseSlot();
  return 0;
}

ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
size_t Request::OnHeader(char* data, size_t size, size_t count, void* self) {
  // libcurl calls this once for each complete header line, the empty one at the end included.
  // Returning n means to go on; another value ends the transfer.
  auto* r = static_cast<Request*>(self);
  size_t n = size * count;
  std::string_view line(data, n);
  r->last_activity_ = Clock::now();
  if (r->headers_done_) return n;  // trailers of a chunked body
  // A status line starts a new block, so what an earlier answer on this transfer left behind is
  // dropped.
  if (line.rfind("HTTP/", 0) == 0) r->header_block_.clear();
  std::string_view content = line;
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.remove_suffix(1);
  if (!content.empty()) {
    if (r->header_block_.size() + content.size() > kMaxHeaderBytes) {
      r->header_overflow_ = true;
      return 0;  // libcurl ends the transfer
    }
    // A CR or NUL left inside a line is a blank: it must not pass for a line end later on.
    for (char c : content) r->header_block_.push_back(c == '\r' || c == '\0' ? ' ' : c);
    r->header_block_.append("\r\n");
    return n;
  }
  // The empty line ends a block: an interim answer (1xx) is skipped, the next one is final.
  std::vector<std::string_view> lines = SplitHeaderText(r->header_block_);
  if (lines.empty()) return n;
  StatusLine status = ParseStatusLine(lines[0]);
  // After "100 Continue" the block is emptied and headers_done_ stays false, so the real answer
  // that follows is still read.
  if (status.status >= 100 && status.status < 200) {
    r->header_block_.clear();
    return n;
  }
  r->status_ = status.status;
  r->version_ = std::move(status.version);
  r->reason_ = std::move(status.reason);
  // The raw text handed on holds the lines as the fields were read: folds joined, a
  // continuation before any field dropped.
  std::string raw = std::string(lines[0]) + "\r\n";
  // The status line is in raw already and is no field, so it must not reach the unfolding.
  lines.erase(lines.begin());
  std::vector<std::string> unfolded = UnfoldHeaderLines(lines);
  for (const std::string& line : unfolded) raw.append(line).append("\r\n");
  r->headers_ = ParseHeaderFields(std::vector<std::string_view>(unfolded.begin(), unfolded.end()));
  r->raw_headers_ = std::move(raw) + "\r\n";
  // Set last, when status, fields and raw text are complete, because Drive takes this flag as the
  // sign that they can be used.
  r->headers_done_ = true;
  return n;
}
ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END

size_t Request::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* r = static_cast<Request*>(self);
  size_t n = size * count;
  r->last_activity_ = Clock::now();
  // Only appends; Read takes the bytes out later and empties the buffer once they are used up,
  // which bounds what a steady reader holds in memory.
  r->buffer_.append(data, n);
  return n;
}

// libcurl calls this when the connection, TLS included, is ready and the request is about to go
// out. Setting connected_ thus moves Drive from the handshake limit to the send limit, and
// request_sent_ stays set for the rest of the exchange.
int Request::OnPrereq(void* self, char*, char*, int, int) {
  auto* r = static_cast<Request*>(self);
  r->connected_ = true;
  r->request_sent_ = true;
  r->sending_event_pending_ = true;
  r->last_activity_ = Clock::now();
  return CURL_PREREQFUNC_OK;
}

}  // namespace orvo::http
