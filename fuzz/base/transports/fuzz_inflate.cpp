// Decodes the input as a gzip (or zlib) answer body, under a small ceiling on the decoded size,
// and decodes it again with zlib's own readers: gzread for gzip (concatenated members, anything
// but a member after the end ignored), uncompress2 for the zlib format (a gzip member may follow
// the stream). Both must reach the same verdict and the same bytes; a refusal (EZLibError) leaves
// the target empty, and what decodes is gzip-encoded again and must decode to the same bytes.
// Crashes, leaks, sanitizer reports, another exception and a disagreement are the failures.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/rtl/exceptions.h>

namespace {

constexpr uint64_t kCeiling = 4u << 20;

int memoryFile = -1;  // holds the gzip bytes that gzread reads
std::vector<Bytef>* room = nullptr;

std::string Gzip(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) __builtin_trap();
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool IsGzip(std::string_view data) {
  return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1F && static_cast<unsigned char>(data[1]) == 0x8B;
}

// gzread's reading of gzip members; nothing for damaged or truncated data. At most one byte past
// the ceiling is read.
std::optional<std::string> GzRead(std::string_view data) {
  if (ftruncate(memoryFile, 0) != 0 ||
      pwrite(memoryFile, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()) ||
      lseek(memoryFile, 0, SEEK_SET) != 0)
    __builtin_trap();
  gzFile f = gzdopen(dup(memoryFile), "rb");
  if (!f) __builtin_trap();
  std::string out;
  char piece[65536];
  int n = 0;
  while (out.size() <= kCeiling && (n = gzread(f, piece, sizeof piece)) > 0) out.append(piece, static_cast<size_t>(n));
  int err = Z_OK;
  gzerror(f, &err);
  gzclose(f);
  if (n < 0 || (err != Z_OK && err != Z_STREAM_END)) return std::nullopt;
  return out;
}

// The reference decoding: nothing for a refusal (damaged, truncated, or past the ceiling).
std::optional<std::string> Reference(std::string_view data) {
  if (data.empty()) return std::string();  // an empty body is an empty answer
  std::optional<std::string> out;
  if (IsGzip(data)) {
    out = GzRead(data);
  } else {
    uLongf made = static_cast<uLongf>(room->size());
    uLong used = static_cast<uLong>(data.size());
    if (uncompress2(room->data(), &made, reinterpret_cast<const Bytef*>(data.data()), &used) != Z_OK)
      return std::nullopt;
    out = std::string(reinterpret_cast<const char*>(room->data()), made);
    const std::string_view rest = data.substr(used);
    if (IsGzip(rest)) {
      std::optional<std::string> more = GzRead(rest);
      if (!more) return std::nullopt;
      out->append(*more);
    }
  }
  if (out && out->size() > kCeiling) return std::nullopt;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::SetMaxDecodedAnswerSize(kCeiling);
  memoryFile = memfd_create("fuzz_inflate", 0);
  if (memoryFile < 0) __builtin_trap();
  room = new std::vector<Bytef>(kCeiling + 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> expected = Reference(input);
  TMemoryStream target;
  try {
    InflateAnswer(input, target);
  } catch (const EZLibError&) {
    if (target.Size() != 0 || expected) __builtin_trap();
    return 0;
  }
  if (target.Position() != 0 || !expected || target.View() != *expected) __builtin_trap();
  const std::string decoded(target.View());
  TMemoryStream again;
  InflateAnswer(Gzip(decoded), again);
  if (again.View() != decoded) __builtin_trap();
  return 0;
}
