#include <orvo/base/transports/transport_support.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/last_error.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

namespace {

std::atomic<uint64_t> g_max_decoded{kDefaultMaxDecodedAnswerSize};

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

// Characters of a UTF-8 text (continuation bytes do not count).
size_t CountChars(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool StartsGzipMember(const Bytef* data, uInt size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

// The decoded size a gzip body announces in its trailer (modulo 4 GiB), as a first capacity;
// never more than deflate can expand the body to (about 1032 to 1), so that a short body with
// a false trailer cannot make a large allocation.
uint64_t SizeHint(std::string_view encoded) {
  const uint64_t most = uint64_t{encoded.size()} * 1032;
  if (encoded.size() < 18 || static_cast<unsigned char>(encoded[0]) != 0x1F ||
      static_cast<unsigned char>(encoded[1]) != 0x8B)
    return encoded.size() * 4;
  const auto* tail = reinterpret_cast<const unsigned char*>(encoded.data() + encoded.size() - 4);
  uint64_t announced = uint64_t{tail[0]} | uint64_t{tail[1]} << 8 | uint64_t{tail[2]} << 16 | uint64_t{tail[3]} << 24;
  return std::min(announced, most);
}

[[noreturn]] void Raise(const std::string& what) { throw EZLibError(what); }

[[noreturn]] void RaiseCeiling(uint64_t limit) {
  Raise("The decoded answer is larger than the limit of " + std::to_string(limit) + " bytes");
}

// Output of one inflate call: the abort flag is looked at between calls.
constexpr uInt kOutputStep = 1u << 20;
// Pieces that hold what does not fit the first guess of the size.
constexpr size_t kOverflowPiece = size_t{4} << 20;

// Decoded bytes beyond the first capacity, kept in pieces so that growing never copies what
// was decoded so far: a refused bomb never holds more than the ceiling, however its size field
// lied.
class Overflow {
 public:
  uint8_t* Room(uint64_t most, uInt& room) {
    if (pieces_.empty() || used_ == pieces_.back().size()) {
      pieces_.emplace_back(static_cast<size_t>(std::min<uint64_t>(most, kOverflowPiece)));
      used_ = 0;
    }
    room = static_cast<uInt>(std::min<uint64_t>({pieces_.back().size() - used_, most, kOutputStep}));
    return pieces_.back().data() + used_;
  }
  void Produced(size_t n) { used_ += n; }
  bool empty() const { return pieces_.empty(); }
  // Appends every piece to `memory` (room for them all is there) and frees it.
  void MoveInto(uint8_t* memory) {
    for (size_t i = 0; i < pieces_.size(); ++i) {
      size_t n = i + 1 == pieces_.size() ? used_ : pieces_[i].size();
      std::memcpy(memory, pieces_[i].data(), n);
      memory += n;
      std::vector<uint8_t>().swap(pieces_[i]);
    }
    pieces_.clear();
  }

 private:
  std::vector<std::vector<uint8_t>> pieces_;
  size_t used_ = 0;
};

// False when the abort flag stopped it.
bool Inflate(std::string_view encoded, TMemoryStream& target, const std::atomic<bool>* pAbort) {
  const uint64_t limit = MaxDecodedAnswerSize();
  target.SetSize(0);
  if (encoded.empty()) return true;

  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) Raise("The decompressor could not be set up");
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  constexpr uint64_t kPiece = uint64_t{1} << 30;  // zlib counts in 32 bits
  const auto* in = reinterpret_cast<const Bytef*>(encoded.data());
  uint64_t inLeft = encoded.size();
  auto feed = [&] {
    uint64_t n = std::min(inLeft, kPiece);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    in += n;
    inLeft -= n;
  };
  feed();

  // The announced size is only a guess (it wraps past 4 GiB, and a server may lie): the first
  // capacity follows it up to the ceiling, whatever comes beyond goes into pieces.
  const uint64_t capacity = std::min(std::max<uint64_t>(SizeHint(encoded) + 64, 65536), limit);
  target.SetSize(static_cast<int64_t>(capacity));
  Overflow overflow;
  uint64_t produced = 0;
  uint8_t probe = 0;  // room for one byte past the ceiling, to tell that there is more
  for (;;) {
    if (AbortIsSet(pAbort)) return false;
    if (z.avail_in == 0 && inLeft > 0) feed();
    uInt room;
    if (produced < capacity) {
      room = static_cast<uInt>(std::min<uint64_t>(capacity - produced, kOutputStep));
      z.next_out = target.Memory() + produced;
    } else if (produced < limit) {
      z.next_out = overflow.Room(limit - produced, room);
    } else {
      room = 1;
      z.next_out = &probe;
    }
    z.avail_out = room;
    int rc = inflate(&z, Z_NO_FLUSH);
    uInt made = room - z.avail_out;
    if (produced >= limit && made > 0) RaiseCeiling(limit);
    if (produced >= capacity) overflow.Produced(made);
    produced += made;
    bool inputDone = z.avail_in == 0 && inLeft == 0;
    if (rc == Z_STREAM_END) {
      if (inputDone) break;
      if (z.avail_in == 0) feed();
      // Another gzip member follows; anything else after the end is ignored.
      if (!StartsGzipMember(z.next_in, z.avail_in)) break;
      if (inflateReset(&z) != Z_OK) Raise("The decompressor could not be reset");
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR) {
      if (inputDone) Raise("The compressed answer is truncated");
      continue;
    }
    Raise(std::string("The compressed answer is damaged (") + (z.msg ? z.msg : "zlib error " + std::to_string(rc)) +
          ")");
  }
  if (!overflow.empty()) {
    // Only an answer that under-announced its size and stayed within the ceiling gets here.
    target.SetSize(static_cast<int64_t>(produced));
    overflow.MoveInto(target.Memory() + capacity);
  }
  target.SetSize(static_cast<int64_t>(produced));
  return true;
}

}  // namespace

uint64_t MaxDecodedAnswerSize() noexcept { return g_max_decoded.load(std::memory_order_relaxed); }

void SetMaxDecodedAnswerSize(uint64_t bytes) noexcept {
  g_max_decoded.store(bytes == 0 ? kDefaultMaxDecodedAnswerSize : bytes, std::memory_order_relaxed);
}

bool IsGzipEncoding(std::string_view contentEncoding) noexcept {
  while (!contentEncoding.empty() && IsBlankChar(contentEncoding.front())) contentEncoding.remove_prefix(1);
  while (!contentEncoding.empty() && IsBlankChar(contentEncoding.back())) contentEncoding.remove_suffix(1);
  return http::EqualsIgnoreCase(contentEncoding, "gzip") || http::EqualsIgnoreCase(contentEncoding, "x-gzip");
}

bool InflateAnswer(std::string_view encoded, TMemoryStream& target, const std::atomic<bool>* pAbort) {
  try {
    if (!Inflate(encoded, target, pAbort)) {
      target.Clear();
      return false;
    }
    target.SetPosition(0);
    return true;
  } catch (...) {
    target.Clear();
    throw;
  }
}

std::string RefusedHeaderLines(const TStringList& lines, size_t maxValueLength) {
  for (const auto& [line, object] : lines) {
    std::string why = http::CheckHeaderLine(line);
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
  if (lines.Count() == 0 || lines.Strings(0) != kAcceptGzipLine) lines.Insert(0, std::string(kAcceptGzipLine));
}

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
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", code);
  return text;
}

SurfaceAttempt::SurfaceAttempt(TeBayHTTPLayer& layer, TORVOError& err, const std::atomic<bool>* pAbort,
                               std::string (*codeText)(uint32_t))
    : layer_(layer), response_(layer.ResponseStream()), err_(err), pAbort_(pAbort), codeText_(codeText) {
  response_.Clear();
  layer.RequestStream().SetPosition(0);
  setORVOError(err, 6);
  SetUrlPartCapacities(parts);
}

bool SurfaceAttempt::Failed(const char* operation, bool withText) {
  uint32_t code = http::GetLastError();
  std::string reason = http::GetLastErrorDetail();
  std::string text = HexCode(code);
  if (withText && codeText_) text += " : " + codeText_(code);
  setORVOError(err_, 6, reason.empty() ? std::string(operation) : std::string(operation) + " : " + reason, text);
  return false;
}

bool SurfaceAttempt::Complete(bool gzip) {
  if (gzip && !InflateAnswer(encoded_.View(), response_, pAbort_)) return false;
  response_.SetPosition(0);
  return setORVOError(err_, 0);
}

}  // namespace orvo
