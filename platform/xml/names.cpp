/*
 * Decides whether a string is an XML name without colon, and which code points may start or
 * continue one. IsNcName tries an ASCII table first and falls back to decoding UTF-8 and asking
 * the two predicates, so table and predicates must agree on ASCII.
 */
#include <orvo/platform/xml/names.h>

#include <cstdint>

#include <orvo/platform/xml/utf.h>

namespace orvo::xml::detail {

// The colon is left out, though XML itself allows it here. The gaps count too: 0xD7 and 0xF7 are
// the multiplication and division signs.
bool IsNameStartChar(int32_t c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(int32_t c) noexcept {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

namespace {

// ASCII name characters: 1 may start a name, 2 may follow.
constexpr uint8_t kAsciiName[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0,
    0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 3,
    0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0,
};

}  // namespace

bool IsNcName(std::string_view name) noexcept {
  const char* p = name.data();
  const char* const end = p + name.size();
  // Names of plain ASCII letters, digits and the marks, the common case, by table.
  if (p < end && static_cast<unsigned char>(*p) < 0x80 && (kAsciiName[static_cast<unsigned char>(*p)] & 1)) {
    // A second pointer, so that p still stands at the first character when the slow loop has to
    // take over, as for "aé".
    const char* q = p + 1;
    while (q < end && static_cast<unsigned char>(*q) < 0x80 && (kAsciiName[static_cast<unsigned char>(*q)] & 2)) ++q;
    if (q == end) return true;
  }
  bool first = true;
  while (p < end) {
    std::size_t len = 0;
    const int32_t c = DecodeUtf8(p, end, len);
    if (c < 0 || !(first ? IsNameStartChar(c) : IsNameChar(c))) return false;
    first = false;
    p += len;
  }
  // Still true only for an empty name, which is thus refused.
  return !first;
}

}  // namespace orvo::xml::detail
