// Base64 both ways, against a reference written here from the standard's rules: the alphabet
// A-Z a-z 0-9 + /, groups of four characters, "=" padding only to complete the last group (two
// or one of them, after at least two characters), and CR, LF, blank and tab ignored between
// characters, as the decoder's header promises. The input is decoded as text: the decoder and
// the reference must agree on the verdict and on the bytes. The input is encoded as bytes: the
// encoder's text must be the reference's, in lines of 64 characters each ended by CR LF, and
// decode back to the input. Crashes, sanitizer reports and a disagreement are the failures.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/rtl/base64.h>
#include <orvo/platform/rtl/exceptions.h>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The decoded bytes, or nothing for a text the rules refuse. The bits a padded group leaves
// over are not checked (the standard lets a decoder take them).
std::optional<std::vector<uint8_t>> ReferenceDecode(std::string_view text) {
  std::string chars;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') chars.push_back(c);
  if (chars.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t g = 0; g < chars.size(); g += 4) {
    const bool last = g + 4 == chars.size();
    size_t pad = 0;
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
      const char c = chars[g + i];
      if (c == '=') {
        // Padding only in the last group, only in its last two places, and only at its end.
        if (!last || i < 2) return std::nullopt;
        ++pad;
        v <<= 6;
        continue;
      }
      const size_t d = kAlphabet.find(c);
      if (d == std::string_view::npos || pad != 0) return std::nullopt;
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    out.push_back(static_cast<uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::string ReferenceEncode(const uint8_t* data, size_t size) {
  std::string flat;
  for (size_t i = 0; i < size; i += 3) {
    const size_t n = size - i < 3 ? size - i : 3;
    uint32_t v = uint32_t{data[i]} << 16;
    if (n > 1) v |= uint32_t{data[i + 1]} << 8;
    if (n > 2) v |= data[i + 2];
    flat.push_back(kAlphabet[v >> 18]);
    flat.push_back(kAlphabet[(v >> 12) & 63]);
    flat.push_back(n > 1 ? kAlphabet[(v >> 6) & 63] : '=');
    flat.push_back(n > 2 ? kAlphabet[v & 63] : '=');
  }
  std::string lines;
  for (size_t i = 0; i < flat.size(); i += 64) lines.append(flat, i, 64).append("\r\n");
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo;
  const std::vector<uint8_t> bytes(data, data + size);
  const std::string encoded = Base64EncodeLines(data, size);
  if (encoded != ReferenceEncode(data, size)) __builtin_trap();
  if (Base64Decode(encoded) != bytes) __builtin_trap();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<uint8_t>> expected = ReferenceDecode(text);
  std::optional<std::vector<uint8_t>> decoded;
  try {
    decoded = Base64Decode(text);
  } catch (const EConvertError&) {
  }
  if (decoded != expected) __builtin_trap();
  return 0;
}
