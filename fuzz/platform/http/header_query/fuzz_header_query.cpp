// The header queries of the WinInet and WinHTTP surfaces (QueryHeaderText, QueryHeaderForBuffer)
// on any answer. The input is a server's header block (a status line is put first when it does
// not start with one); its lines go to the engine's header step one by one, each with its line
// end, as libcurl hands them over (an input holding a NUL is left out: libcurl refuses such an
// answer). The queries are compared with a reference reading of the final block written here:
//
// - the status line "<version> <code> <reason>", the code the three digits after the first blank
//   (0 when they are missing, start with 0 or a digit follows them);
// - a bare CR inside a line (the status line too) stands for a blank;
// - a field line is "name: value", the value without the blanks around it; a line without a
//   colon is no field;
// - a line that starts with a blank continues the field before it: the fold and the blanks
//   around it are one blank; before the first field such a line is dropped;
// - a query by a level that names a header, or by a name, walks the values of the fields with
//   that name (letter case aside) in order, and then finds no more; the raw levels give the
//   block's lines (ended by CR LF, or each by a NUL) without a bare CR or a NUL in them.
//
// The engine may refuse an answer instead (its header step then stops the transfer): nothing is
// compared then. No field's name starts with a blank; every name and text holds no CR, LF or
// NUL; a buffer one byte too small is refused with the bytes needed and the index left where it
// was. Crashes, sanitizer reports and a disagreement are the failures.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/http/header_query.h>
#include <orvo/platform/http/last_error.h>
#include <orvo/platform/http/request.h>

namespace orvo::http::detail {

// Hands header lines to the engine's header step, as libcurl does.
struct RequestProbe {
  // False when the step refused the line (it would stop the transfer).
  static bool Header(Request& r, std::string_view line) {
    std::string copy(line);
    return Request::OnHeader(copy.data(), 1, copy.size(), &r) == copy.size();
  }
  static bool HeadersDone(const Request& r) { return r.headers_done_; }
};

}  // namespace orvo::http::detail

namespace {

using namespace orvo::http;
using namespace orvo::http::detail;

// The header names of the query levels, in the surfaces' numbering (null: no header).
const char* const kLevelNames[] = {
    "MIME-Version", "Content-Type", "Content-Transfer-Encoding", "Content-ID", "Content-Description",
    "Content-Length", "Content-Language", "Allow", "Public", "Date", "Expires", "Last-Modified",
    "Message-ID", "URI", "Derived-From", "Cost", "Link", "Pragma", nullptr, nullptr, nullptr, nullptr, nullptr,
    "Connection", "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Authorization",
    "Content-Encoding", "Forwarded", "From", "If-Modified-Since", "Location", "Orig-URI", "Referer",
    "Retry-After", "Server", "Title", "User-Agent", "WWW-Authenticate", "Proxy-Authenticate",
    "Accept-Ranges", "Set-Cookie", "Cookie"};

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsTokenName(std::string_view s) {
  static constexpr std::string_view kTokenChars =
      "!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return !s.empty() && s.find_first_not_of(kTokenChars) == std::string_view::npos;
}

struct Field {
  std::string name, value;
  bool unsure = false;  // continued after a line that was no field: the engines may differ
};

struct Reading {
  int status = 0;
  std::vector<Field> fields;
};

int ReferenceStatus(std::string_view line) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return 0;
  const std::string_view code = line.substr(blank + 1, 3);
  for (char c : code)
    if (c < '0' || c > '9') return 0;
  if (code[0] == '0') return 0;
  if (line.size() > blank + 4 && line[blank + 4] >= '0' && line[blank + 4] <= '9') return 0;
  return std::stoi(std::string(code));
}

// The lines of the final block, as the engine frames blocks: a line starting with "HTTP/" starts
// one, an empty line ends it, and a block with a 1xx status is an interim answer.
std::vector<std::string> FinalBlock(const std::vector<std::string>& lines) {
  std::vector<std::string> block;
  for (const std::string& line : lines) {
    if (line.starts_with("HTTP/")) block.clear();
    if (!line.empty()) {
      block.push_back(line);
      continue;
    }
    if (block.empty()) continue;
    const int status = ReferenceStatus(block[0]);
    if (status >= 100 && status < 200) {
      block.clear();
      continue;
    }
    return block;
  }
  return block;
}

Reading Read(const std::vector<std::string>& block) {
  Reading r;
  if (block.empty()) return r;
  r.status = ReferenceStatus(block[0]);
  bool afterNonField = false;
  for (size_t i = 1; i < block.size(); ++i) {
    const std::string& line = block[i];
    if (Blank(line[0])) {
      if (r.fields.empty()) continue;
      Field& f = r.fields.back();
      f.value = std::string(Trim(f.value + " " + std::string(Trim(line))));
      if (afterNonField) f.unsure = true;
      continue;
    }
    const size_t colon = line.find(':');
    afterNonField = colon == std::string::npos;
    if (afterNonField) continue;
    r.fields.push_back({line.substr(0, colon), std::string(Trim(std::string_view(line).substr(colon + 1)))});
  }
  return r;
}

uint32_t Utf16Bytes(std::string_view text) {
  uint32_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;
  }
  return units * 2;
}

void CheckText(std::string_view text) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) __builtin_trap();
}

// The values a query walks, one index after the other.
std::vector<std::string> Walk(const Request& request, uint32_t level, std::string_view name) {
  std::vector<std::string> values;
  uint32_t index = 0;
  for (;;) {
    std::string text;
    const uint32_t before = index;
    const QueryOutcome outcome = QueryHeaderText(request, level, name, &index, text);
    if (outcome == QueryOutcome::InvalidLevel) __builtin_trap();
    if (outcome == QueryOutcome::NotFound) {
      if (index != before) __builtin_trap();
      return values;
    }
    if (index != before + 1) __builtin_trap();
    CheckText(text);
    // The same value through a wide-character buffer: one byte short is refused, the index kept.
    uint32_t again = before;
    std::string buffered;
    uint32_t length = Utf16Bytes(text) + 1;
    if (QueryHeaderForBuffer(request, level, name, &again, buffered, length, 1, 2) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || again != before || length != Utf16Bytes(text) + 2)
      __builtin_trap();
    if (!QueryHeaderForBuffer(request, level, name, &again, buffered, length, 1, 2) || buffered != text ||
        again != before + 1 || length != Utf16Bytes(text))
      __builtin_trap();
    values.push_back(std::move(text));
    if (values.size() > 10000) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find('\0') != std::string::npos) return 0;
  if (!input.starts_with("HTTP/")) input.insert(0, "HTTP/1.1 200 OK\r\n");

  // Lines as libcurl hands them over (each with its LF), then the empty line that ends a block.
  Request request(nullptr);
  std::vector<std::string> lines;  // without their line ends, as the engine takes them
  for (size_t p = 0; p < input.size();) {
    const size_t lf = input.find('\n', p);
    const size_t end = lf == std::string::npos ? input.size() : lf + 1;
    const std::string_view line = std::string_view(input).substr(p, end - p);
    if (!RequestProbe::Header(request, line)) return 0;  // refused
    std::string content(line);
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
    for (char& c : content)
      if (c == '\r') c = ' ';  // a bare CR stands for a blank, in the status line too
    lines.push_back(content);
    p = end;
  }
  if (!RequestProbe::Header(request, "\r\n")) return 0;
  lines.emplace_back();
  if (!RequestProbe::HeadersDone(request)) return 0;  // no final answer yet: libcurl would wait

  const Reading expected = Read(FinalBlock(lines));
  // No field of the engine's is named by a line that starts with a blank (such a line continues
  // a field, or is dropped), and none holds a line end or a NUL.
  for (const HeaderField& f : request.headers()) {
    if (!f.name.empty() && Blank(f.name.front())) __builtin_trap();
    CheckText(f.name);
    CheckText(f.value);
  }

  std::string text;
  if (QueryHeaderText(request, kQueryStatusCode, {}, nullptr, text) != QueryOutcome::Found ||
      text != std::to_string(expected.status))
    __builtin_trap();
  // The raw block: its lines ended by CR LF and an empty line, with no bare CR or NUL; the
  // NUL-separated form holds the same lines.
  if (QueryHeaderText(request, 22, {}, nullptr, text) != QueryOutcome::Found || !text.ends_with("\r\n\r\n"))
    __builtin_trap();
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\0' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ||
        (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')))
      __builtin_trap();
  std::string joined;
  for (std::string_view line : SplitHeaderText(text)) joined.append(line).push_back('\0');
  joined.push_back('\0');
  std::string lined;
  if (QueryHeaderText(request, 21, {}, nullptr, lined) != QueryOutcome::Found || lined != joined) __builtin_trap();

  // Every field name of the block by name, and every level that names a header.
  std::set<std::string> asked;
  for (const Field& f : expected.fields) {
    std::string lower(f.name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!IsTokenName(f.name) || !asked.insert(lower).second) continue;
    std::vector<std::string> want;
    bool unsure = false;
    for (const Field& g : expected.fields)
      if (SameName(g.name, f.name)) {
        want.push_back(g.value);
        unsure = unsure || g.unsure;
      }
    const std::vector<std::string> got = Walk(request, kQueryCustom, f.name);
    if (!unsure && got != want) __builtin_trap();
  }
  for (uint32_t level = 0; level < std::size(kLevelNames); ++level) {
    if (!kLevelNames[level]) continue;
    std::vector<std::string> want;
    bool unsure = false;
    for (const Field& g : expected.fields)
      if (SameName(g.name, kLevelNames[level])) {
        want.push_back(g.value);
        unsure = unsure || g.unsure;
      }
    const std::vector<std::string> got = Walk(request, level, {});
    if (!unsure && got != want) __builtin_trap();
  }
  return 0;
}
