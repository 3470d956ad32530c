/*
 * Checks header lines of a request and takes an answer's header block apart. On the request side
 * CheckHeaderLine splits a line and CheckHeader refuses bad parts with a reason. On the answer
 * side ParseHeaderFields unfolds the lines and splits them into fields for FindHeader, mending or
 * skipping what is malformed instead of failing. SplitHeaderText returns views into its argument,
 * so that text must outlive them.
 */
#include <orvo/platform/http/header_line.h>

#include <cctype>
#include <cstring>

#include <orvo/platform/rtl/object.h>
#include <orvo/platform/rtl/warnings.h>

namespace orvo::http {

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (std::isalnum(c)) continue;
    // strchr also finds the terminating NUL of its string, so without the test for 0 a NUL byte
    // would pass as a token character.
    if (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c)) continue;
    return false;
  }
  return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return SameTextAscii(a, b); }

namespace {
// A control character other than CR, LF, NUL and TAB (those three have their own reason, TAB is
// a blank): 0x01-0x1F and DEL, not valid in a field value.
bool IsOtherControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0) || c == 0x7F;
}

std::string HexByte(unsigned char c) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[c >> 4] + digits[c & 15];
}
}  // namespace

ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
std::string CheckHeader(std::string_view name, std::string_view value) {
  // The explicit length 3 is needed because the literal would otherwise end at its NUL. This test
  // comes before IsToken, whose reason quotes the name: a line break in the name therefore never
  // gets into a message.
  if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return "the header name holds CR, LF or NUL";
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return "the value of header \"" + std::string(name) + "\" holds CR, LF or NUL";
  if (!IsToken(name)) return "\"" + std::string(name) + "\" is not a valid header name";
  for (unsigned char c : value) {
    if (IsOtherControl(c))
      return "the value of header \"" + std::string(name) + "\" holds the control character " + HexByte(c);
  }
  return {};
}
ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END

std::string CheckHeaderLine(std::string_view line) {
  // A colon without a blank does not separate here, so "A:b" is refused. "A: b: c" gives the name
  // "A" and the value "b: c", and "A: " passes with an empty value.
  size_t sep = line.find(": ");
  if (sep == std::string_view::npos) {
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      return "the header line holds CR, LF or NUL";
    return "the header line \"" + std::string(line) + "\" has no \": \"";
  }
  return CheckHeader(line.substr(0, sep), line.substr(sep + 2));
}

HeaderField SplitHeaderLine(std::string_view line) {
  size_t sep = line.find(": ");
  if (sep == std::string_view::npos) return {std::string(line), {}};
  return {std::string(line.substr(0, sep)), std::string(line.substr(sep + 2))};
}

std::vector<std::string_view> SplitHeaderText(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A CR is dropped only as part of a CR LF pair. "A\r\nB\r" gives "A" and "B\r", the last CR
    // staying because no LF follows it.
    if (!line.empty() && line.back() == '\r' && end != std::string_view::npos) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

StatusLine ParseStatusLine(std::string_view line) {
  StatusLine out;
  size_t sp1 = line.find(' ');
  out.version = std::string(line.substr(0, sp1));
  if (sp1 == std::string_view::npos) return out;
  std::string_view rest = line.substr(sp1 + 1);
  size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  // Requiring exactly three digits keeps "2000" from being read as 200. The reason below is taken
  // even when the status stays 0.
  if (digits == 3 && rest[0] != '0') out.status = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
  size_t sp2 = rest.find(' ');
  if (sp2 != std::string_view::npos) out.reason = std::string(rest.substr(sp2 + 1));
  return out;
}

void BlankOutBareCrAndNul(std::string& text) {
  for (char& c : text) {
    if (c == '\r' || c == '\0') c = ' ';
  }
}

std::vector<std::string> UnfoldHeaderLines(const std::vector<std::string_view>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  // Only a field (a line with a colon) takes continuations: joined to a line that is none, a
  // fold could lend it a colon and make it pass for a field.
  bool field_before = false;
  for (std::string_view h : lines) {
    if (h.empty()) continue;
    if (!IsBlank(h.front())) {
      out.emplace_back(h);
      field_before = h.find(':') != std::string_view::npos;
      continue;
    }
    // A continuation before any field is consumed without being read.
    std::string_view more = TrimBlanks(h);
    if (!field_before || more.empty()) continue;
    // There is a last element here, since field_before becomes true only after a line was added.
    // "A: b " followed by "  c" becomes "A: b c".
    std::string& field = out.back();
    while (!field.empty() && IsBlank(field.back())) field.pop_back();
    field.append(" ").append(more);
  }
  return out;
}

HeaderFields ParseHeaderFields(const std::vector<std::string_view>& lines) {
  HeaderFields fields;
  for (const std::string& h : UnfoldHeaderLines(lines)) {
    size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    std::string value(std::string_view(h).substr(colon + 1));
    // Blanking comes before trimming so that a CR or NUL at either end of the value is trimmed
    // away too. The name is kept as sent: "A : b" gives the name "A ", which a search for "A" does
    // not match.
    BlankOutBareCrAndNul(value);
    fields.push_back({h.substr(0, colon), std::string(TrimBlanks(value))});
  }
  return fields;
}

const HeaderField* FindHeader(const HeaderFields& fields, std::string_view name, size_t index) {
  for (const auto& field : fields) {
    // The index is lowered only on a matching name, because && skips the right side otherwise.
    // With index 1 the first match lowers it to 0 and the second is returned. The pointer is valid
    // only while `fields` is unchanged.
    if (EqualsIgnoreCase(field.name, name) && index-- == 0) return &field;
  }
  return nullptr;
}

}  // namespace orvo::http
