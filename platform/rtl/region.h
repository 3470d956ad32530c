// Memory regions: the storage of one object tree.
//
// Allocation is a bump in the current chunk, or a block freed earlier in the region; the whole
// region goes at once when its last holder releases it, so freeing a tree does not hand its
// objects back one by one, and its cost does not drift over many trees.
// Chunks grow from a few hundred bytes to 64 KB. Blocks up to 1 KB come in 8-byte classes;
// larger ones up to 16 KB in eight classes per doubling, each carrying its class in a word
// before it, so a freed block is reused at its true size whatever size it is handed back with
// (a request takes its own class, or else the smallest larger class freed); blocks beyond that
// are allocations of their own, returned to the system when freed. Counted blocks, for what
// comes and goes together (the texts of a read), are bump-allocated in chunks of their own that
// count the blocks they hold: a chunk whose last block is freed is taken again whole, for blocks
// of any size, so their memory never stays filed under sizes that do not come back. A tree
// cleared and read again and again thus stays within what its largest read took. When a region
// goes, its 64 KB chunks are kept, up to 16 MB in the process, for the regions that come next (a
// tree read after another one takes its memory without asking the system); the rest is returned.
// A size no block can have (beyond half the address space) raises std::bad_alloc.
//
// Object blocks (AllocateObject) come with a 16-bit place from which the region is found again
// (Of): every chunk, and every block of its own, starts with a word naming its region, and the
// place is the block's distance from it in 8-byte units. So an object need not hold a pointer
// to its region. Freed object blocks are filed apart from the others, with their place.
//
// A region is used by one thread at a time, except through AllocateLocked and
// AllocateObjectLocked, which serialise on a small lock of the region (objects built on first use
// while several threads read one tree), or AllocateObjectHeld while a caller holds that lock.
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

  // Uninitialised storage, 8-byte aligned, of BlockSize(size) bytes.
  void* Allocate(size_t size) {
#ifndef ORVO_REGION_SEPARATE_BLOCKS
    if (size <= kMaxClass && !shared_.load(std::memory_order_relaxed)) {
      size = Round(size);
      if (free_) {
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
  // As Allocate, for an object: `place` receives what Of needs to find the region again.
  void* AllocateObject(size_t size, uint16_t& place) {
#ifndef ORVO_REGION_SEPARATE_BLOCKS
    if (size <= kMaxClass && !shared_.load(std::memory_order_relaxed))
      if (void* p = TakeObjectBlock(Round(size), place)) return p;
#endif
    return AllocateObjectSlow(size, place, false);
  }
  // As AllocateObject under the region's lock (see AllocateLocked); a block freed earlier or a
  // bump in the current chunk is taken inline.
  void* AllocateObjectLocked(size_t size, uint16_t& place) {
#ifndef ORVO_REGION_SEPARATE_BLOCKS
    if (size <= kMaxClass && !lock_.test_and_set(std::memory_order_acquire)) {
      void* p = TakeObjectBlock(Round(size), place);
      Unlock();
      if (p) return p;
    }
#endif
    return AllocateObjectSlow(size, place, true);
  }
  // The region's lock, for a caller that builds an object and publishes it under the one lock
  // (TXWSDLClass building a child on first use); AllocateObjectHeld allocates while it is held.
  void LockForBuild() noexcept {
    if (lock_.test_and_set(std::memory_order_acquire)) Lock();
  }
  void UnlockForBuild() noexcept { Unlock(); }
  void* AllocateObjectHeld(size_t size, uint16_t& place) {
#ifndef ORVO_REGION_SEPARATE_BLOCKS
    if (size <= kMaxClass)
      if (void* p = TakeObjectBlock(Round(size), place)) return p;
#endif
    return AllocateUnlocked(BlockSize(size), &place);
  }
  // Hands an object block back, with its size and place (as Free).
  void FreeObject(void* p, size_t size, uint16_t place) noexcept;
  // The region of an object block.
  static MemoryRegion& Of(const void* p, uint16_t place) noexcept {
    return **reinterpret_cast<MemoryRegion* const*>(static_cast<const char*>(p) - size_t{place} * kGrain);
  }
  // Hands a block back for reuse; `size` is the size it was allocated with, or any other of the
  // same block size (BlockSize). A block over 1 KB carries its size class and may also be handed
  // back with a smaller size over 1 KB; one of 1 KB or less is filed by the size given, so a
  // caller keeps the true size of what it holds (the sanitizer builds stop the program on a
  // size that would misfile a block). Nothing happens while the region is being discarded.
  void Free(void* p, size_t size) noexcept;
  // The bytes a block allocated for `size` holds, all of them usable by the caller; raises
  // std::bad_alloc for a size no block can have.
  static size_t BlockSize(size_t size);

  // A counted block of Round(size) bytes (at most kMaxCounted), 8-byte aligned. `place`
  // receives what FreeCounted needs to find its chunk (below 2^16).
  static constexpr size_t kMaxCounted = 16 * 1024;
  void* AllocateCounted(size_t size, uint32_t& place) {
#ifndef ORVO_REGION_SEPARATE_BLOCKS
    if (size <= kMaxCounted && !shared_.load(std::memory_order_relaxed)) {
      size = Round(size);
      if (size <= static_cast<size_t>(countedEnd_ - countedCur_)) {
        char* p = countedCur_;
        countedCur_ += size;
        ++counted_->live;
        place = static_cast<uint32_t>((p - reinterpret_cast<char*>(counted_)) / kGrain);
        return p;
      }
    }
#endif
    return AllocateCountedSlow(size, place);
  }
  // Hands a counted block back; nothing happens while the region is being discarded.
  void FreeCounted(void* p, uint32_t place) noexcept {
#ifndef ORVO_REGION_SEPARATE_BLOCKS
    if (p && !discarding_ && !shared_.load(std::memory_order_relaxed)) {
      auto* c = reinterpret_cast<CountedChunk*>(static_cast<char*>(p) - size_t{place} * kGrain);
      if (c->live > 1) {
        --c->live;
        return;
      }
    }
#endif
    FreeCountedSlow(p, place);
  }
  // The bytes a counted block allocated for `size` holds.
  static constexpr size_t CountedBlockSize(size_t size) noexcept { return Round(size); }

  // From now on every allocation and free takes the lock.
  void SetShared() noexcept { shared_.store(true, std::memory_order_relaxed); }
  // The holder is about to drop its tree as a whole: frees until the release are not kept.
  void SetDiscarding() noexcept { discarding_ = true; }
  bool IsDiscarding() const noexcept { return discarding_; }
  // Set by the region's user once something of its trees needs more than the region's release
  // when they go (a destructor to run, a link outside, storage of its own): until then a tree
  // going as a whole is let go without a walk. Any thread may set it.
  void SetNeedsWalk() noexcept { needsWalk_.store(true, std::memory_order_relaxed); }
  bool NeedsWalk() const noexcept { return needsWalk_.load(std::memory_order_relaxed); }

  // Bytes taken from the system for this region.
  size_t ReservedBytes() const noexcept { return reserved_; }
  // Bytes taken from the system by every region now alive, for statistics.
  static size_t LiveBytes() noexcept;

 private:
  struct Chunk {
    MemoryRegion* region;  // first: what Of reads
    Chunk* next;
    size_t size;
  };
  // A freed block; an object block keeps its place in the word after the link.
  struct Block {
    Block* next;
    uint16_t place;
  };
  // A block of its own (beyond kMaxLarge), linked for the region's release; `size` is the word
  // before the block, as for every block over kMaxClass.
  struct BigBlock {
    MemoryRegion* region;  // first: what Of reads
    BigBlock* prev;
    BigBlock* next;
    size_t size;
  };
  // The head of a chunk of counted blocks, which follow it.
  struct CountedChunk {
    CountedChunk* next;  // among the empty ones
    uint32_t live;       // blocks handed out and not freed
    uint32_t size;       // bytes after the head
  };
  static constexpr size_t kGrain = 8;
  static constexpr size_t kMaxClass = 1024;
  static constexpr size_t kMaxLarge = 16 * 1024;
  static constexpr size_t kLargeBins = 32;  // eight per doubling from kMaxClass to kMaxLarge
  static constexpr size_t kSmallLists = kMaxClass / kGrain;
  // The lists of object blocks follow those of the other blocks, in the same classes.
  static constexpr size_t kObjectLists = kSmallLists + kLargeBins;
  static constexpr size_t kMaxChunk = 64 * 1024;
  // Larger requests are refused before any arithmetic on them could wrap.
  static constexpr size_t kMaxRequest = SIZE_MAX / 2;
  // For sizes up to kMaxRequest.
  static constexpr size_t Round(size_t size) noexcept { return size == 0 ? kGrain : (size + kGrain - 1) & ~(kGrain - 1); }
  static size_t LargeBin(size_t size) noexcept;

  MemoryRegion() = default;
  ~MemoryRegion() = default;
  // An object block of a rounded size up to kMaxClass freed earlier, or a bump in the current
  // chunk; null when neither has room (the caller holds the region or its lock).
  void* TakeObjectBlock(size_t size, uint16_t& place) noexcept {
    const size_t cls = size / kGrain - 1;
    if (ObjectListHolds(cls)) {
      Block*& head = free_[kObjectLists + cls];
      Block* b = head;
      head = b->next;
      if (!head) ObjectListEmptied(cls);
      place = b->place;
      return b;
    }
    if (size > static_cast<size_t>(end_ - cur_)) return nullptr;
    void* p = cur_;
    place = static_cast<uint16_t>((cur_ - curChunk_) / kGrain);
    cur_ += size;
    return p;
  }
  // Whether the list of freed object blocks of small class `cls` (size / kGrain - 1) holds any:
  // known from a word of the region itself, so that a tree being built, which frees next to
  // nothing, never reads the lists.
  bool ObjectListHolds(size_t cls) const noexcept { return (objectListsHeld_[cls / 64] >> (cls % 64)) & 1; }
  void ObjectListEmptied(size_t cls) noexcept { objectListsHeld_[cls / 64] &= ~(uint64_t{1} << (cls % 64)); }
  void* AllocateSlow(size_t size);
  void* AllocateObjectSlow(size_t size, uint16_t& place, bool locked);
  // `place` is null for a block that is no object's.
  void* AllocateUnlocked(size_t size, uint16_t* place = nullptr);
  void FreeUnlocked(void* p, size_t size, const uint16_t* place = nullptr) noexcept;
  void* AllocateCountedSlow(size_t size, uint32_t& place);
  void FreeCountedSlow(void* p, uint32_t place) noexcept;
  void* AllocateCountedUnlocked(size_t size, uint32_t& place);
  void FreeCountedUnlocked(void* p, uint32_t place) noexcept;
  CountedChunk* TakeCountedChunk(size_t size);
  void* Bump(size_t size, uint16_t* place);
  void* NewChunk(size_t size);
  void* NewBig(size_t size);
  bool MakeFreeLists() noexcept;
  void Lock() noexcept;
  void Unlock() noexcept { lock_.clear(std::memory_order_release); }

  std::atomic<int32_t> holders_{1};
  std::atomic<bool> shared_{false};
  std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
  std::atomic<bool> needsWalk_{false};
  bool discarding_ = false;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  char* curChunk_ = nullptr;  // the head of the chunk cur_ bumps in
  Chunk* chunks_ = nullptr;  // newest first; the last one holds the region itself
  size_t nextChunk_ = 0;
  size_t reserved_ = 0;
  Block** free_ = nullptr;   // kSmallLists + kLargeBins lists, made on the first free
  uint64_t objectListsHeld_[kSmallLists / 64] = {};  // a bit per small class of object blocks
  BigBlock* big_ = nullptr;
  CountedChunk* counted_ = nullptr;       // the chunk counted blocks are taken from
  CountedChunk* emptyCounted_ = nullptr;  // chunks whose blocks are all freed
  char* countedCur_ = nullptr;
  char* countedEnd_ = nullptr;
  size_t nextCounted_ = 0;
  void* blocks_ = nullptr;   // the separate blocks under the sanitizers
};

}  // namespace orvo
