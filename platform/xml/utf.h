// Strict conversions between UTF-8 (std::string) and UTF-16 (std::u16string).
// Invalid input (a malformed or overlong UTF-8 sequence, an encoded surrogate, an unpaired
// UTF-16 surrogate) raises EncodingError; nothing is replaced silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::xml {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Code units from little-endian UTF-16 bytes, as the serialiser writes them for "UTF-16".
// An odd byte count raises EncodingError. The units are not checked for pairing.
std::u16string Utf16LeBytesToString(std::string_view bytes);

namespace detail {

// Decodes the UTF-8 sequence at `p` (p < end). Returns the code point and sets `length` to
// the bytes used, or returns -1 for an invalid sequence.
inline int32_t DecodeUtf8(const char* p, const char* end, std::size_t& length) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const std::size_t avail = static_cast<std::size_t>(end - p);
  const unsigned b0 = s[0];
  if (b0 < 0x80) {
    length = 1;
    return static_cast<int32_t>(b0);
  }
  auto cont = [&](std::size_t i) { return i < avail && (s[i] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return -1;
    length = 2;
    return static_cast<int32_t>(((b0 & 0x1F) << 6) | (s[1] & 0x3F));
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return -1;
    const unsigned b1 = s[1];
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F)) return -1;
    length = 3;
    return static_cast<int32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (s[2] & 0x3F));
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return -1;
    const unsigned b1 = s[1];
    if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 > 0x8F)) return -1;
    length = 4;
    return static_cast<int32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((s[2] & 0x3F) << 6) |
                                (s[3] & 0x3F));
  }
  return -1;
}

// Appends the UTF-8 form of a valid code point.
inline void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends UTF-8 text as UTF-16 code units in the given byte order; raises EncodingError on
// invalid UTF-8.
void AppendUtf16Bytes(std::string& out, std::string_view utf8, bool bigEndian);

}  // namespace detail
}  // namespace orvo::xml
