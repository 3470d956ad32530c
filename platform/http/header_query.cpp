/*
 * Answers header queries by numeric level and delivers the text under the caller's buffer rules.
 * QueryHeaderText takes the level from the low 16 bits, then returns either a whole-answer item or
 * one named field, from the answer or from the request's lines. QueryHeaderForBuffer wraps it,
 * measures the result in wide-character bytes and turns failures into the thread's last error.
 * HeaderNumber is a separate step for callers that want the text as a number.
 */
#include <orvo/platform/http/header_query.h>

#include <orvo/platform/http/last_error.h>
#include <orvo/platform/http/url.h>

namespace orvo::http::detail {
namespace {

// Information levels naming one header (the numbering of both surfaces).
const char* HeaderNameOfLevel(uint32_t level) {
  // The position in the array is the level, so entries must not be moved or removed. The null
  // entries hold the places of 18 to 22, which name no single header; the last level is 44.
  static const char* const kNames[] = {
      "MIME-Version", "Content-Type", "Content-Transfer-Encoding", "Content-ID", "Content-Description",
      "Content-Length", "Content-Language", "Allow", "Public", "Date", "Expires", "Last-Modified",
      "Message-ID", "URI", "Derived-From", "Cost", "Link", "Pragma", nullptr /* 18 version */,
      nullptr /* 19 status code */, nullptr /* 20 status text */, nullptr /* 21 raw */, nullptr /* 22 raw CRLF */,
      "Connection", "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Authorization",
      "Content-Encoding", "Forwarded", "From", "If-Modified-Since", "Location", "Orig-URI", "Referer",
      "Retry-After", "Server", "Title", "User-Agent", "WWW-Authenticate", "Proxy-Authenticate",
      "Accept-Ranges", "Set-Cookie", "Cookie"};
  return level < std::size(kNames) ? kNames[level] : nullptr;
}

}  // namespace

QueryOutcome QueryHeaderText(const Request& request, uint32_t info_level, std::string_view custom_name,
                             uint32_t* index, std::string& text) {
  uint32_t level = info_level & kQueryLevelMask;
  bool of_request = (info_level & kQueryFlagRequestHeaders) != 0;
  if (!of_request) {
    // Levels 18 to 22 exist only for the answer. With the request flag they reach the name table,
    // find null there and end as InvalidLevel.
    switch (level) {
      case 18: text = request.http_version(); return QueryOutcome::Found;
      case kQueryStatusCode: text = std::to_string(request.status()); return QueryOutcome::Found;
      case 20: text = request.reason(); return QueryOutcome::Found;
      // The lines "A" and "B" give A, NUL, B, NUL, NUL.
      case 21: {  // every line ended by a NUL, then one more
        text.clear();
        for (std::string_view line : SplitHeaderText(request.raw_headers())) {
          text.append(line);
          text.push_back('\0');
        }
        text.push_back('\0');
        return QueryOutcome::Found;
      }
      case 22: text = request.raw_headers(); return QueryOutcome::Found;
      default: break;
    }
  }
  std::string name;
  if (level == kQueryCustom) {
    name = std::string(custom_name);
  } else if (const char* known = HeaderNameOfLevel(level)) {
    name = known;
  } else {
    return QueryOutcome::InvalidLevel;
  }
  uint32_t wanted = index ? *index : 0;
  const HeaderField* field = nullptr;
  HeaderFields sent;
  if (of_request) {
    for (const std::string& line : request.sent_header_lines()) {
      HeaderField f = SplitHeaderLine(line);
      if (!f.name.empty() && (f.name.back() == ':' || f.name.back() == ';')) continue;  // removals
      sent.push_back(std::move(f));
    }
  }
  field = FindHeader(of_request ? sent : request.headers(), name, wanted);
  if (!field) return QueryOutcome::NotFound;
  // The text is copied out because `field` may point into the local `sent`. The index then names
  // the next field of that name, so repeated calls starting from 0 walk through all of them until
  // NotFound.
  text = field->value;
  if (index) *index = wanted + 1;
  return QueryOutcome::Found;
}

bool QueryHeaderForBuffer(const Request& request, uint32_t info_level, std::string_view name, uint32_t* index,
                          std::string& text, uint32_t& buffer_length, uint32_t not_found, uint32_t invalid_query) {
  // A local result leaves `text` untouched on failure and keeps `name` readable where it views
  // `text`.
  std::string value;
  switch (QueryHeaderText(request, info_level, name, index, value)) {
    case QueryOutcome::NotFound: SetLastError(not_found); return false;
    case QueryOutcome::InvalidLevel: SetLastError(invalid_query); return false;
    case QueryOutcome::Found: break;
  }
  // The 2 bytes are the wide terminator. "OK" needs 6: a length of 5 fails and becomes 6, while 6
  // succeeds and becomes 4, the terminator not counted.
  uint32_t needed = WideBytes(value) + 2;
  if (buffer_length < needed) {
    if (index && *index > 0) --*index;  // nothing was taken
    buffer_length = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  text = std::move(value);
  buffer_length = needed - 2;
  return true;
}

bool HeaderNumber(const std::string& text, uint32_t& number, uint32_t invalid_query) {
  // The order matters: only one to ten digits reach stoull, so it cannot throw. 4294967295 is
  // accepted and 4294967296 refused; eleven digits are refused even with leading zeros.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoull(text) > UINT32_MAX) {
    SetLastError(invalid_query);
    return false;
  }
  number = static_cast<uint32_t>(std::stoull(text));
  return true;
}

}  // namespace orvo::http::detail
