// Schema object model: creating and freeing trees, the size of objects, the property cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "base/orvo_base_unit.h"
#include "tests/base/fixture/fixture_schema.h"

using namespace orvo;
using namespace orvo::fixture;

namespace {

// Times the building and freeing of a request tree and sets it against plain operator new and
// delete of blocks sized with sizeof. The benchmarks that make schema objects call Load first,
// which runs the two unit initialisers once per process. BuildTree feeds the tree timings and
// TreeSizes the bare ones, and the ratio benchmark runs both in turn within one loop, using Now
// for its clock. The remaining benchmarks report object sizes and the rate of paired enter and
// leave calls on the property cache.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Units {
  Units() {
    InitializeBaseUnit();
    FixtureSchema_Initialize();
  }
};
// The function-local static makes the first caller initialise while other threads wait, which the
// eight-thread benchmark relies on.
const Units& Load() {
  static Units u;
  return u;
}

// A request holding 45 items: 1,000 objects with the request's own children.
constexpr int kItems = 45;
// With 45 items this gives 1 + 4 + 990 = 995, the divisor for the time per object in
// BM_CreateFreeTree.
int TreeObjects() {
  // request + 2 inherited + 2 own, and per item 22 objects (item, 15 fields, 6 nested)
  return 1 + 4 + kItems * 22;
}

std::unique_ptr<TFix_AddThingsRequest> BuildTree() {
  auto req = TFix_AddThingsRequest::Make();
  for (int i = 0; i < kItems; ++i) req->Item()->New();
  return req;
}

// Sizes of every object of the tree, for the bare new/delete reference.
std::vector<size_t> TreeSizes() {
  std::vector<size_t> sizes;
  // Appends n entries of size s; each entry becomes one allocation in the bare loops.
  auto add = [&](size_t s, int n) { sizes.insert(sizes.end(), static_cast<size_t>(n), s); };
  add(sizeof(TFix_AddThingsRequest), 1);
  add(sizeof(TFix_string), 2 + 1);
  add(sizeof(TFix_ItemType_Array), 1);
  for (int i = 0; i < kItems; ++i) {
    add(sizeof(TFix_ItemType), 1);
    add(sizeof(TFix_string), 2);
    add(sizeof(TFix_int), 1);
    add(sizeof(TFix_AmountType), 2);
    add(sizeof(TFix_CurrencyCodeType), 2);
    add(sizeof(TFix_ConditionCodeType), 1);
    add(sizeof(TFix_dateTime), 1);
    add(sizeof(TFix_duration), 1);
    add(sizeof(TFix_ShippingType), 1);
    add(sizeof(TFix_token), 1);
    add(sizeof(TFix_double), 1);
    add(sizeof(TFix_NameValueType_Array), 1);
    // The stream is added into the same entry, so the reference allocates both as one block.
    add(sizeof(TFix_base64Binary) + sizeof(TMemoryStream), 1);
    add(sizeof(TFix_boolean), 1);
    add(sizeof(TFix_ParameterType_Array), 1);
    add(sizeof(TFix_string_Array), 1);
    add(sizeof(TFix_float), 1);
    add(sizeof(TFix_long), 1);
  }
  return sizes;
}

void BM_CreateFreeTree(benchmark::State& state) {
  Load();
  for (auto _ : state) {
    auto tree = BuildTree();
    // The tree dies at the end of this loop body, so freeing it is timed along with building it.
    benchmark::DoNotOptimize(tree.get());
  }
  // An inverted rate is seconds per object: 1,000 iterations in 0.0995 s are 995,000 objects,
  // giving 1e-7, or 100 ns.
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * TreeObjects(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateFreeTree);

void BM_BareNewDeleteSameSizes(benchmark::State& state) {
  // No Load is needed here, since the list comes from sizeof alone.
  std::vector<size_t> sizes = TreeSizes();
  std::vector<void*> blocks(sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = ::operator new(sizes[i]);
    benchmark::DoNotOptimize(blocks.data());
    // Frees in reverse order. Testing i before the decrement ends the unsigned loop at zero and
    // skips an empty list; sized delete needs the size given to new.
    for (size_t i = sizes.size(); i-- > 0;) ::operator delete(blocks[i], sizes[i]);
  }
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * sizes.size(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareNewDeleteSameSizes);

// Ratio of the two above in one run.
void BM_TreeVsBareRatio(benchmark::State& state) {
  Load();
  std::vector<size_t> sizes = TreeSizes();
  std::vector<void*> blocks(sizes.size());
  double tree = 0, bare = 0;
  for (auto _ : state) {
    auto t0 = Now();
    // The temporary tree lives until the end of the statement, so its release falls between t0 and
    // t1.
    for (int k = 0; k < 20; ++k) benchmark::DoNotOptimize(BuildTree().get());
    auto t1 = Now();
    // Both sides do 20 rounds per iteration, so the summed times can be divided directly.
    for (int k = 0; k < 20; ++k) {
      for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = ::operator new(sizes[i]);
      benchmark::DoNotOptimize(blocks.data());
      for (size_t i = sizes.size(); i-- > 0;) ::operator delete(blocks[i], sizes[i]);
    }
    auto t2 = Now();
    tree += t1 - t0;
    bare += t2 - t1;
  }
  state.counters["tree_over_bare"] = tree / bare;
}
BENCHMARK(BM_TreeVsBareRatio)->Iterations(200);

// Bytes an empty object takes: the pool block of a value object beyond its text payload (a
// std::string), and of an object with no fields of its own.
size_t Block(size_t size) { return (size + 15) / 16 * 16; }

void BM_BytesPerEmptyObject(benchmark::State& state) {
  Load();
  for (auto _ : state) benchmark::DoNotOptimize(TFix_string::Make());
  // Block rounds up to a multiple of 16: 40 becomes 48, and 48 stays 48.
  state.counters["value_block"] = static_cast<double>(Block(sizeof(TFix_string)));
  // The subtraction is unsigned, so the block must be no smaller than a std::string or the result
  // would wrap.
  state.counters["value_beyond_payload"] = static_cast<double>(Block(sizeof(TFix_string)) - sizeof(std::string));
  state.counters["fieldless_object_block"] = static_cast<double>(Block(sizeof(TXWSDLClass)));
  state.counters["component_base"] = static_cast<double>(sizeof(TComponent));
}
BENCHMARK(BM_BytesPerEmptyObject);

void BM_EnterLeaveRTTI(benchmark::State& state) {
  Load();
  // All threads share this one object and its id, so the threaded run works on the same cache key.
  static auto item = TFix_ItemType::Make();
  const uint16_t id = item->getRTTIID();
  TORVORTTICache& cache = RTTICache();
  for (auto _ : state) {
    PORVORTTIInfo e = cache.enterRTTI(item.get(), id);
    benchmark::DoNotOptimize(e);
    cache.leaveRTTI(id);
  }
  // Counts are summed over the threads and divided by wall-clock time, giving the combined
  // throughput.
  state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EnterLeaveRTTI)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
