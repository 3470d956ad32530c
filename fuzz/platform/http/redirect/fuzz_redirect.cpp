// The engine's redirect and authentication decisions on any answer. The input's first line is
// the address answered, its second the answer's Location value, every further line the value of
// a WWW-Authenticate header.
//
// Redirect: an address the engine accepts (it cracks) is resolved with the Location as the
// engine resolves it; when the engine would follow it (the result cracks), libcurl, which makes
// the connection from the address, must read the same scheme, host (see SameHost), port, path
// and query from it as the engine's own cracker, and so from the answered address (when libcurl
// reads it at all): the engine's same-origin decision, which keeps credentials from another
// origin, rests on that agreement.
//
// Authentication: the engine answers with Basic credentials exactly when a challenge's scheme is
// "Basic" (in any letter case): each element of the comma-separated list that starts with a token
// followed by a blank, a comma or the end, and not by "=", opens a challenge (an element that is
// "name=value" is a parameter of the challenge before it; commas inside quoted strings separate
// nothing). A reference reading of that grammar, written here over a tokenised value, must agree.
//
// Crashes, sanitizer reports and a disagreement are the failures.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/request.h>
#include <orvo/platform/http/url.h>

namespace {

using namespace orvo::http;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// What libcurl reads from an address handed to a transfer (the engine sets the path to travel
// as it is and never sends the fragment).
struct CurlReading {
  std::string scheme, host, port, path, query;
};

std::optional<std::string> Part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string out = text;
  curl_free(text);
  return out;
}

std::optional<CurlReading> ReadWithCurl(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) __builtin_trap();
  std::optional<CurlReading> out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) ==
      CURLUE_OK) {
    CurlReading r;
    r.scheme = Part(u, CURLUPART_SCHEME).value_or("");
    r.host = Part(u, CURLUPART_HOST).value_or("");
    r.port = Part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    r.path = Part(u, CURLUPART_PATH).value_or("");
    r.query = Part(u, CURLUPART_QUERY).value_or("");
    out = r;
  }
  curl_url_cleanup(u);
  return out;
}

// Whether libcurl's host is the engine's, once libcurl's own rewriting of a host is applied to
// the engine's: escapes decoded, letter case, a numeric IPv4 address in its dotted form, an IPv6
// address in its shortest form and without its zone. Each rewriting is a function of the text,
// so two addresses whose hosts the engine finds the same reach the same host through libcurl.
bool SameHost(std::string curlHost, const std::string& engineHost) {
  std::string ours = Lower(PercentDecode(engineHost));
  curlHost = Lower(curlHost);
  if (curlHost == ours) return true;
  if (curlHost.size() >= 2 && curlHost.front() == '[' && curlHost.back() == ']') {
    ours = ours.substr(0, ours.find('%'));
    in6_addr a{}, b{};
    return inet_pton(AF_INET6, curlHost.substr(1, curlHost.size() - 2).c_str(), &a) == 1 &&
           inet_pton(AF_INET6, ours.c_str(), &b) == 1 && std::memcmp(&a, &b, sizeof a) == 0;
  }
  in_addr a{}, b{};
  return inet_pton(AF_INET, curlHost.c_str(), &a) == 1 && inet_aton(ours.c_str(), &b) != 0 && a.s_addr == b.s_addr;
}

// The engine's parts of a cracked address and libcurl's reading of it agree.
void CheckAgreement(const std::string& url, const UrlParts& parts) {
  const std::string travels = url.substr(0, url.find('#'));
  const std::optional<CurlReading> curl = ReadWithCurl(travels);
  // An address libcurl refuses ("h\\x" as a host, say) makes the transfer fail before anything
  // is sent: nothing reaches any origin.
  if (!curl) return;
  if (curl->scheme != (parts.scheme == Scheme::Https ? "https" : "http")) __builtin_trap();
  if (!SameHost(curl->host, parts.host)) __builtin_trap();
  if (curl->port != std::to_string(parts.port)) __builtin_trap();
  if (curl->path != (parts.path.empty() ? "/" : parts.path)) __builtin_trap();
  std::string_view query = std::string_view(parts.extra).substr(0, parts.extra.find('#'));
  if (query.starts_with('?')) query.remove_prefix(1);
  if (curl->query != query) __builtin_trap();
}

// The reference reading of WWW-Authenticate values: the value as a run of tokens.
enum class Kind { Token, Blank, Comma, Equals, Quoted, Other };
struct Piece {
  Kind kind;
  std::string_view text;
};

std::vector<Piece> Tokenise(std::string_view v) {
  static constexpr std::string_view kTokenChars =
      "!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<Piece> out;
  size_t p = 0;
  while (p < v.size()) {
    const size_t start = p;
    Kind kind;
    if (kTokenChars.find(v[p]) != std::string_view::npos) {
      kind = Kind::Token;
      while (p < v.size() && kTokenChars.find(v[p]) != std::string_view::npos) ++p;
    } else if (v[p] == ' ' || v[p] == '\t') {
      kind = Kind::Blank;
      while (p < v.size() && (v[p] == ' ' || v[p] == '\t')) ++p;
    } else if (v[p] == '"') {
      kind = Kind::Quoted;  // to the closing quote, a backslash escaping the next character
      for (++p; p < v.size() && v[p] != '"'; ++p)
        if (v[p] == '\\') ++p;
      p = std::min(p + 1, v.size());
    } else {
      kind = v[p] == ',' ? Kind::Comma : v[p] == '=' ? Kind::Equals : Kind::Other;
      ++p;
    }
    out.push_back({kind, v.substr(start, p - start)});
  }
  return out;
}

bool ReferenceAsksForBasic(const std::vector<std::string_view>& values) {
  for (std::string_view v : values) {
    const std::vector<Piece> pieces = Tokenise(v);
    bool elementStart = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Kind kind = pieces[i].kind;
      if (kind == Kind::Comma) {
        elementStart = true;
        continue;
      }
      if (kind == Kind::Blank) continue;
      const bool first = elementStart;
      elementStart = false;
      if (!first || kind != Kind::Token) continue;
      const Kind after = i + 1 < pieces.size() ? pieces[i + 1].kind : Kind::Comma;
      size_t j = i + 1;
      while (j < pieces.size() && pieces[j].kind == Kind::Blank) ++j;
      const bool parameter = j < pieces.size() && pieces[j].kind == Kind::Equals;
      if ((after == Kind::Blank || after == Kind::Comma) && !parameter && Lower(pieces[i].text) == "basic")
        return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  for (size_t p = 0; p <= input.size();) {
    const size_t end = std::min(input.find('\n', p), input.size());
    lines.push_back(input.substr(p, end - p));
    p = end + 1;
  }
  while (lines.size() < 2) lines.emplace_back();

  const std::string base(lines[0]), location(lines[1]);
  UrlParts from;
  if (CrackUrl(base, false, from, kNoUrlLimits) == UrlError::None && !location.empty() &&
      location.find('\0') == std::string::npos) {
    CheckAgreement(base, from);
    std::string next;
    UrlParts to;
    if (detail::ResolveLocation(base, location, next) && CrackUrl(next, false, to, kNoUrlLimits) == UrlError::None)
      CheckAgreement(next, to);
  }

  HeaderFields fields;
  std::vector<std::string_view> values(lines.begin() + 2, lines.end());
  for (std::string_view v : values) fields.push_back({"WWW-Authenticate", std::string(v)});
  if (detail::AsksForBasic(fields) != ReferenceAsksForBasic(values)) __builtin_trap();
  return 0;
}
