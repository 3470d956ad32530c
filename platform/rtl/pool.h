// A small-object allocator for the many short-lived objects of schema trees.
//
// Blocks of up to 512 bytes come from per-thread free lists by 16-byte size class, refilled
// from and returned to a process-wide depot in batches, so a tree built on a worker thread
// and freed on another thread recycles its memory through the depot. Memory taken from the
// system is kept for reuse until the process ends. Under the sanitizers every block goes to
// the system allocator, so that they see each object.
#pragma once

#include <cstddef>

namespace orvo {

class SmallObjectPool {
 public:
  static constexpr size_t kMaxSize = 512;
  static void* Allocate(size_t size);
  static void Free(void* p, size_t size) noexcept;
  // Blocks taken from the system so far (for tests and statistics).
  static size_t ReservedBytes() noexcept;
};

}  // namespace orvo
