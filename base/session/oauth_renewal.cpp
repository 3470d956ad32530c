/*
 * Renews an OAuth access token with one POST and turns every outcome into a grant, an error record
 * or a quiet stop on abort. RequestOAuthGrant drives it: TokenRequestBody and BasicAuthorization
 * build what is sent, the answer is collected in pieces under a size ceiling, and ReadTokenAnswer
 * judges it without touching the network. Failure texts pass through Masked and then Printable
 * before they reach the error record. The abort flag is checked before the exchange and after it,
 * and a watch covers the time between.
 */
#include <orvo/base/session/oauth_renewal.h>

#include <memory>
#include <vector>

#include <orvo/base/transports/attempts.h>
#include <orvo/platform/http/error.h>
#include <orvo/platform/http/request.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/json/json.h>
#include <orvo/platform/rtl/base64.h>
#include <orvo/platform/rtl/convert.h>

namespace orvo {

namespace {

// The endpoint's texts go into error records: control characters become blanks, and a long
// text is cut at a character boundary.
std::string Printable(std::string_view text) {
  constexpr size_t kMax = 300;
  std::string out;
  // One byte more than the limit is kept, so that the size alone tells a longer text: 400 bytes
  // give 301 here, and the cut below follows.
  for (char c : text.substr(0, kMax + 1)) {
    // Where char is signed, UTF-8 bytes would be negative and count as control characters without
    // this conversion.
    auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7F ? ' ' : c;
  }
  if (out.size() <= kMax) return out;
  // out[cut] is the first byte dropped. If a three-byte character starts at 299, out[300] is a
  // continuation byte, so the cut steps back to 299 and the whole character goes.
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  return out.substr(0, cut) + "...";
}

// `text` with every occurrence of each secret replaced by "****": an endpoint may echo what it
// was sent.
std::string Masked(std::string text, const std::vector<std::string_view>& secrets) {
  for (std::string_view secret : secrets) {
    // An empty secret would be found at every position, and the loop below would never end.
    if (secret.empty()) continue;
    // The search resumes behind the four asterisks, so a secret that itself consists of asterisks
    // is not found again in its own mask.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
      text.replace(at, secret.size(), "****");
  }
  return text;
}

std::shared_ptr<http::Session> RenewalSession() {
  // No cookies: a token endpoint's cookies have no business with the services' calls. Kept
  // until the process ends, as a renewal may still run while statics go.
  static const auto* session = new std::shared_ptr<http::Session>(http::Session::Create({}));
  return *session;
}

// Accepts both 7200 and "7200", as some endpoints send the lifetime as a string. Other JSON types
// are refused.
bool ReadWholeNumber(const json::Value& v, int64_t& out) {
  if (v.Type() != json::DataType::kInteger && v.Type() != json::DataType::kString) return false;
  return TryStrToInt64(v.AsString(), out);
}

}  // namespace

std::string TokenRequestBody(const TOAuthRenewalRequest& in) {
  // Percent-encoding keeps a '&' or '=' inside a value from starting another form field.
  std::string body = "grant_type=refresh_token&refresh_token=" + http::PercentEncode(in.refreshToken);
  if (!in.scope.empty()) body += "&scope=" + http::PercentEncode(in.scope);
  return body;
}

std::string BasicAuthorization(std::string_view clientId, std::string_view clientSecret) {
  // Both parts form-encoded first, so that a colon of the identifier cannot move the split.
  const std::string pair = http::PercentEncode(clientId) + ":" + http::PercentEncode(clientSecret);
  std::string encoded = Base64EncodeLines(reinterpret_cast<const uint8_t*>(pair.data()), pair.size());
  // A header value must stay on one line, so the encoder's line breaks are taken out.
  std::erase_if(encoded, [](char c) { return c == '\r' || c == '\n'; });
  return "Basic " + encoded;
}

TTokenAnswer ReadTokenAnswer(int status, std::string_view body) {
  TTokenAnswer answer;
  std::unique_ptr<json::Document> doc = json::Document::Parse(body);
  const bool object = doc && doc->Root().Type() == json::DataType::kObject;
  std::string accessToken, refreshToken, error, description;
  int64_t expiresIn = 0;
  bool expiresUnreadable = false;
  if (object) {
    // When a name occurs twice, the last string value wins. An unreadable expires_in, however,
    // marks the lifetime as unknown whatever follows it.
    for (const json::Member& m : doc->Root().Members()) {
      const bool text = m.value.Type() == json::DataType::kString;
      if (m.name == "access_token" && text) accessToken = m.value.AsString();
      if (m.name == "refresh_token" && text) refreshToken = m.value.AsString();
      if (m.name == "error" && text) error = m.value.AsString();
      if (m.name == "error_description" && text) description = m.value.AsString();
      if (m.name == "expires_in" && !ReadWholeNumber(m.value, expiresIn)) expiresUnreadable = true;
    }
  }
  // Both conditions are needed: a 200 without a token is no grant, and neither is a token under
  // another status.
  if (status == 200 && !accessToken.empty()) {
    if (expiresUnreadable || expiresIn < 0) expiresIn = 0;  // the lifetime is then unknown, not wrong
    answer.granted = true;
    answer.grant = TOAuthGrant{std::move(accessToken), expiresIn, std::move(refreshToken)};
    return answer;
  }
  answer.error = std::move(error);
  answer.description = std::move(description);
  // Only a 200 gets a text of our own; for other statuses the caller falls back on the status
  // number.
  if (status == 200 && answer.error.empty())
    answer.description = object ? "the answer holds no access token" : "the answer is not a JSON object";
  return answer;
}

// `grant` is written only on success. An abort returns false with `err` left as it was, so the
// caller has to look at the flag to tell it from a failure.
bool RequestOAuthGrant(const TOAuthRenewalRequest& in, TOAuthGrant& grant, TORVOError& err, uint16_t timeoutSec,
                       const std::atomic<bool>* pAbort) {
  const std::vector<std::string_view> secrets{in.refreshToken, in.clientSecret};
  const std::string where = http::AddressForMessages(in.tokenUrl);
  auto fail = [&](int entry, const std::string& detail, const std::string& code = {}) {
    // Masking comes first: blanked control characters or the cut at 300 bytes could break up a
    // secret so that it no longer matched.
    setORVOError(err, entry, Printable(Masked(detail, secrets)), Printable(Masked(code, secrets)));
    return false;
  };
  if (AbortIsSet(pAbort)) return false;

  http::Request request(RenewalSession());
  request.SetMethod("POST");
  request.SetUrl(in.tokenUrl);
  request.SetAcceptTypes({"application/json"});
  if (!request.AddHeader("Authorization", BasicAuthorization(in.clientId, in.clientSecret)) ||
      !request.AddHeader("Content-Type", "application/x-www-form-urlencoded"))
    return fail(6, "OAuth token renewal: " + request.error().reason);
  request.SetBody(TokenRequestBody(in));
  http::Timeouts timeouts;
  // The largest time-out, 65535 seconds, gives 65,535,000 ms, which fits in 32 bits.
  timeouts.send_ms = timeouts.receive_ms = uint32_t{timeoutSec} * 1000;
  request.SetTimeouts(timeouts);

  // Declared after `request` and so destroyed before it: the callback uses `request` by reference,
  // and the watch's destructor waits for a run under way.
  TAbortWatch watch(pAbort, [&request] { request.Abort(); });
  std::string body;
  bool complete = request.ReceiveResponse();
  char piece[16384];
  for (long n = 0; complete && (n = request.Read(piece, sizeof piece)) != 0;) {
    // Checked before the append, so `body` never passes the ceiling; an answer of exactly
    // 1,048,576 bytes is still taken. A negative count is a failed read and is sorted out first,
    // before the cast.
    if (n < 0 || body.size() + static_cast<size_t>(n) > kMaxTokenAnswerBytes) {
      if (n > 0) return fail(6, "OAuth token renewal: the answer of " + where + " is larger than " +
                                    std::to_string(kMaxTokenAnswerBytes) + " bytes");
      complete = false;
      break;
    }
    body.append(piece, static_cast<size_t>(n));
  }
  // Must come before the test of `complete`: an abort also breaks the exchange, and would
  // otherwise be reported as a transport failure.
  if (AbortIsSet(pAbort)) return false;
  if (!complete) return fail(6, "OAuth token renewal: " + request.error().reason);

  TTokenAnswer answer = ReadTokenAnswer(request.status(), body);
  if (answer.granted) {
    grant = std::move(answer.grant);
    return true;
  }
  // A 400 with "invalid_grant" and the description "expired" reads "invalid_grant: expired"; a 503
  // with an HTML page reads "HTTP 503".
  std::string why = !answer.error.empty()     ? answer.error
                    : request.status() == 200 ? std::string()
                                              : "HTTP " + std::to_string(request.status());
  if (!answer.description.empty()) why += (why.empty() ? "" : ": ") + answer.description;
  // A 200 without a grant counts as an unusable answer, even when it names an error; other
  // statuses are refusals and carry a code.
  if (request.status() == 200) return fail(6, "OAuth token renewal: " + why + " (" + where + ")");
  return fail(7, "the OAuth token endpoint refused the renewal (" + where + "): " + why,
              answer.error.empty() ? std::to_string(request.status()) : answer.error);
}

}  // namespace orvo
