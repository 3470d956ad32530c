#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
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

#ifndef ORVO_REGION_SEPARATE_BLOCKS
TEST(Regions, FreedBlocksAreReusedByBlocksOfTheirSize) {
  Held h;
  void* small = h.r->Allocate(40);
  void* large = h.r->Allocate(3000);
  h.r->Free(small, 40);
  h.r->Free(large, 3000);
  EXPECT_EQ(h.r->Allocate(33), small);  // the same size class of 8 bytes
  EXPECT_NE(h.r->Allocate(16), large);
  EXPECT_EQ(h.r->Allocate(2500), large);  // a large block fits what is not larger
  // A region being discarded keeps nothing for reuse.
  void* last = h.r->Allocate(24);
  h.r->SetDiscarding();
  h.r->Free(last, 24);
  EXPECT_NE(h.r->Allocate(24), last);
}
#endif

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

}  // namespace
}  // namespace orvo
