/*
 * Saves a finished call as text files, replacing credentials on the way. Capture gathers header
 * lines, request and answer from the component and passes each text through Masked before writing
 * it. Masked takes the credentials from the session and searches for every form FormsOf derives
 * from them, while MaskedQuery goes by parameter names, for values in an address. Capture has to
 * follow the call, since it reads the component's last request and answer.
 */
#include "tools/cli/capture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include <orvo/platform/http/url.h>
#include "tools/cli/command.h"

namespace orvo::cli {

namespace fs = std::filesystem;

namespace {

// Escapes in one pass, so the "&" of an entity just written is not escaped again: "a&<" gives
// "a&amp;&lt;".
std::string XmlEscaped(std::string_view text, bool attribute) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (attribute && c == '"') out += "&quot;";
    else if (attribute && c == '\'') out += "&apos;";
    else out += c;
  }
  return out;
}

// The forms a secret takes in a request or an answer, longest first, so that one form is never
// half masked by a shorter one inside it.
std::vector<std::string> FormsOf(std::string_view secret) {
  std::string encoded = http::PercentEncode(secret), lower = encoded;
  // Lowers only the two digits after each "%", as in "a%2FB" to "a%2fB"; the secret's own letters
  // keep their case, or the form would no longer match.
  for (size_t i = 0; i + 2 < lower.size(); ++i)
    if (lower[i] == '%') {
      lower[i + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i + 1])));
      lower[i + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i + 2])));
    }
  std::vector<std::string> forms = {std::string(secret), XmlEscaped(secret, false), XmlEscaped(secret, true), encoded,
                                    lower};
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

// The credentials Client Alerts carries in the query of its address.
bool IsQueryCredential(std::string_view key) {
  for (const char* k : {"ClientAlertsAuthToken", "SessionID", "SessionData", "appid"})
    if (SameTextAscii(key, k)) return true;
  return false;
}

// Only values are replaced, so the address stays readable: "?appid=K&x=1&SessionID=" becomes
// "?appid=****&x=1&SessionID=". An empty value is left as it is, which shows that nothing was
// sent.
std::string MaskedQuery(const std::string& address) {
  size_t q = address.find('?');
  if (q == std::string::npos) return address;
  std::string out = address.substr(0, q + 1);
  std::string_view query = std::string_view(address).substr(q + 1);
  while (true) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && IsQueryCredential(pair.substr(0, eq)) && eq + 1 < pair.size())
      out += std::string(pair.substr(0, eq + 1)) + "****";
    else
      out += pair;
    // Must come before the prefix is removed: npos + 1 is 0, so the last pair would otherwise be
    // handled again without end.
    if (amp == std::string_view::npos) break;
    out += '&';
    query.remove_prefix(amp + 1);
  }
  return out;
}

void WriteFileOrMisuse(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One test covers both steps, as writing to a stream that failed to open leaves it failed.
  if (!out) throw Misuse{"--capture: cannot write " + p.string()};
}

}  // namespace

std::string Masked(std::string text, const TeBaySession& s) {
  for (const std::string& secret : {s.getToken(), s.getOAuth(), s.getCertID(), s.getAdminPassword(), s.getDevID(),
                                    s.getAppID(), s.getOAuthRefreshToken()}) {
    // Texts of a letter or two are no credentials worth the name, and would mask half the file.
    if (secret.size() < 3) continue;
    // The search resumes after the four asterisks just written, so a secret that itself consists
    // of asterisks cannot match its own mask forever.
    for (const std::string& form : FormsOf(secret))
      for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 4))
        text.replace(at, form.size(), "****");
  }
  return text;
}

void Capture(const std::string& dir, const Service& svc, TeBayXmlClient& c, const std::string& callName) {
  std::error_code ec;
  // The error code keeps this from throwing; the folder test below decides, so an existing folder
  // is accepted.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) throw Misuse{"--capture " + dir + ": cannot make the folder"};
  TeBaySession& s = *c.Session();
  TStringList headers;
  // The header lines are built again from the rules and the session. A service's own addHeaders
  // takes precedence, and with neither rule the file is written empty.
  if (svc.rules->addHeaders) svc.rules->addHeaders(c, s, callName, headers);
  else if (svc.rules->soaHeaders) AddSoaHeaderLines(*svc.rules->soaHeaders, s, callName, headers);
  std::string lines;
  for (int i = 0; i < headers.Count(); ++i) lines += headers.Strings(i) + "\n";
  const fs::path base = fs::path(dir) / callName;
  WriteFileOrMisuse(base.string() + "-request-headers.txt", Masked(lines, s));
  if (svc.shape == AnswerShape::kJson) {
    // Masking by parameter name comes first, then by the session's credentials, which catches
    // those standing elsewhere in the address.
    WriteFileOrMisuse(base.string() + "-request-address.txt", Masked(MaskedQuery(RequestAddress(c)), s) + "\n");
    WriteFileOrMisuse(base.string() + "-response.json", Masked(c.HTTTPResponse(), s));
  } else {
    WriteFileOrMisuse(base.string() + "-request.xml", Masked(c.HTTTPRequest(), s));
    WriteFileOrMisuse(base.string() + "-response.xml", Masked(c.HTTTPResponse(), s));
  }
}

}  // namespace orvo::cli
