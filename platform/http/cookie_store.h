// The process-wide cookie store that sessions with SessionOptions::process_cookies use: the
// requests of such sessions send its cookies and store the cookies their answers set.
#pragma once

#include <string>
#include <string_view>

namespace orvo::http {

// Stores a cookie for the address, as a Set-Cookie answer from it would: `data` is "value" (with
// a `name`) or "name=value" (empty `name`), followed by optional attributes "; path=...;
// domain=...; expires=...; max-age=...; secure; httponly". Without a path the cookie covers the
// whole site. False when the address or the cookie is unusable, or the domain does not cover
// the address's host.
bool SetCookie(std::string_view url, std::string_view name, std::string_view data);

// The "Cookie:" value the store would send to the address ("a=1; b=2"; empty when none).
std::string CookiesFor(std::string_view url);

// Forgets every cookie of the store.
void ClearCookies();

}  // namespace orvo::http
