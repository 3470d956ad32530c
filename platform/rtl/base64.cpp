/*
 * Turns bytes into base64 text broken into CR LF lines, and such text back into bytes. Both
 * directions work on 24-bit groups held in a 32-bit word, three bytes against four 6-bit values,
 * first byte highest. The encoder sends its characters through one lambda that breaks the lines;
 * the decoder walks the text once and carries its group state from character to character.
 */
#include <orvo/platform/rtl/base64.h>

#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(unsigned char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64EncodeLines(const uint8_t* data, size_t size) {
  std::string out;
  size_t chars = (size + 2) / 3 * 4;
  out.reserve(chars + (chars / 64 + 1) * 2);
  size_t lineLen = 0;
  auto put = [&](char c) {
    out += c;
    if (++lineLen == 64) {
      out += "\r\n";
      lineLen = 0;
    }
  };
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  if (size - i == 1) {
    uint32_t v = uint32_t(data[i]) << 16;
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put('=');
    put('=');
  } else if (size - i == 2) {
    uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put('=');
  }
  // A full last line was already closed by put: 48 bytes make 64 characters and one CR LF. Empty
  // input yields an empty string, without a line end.
  if (lineLen != 0) out += "\r\n";
  return out;
}

std::vector<uint8_t> Base64Decode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int n = 0, pad = 0;
  for (unsigned char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      if (n < 2) throw EConvertError("Invalid base64 text");
      ++pad;
      acc <<= 6;
      if (++n == 4) {
        // Zero bits shifted in for "=" bring the group to 24 bits, so the usual shifts apply:
        // "TQ==" gives 19, 16, 0, 0 and yields the single byte 77.
        out.push_back(static_cast<uint8_t>(acc >> 16));
        if (pad == 1) out.push_back(static_cast<uint8_t>(acc >> 8));
        n = 0;
        acc = 0;
      }
      continue;
    }
    int d = DecodeChar(c);
    // pad is not reset after a group, so no data character may follow a "=", even in a new group.
    if (d < 0 || pad) throw EConvertError("Invalid base64 text");
    acc = (acc << 6) | static_cast<uint32_t>(d);
    if (++n == 4) {
      out.push_back(static_cast<uint8_t>(acc >> 16));
      out.push_back(static_cast<uint8_t>(acc >> 8));
      out.push_back(static_cast<uint8_t>(acc));
      n = 0;
      acc = 0;
    }
  }
  if (n != 0) throw EConvertError("Invalid base64 text");
  return out;
}

}  // namespace orvo
