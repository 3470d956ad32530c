// Creating large Merchant Data objects and reaching every child through its accessor (which builds
// the whole non-list subtree), then freeing them, against a bare new/delete of as many blocks of
// the same sizes in the same run. The two alternate inside one loop, so that their ratio holds on
// a busy machine.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include "bench/support/measure.h"
#include "bench/support/schema_tree.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

// sizeof of every class of the unit, by class object.
const std::unordered_map<const ClassInfo*, size_t>& ClassSizes() {
  static const auto sizes = [] {
    std::unordered_map<const ClassInfo*, size_t> m;
#define ORVO_SIZE_OF(T) m[&T::kClassInfo] = sizeof(T);
    ORVO_EBAYMERCHANTDATAAPI_CLASSES(ORVO_SIZE_OF)
#define ORVO_SIZE_OF_LIST(T) m[&T##_Array::kClassInfo] = sizeof(T##_Array);
    ORVO_EBAYMERCHANTDATAAPI_LISTS(ORVO_SIZE_OF_LIST)
#undef ORVO_SIZE_OF
#undef ORVO_SIZE_OF_LIST
    return m;
  }();
  return sizes;
}

// The block sizes of one tree, reached through every accessor: each object's class size.
template <class T>
const std::vector<size_t>& TreeSizes() {
  static const std::vector<size_t> sizes = [] {
    std::vector<size_t> s;
    BuildEveryChild(*T::Make(), [&](const TXWSDLClass& obj) { s.push_back(ClassSizes().at(&obj.ClassType())); });
    return s;
  }();
  return sizes;
}

void NewDelete(const std::vector<size_t>& sizes, std::vector<void*>& blocks) {
  for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = ::operator new(sizes[i]);
  benchmark::DoNotOptimize(blocks.data());
  for (size_t i = sizes.size(); i-- > 0;) ::operator delete(blocks[i], sizes[i]);
}

template <class T>
void BM_CreateFreeOverBare(benchmark::State& state) {
  const std::vector<size_t>& sizes = TreeSizes<T>();
  std::vector<void*> blocks(sizes.size());
  double created = 0, bare = 0;
  for (auto _ : state) {
    const double t0 = Now();
    for (int k = 0; k < 10; ++k) {
      auto obj = T::Make();
      BuildEveryChild(*obj);
      benchmark::DoNotOptimize(obj.get());
    }
    const double t1 = Now();
    for (int k = 0; k < 10; ++k) NewDelete(sizes, blocks);
    const double t2 = Now();
    created += t1 - t0;
    bare += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations()) * 10 * static_cast<double>(sizes.size());
  state.counters["objects"] = static_cast<double>(sizes.size());
  state.counters["create_ns_per_object"] = created / n * 1e9;
  state.counters["bare_ns_per_object"] = bare / n * 1e9;
  state.counters["create_over_bare"] = created / bare;
}

BENCHMARK(BM_CreateFreeOverBare<TeBayMD_ItemType>)->Iterations(300);
BENCHMARK(BM_CreateFreeOverBare<TeBayMD_AddItemRequestType>)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
  eBayMerchantDataAPI_Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  eBayMerchantDataAPI_Finalize();
  return 0;
}
