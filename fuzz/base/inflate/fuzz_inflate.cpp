// Decodes the input as a gzip (or zlib) answer body, under a small ceiling on the decoded size.
// Refusal (EZLibError, the target left empty) is the expected answer to damaged or oversized
// input; what decodes is gzip-encoded again and must decode to the same bytes. Crashes, leaks,
// sanitizer reports, another exception and a broken round trip are the failures.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/base/transport_support.h>
#include <orvo/platform/rtl/exceptions.h>

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::SetMaxDecodedAnswerSize(4u << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo;
  TMemoryStream target;
  try {
    InflateAnswer(std::string_view(reinterpret_cast<const char*>(data), size), target);
  } catch (const EZLibError&) {
    if (target.Size() != 0) __builtin_trap();
    return 0;
  }
  if (target.Position() != 0 || static_cast<uint64_t>(target.Size()) > MaxDecodedAnswerSize()) __builtin_trap();
  const std::string decoded(target.View());
  TMemoryStream again;
  InflateAnswer(Gzip(decoded), again);
  if (again.View() != decoded) __builtin_trap();
  return 0;
}
