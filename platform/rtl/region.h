// Memory regions: the storage of one object tree.
//
// Allocation is a bump in the current chunk, or a block of the same size class freed earlier in
// the region; the whole region goes at once when its last holder releases it, so freeing a tree
// does not hand its objects back one by one, and its cost does not drift over many trees.
// Chunks grow from a few hundred bytes to 64 KB; a request larger than a quarter of that gets a
// chunk of its own. Memory freed inside a region is reused by the region. When a region goes,
// its 64 KB chunks are kept, up to 16 MB in the process, for the regions that come next (a tree
// read after another one takes its memory without asking the system); the rest is returned.
//
// A region is used by one thread at a time, except through AllocateLocked, which serialises on
// a small lock of the region (objects built on first use while several threads read one tree).
// A region shared by two trees (SetShared) takes that lock for every allocation.
//
// Under the sanitizers every block is a separate system allocation, so that they see each one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_REGION_SEPARATE_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVO_REGION_SEPARATE_BLOCKS 1
#endif
#endif

namespace orvo {

class MemoryRegion {
 public:
  // A new region with one holder; `firstUse` sizes its first chunk.
  static MemoryRegion* Create(size_t firstUse = 0);
  MemoryRegion(const MemoryRegion&) = delete;
  MemoryRegion& operator=(const MemoryRegion&) = delete;

  void Retain() noexcept { holders_.fetch_add(1, std::memory_order_relaxed); }
  // The last release frees every chunk.
  void Release() noexcept;
  bool HasOtherHolders() const noexcept { return holders_.load(std::memory_order_acquire) > 1; }

  // Uninitialised storage, 8-byte aligned.
  void* Allocate(size_t size) {
#ifndef ORVO_REGION_SEPARATE_BLOCKS
    size = Round(size);
    if (!shared_.load(std::memory_order_relaxed)) {
      if (size <= kMaxClass && free_) {
        if (Block*& head = free_[size / kGrain - 1]) {
          Block* b = head;
          head = b->next;
          return b;
        }
      }
      if (size <= static_cast<size_t>(end_ - cur_)) {
        void* p = cur_;
        cur_ += size;
        return p;
      }
    }
#endif
    return AllocateSlow(size);
  }
  void* AllocateLocked(size_t size);
  // Hands a block back for reuse; `size` is the size it was allocated with (a smaller size is
  // allowed: the rest of the block is then not reused). Nothing happens while the region is
  // being discarded.
  void Free(void* p, size_t size) noexcept;

  // From now on every allocation and free takes the lock.
  void SetShared() noexcept { shared_.store(true, std::memory_order_relaxed); }
  // The holder is about to drop its tree as a whole: frees until the release are not kept.
  void SetDiscarding() noexcept { discarding_ = true; }
  bool IsDiscarding() const noexcept { return discarding_; }

  // Bytes taken from the system for this region.
  size_t ReservedBytes() const noexcept { return reserved_; }
  // Bytes taken from the system by every region now alive, for statistics.
  static size_t LiveBytes() noexcept;

 private:
  struct Chunk {
    Chunk* next;
    size_t size;
  };
  struct Block {
    Block* next;
  };
  struct LargeBlock {
    LargeBlock* next;
    size_t size;
  };
  static constexpr size_t kGrain = 8;
  static constexpr size_t kMaxClass = 1024;
  static constexpr size_t kMaxChunk = 64 * 1024;
  static constexpr size_t Round(size_t size) noexcept { return size == 0 ? kGrain : (size + kGrain - 1) & ~(kGrain - 1); }

  MemoryRegion() = default;
  ~MemoryRegion() = default;
  void* AllocateSlow(size_t size);
  void* AllocateUnlocked(size_t size);
  void FreeUnlocked(void* p, size_t size) noexcept;
  void* NewChunk(size_t size);
  void Lock() noexcept;
  void Unlock() noexcept { lock_.clear(std::memory_order_release); }

  std::atomic<int32_t> holders_{1};
  std::atomic<bool> shared_{false};
  std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
  bool discarding_ = false;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  Chunk* chunks_ = nullptr;  // newest first; the last one holds the region itself
  size_t nextChunk_ = 0;
  size_t reserved_ = 0;
  Block** free_ = nullptr;   // kMaxClass / kGrain lists, made on the first free
  LargeBlock* large_ = nullptr;
  void* blocks_ = nullptr;   // the separate blocks under the sanitizers
};

}  // namespace orvo
