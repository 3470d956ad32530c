/*
 * Turns what the session editor's fields hold into what the INI section stores, and back. Two
 * constant tables give the fields and the site menu; the functions below them keep no state, so
 * calls may come in any order. Stored values are read leniently, giving 0 or an empty text when
 * they don't parse, while typed values that don't parse throw EConvertError. The remaining
 * functions check or tidy text for section names, one-line values, file contents and test
 * messages.
 */
#include <orvo/tools/sessioneditor/session_keys.h>

#include <algorithm>

#include <orvo/base/session/ebay_session.h>
#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/object.h>

namespace orvo::editor {

using K = FieldKind;

// The read and write columns each hold 1 to 21 exactly once, so a new or removed row means
// renumbering both. They differ in places: GlobalID is read fourth and written fifth, SiteID the
// other way round.
const std::array<SessionField, 21> kSessionFields{{
    {"DevIdEdit", "DevID :", "DevID", 1, 1, K::kText, false},
    {"AppIdEdit", "AppID :", "AppID", 2, 2, K::kText, false},
    {"CertIdEdit", "CertID :", "CertID", 3, 3, K::kSecret, false},
    {"SiteIdEdit", "SiteID :", "SiteID", 5, 4, K::kSiteId, false},
    {"GlobalIdEdit", "GlobalID :", "GlobalID", 4, 5, K::kText, false},
    {"TradingUrlEdit", "Trading URL :", "TradingURL", 7, 7, K::kText, false},
    {"EPSUrlEdit", "EpsURL :", "EPSURL", 8, 8, K::kText, false},
    {"ShoppingUrlEdit", "ShoppingURL :", "ShoppingURL", 9, 9, K::kText, false},
    {"FindingUrlEdit", "FindingURL :", "FindingURL", 10, 10, K::kText, false},
    {"ProductUrlEdit", "ProductURL :", "ProductURL", 11, 11, K::kText, false},
    {"ProductMetaUrlEdit", "ProductMetaURL :", "ProductMetaURL", 12, 12, K::kText, false},
    {"BestMatchUrlEdit", "BestMatchURL :", "BestMatchURL", 13, 13, K::kText, false},
    {"MerchandisingURLEdit", "MerchandisingURL :", "MerchandisingURL", 14, 15, K::kText, false},
    {"ClientAlertURLEdit", "ClientAlertURL :", "ClientAlertURL", 15, 14, K::kText, false},
    {"FeedbackURLEdit", "FeedbackURL :", "FeedbackURL", 16, 16, K::kText, false},
    {"BulkDataURLEdit", "BulkDataURL :", "BulkDataURL", 17, 18, K::kText, false},
    {"FileTransferURLEdit", "FileTransferURL :", "FileTransferURL", 18, 17, K::kText, false},
    {"ReturnMgtEdit", "ReturnMgtURL :", "ReturnMgtUrl", 20, 20, K::kText, false},
    {"ResoCaseMgtEdit", "ResolutionCaseMgtURL :", "ResoCaseMgtUrl", 19, 19, K::kText, false},
    {"BPMgtEdit", "BusinessPoliciesMgtURL :", "BPMgtUrl", 21, 21, K::kText, false},
    {"TokenEdit", "Token :", "Token", 6, 6, K::kSecret, true},
}};

const std::array<SiteEntry, 24> kSites{{
    {"United States - US - 0", 0},
    {"US eBay Motors - 100", 100},
    {"Australia - AU -15", 15},
    {"Austria - AT - 16", 16},
    {"Belgium (Dutch) - BENL - 123", 123},
    {"Belgium (French) - BEFR - 23", 23},
    {"Canada - CA - 2", 2},
    {"China - CN - 223", 223},
    {"France - FR - 71", 71},
    {"Germany - DE - 77", 77},
    {"Hong Kong - HK - 201", 201},
    {"Ireland - IE - 205", 205},
    {"India - IN - 203", 203},
    {"Italy - IT -101", 101},
    {"Malaysia - MY - 207", 207},
    {"Netherlands - NL - 146", 146},
    {"Phillipines - PH - 211", 211},
    {"Poland - PL - 212", 212},
    {"Singapore - SG - 216", 216},
    {"Spain - ES - 186", 186},
    {"Sweden - SE - 218", 218},
    {"Switzerland - CH - 193", 193},
    {"Taiwan - TW - 196", 196},
    {"United Kingdom - UK - 3", 3},
}};

// On failure out keeps its old value, so callers must test the result or set a default first.
bool ParseWholeNumber(std::string_view text, int32_t& out) noexcept {
  std::string_view s = TrimView(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  // The size test leaves a bare "0x" in base 10, where the x is then refused as a digit. The sign
  // is already gone, so "-0x10" gives -16.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Catches blank text as well as a sign with nothing after it.
  if (s.empty()) return false;
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not. Testing
  // after each digit also keeps the 64-bit magnitude from overflowing, however long the text is.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  uint64_t magnitude = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  // Negated in 64 bits because a magnitude of 2147483648 does not fit int32_t.
  out = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return true;
}

// The fallback 0 is also a real id, the first entry of kSites, so a caller can't tell a bad value
// from that site.
int32_t SiteIdFromStored(std::string_view stored) noexcept {
  int32_t v = 0;
  return ParseWholeNumber(stored, v) ? v : 0;
}

int32_t SiteIdFromField(std::string_view text) {
  int32_t v = 0;
  if (!ParseWholeNumber(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

std::string RetryDelayShown(std::string_view stored) {
  uint32_t ms = 0;
  return TeBaySession::ReadDelaySeconds(TrimView(stored), ms) ? TeBaySession::DelaySecondsText(ms) : std::string();
}

std::string RetryDelayToStore(std::string_view typed, uint32_t defaultMs) {
  std::string_view text = TrimView(typed);
  if (text.empty()) return {};
  uint32_t ms = 0;
  if (!TeBaySession::ReadDelaySeconds(text, ms))
    throw EConvertError("'" + std::string(text) +
                        "' is not a number of seconds (digits, at most three after the point, at most a day)");
  // Compared in milliseconds, not as text: with a defaultMs of 500, typing "0.5" stores nothing.
  return ms == defaultMs ? std::string() : TeBaySession::DelaySecondsText(ms);
}

// The characters are dropped, not replaced by blanks, so "ab\r\ncd" becomes "abcd".
std::string OneLine(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

std::u16string AnswerExcerpt(std::u16string_view answer) {
  constexpr size_t kLength = 48;
  size_t n = std::min(answer.size(), kLength);
  // A high surrogate in the last place kept would lose its partner to the cut. An answer of
  // exactly 48 units is not cut and needs no such step.
  if (n == kLength && answer.size() > kLength && answer[n - 1] >= 0xD800 && answer[n - 1] <= 0xDBFF) --n;
  return std::u16string(answer.substr(0, n)) + u"...";
}

bool IsUtf8Text(std::string_view s) noexcept {
  size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead == 0) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    // least is the smallest code point that needs this many bytes. The bytes C0 AF decode to 0x2F,
    // below 0x80, and are refused as overlong.
    uint32_t cp, least;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07u, least = 0x10000;
    } else {
      return false;
    }
    // The sequence needs extra + 1 bytes from i on; without this test the loop below could read
    // past the end.
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string SectionNameProblem(std::string_view name) {
  if (name.empty()) return "A section name cannot be empty.";
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // the cast lets UTF-8 names through.
    const auto u = static_cast<unsigned char>(c);
    if (c == '[' || c == ']' || u < 0x20 || u == 0x7F)
      return "A section name cannot hold \"[\", \"]\", line breaks or other control characters.";
  }
  return {};
}

// Does not validate: a name of blanks only comes out empty, which SectionNameProblem then reports.
std::string NormaliseSectionName(std::string_view typed) { return UpperAscii(TrimView(typed)); }

}  // namespace orvo::editor
