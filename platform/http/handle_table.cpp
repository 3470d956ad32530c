#include <orvo/platform/http/handle_table.h>

#include <atomic>

namespace orvo::http::detail {

uint64_t NextHandleValue() {
  // Starts high so that small integers (0, -1, stray numbers) never name a handle.
  static std::atomic<uint64_t> next{0x10000};
  return next.fetch_add(1);
}

}  // namespace orvo::http::detail
