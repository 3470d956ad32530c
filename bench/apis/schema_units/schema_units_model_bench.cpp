// Creating and freeing the largest item objects of the Shopping and Finding units, per object,
// against the per-object cost of the model benchmark's tree (a fixture request of 45 items, about
// 1,000 objects) measured in the same run. Objects are counted as a walk through every accessor
// reaches them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "apis/finding/eBayFindingAPI.h"
#include "apis/shopping/eBayShoppingAPI.h"
#include "tests/base/fixture/fixture_schema.h"
#include "tests/support/schema_walk.h"

using namespace orvo;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Units {
  Units() {
    fixture::FixtureSchema_Initialize();
    eBayShoppingAPI_Initialize();
    eBayFindingAPI_Initialize();
  }
};
void Load() { static Units u; }

// The model benchmark's tree.
std::unique_ptr<fixture::TFix_AddThingsRequest> FixtureTree() {
  auto req = fixture::TFix_AddThingsRequest::Make();
  for (int i = 0; i < 45; ++i) req->Item()->New();
  return req;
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
    for (int k = 0; k < kRounds; ++k) benchmark::DoNotOptimize(T::Make().get());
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
