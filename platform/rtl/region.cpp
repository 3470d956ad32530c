#include <orvo/platform/rtl/region.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
#include <thread>
#include <unordered_map>

namespace orvo {

namespace {

std::atomic<size_t> gLiveBytes{0};

}  // namespace

size_t MemoryRegion::LiveBytes() noexcept { return gLiveBytes.load(std::memory_order_relaxed); }

void MemoryRegion::Lock() noexcept {
  for (int spins = 0; lock_.test_and_set(std::memory_order_acquire); ++spins)
    if (spins > 64) std::this_thread::yield();
}

// Classes over kMaxClass: eight per doubling, (2^e, 2^(e+1)] in steps of 2^(e-3).
size_t MemoryRegion::LargeBin(size_t size) noexcept {
  const unsigned e = static_cast<unsigned>(std::bit_width(size - 1)) - 1;
  const size_t step = size_t{1} << (e - 3);
  return (e - 10) * 8 + (size - (size_t{1} << e) + step - 1) / step - 1;
}

size_t MemoryRegion::BlockSize(size_t size) {
  if (size > kMaxRequest) throw std::bad_alloc();
  size = Round(size);
  if (size <= kMaxClass || size > kMaxLarge) return size;
  const unsigned e = static_cast<unsigned>(std::bit_width(size - 1)) - 1;
  const size_t step = size_t{1} << (e - 3);
  return (size + step - 1) & ~(step - 1);
}

void* MemoryRegion::AllocateSlow(size_t size) {
  if (shared_.load(std::memory_order_relaxed)) return AllocateLocked(size);
  return AllocateUnlocked(BlockSize(size));
}

void* MemoryRegion::AllocateLocked(size_t size) {
  size = BlockSize(size);
  Lock();
  struct Unlocker {
    MemoryRegion* r;
    ~Unlocker() { r->Unlock(); }
  } unlock{this};
  return AllocateUnlocked(size);
}

void* MemoryRegion::AllocateObjectSlow(size_t size, uint16_t& place, bool locked) {
  size = BlockSize(size);
  if (!locked && !shared_.load(std::memory_order_relaxed)) return AllocateUnlocked(size, &place);
  Lock();
  struct Unlocker {
    MemoryRegion* r;
    ~Unlocker() { r->Unlock(); }
  } unlock{this};
  return AllocateUnlocked(size, &place);
}

void MemoryRegion::Free(void* p, size_t size) noexcept {
  if (!p || discarding_) return;
  size = Round(std::min(size, kMaxRequest));
  if (shared_.load(std::memory_order_relaxed)) {
    Lock();
    FreeUnlocked(p, size);
    Unlock();
    return;
  }
  FreeUnlocked(p, size);
}

void MemoryRegion::FreeObject(void* p, size_t size, uint16_t place) noexcept {
  if (!p || discarding_) return;
  size = Round(std::min(size, kMaxRequest));
  if (shared_.load(std::memory_order_relaxed)) {
    Lock();
    FreeUnlocked(p, size, &place);
    Unlock();
    return;
  }
  FreeUnlocked(p, size, &place);
}

void* MemoryRegion::AllocateCountedSlow(size_t size, uint32_t& place) {
  if (size > kMaxCounted) throw std::bad_alloc();
  if (shared_.load(std::memory_order_relaxed)) {
    Lock();
    struct Unlocker {
      MemoryRegion* r;
      ~Unlocker() { r->Unlock(); }
    } unlock{this};
    return AllocateCountedUnlocked(Round(size), place);
  }
  return AllocateCountedUnlocked(Round(size), place);
}

void MemoryRegion::FreeCountedSlow(void* p, uint32_t place) noexcept {
  if (!p || discarding_) return;
  if (shared_.load(std::memory_order_relaxed)) {
    Lock();
    FreeCountedUnlocked(p, place);
    Unlock();
    return;
  }
  FreeCountedUnlocked(p, place);
}

#ifdef ORVO_REGION_SEPARATE_BLOCKS

// Every block with its size, so that a block handed back with a size that would not lead to it
// in a region of chunks (a block of 1 KB or less with a size of another class, a larger one
// with a size of 1 KB or less) stops the program where the fault is.
using BlockSet = std::unordered_map<void*, size_t>;

MemoryRegion* MemoryRegion::Create(size_t) {
  void* mem = std::malloc(sizeof(MemoryRegion));
  if (!mem) throw std::bad_alloc();
  auto* r = new (mem) MemoryRegion;
  try {
    r->blocks_ = new BlockSet;
  } catch (...) {
    std::free(mem);
    throw;
  }
  return r;
}

// An object block is allocated with a head of two words before it, the first naming its region;
// its entry carries this bit beside its size.
constexpr size_t kObjectBlock = size_t{1} << 63;
constexpr size_t kObjectHead = 16;

void MemoryRegion::Release() noexcept {
  if (holders_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  auto* blocks = static_cast<BlockSet*>(blocks_);
  for (const auto& [p, size] : *blocks) std::free((size & kObjectBlock) ? static_cast<char*>(p) - kObjectHead : p);
  delete blocks;
  gLiveBytes.fetch_sub(reserved_, std::memory_order_relaxed);
  this->~MemoryRegion();
  std::free(this);
}

void* MemoryRegion::AllocateUnlocked(size_t size, uint16_t* place) {
  const size_t head = place ? kObjectHead : 0;
  auto* mem = static_cast<char*>(std::malloc(head + size));
  if (!mem) throw std::bad_alloc();
  char* p = mem + head;
  try {
    static_cast<BlockSet*>(blocks_)->emplace(p, place ? size | kObjectBlock : size);
  } catch (...) {
    std::free(mem);
    throw;
  }
  if (place) {
    *reinterpret_cast<MemoryRegion**>(mem) = this;
    *place = static_cast<uint16_t>(kObjectHead / kGrain);
  }
  reserved_ += size;
  gLiveBytes.fetch_add(size, std::memory_order_relaxed);
  return p;
}

void MemoryRegion::FreeUnlocked(void* p, size_t size, const uint16_t* place) noexcept {
  auto* blocks = static_cast<BlockSet*>(blocks_);
  const auto at = blocks->find(p);
  if (at == blocks->end()) return;
  const bool object = (at->second & kObjectBlock) != 0;
  const size_t block = at->second & ~kObjectBlock;
  if (block <= kMaxClass ? size != block : size <= kMaxClass || size > block) {
    std::fprintf(stderr, "memory region: a block of %zu bytes handed back with the size %zu\n", block, size);
    std::abort();
  }
  if (object != (place != nullptr) || (place && *place != kObjectHead / kGrain)) {
    std::fprintf(stderr, "memory region: a block handed back as %s block that is none\n", place ? "an object" : "a plain");
    std::abort();
  }
  // The block's bytes stay counted until the region goes, as they would in a chunk.
  blocks->erase(at);
  std::free(object ? static_cast<char*>(p) - kObjectHead : p);
}

void* MemoryRegion::AllocateCountedUnlocked(size_t size, uint32_t& place) {
  place = 0;
  return AllocateUnlocked(size);
}

void MemoryRegion::FreeCountedUnlocked(void* p, uint32_t) noexcept {
  auto* blocks = static_cast<BlockSet*>(blocks_);
  if (blocks->erase(p)) std::free(p);
}

MemoryRegion::CountedChunk* MemoryRegion::TakeCountedChunk(size_t) { return nullptr; }
void* MemoryRegion::NewChunk(size_t) { return nullptr; }
void* MemoryRegion::NewBig(size_t) { return nullptr; }
void* MemoryRegion::Bump(size_t, uint16_t*) { return nullptr; }
bool MemoryRegion::MakeFreeLists() noexcept { return false; }

#else

namespace {
constexpr size_t kFirstChunkMin = 256;
constexpr size_t kChunkHeader = 24;
constexpr size_t kKeptChunks = 256;  // 16 MB of 64 KB chunks

// Full-size chunks of regions gone, for the next regions (a stack: the most recent, still warm
// in the caches, first).
struct ChunkDepot {
  std::mutex lock;
  std::vector<void*> chunks;
};
ChunkDepot& Depot() {
  static ChunkDepot* d = new ChunkDepot;  // never destroyed: regions may go during exit
  return *d;
}

void* TakeKeptChunk() noexcept {
  ChunkDepot& d = Depot();
  std::lock_guard g(d.lock);
  if (d.chunks.empty()) return nullptr;
  void* c = d.chunks.back();
  d.chunks.pop_back();
  return c;
}

bool KeepChunk(void* c) noexcept {
  ChunkDepot& d = Depot();
  std::lock_guard g(d.lock);
  if (d.chunks.size() >= kKeptChunks) return false;
  try {
    d.chunks.push_back(c);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

MemoryRegion* MemoryRegion::Create(size_t firstUse) {
  static_assert(sizeof(Chunk) <= kChunkHeader);
  static_assert(sizeof(BigBlock) % kGrain == 0);
  firstUse = std::min(firstUse, kMaxChunk);  // it only sizes the first chunk
  const size_t self = Round(sizeof(MemoryRegion));
  size_t size = std::max(kFirstChunkMin, kChunkHeader + self + 2 * Round(firstUse));
  size = std::min(Round(size), std::max(kMaxChunk, kChunkHeader + self + Round(firstUse)));
  auto* mem = static_cast<char*>(std::malloc(size));
  if (!mem) throw std::bad_alloc();
  auto* chunk = reinterpret_cast<Chunk*>(mem);
  chunk->next = nullptr;
  chunk->size = size;
  auto* r = new (mem + kChunkHeader) MemoryRegion;
  chunk->region = r;
  r->chunks_ = chunk;
  r->curChunk_ = mem;
  r->cur_ = mem + kChunkHeader + self;
  r->end_ = mem + size;
  r->nextChunk_ = std::min(kMaxChunk, std::max<size_t>(1024, size * 2));
  r->reserved_ = size;
  gLiveBytes.fetch_add(size, std::memory_order_relaxed);
  return r;
}

void MemoryRegion::Release() noexcept {
  if (holders_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  gLiveBytes.fetch_sub(reserved_, std::memory_order_relaxed);
  for (BigBlock* b = big_; b;) {
    BigBlock* next = b->next;
    std::free(b);
    b = next;
  }
  // The oldest chunk holds the region itself and goes last.
  Chunk* c = chunks_;
  this->~MemoryRegion();
  while (c) {
    Chunk* next = c->next;
    if (next == nullptr || c->size != kMaxChunk || !KeepChunk(c)) std::free(c);
    c = next;
  }
}

void* MemoryRegion::NewChunk(size_t size) {
  char* mem = nullptr;
  if (kChunkHeader + size == kMaxChunk) mem = static_cast<char*>(TakeKeptChunk());
  if (!mem) mem = static_cast<char*>(std::malloc(kChunkHeader + size));
  if (!mem) throw std::bad_alloc();
  auto* chunk = reinterpret_cast<Chunk*>(mem);
  chunk->region = this;
  chunk->size = kChunkHeader + size;
  chunk->next = chunks_;
  chunks_ = chunk;
  reserved_ += chunk->size;
  gLiveBytes.fetch_add(chunk->size, std::memory_order_relaxed);
  return mem + kChunkHeader;
}

void* MemoryRegion::NewBig(size_t size) {
  const size_t bytes = sizeof(BigBlock) + size;
  auto* b = static_cast<BigBlock*>(std::malloc(bytes));
  if (!b) throw std::bad_alloc();
  b->region = this;
  b->prev = nullptr;
  b->next = big_;
  b->size = size;
  if (big_) big_->prev = b;
  big_ = b;
  reserved_ += bytes;
  gLiveBytes.fetch_add(bytes, std::memory_order_relaxed);
  return b + 1;
}

// `place`, when given, receives the block's distance from its chunk's head.
void* MemoryRegion::Bump(size_t size, uint16_t* place) {
  if (size <= static_cast<size_t>(end_ - cur_)) {
    void* p = cur_;
    if (place) *place = static_cast<uint16_t>((cur_ - curChunk_) / kGrain);
    cur_ += size;
    return p;
  }
  if (size > kMaxChunk / 4) {
    if (place) *place = static_cast<uint16_t>(kChunkHeader / kGrain);
    return NewChunk(size);
  }
  size_t chunk = nextChunk_;
  while (chunk - kChunkHeader < size) chunk *= 2;
  char* data = static_cast<char*>(NewChunk(chunk - kChunkHeader));
  curChunk_ = data - kChunkHeader;
  cur_ = data;
  end_ = data + (chunk - kChunkHeader);
  nextChunk_ = std::min(kMaxChunk, chunk * 2);
  void* p = cur_;
  if (place) *place = static_cast<uint16_t>(kChunkHeader / kGrain);
  cur_ += size;
  return p;
}

// `size` is a block size (BlockSize).
void* MemoryRegion::AllocateUnlocked(size_t size, uint16_t* place) {
  const size_t lists = place ? kObjectLists : 0;
  if (size <= kMaxClass) {
    if (place) {
      if (void* b = TakeObjectBlock(size, *place)) return b;
    } else if (free_) {
      if (Block*& head = free_[size / kGrain - 1]) {
        Block* b = head;
        head = b->next;
        return b;
      }
    }
    return Bump(size, place);
  }
  if (size > kMaxLarge) {
    if (place) *place = static_cast<uint16_t>(sizeof(BigBlock) / kGrain);
    return NewBig(size);
  }
  if (free_) {
    // Its own class, else the smallest larger class freed: the block keeps its class.
    for (size_t bin = LargeBin(size); bin < kLargeBins; ++bin) {
      if (Block*& head = free_[lists + kSmallLists + bin]) {
        Block* b = head;
        head = b->next;
        if (place) *place = b->place;
        return b;
      }
    }
  }
  auto* word = static_cast<size_t*>(Bump(sizeof(size_t) + size, place));
  *word = size;
  if (place) ++*place;
  return word + 1;
}

// `size` is a counted block size (Round).
void* MemoryRegion::AllocateCountedUnlocked(size_t size, uint32_t& place) {
  if (size <= static_cast<size_t>(countedEnd_ - countedCur_)) {
    char* p = countedCur_;
    countedCur_ += size;
    ++counted_->live;
    place = static_cast<uint32_t>((p - reinterpret_cast<char*>(counted_)) / kGrain);
    return p;
  }
  CountedChunk* c = TakeCountedChunk(size);
  char* p = reinterpret_cast<char*>(c + 1);
  c->live = 1;
  place = static_cast<uint32_t>(sizeof(CountedChunk) / kGrain);
  // The chunk with more room left serves the blocks that follow; the other keeps counting and
  // is taken again once its blocks are all freed (at once, if none is in use).
  const size_t left = c->size - size;
  if (!counted_ || left > static_cast<size_t>(countedEnd_ - countedCur_)) {
    if (counted_ && counted_->live == 0) {
      counted_->next = emptyCounted_;
      emptyCounted_ = counted_;
    }
    counted_ = c;
    countedCur_ = p + size;
    countedEnd_ = p + c->size;
  }
  return p;
}

void MemoryRegion::FreeCountedUnlocked(void* p, uint32_t place) noexcept {
  auto* c = reinterpret_cast<CountedChunk*>(static_cast<char*>(p) - size_t{place} * kGrain);
  if (--c->live) return;
  // Nothing in it is in use: it is taken again from its start.
  if (c == counted_) {
    countedCur_ = reinterpret_cast<char*>(c + 1);
  } else {
    c->next = emptyCounted_;
    emptyCounted_ = c;
  }
}

MemoryRegion::CountedChunk* MemoryRegion::TakeCountedChunk(size_t size) {
  static_assert(sizeof(CountedChunk) % kGrain == 0);
  constexpr size_t kFirstCounted = 512;
  for (CountedChunk** at = &emptyCounted_; *at; at = &(*at)->next)
    if ((*at)->size >= size) {
      CountedChunk* c = *at;
      *at = c->next;
      return c;
    }
  // Each new chunk twice the last, up to the largest chunk size (chunks of that size come
  // from those kept for the regions to come).
  size_t chunk = std::max(nextCounted_, kFirstCounted);
  while (chunk - kChunkHeader - sizeof(CountedChunk) < size) chunk *= 2;
  auto* c = static_cast<CountedChunk*>(NewChunk(chunk - kChunkHeader));
  c->size = static_cast<uint32_t>(chunk - kChunkHeader - sizeof(CountedChunk));
  nextCounted_ = std::min(kMaxChunk, chunk * 2);
  return c;
}

bool MemoryRegion::MakeFreeLists() noexcept {
  // The lists live in the region too; without room for them the block is simply not reused.
  constexpr size_t bytes = 2 * kObjectLists * sizeof(Block*);
  try {
    void* table = AllocateUnlocked(bytes);
    std::memset(table, 0, bytes);
    free_ = static_cast<Block**>(table);
  } catch (...) {
    return false;
  }
  return true;
}

void MemoryRegion::FreeUnlocked(void* p, size_t size, const uint16_t* place) noexcept {
  if (size < (place ? sizeof(Block) : kGrain)) return;
  size_t list;
  if (size <= kMaxClass) {
    list = size / kGrain - 1;
  } else {
    const size_t block = static_cast<const size_t*>(p)[-1];
    if (block > kMaxLarge) {
      auto* b = static_cast<BigBlock*>(p) - 1;
      (b->prev ? b->prev->next : big_) = b->next;
      if (b->next) b->next->prev = b->prev;
      reserved_ -= sizeof(BigBlock) + block;
      gLiveBytes.fetch_sub(sizeof(BigBlock) + block, std::memory_order_relaxed);
      std::free(b);
      return;
    }
    list = kSmallLists + LargeBin(block);
  }
  if (!free_ && !MakeFreeLists()) return;
  auto* b = static_cast<Block*>(p);
  if (place) {
    if (list < kSmallLists) objectListsHeld_[list / 64] |= uint64_t{1} << (list % 64);
    list += kObjectLists;
    b->place = *place;
  }
  b->next = free_[list];
  free_[list] = b;
}

#endif

}  // namespace orvo
