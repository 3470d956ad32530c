/*
 * Reads and changes the cookies in libcurl's process-wide share through short-lived easy handles
 * that transfer nothing. SetCookie checks a cookie and its attributes and hands it over as one
 * line of seven tab-separated fields; CookiesFor splits such lines again and keeps those whose
 * domain, path, security and expiry fit the address. Host names are lowered before they are
 * compared.
 */
#include <orvo/platform/http/cookie_store.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>
#include <vector>

#include <orvo/platform/http/channel.h>
#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/rtl/object.h>

namespace orvo::http {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;

// The cookies belong to the share, so they outlive the handle. The result is null when libcurl
// gives no handle, which callers test.
EasyPtr StoreHandle() {
  CURLSH* share = detail::ProcessShare();
  EasyPtr easy(curl_easy_init());
  if (easy) {
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
  }
  return easy;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Both names must already be in lower case. Domain "b.c" covers host "a.b.c", where index 5 - 3 -
// 1 = 1 holds a dot, but not "ab.c", where index 0 holds "a".
bool DomainCovers(const std::string& domain, const std::string& host) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

// The match must end at a path boundary: "/app" covers "/app" and "/app/x", but not "/apple",
// whose character at index 4 is "l".
bool PathCovers(const std::string& cookie_path, const std::string& path) {
  if (cookie_path.empty() || cookie_path == "/") return true;
  if (path.compare(0, cookie_path.size(), cookie_path) != 0) return false;
  return path.size() == cookie_path.size() || cookie_path.back() == '/' || path[cookie_path.size()] == '/';
}

// A tab or line break would shift the fields of the cookie line, and a NUL would cut it short. The
// explicit length 4 makes the NUL part of the set.
bool Unsafe(std::string_view text) {
  return text.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string_view::npos;
}

}  // namespace

bool SetCookie(std::string_view url, std::string_view name, std::string_view data) {
  UrlParts parts;
  if (CrackUrl(url, false, parts, kNoUrlLimits) != UrlError::None) return false;
  if (Unsafe(name) || Unsafe(data)) return false;

  std::vector<std::string_view> pieces;
  // Even empty data yields one piece, so pieces[0] below exists.
  for (size_t start = 0;;) {
    size_t semi = data.find(';', start);
    pieces.push_back(data.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  std::string cookie_name = Trim(name), value;
  if (cookie_name.empty()) {
    size_t eq = pieces[0].find('=');
    if (eq == std::string_view::npos) return false;
    cookie_name = Trim(pieces[0].substr(0, eq));
    value = Trim(pieces[0].substr(eq + 1));
  } else {
    // With a name given, the whole first piece is the value, any "=" in it included.
    value = Trim(pieces[0]);
  }
  if (!IsToken(cookie_name)) return false;

  std::string host = LowerAscii(parts.host), domain, path = "/";
  bool secure = false;
  long long expires = 0;  // a session cookie
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::string attr = Trim(pieces[i]);
    size_t eq = attr.find('=');
    // Without "=" the whole attribute is the key, as in "secure". Unknown keys are passed over,
    // and a repeated attribute overwrites the earlier one.
    std::string key = LowerAscii(Trim(attr.substr(0, eq)));
    std::string val = eq == std::string::npos ? std::string() : Trim(attr.substr(eq + 1));
    if (key == "domain") {
      domain = LowerAscii(val);
      if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    } else if (key == "path") {
      if (!val.empty() && val.front() == '/') path = val;
    } else if (key == "secure") {
      secure = true;
    } else if (key == "expires") {
      time_t when = curl_getdate(val.c_str(), nullptr);
      if (when == -1) return false;
      expires = std::max<long long>(when, 1);  // 0 would mean a session cookie
    } else if (key == "max-age") {
      try {
        long long age = std::stoll(val);
        // An age of zero or less becomes second 1 of the epoch, long past, since 0 is taken by
        // session cookies.
        expires = age <= 0 ? 1 : static_cast<long long>(std::time(nullptr)) + age;
      } catch (...) {
        return false;
      }
    }
  }
  if (!domain.empty() && !DomainCovers(domain, host)) return false;

  // Host "h" with "a=1" and no attributes gives the fields h, FALSE, /, FALSE, 0, a, 1. A domain
  // attribute "b.c" makes the first two .b.c and TRUE, which lets subdomains match.
  std::string line = (domain.empty() ? host : "." + domain) + "\t" + (domain.empty() ? "FALSE" : "TRUE") + "\t" +
                     path + "\t" + (secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" +
                     cookie_name + "\t" + value;
  EasyPtr easy = StoreHandle();
  return easy && curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

std::string CookiesFor(std::string_view url) {
  UrlParts parts;
  if (CrackUrl(url, false, parts, kNoUrlLimits) != UrlError::None) return {};
  EasyPtr easy = StoreHandle();
  if (!easy) return {};
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return {};
  std::string host = LowerAscii(parts.host), path = parts.path.empty() ? "/" : parts.path, out;
  long long now = std::time(nullptr);
  for (curl_slist* item = list; item; item = item->next) {
    std::string_view line = item->data;
    // libcurl puts this 10-character mark before the domain of HttpOnly cookies; left on, no host
    // would match.
    if (line.rfind("#HttpOnly_", 0) == 0) line.remove_prefix(10);
    std::vector<std::string> f;
    for (size_t start = 0;;) {
      size_t tab = line.find('\t', start);
      f.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (f.size() < 7) continue;
    std::string domain = LowerAscii(f[0]);
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    bool tail = f[1] == "TRUE";
    // Without the TRUE flag only the very host that set the cookie gets it, not its subdomains.
    if (tail ? !DomainCovers(domain, host) : domain != host) continue;
    if (!PathCovers(f[2], path)) continue;
    if (f[3] == "TRUE" && parts.scheme != Scheme::Https) continue;
    long long expires = std::atoll(f[4].c_str());
    // A cookie is still sent during the second in which it expires.
    if (expires != 0 && expires < now) continue;
    if (!out.empty()) out += "; ";
    out += f[5] + "=" + f[6];
  }
  curl_slist_free_all(list);
  return out;
}

void ClearCookies() {
  EasyPtr easy = StoreHandle();
  // "ALL" is libcurl's command to erase all cookies, here those of the share.
  if (easy) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

}  // namespace orvo::http
