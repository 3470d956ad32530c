/*
 * Decodes UTF-8 in one loop, ForEachUtf16Unit, which hands each unit to a callback, so Utf8ToUtf16
 * and AppendUtf16Bytes accept and refuse the same input. In the other direction Utf16ToUtf8 joins
 * surrogate pairs itself, while Utf16LeBytesToString only assembles units from bytes and leaves a
 * lone surrogate for Utf16ToUtf8 to refuse. The functions share no state.
 */
#include <orvo/platform/xml/utf.h>

#include <orvo/platform/xml/errors.h>

namespace orvo::xml {
namespace {

[[noreturn]] void InvalidUtf8(std::size_t offset) {
  throw EncodingError("Invalid UTF-8 sequence at byte " + std::to_string(offset));
}

// Calls `emit(unit)` for every UTF-16 code unit of `utf8`.
template <typename Emit>
void ForEachUtf16Unit(std::string_view utf8, Emit&& emit) {
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      emit(static_cast<char16_t>(*p++));
      continue;
    }
    std::size_t len = 0;
    const int32_t cp = detail::DecodeUtf8(p, end, len);
    // Checked before `p` moves on, so the offset reported is that of the sequence's first byte.
    if (cp < 0) InvalidUtf8(static_cast<std::size_t>(p - utf8.data()));
    if (cp < 0x10000) {
      emit(static_cast<char16_t>(cp));
    } else {
      // U+1F600 leaves v = 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
      const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      emit(static_cast<char16_t>(0xD800 | (v >> 10)));
      emit(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
    }
    p += len;
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  ForEachUtf16Unit(utf8, [&](char16_t u) { out.push_back(u); });
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Only an estimate: a unit can need three bytes, and the string then grows.
  out.reserve(utf16.size() + utf16.size() / 2);
  const std::size_t n = utf16.size();
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t u = utf16[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0xD800 || u > 0xDFFF) {
      detail::AppendUtf8(out, u);
    } else if (u <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      // Stepping `i` here consumes the low half, which the next round would otherwise refuse as
      // unpaired.
      const uint32_t low = utf16[++i];
      detail::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else {
      throw EncodingError("Unpaired UTF-16 surrogate at code unit " + std::to_string(i));
    }
  }
  return out;
}

std::u16string Utf16LeBytesToString(std::string_view bytes) {
  if (bytes.size() % 2 != 0) throw EncodingError("UTF-16 data with an odd number of bytes");
  std::u16string out(bytes.size() / 2, u'\0');
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(s[2 * i] | (s[2 * i + 1] << 8));
  }
  return out;
}

namespace detail {

void AppendUtf16Bytes(std::string& out, std::string_view utf8, bool bigEndian) {
  const std::size_t start = out.size();
  out.resize(start + 2 * utf8.size());  // never more than two bytes per UTF-8 byte
  char* w = out.data() + start;
  if (bigEndian) {
    ForEachUtf16Unit(utf8, [&](char16_t u) {
      *w++ = static_cast<char>(u >> 8);
      *w++ = static_cast<char>(u & 0xFF);
    });
  } else {
    ForEachUtf16Unit(utf8, [&](char16_t u) {
      *w++ = static_cast<char>(u & 0xFF);
      *w++ = static_cast<char>(u >> 8);
    });
  }
  // Cuts the unused room: "é" is two UTF-8 bytes, so four were reserved, but its single unit fills
  // two.
  out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace detail
}  // namespace orvo::xml
