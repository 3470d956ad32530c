#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <orvo/platform/rtl/region.h>

namespace orvo {
namespace {

// Releases a region at the end of a test.
struct Held {
  MemoryRegion* r = MemoryRegion::Create();
  ~Held() { r->Release(); }
};

TEST(Regions, BlocksAreAlignedDistinctAndKeepTheirBytes) {
  Held h;
  struct Block {
    unsigned char* p;
    size_t size;
  };
  std::vector<Block> blocks;
  // Small ones by the hundred, some that need a chunk of their own and one larger than a chunk.
  for (size_t size : {1, 7, 8, 13, 64, 300, 1024, 5000, 20000, 70000})
    for (int k = 0; k < (size < 1024 ? 200 : 3); ++k) {
      auto* p = static_cast<unsigned char*>(h.r->Allocate(size));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
      std::memset(p, static_cast<int>(blocks.size() & 0xFF), size);
      blocks.push_back({p, size});
    }
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t b = 0; b < blocks[i].size; ++b)
      ASSERT_EQ(blocks[i].p[b], i & 0xFF) << "block " << i << " was overwritten by a later one";
  EXPECT_GT(h.r->ReservedBytes(), 70000u);
}

// Every byte of a block's size is the caller's.
TEST(Regions, BlocksHoldTheirWholeBlockSize) {
  Held h;
  for (size_t size : {1, 8, 1000, 1025, 1100, 3000, 8193, 16384, 16385, 70000}) {
    const size_t block = MemoryRegion::BlockSize(size);
    EXPECT_GE(block, size);
    EXPECT_LE(block, size + size / 8 + 8) << size;
    std::memset(h.r->Allocate(size), 0x5A, block);
  }
}

#ifndef ORVO_REGION_SEPARATE_BLOCKS
TEST(Regions, FreedBlocksAreReusedAtTheirTrueSize) {
  Held h;
  void* small = h.r->Allocate(40);
  h.r->Free(small, 40);
  EXPECT_EQ(h.r->Allocate(33), small);  // the same size class of 8 bytes
  // A large block taken for a smaller request and handed back with that request's size is
  // still whole: it serves its own size again.
  void* large = h.r->Allocate(3000);
  h.r->Free(large, 3000);
  EXPECT_NE(h.r->Allocate(16), large);
  EXPECT_EQ(h.r->Allocate(2500), large);
  h.r->Free(large, 2500);
  EXPECT_EQ(h.r->Allocate(3000), large);
  h.r->Free(large, 1500);
  EXPECT_EQ(h.r->Allocate(MemoryRegion::BlockSize(3000)), large);
  // A block of its own goes back to the system when freed.
  const size_t before = h.r->ReservedBytes();
  void* big = h.r->Allocate(100000);
  EXPECT_GE(h.r->ReservedBytes(), before + 100000);
  h.r->Free(big, 100000);
  EXPECT_EQ(h.r->ReservedBytes(), before);
  // A region being discarded keeps nothing for reuse.
  void* last = h.r->Allocate(24);
  h.r->SetDiscarding();
  h.r->Free(last, 24);
  EXPECT_NE(h.r->Allocate(24), last);
}

// Freed object blocks are taken again first, at their class and with their place, whichever way
// they are asked for, each time their class's list fills again; a class whose list was emptied
// bumps, and the plain blocks' lists stay apart.
TEST(Regions, FreedObjectBlocksAreTakenAgainEachTimeTheirListFills) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared region" : "one thread");
    Held h;
    if (shared) h.r->SetShared();
    uint16_t pa = 0, pb = 0, pc = 0, place = 0;
    void* a = h.r->AllocateObject(32, pa);
    void* b = h.r->AllocateObject(32, pb);
    void* c = h.r->AllocateObject(1024, pc);
    for (int round = 0; round < 3; ++round) {
      h.r->FreeObject(a, 32, pa);
      h.r->FreeObject(b, 32, pb);
      h.r->FreeObject(c, 1024, pc);
      void* plain = h.r->Allocate(32);
      EXPECT_NE(plain, a);
      EXPECT_NE(plain, b);
      void* first = round == 1 ? h.r->AllocateObjectLocked(32, place) : h.r->AllocateObject(32, place);
      EXPECT_EQ(first, b);
      EXPECT_EQ(place, pb);
      EXPECT_EQ(h.r->AllocateObject(32, place), a);
      EXPECT_EQ(place, pa);
      void* fresh = h.r->AllocateObject(32, place);
      EXPECT_NE(fresh, a);
      EXPECT_NE(fresh, b);
      EXPECT_EQ(&MemoryRegion::Of(fresh, place), h.r);
      EXPECT_EQ(h.r->AllocateObject(1024, place), c);
      EXPECT_EQ(place, pc);
    }
  }
}

// Rounds of blocks of changing sizes, each round freed (handed back with the sizes asked for)
// before the next: once every size was seen, the region takes nothing more.
TEST(Regions, AlternatingSizesStopTakingMemory) {
  Held h;
  const std::vector<std::vector<size_t>> rounds = {
      {8000, 8000, 1100, 40}, {1100, 1100, 1100, 1100, 1100, 1100, 7900}, {5000, 2000, 3000}, {16000, 20000, 900}};
  size_t reserved = 0;
  for (int pass = 0; pass < 50; ++pass) {
    if (pass == 2) reserved = h.r->ReservedBytes();
    for (const auto& sizes : rounds) {
      std::vector<void*> blocks;
      for (size_t size : sizes) blocks.push_back(h.r->Allocate(size));
      for (size_t i = 0; i < blocks.size(); ++i) h.r->Free(blocks[i], sizes[i]);
    }
  }
  EXPECT_EQ(h.r->ReservedBytes(), reserved);
}
#endif

// Counted blocks: every size up to kMaxCounted, each 8-byte aligned and apart from the others,
// including blocks freed while others stay.
TEST(Regions, CountedBlocksAreAlignedDistinctAndKeepTheirBytes) {
  Held h;
  struct Block {
    unsigned char* p;
    size_t size;
    uint32_t place;
  };
  std::vector<Block> blocks;
  const size_t sizes[] = {0, 1, 8, 9, 100, 1000, 1025, 5000, 16000, MemoryRegion::kMaxCounted};
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 300; ++k) {
      const size_t size = sizes[static_cast<size_t>(k * 7 + round) % std::size(sizes)];
      uint32_t place;
      auto* p = static_cast<unsigned char*>(h.r->AllocateCounted(size, place));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
      EXPECT_LT(place, 1u << 16);
      std::memset(p, static_cast<int>(blocks.size() & 0xFF), MemoryRegion::CountedBlockSize(size));
      blocks.push_back({p, size, place});
    }
    // Every other block goes, and the next round takes the room they leave where it can.
    for (size_t i = 0; i < blocks.size(); ++i)
      if (i % 2) h.r->FreeCounted(blocks[i].p, blocks[i].place);
    for (size_t i = 0; i < blocks.size(); ++i)
      for (size_t b = 0; i % 2 == 0 && b < blocks[i].size; ++b)
        ASSERT_EQ(blocks[i].p[b], i & 0xFF) << "block " << i << " was overwritten";
    std::vector<Block> kept;
    for (size_t i = 0; i < blocks.size(); i += 2) kept.push_back(blocks[i]);
    blocks = kept;
    for (size_t i = 0; i < blocks.size(); ++i) std::memset(blocks[i].p, static_cast<int>(i & 0xFF), blocks[i].size);
  }
  uint32_t place;
  EXPECT_THROW(h.r->AllocateCounted(MemoryRegion::kMaxCounted + 1, place), std::bad_alloc);
}

#ifndef ORVO_REGION_SEPARATE_BLOCKS
// Rounds of counted blocks, every block of a round of one size that changes from round to round,
// each round freed before the next: the chunks serve blocks of any size again, so the region
// holds no more than the largest round took (where blocks kept in size classes would hold the sum
// of every size's largest round).
TEST(Regions, CountedChunksServeAnySizeOnceTheirBlocksAreFreed) {
  Held h;
  const size_t sizes[] = {24, 960, 16, 4000, 200, 16000, 72, 520};
  size_t reserved = 0;
  for (int pass = 0; pass < 20; ++pass) {
    if (pass == 1) reserved = h.r->ReservedBytes();
    for (size_t size : sizes) {
      std::vector<std::pair<void*, uint32_t>> blocks;
      for (size_t bytes = 0; bytes < 200000; bytes += size) {
        uint32_t place;
        void* p = h.r->AllocateCounted(size, place);
        blocks.emplace_back(p, place);
      }
      for (auto [p, place] : blocks) h.r->FreeCounted(p, place);
    }
  }
  EXPECT_EQ(h.r->ReservedBytes(), reserved);
  EXPECT_LT(reserved, 2 * 200000u);
  // A block still in use keeps its chunk from being taken again; a region being discarded keeps
  // nothing.
  uint32_t keptPlace, place;
  auto* kept = static_cast<char*>(h.r->AllocateCounted(100, keptPlace));
  std::memset(kept, 'k', 100);
  for (int k = 0; k < 5000; ++k) {
    void* p = h.r->AllocateCounted(100, place);
    h.r->FreeCounted(p, place);
  }
  EXPECT_EQ(std::string(kept, 100), std::string(100, 'k'));
  void* last = h.r->AllocateCounted(100, place);
  h.r->SetDiscarding();
  h.r->FreeCounted(last, place);
  EXPECT_NE(h.r->AllocateCounted(100, place), last);
}
#endif

// Sizes whose rounding or block header would wrap raise std::bad_alloc, on every path, and the
// region goes on serving.
TEST(Regions, SizesNoBlockCanHaveRaiseBadAlloc) {
  const size_t sizes[] = {SIZE_MAX,      SIZE_MAX - 1,  SIZE_MAX - 6,      SIZE_MAX - 7,
                          SIZE_MAX - 8,  SIZE_MAX - 15, SIZE_MAX - 16,     SIZE_MAX - 24,
                          SIZE_MAX - 40, SIZE_MAX - 4096, SIZE_MAX / 2 + 1};
  for (bool shared : {false, true}) {
    Held h;
    if (shared) h.r->SetShared();
    for (size_t size : sizes) {
      SCOPED_TRACE(size);
      EXPECT_THROW(h.r->Allocate(size), std::bad_alloc);
      EXPECT_THROW(h.r->AllocateLocked(size), std::bad_alloc);
      EXPECT_THROW(MemoryRegion::BlockSize(size), std::bad_alloc);
    }
    std::memset(h.r->Allocate(100), 1, 100);
  }
  // The first use only sizes the first chunk.
  for (size_t size : sizes) {
    MemoryRegion* r = MemoryRegion::Create(size);
    std::memset(r->Allocate(64), 1, 64);
    r->Release();
  }
}

TEST(Regions, TheLastHolderFreesTheRegion) {
  MemoryRegion* r = MemoryRegion::Create();
  const size_t before = MemoryRegion::LiveBytes();
  r->Retain();
  EXPECT_TRUE(r->HasOtherHolders());
  r->Release();
  EXPECT_FALSE(r->HasOtherHolders());
  std::memset(r->Allocate(100), 1, 100);  // still alive
  EXPECT_GE(MemoryRegion::LiveBytes(), before);
  r->Release();
  EXPECT_LT(MemoryRegion::LiveBytes(), before + 100);
}

// Object blocks of every kind of storage (bumped in a chunk, in a chunk of their own, a block
// of its own, taken again after a free, taken under the lock) lead back to their region, and the
// blocks around them keep their bytes.
TEST(Regions, ObjectBlocksLeadBackToTheirRegion) {
  Held h, other;
  struct Taken {
    char* p;
    size_t size;
    uint16_t place;
  };
  std::vector<Taken> taken;
  const auto take = [&](size_t size, bool locked) {
    uint16_t place = 0;
    auto* p = static_cast<char*>(locked ? h.r->AllocateObjectLocked(size, place) : h.r->AllocateObject(size, place));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
    EXPECT_NE(place, 0u) << size;
    std::memset(p, static_cast<int>(taken.size() & 0xFF), size);
    taken.push_back({p, size, place});
    // Plain blocks between them, from both regions.
    std::memset(h.r->Allocate(size % 200 + 8), 0xEE, size % 200 + 8);
    std::memset(other.r->Allocate(24), 0xEE, 24);
  };
  for (size_t size : {24, 32, 48, 200, 1024, 1100, 5000, 16384, 20000, 70000})
    for (int k = 0; k < (size < 1024 ? 300 : 3); ++k) take(size, k % 2 == 1);
  // Freed ones are taken again, at their size, with their place.
  const size_t first = taken.size();
  for (size_t i = 0; i < first; i += 7) h.r->FreeObject(taken[i].p, taken[i].size, taken[i].place);
  for (size_t i = 0; i < first; i += 7) {
    const size_t size = taken[i].size;
    taken[i].p = nullptr;
    take(size, false);
  }
  for (size_t i = 0; i < taken.size(); ++i) {
    if (!taken[i].p) continue;
    EXPECT_EQ(&MemoryRegion::Of(taken[i].p, taken[i].place), h.r) << "block " << i << " of " << taken[i].size;
    for (size_t b = 0; b < taken[i].size; ++b)
      ASSERT_EQ(static_cast<unsigned char>(taken[i].p[b]), i & 0xFF) << "block " << i << " was overwritten";
  }
  // A shared region's object blocks too, and the first block of a new region.
  other.r->SetShared();
  uint16_t place = 0;
  void* p = other.r->AllocateObject(40, place);
  EXPECT_EQ(&MemoryRegion::Of(p, place), other.r);
  Held fresh;
  p = fresh.r->AllocateObject(40, place);
  EXPECT_EQ(&MemoryRegion::Of(p, place), fresh.r);
}

TEST(Regions, LockedAllocationsFromManyThreadsNeverOverlap) {
  Held h;
  h.r->SetShared();
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<uintptr_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto* p = static_cast<char*>(t % 2 ? h.r->Allocate(24) : h.r->AllocateLocked(24));
        std::memset(p, t, 24);
        got[static_cast<size_t>(t)].push_back(reinterpret_cast<uintptr_t>(p));
      }
    });
  for (auto& t : threads) t.join();
  std::set<uintptr_t> all;
  for (int t = 0; t < kThreads; ++t)
    for (uintptr_t p : got[static_cast<size_t>(t)]) {
      EXPECT_TRUE(all.insert(p).second);
      EXPECT_EQ(*reinterpret_cast<char*>(p), t);
    }
}

// Counted blocks of a shared region taken and freed on several threads at once: each keeps its
// bytes while it is in use.
TEST(Regions, CountedBlocksOfASharedRegionOnManyThreads) {
  Held h;
  h.r->SetShared();
  constexpr int kThreads = 4, kEach = 3000;
  std::vector<std::thread> threads;
  std::atomic<int> overwritten{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::pair<char*, uint32_t>> mine;
      for (int i = 0; i < kEach; ++i) {
        uint32_t place;
        const size_t size = 8 + static_cast<size_t>(i % 50) * 8;
        auto* p = static_cast<char*>(h.r->AllocateCounted(size, place));
        std::memset(p, 'a' + t, size);
        mine.emplace_back(p, place);
        if (i % 3 == 2) {
          // The oldest goes after a check of its first bytes.
          auto [q, qPlace] = mine.front();
          if (q[0] != 'a' + t || q[7] != 'a' + t) ++overwritten;
          h.r->FreeCounted(q, qPlace);
          mine.erase(mine.begin());
        }
      }
      for (auto [q, qPlace] : mine) {
        if (q[0] != 'a' + t) ++overwritten;
        h.r->FreeCounted(q, qPlace);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(overwritten.load(), 0);
}

}  // namespace
}  // namespace orvo
