#include "platform/rtl/pool.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVO_POOL_DISABLED 1
#endif
#endif

namespace orvo {

#ifdef ORVO_POOL_DISABLED

void* SmallObjectPool::Allocate(size_t size) { return ::operator new(size); }
void SmallObjectPool::Free(void* p, size_t) noexcept { ::operator delete(p); }
size_t SmallObjectPool::ReservedBytes() noexcept { return 0; }

#else

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = SmallObjectPool::kMaxSize / kGrain;
constexpr size_t kBatch = 128;          // blocks moved between a thread and the depot at once
constexpr size_t kThreadLimit = 4 * kBatch;
constexpr size_t kChunk = 64 * 1024;    // bytes taken from the system at once

struct Block {
  Block* next;
};

// A batch is a list of kBatch blocks (or fewer for the last one of a chunk).
struct Batch {
  Block* head;
  size_t count;
};

std::atomic<size_t> gReserved{0};

struct Depot {
  std::mutex lock;
  std::vector<Batch> batches[kClasses];
};

Depot& TheDepot() {
  static Depot* d = new Depot;  // never destroyed: threads may return blocks during exit
  return *d;
}

struct ThreadCache {
  Block* head[kClasses] = {};
  size_t count[kClasses] = {};
  ~ThreadCache() {
    Depot& d = TheDepot();
    std::lock_guard g(d.lock);
    for (size_t c = 0; c < kClasses; ++c)
      if (head[c]) d.batches[c].push_back({head[c], count[c]});
  }
};

// The fast path reads one pointer in the initial-exec TLS model (no __tls_get_addr call); the
// owning holder, reached only on a thread's first allocation, returns the blocks at exit.
// After the holder is gone (other thread-local objects freed late in a thread's exit), blocks
// go straight to the depot and new ones straight to the system.
__attribute__((tls_model("initial-exec"))) thread_local ThreadCache* tCache = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool tCacheGone = false;

struct CacheHolder {
  ThreadCache cache;
  ~CacheHolder() {
    tCache = nullptr;
    tCacheGone = true;
  }
};

// Null once the thread's cache has been torn down.
ThreadCache* Cache() {
  if (ThreadCache* tc = tCache) return tc;
  if (tCacheGone) return nullptr;
  thread_local CacheHolder holder;
  tCache = &holder.cache;
  return tCache;
}

void Refill(ThreadCache& tc, size_t c) {
  Depot& d = TheDepot();
  {
    std::lock_guard g(d.lock);
    if (!d.batches[c].empty()) {
      Batch b = d.batches[c].back();
      d.batches[c].pop_back();
      tc.head[c] = b.head;
      tc.count[c] = b.count;
      return;
    }
  }
  size_t blockSize = (c + 1) * kGrain;
  size_t n = kChunk / blockSize;
  auto* chunk = static_cast<char*>(std::malloc(n * blockSize));
  if (!chunk) throw std::bad_alloc();
  gReserved.fetch_add(n * blockSize, std::memory_order_relaxed);
  Block* head = nullptr;
  for (size_t i = n; i-- > 0;) {
    auto* b = reinterpret_cast<Block*>(chunk + i * blockSize);
    b->next = head;
    head = b;
  }
  tc.head[c] = head;
  tc.count[c] = n;
}

void Spill(ThreadCache& tc, size_t c) {
  // Hand one batch to the depot; keep the rest.
  Block* head = tc.head[c];
  Block* tail = head;
  for (size_t i = 1; i < kBatch; ++i) tail = tail->next;
  tc.head[c] = tail->next;
  tail->next = nullptr;
  tc.count[c] -= kBatch;
  Depot& d = TheDepot();
  std::lock_guard g(d.lock);
  d.batches[c].push_back({head, kBatch});
}

}  // namespace

void* SmallObjectPool::Allocate(size_t size) {
  if (size == 0 || size > kMaxSize) return ::operator new(size);
  size_t c = (size - 1) / kGrain;
  ThreadCache* tc = Cache();
  // A whole class block, since the pool may later reuse it for any object of its class.
  if (!tc) return ::operator new((c + 1) * kGrain);
  if (!tc->head[c]) Refill(*tc, c);
  Block* b = tc->head[c];
  tc->head[c] = b->next;
  --tc->count[c];
  return b;
}

void SmallObjectPool::Free(void* p, size_t size) noexcept {
  if (!p) return;
  if (size == 0 || size > kMaxSize) {
    ::operator delete(p);
    return;
  }
  size_t c = (size - 1) / kGrain;
  auto* b = static_cast<Block*>(p);
  ThreadCache* tc = Cache();
  if (!tc) {
    b->next = nullptr;
    Depot& d = TheDepot();
    std::lock_guard g(d.lock);
    d.batches[c].push_back({b, 1});
    return;
  }
  b->next = tc->head[c];
  tc->head[c] = b;
  if (++tc->count[c] > kThreadLimit) Spill(*tc, c);
}

size_t SmallObjectPool::ReservedBytes() noexcept { return gReserved.load(std::memory_order_relaxed); }

#endif

}  // namespace orvo
