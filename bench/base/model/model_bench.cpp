// Schema object model: creating trees (every child reached through its accessor) and freeing
// them, the size of objects, the property cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/fixture_units.h"
#include "bench/support/measure.h"
#include "bench/support/schema_tree.h"

using namespace orvo;
using namespace orvo::bench;
using namespace orvo::fixture;

namespace {

// A request holding 45 items, every child reached through its accessor: 1,000 objects with the
// request's own children.
constexpr int kItems = 45;
int TreeObjects() {
  // request + 2 inherited + 2 own, and per item 22 objects (item, 15 fields, 6 nested)
  return 1 + 4 + kItems * 22;
}

std::unique_ptr<TFix_AddThingsRequest> BuildTree() {
  auto req = TFix_AddThingsRequest::Make();
  for (int i = 0; i < kItems; ++i) req->Item()->New();
  BuildEveryChild(*req);
  return req;
}

// sizeof of every class of the fixture, by class object.
size_t SizeOf(const ClassInfo& c) {
#define FIX_SIZE(T) \
  if (&c == &T::kClassInfo) return sizeof(T);
  FIX_SIZE(TFix_AddThingsRequest) FIX_SIZE(TFix_string) FIX_SIZE(TFix_ItemType_Array) FIX_SIZE(TFix_ItemType)
  FIX_SIZE(TFix_int) FIX_SIZE(TFix_AmountType) FIX_SIZE(TFix_CurrencyCodeType) FIX_SIZE(TFix_ConditionCodeType)
  FIX_SIZE(TFix_dateTime) FIX_SIZE(TFix_duration) FIX_SIZE(TFix_ShippingType) FIX_SIZE(TFix_token)
  FIX_SIZE(TFix_double) FIX_SIZE(TFix_NameValueType_Array) FIX_SIZE(TFix_base64Binary) FIX_SIZE(TFix_boolean)
  FIX_SIZE(TFix_ParameterType_Array) FIX_SIZE(TFix_string_Array) FIX_SIZE(TFix_float) FIX_SIZE(TFix_long)
#undef FIX_SIZE
  return 0;
}

// Sizes of every object of the tree (and the content stream of binary values), for the bare
// new/delete reference.
std::vector<size_t> TreeSizes() {
  std::vector<size_t> sizes;
  BuildEveryChild(*BuildTree(), [&](const TXWSDLClass& obj) {
    sizes.push_back(SizeOf(obj.ClassType()));
    if (obj.ClassType().Has(kClassStream)) sizes.push_back(sizeof(TMemoryStream));
  });
  return sizes;
}

void BM_CreateFreeTree(benchmark::State& state) {
  LoadFixture();
  for (auto _ : state) {
    auto tree = BuildTree();
    benchmark::DoNotOptimize(tree.get());
  }
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * TreeObjects(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateFreeTree);

void BM_BareNewDeleteSameSizes(benchmark::State& state) {
  std::vector<size_t> sizes = TreeSizes();
  std::vector<void*> blocks(sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = ::operator new(sizes[i]);
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i = sizes.size(); i-- > 0;) ::operator delete(blocks[i], sizes[i]);
  }
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * sizes.size(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareNewDeleteSameSizes);

// Ratio of the two above in one run.
void BM_TreeVsBareRatio(benchmark::State& state) {
  LoadFixture();
  std::vector<size_t> sizes = TreeSizes();
  std::vector<void*> blocks(sizes.size());
  double tree = 0, bare = 0;
  for (auto _ : state) {
    auto t0 = Now();
    for (int k = 0; k < 20; ++k) benchmark::DoNotOptimize(BuildTree().get());
    auto t1 = Now();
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

// Bytes an empty object takes in its tree's region (8-byte steps): a value object beyond its
// text, and an object with no fields of its own.
size_t Block(size_t size) { return (size + 7) / 8 * 8; }

void BM_BytesPerEmptyObject(benchmark::State& state) {
  LoadFixture();
  for (auto _ : state) benchmark::DoNotOptimize(TFix_string::Make());
  state.counters["value_block"] = static_cast<double>(Block(sizeof(TFix_string)));
  state.counters["fieldless_object_block"] = static_cast<double>(Block(sizeof(TXWSDLClass)));
  state.counters["component_base"] = static_cast<double>(sizeof(TComponent));
}
BENCHMARK(BM_BytesPerEmptyObject);

void BM_EnterLeaveRTTI(benchmark::State& state) {
  LoadFixture();
  static auto item = TFix_ItemType::Make();
  const uint16_t id = item->getRTTIID();
  TORVORTTICache& cache = RTTICache();
  for (auto _ : state) {
    PORVORTTIInfo e = cache.enterRTTI(item.get(), id);
    benchmark::DoNotOptimize(e);
    cache.leaveRTTI(id);
  }
  state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EnterLeaveRTTI)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
