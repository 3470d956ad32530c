// Request and response header fields, and the check every request header line passes before
// anything is sent: a line is "Name: value" split at the first ": ", the name an HTTP token,
// and neither part holds CR, LF or NUL (which would inject headers or split the request) nor, in
// the value, another control character (0x01-0x1F but TAB, and DEL).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::http {

struct HeaderField {
  std::string name;
  std::string value;
};
using HeaderFields = std::vector<HeaderField>;

// An empty result means acceptable; otherwise the reason the line is refused.
std::string CheckHeaderLine(std::string_view line);
std::string CheckHeader(std::string_view name, std::string_view value);

bool IsToken(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Splits at the first ": " (the whole line is the name when there is none).
HeaderField SplitHeaderLine(std::string_view line);

// The lines of a header text separated by CR LF (or a lone LF); empty lines are skipped.
std::vector<std::string_view> SplitHeaderText(std::string_view text);

// A status line as "<version> <code> <reason>". The code is the three digits after the first
// blank, 100 to 999; it is 0 when they are missing, start with 0 or are followed by a digit.
struct StatusLine {
  int status = 0;
  std::string version;
  std::string reason;
};
StatusLine ParseStatusLine(std::string_view line);

// Each CR and NUL of `text` replaced by a blank: inside a line of an answer's header block they
// are not valid, and left there a CR could pass for a line end further on.
void BlankOutBareCrAndNul(std::string& text);

// An answer's header lines (after the status line) with each folded continuation (a line
// starting with a blank) joined to the line before by one blank, the blanks around the fold
// dropped; a line of blanks only adds nothing, and a continuation before any field or after a
// line without a colon is dropped.
std::vector<std::string> UnfoldHeaderLines(const std::vector<std::string_view>& lines);

// The fields of an answer's header lines, unfolded as above: "Name: value" split at the first
// colon, each CR and NUL of the value replaced by a blank and the value's blanks trimmed; a line
// without a colon is skipped.
HeaderFields ParseHeaderFields(const std::vector<std::string_view>& lines);

// The index-th field (0-based) with this name, compared without regard to case; null if none.
const HeaderField* FindHeader(const HeaderFields& fields, std::string_view name, size_t index = 0);

}  // namespace orvo::http
