// Creating large Trading objects and reaching every child through its accessor (which builds the
// whole non-list subtree), then freeing them, against a bare new/delete of as many blocks of the
// same sizes in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include <orvo/apis/trading/eBayTradingAPI.h>
#include "bench/support/measure.h"
#include "bench/support/schema_tree.h"
#include <orvo/platform/rtl/streams.h>

using namespace orvo;
using namespace orvo::bench;

namespace {

struct Unit {
  Unit() { eBayTradingAPI_Initialize(); }
};
void Load() { static Unit u; }

// sizeof of every class of the unit, by class object.
const std::unordered_map<const ClassInfo*, size_t>& ClassSizes() {
  static const auto sizes = [] {
    std::unordered_map<const ClassInfo*, size_t> m;
#define ORVO_SIZE_OF(T) m[&T::kClassInfo] = sizeof(T);
    ORVO_EBAYTRADINGAPI_CLASSES(ORVO_SIZE_OF)
#define ORVO_SIZE_OF_LIST(T) m[&T##_Array::kClassInfo] = sizeof(T##_Array);
    ORVO_EBAYTRADINGAPI_LISTS(ORVO_SIZE_OF_LIST)
#undef ORVO_SIZE_OF
#undef ORVO_SIZE_OF_LIST
    return m;
  }();
  return sizes;
}

template <class T>
std::unique_ptr<T> BuildTree() {
  auto obj = T::Make();
  BuildEveryChild(*obj);
  return obj;
}

// The block sizes of a built tree: every object's class size, and the content stream of binary
// values.
template <class T>
std::vector<size_t> TreeSizes() {
  Load();
  std::vector<size_t> sizes;
  BuildEveryChild(*T::Make(), [&](const TXWSDLClass& c) {
    sizes.push_back(ClassSizes().at(&c.ClassType()));
    if (c.ClassType().Has(kClassStream)) sizes.push_back(sizeof(TMemoryStream));
  });
  return sizes;
}

template <class T>
int TreeObjects() {
  static const int n = static_cast<int>(TreeSizes<T>().size());
  return n;
}

void NewDelete(const std::vector<size_t>& sizes, std::vector<void*>& blocks) {
  for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = ::operator new(sizes[i]);
  benchmark::DoNotOptimize(blocks.data());
  for (size_t i = sizes.size(); i-- > 0;) ::operator delete(blocks[i], sizes[i]);
}

template <class T>
void BM_CreateFree(benchmark::State& state) {
  Load();
  for (auto _ : state) {
    auto obj = BuildTree<T>();
    benchmark::DoNotOptimize(obj.get());
  }
  state.counters["objects"] = TreeObjects<T>();
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * TreeObjects<T>(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void BM_BareNewDelete(benchmark::State& state) {
  std::vector<size_t> sizes = TreeSizes<T>();
  std::vector<void*> blocks(sizes.size());
  for (auto _ : state) NewDelete(sizes, blocks);
  state.counters["blocks"] = static_cast<double>(sizes.size());
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * sizes.size(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both in one run, interleaved: the cost of a creation over that of its bare allocations.
template <class T>
void BM_CreateFreeOverBare(benchmark::State& state) {
  std::vector<size_t> sizes = TreeSizes<T>();
  std::vector<void*> blocks(sizes.size());
  double created = 0, bare = 0;
  for (auto _ : state) {
    double t0 = Now();
    for (int k = 0; k < 10; ++k) benchmark::DoNotOptimize(BuildTree<T>().get());
    double t1 = Now();
    for (int k = 0; k < 10; ++k) NewDelete(sizes, blocks);
    double t2 = Now();
    created += t1 - t0;
    bare += t2 - t1;
  }
  double n = static_cast<double>(state.iterations()) * 10 * TreeObjects<T>();
  state.counters["create_ns_per_object"] = created / n * 1e9;
  state.counters["bare_ns_per_object"] = bare / n * 1e9;
  state.counters["create_over_bare"] = created / bare;
}

BENCHMARK(BM_CreateFree<TeBayT_ItemType>);
BENCHMARK(BM_BareNewDelete<TeBayT_ItemType>);
BENCHMARK(BM_CreateFreeOverBare<TeBayT_ItemType>)->Iterations(300);
BENCHMARK(BM_CreateFree<TeBayT_OrderTransactionType>);
BENCHMARK(BM_BareNewDelete<TeBayT_OrderTransactionType>);
BENCHMARK(BM_CreateFreeOverBare<TeBayT_OrderTransactionType>)->Iterations(150);

}  // namespace

BENCHMARK_MAIN();
