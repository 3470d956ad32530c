/*
 * Decodes compressed answers under a process-wide size ceiling, and checks and completes request
 * header lines before they are sent. InflateAnswer wraps Inflate, which grows the target as output
 * arrives, and hands back either the whole text positioned at its start or a cleared stream and an
 * exception. PrepareHeaderLines runs RefusedHeaderLines first and adds the gzip line only to a
 * list that passed. The ceiling is the only state shared between calls.
 */
#include "base/transport_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/http/header_line.h"
#include "platform/rtl/exceptions.h"

namespace orvo {

namespace {

// A lone number that publishes no other data, so relaxed access is enough.
std::atomic<uint64_t> g_max_decoded{kDefaultMaxDecodedAnswerSize};

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

// Characters of a UTF-8 text (continuation bytes do not count).
size_t CountChars(std::string_view text) {
  // "é" takes two bytes, 0xC3 0xA9; the second matches the continuation pattern, so it counts as
  // one character.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool StartsGzipMember(const Bytef* data, uInt size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

// The decoded size a gzip body announces in its trailer (modulo 4 GiB), as a first capacity;
// never more than deflate can expand the body to (about 1032 to 1), so that a short body with
// a false trailer cannot make a large allocation.
uint64_t SizeHint(std::string_view encoded) {
  const uint64_t most = uint64_t{encoded.size()} * 1032;
  // A gzip member has at least a 10-byte header and an 8-byte trailer. Anything shorter, or
  // without the gzip mark, has no size to read and is guessed at four times its length.
  if (encoded.size() < 18 || static_cast<unsigned char>(encoded[0]) != 0x1F ||
      static_cast<unsigned char>(encoded[1]) != 0x8B)
    return encoded.size() * 4;
  const auto* tail = reinterpret_cast<const unsigned char*>(encoded.data() + encoded.size() - 4);
  // The trailer is little-endian: the bytes 00 00 01 00 announce 65536.
  uint64_t announced = uint64_t{tail[0]} | uint64_t{tail[1]} << 8 | uint64_t{tail[2]} << 16 | uint64_t{tail[3]} << 24;
  return std::min(announced, most);
}

[[noreturn]] void Raise(const std::string& what) { throw EZLibError(what); }

[[noreturn]] void RaiseCeiling(uint64_t limit) {
  Raise("The decoded answer is larger than the limit of " + std::to_string(limit) + " bytes");
}

void Inflate(std::string_view encoded, TMemoryStream& target) {
  // Read once, so a change of the ceiling during decoding does not affect this answer.
  const uint64_t limit = MaxDecodedAnswerSize();
  target.SetSize(0);
  // An empty body decodes to an empty answer; zlib would find it truncated.
  if (encoded.empty()) return;

  z_stream z{};
  // 15 is the largest window; adding 32 lets zlib recognise a gzip or a zlib header by itself.
  if (inflateInit2(&z, 15 + 32) != Z_OK) Raise("The decompressor could not be set up");
  // Frees zlib's state on every way out, the exceptions below included.
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  constexpr uint64_t kPiece = uint64_t{1} << 30;  // zlib counts in 32 bits
  const auto* in = reinterpret_cast<const Bytef*>(encoded.data());
  uint64_t inLeft = encoded.size();
  auto feed = [&] {
    uint64_t n = std::min(inLeft, kPiece);
    // zlib's field is not const by default, but inflate only reads the input.
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    in += n;
    inLeft -= n;
  };
  feed();

  // The output grows in place inside the target's memory; one byte past the ceiling is room
  // enough to tell that the ceiling was passed.
  uint64_t capacity = std::min(std::max<uint64_t>(SizeHint(encoded) + 64, 65536), limit + 1);
  uint64_t produced = 0;
  // A body that announces 5000 bytes asks for 5064 and gets the minimum of 65536, unless the
  // ceiling is lower: with a limit of 1000 the capacity is 1001.
  target.SetSize(static_cast<int64_t>(capacity));
  for (;;) {
    if (z.avail_in == 0 && inLeft > 0) feed();
    // Growing before the call means that inflate always has room, so a lack of progress below can
    // only mean missing input.
    if (produced == capacity) {
      if (capacity > limit) RaiseCeiling(limit);
      capacity = std::min(capacity * 2, limit + 1);
      target.SetSize(static_cast<int64_t>(capacity));
    }
    uint64_t room = std::min(capacity - produced, kPiece);
    // Taken anew on each pass, as a growing target may move its memory.
    z.next_out = target.Memory() + produced;
    z.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    // Comes before the return code is looked at, so a stream that ends just past the ceiling is
    // refused too.
    if (produced > limit) RaiseCeiling(limit);
    bool inputDone = z.avail_in == 0 && inLeft == 0;
    if (rc == Z_STREAM_END) {
      if (inputDone) break;
      // The next member may begin in a piece not yet handed over.
      if (z.avail_in == 0) feed();
      // Another gzip member follows; anything else after the end is ignored.
      if (!StartsGzipMember(z.next_in, z.avail_in)) break;
      // Only the decoder starts afresh; `produced` goes on, so the next member's output lands
      // behind the previous one.
      if (inflateReset(&z) != Z_OK) Raise("The decompressor could not be reset");
      continue;
    }
    if (rc == Z_OK) continue;
    // No progress was possible. With input left, the next pass feeds more; with none left, the
    // stream stopped before its end mark.
    if (rc == Z_BUF_ERROR) {
      if (inputDone) Raise("The compressed answer is truncated");
      continue;
    }
    Raise(std::string("The compressed answer is damaged (") + (z.msg ? z.msg : "zlib error " + std::to_string(rc)) +
          ")");
  }
  // Cuts the spare capacity off, so that the target's size is the decoded length.
  target.SetSize(static_cast<int64_t>(produced));
}

}  // namespace

uint64_t MaxDecodedAnswerSize() noexcept { return g_max_decoded.load(std::memory_order_relaxed); }

void SetMaxDecodedAnswerSize(uint64_t bytes) noexcept {
  // Zero restores the default; it does not mean "no limit".
  g_max_decoded.store(bytes == 0 ? kDefaultMaxDecodedAnswerSize : bytes, std::memory_order_relaxed);
}

bool IsGzipEncoding(std::string_view contentEncoding) noexcept {
  while (!contentEncoding.empty() && IsBlankChar(contentEncoding.front())) contentEncoding.remove_prefix(1);
  while (!contentEncoding.empty() && IsBlankChar(contentEncoding.back())) contentEncoding.remove_suffix(1);
  // The whole value is compared, so a list such as "gzip, br" does not count as gzip.
  return http::EqualsIgnoreCase(contentEncoding, "gzip") || http::EqualsIgnoreCase(contentEncoding, "x-gzip");
}

void InflateAnswer(std::string_view encoded, TMemoryStream& target) {
  try {
    Inflate(encoded, target);
    target.SetPosition(0);
  } catch (...) {
    // No half-decoded answer is left for the caller to mistake for a whole one.
    target.Clear();
    throw;
  }
}

// Stops at the first line refused and returns the reason; an empty result means that all lines
// passed.
std::string RefusedHeaderLines(const TStringList& lines, size_t maxValueLength) {
  for (const auto& [line, object] : lines) {
    std::string why = http::CheckHeaderLine(line);
    // SIZE_MAX stands for no length limit, and the line is then not split at all.
    if (why.empty() && maxValueLength != SIZE_MAX) {
      http::HeaderField field = http::SplitHeaderLine(line);
      if (CountChars(field.value) > maxValueLength)
        why = "the value of header \"" + field.name + "\" is longer than " + std::to_string(maxValueLength) +
              " characters";
    }
    if (!why.empty()) return "Request header refused: " + why;
  }
  return {};
}

void PutAcceptGzipFirst(TStringList& lines) {
  // Looking at the first line keeps a second call on the same list from adding it again.
  if (lines.Count() == 0 || lines.Strings(0) != kAcceptGzipLine) lines.Insert(0, std::string(kAcceptGzipLine));
}

// On refusal the list stays unchanged, since the check precedes the insertion.
bool PrepareHeaderLines(TStringList& lines, bool askForGzip, TORVOError& err, size_t maxValueLength) {
  std::string refused = RefusedHeaderLines(lines, maxValueLength);
  if (!refused.empty()) {
    setORVOError(err, 6, refused);
    return false;
  }
  if (askForGzip) PutAcceptGzipFirst(lines);
  return true;
}

void SetUrlPartCapacities(http::UrlComponents& parts) noexcept {
  parts.host_name_length = 256;
  parts.user_name_length = 128;
  parts.password_length = 128;
  parts.url_path_length = 2048;
  parts.extra_info_length = 2048;
}

std::string HexCode(uint32_t code) {
  // The longest result, "0xFFFFFFFF", needs 11 bytes with its terminator. For example, 12002 gives
  // "0x2EE2".
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", code);
  return text;
}

}  // namespace orvo
