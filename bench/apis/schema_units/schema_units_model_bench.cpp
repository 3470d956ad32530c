// Creating and freeing the largest item objects of the Shopping and Finding units, per object,
// against the per-object cost of the model benchmark's tree (a fixture request of 45 items, about
// 1,000 objects) measured in the same run. Each side creates its root and reaches every child
// through its accessor, which builds it; objects are counted as that walk reaches them.
#include <benchmark/benchmark.h>

#include <memory>

#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include "bench/support/measure.h"
#include "bench/support/schema_tree.h"
#include "tests/base/model/fixture/fixture_schema.h"
#include "tests/support/schema_walk.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

struct Units {
  Units() {
    fixture::FixtureSchema_Initialize();
    eBayShoppingAPI_Initialize();
    eBayFindingAPI_Initialize();
  }
};
void Load() { static Units u; }

// The model benchmark's tree, every child built.
std::unique_ptr<fixture::TFix_AddThingsRequest> FixtureTree() {
  auto req = fixture::TFix_AddThingsRequest::Make();
  for (int i = 0; i < 45; ++i) req->Item()->New();
  BuildEveryChild(*req);
  return req;
}

template <class T>
std::unique_ptr<T> Tree() {
  auto obj = T::Make();
  BuildEveryChild(*obj);
  return obj;
}

template <class T>
int Objects() {
  Load();
  static const int n = schema_walk::ReachableObjects(*T::Make());
  return n;
}

int FixtureObjects() {
  Load();
  static const int n = schema_walk::ReachableObjects(*FixtureTree());
  return n;
}

// Both in one run, interleaved: a creation's cost per object over the fixture tree's.
template <class T>
void BM_CreateFreeOverFixture(benchmark::State& state) {
  Load();
  double ours = 0, ref = 0;
  constexpr int kRounds = 20;
  for (auto _ : state) {
    const double t0 = Now();
    for (int k = 0; k < kRounds; ++k) benchmark::DoNotOptimize(Tree<T>().get());
    const double t1 = Now();
    benchmark::DoNotOptimize(FixtureTree().get());
    const double t2 = Now();
    ours += t1 - t0;
    ref += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double oursPerObject = ours / (n * kRounds * Objects<T>());
  const double refPerObject = ref / (n * FixtureObjects());
  state.counters["objects"] = Objects<T>();
  state.counters["ns_per_object"] = oursPerObject * 1e9;
  state.counters["fixture_ns_per_object"] = refPerObject * 1e9;
  state.counters["over_fixture"] = oursPerObject / refPerObject;
}

BENCHMARK_TEMPLATE(BM_CreateFreeOverFixture, TeBayS_SimpleItemType);
BENCHMARK_TEMPLATE(BM_CreateFreeOverFixture, TeBayF_SearchItem);

}  // namespace

BENCHMARK_MAIN();
