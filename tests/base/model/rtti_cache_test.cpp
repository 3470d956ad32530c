/*
 * Exercises the property cache: an entry is acquired with enterRTTI from an object and its class
 * id, read through static accessors by index or name, and given back with leaveRTTI. A flush drops
 * only entries without users, so each successful enter here is matched by a leave. The thread test
 * flushes the shared RTTICache(); the others use a local cache, so their counts start from
 * nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/base/model/model_env.h"

namespace orvo {
namespace {

using namespace fixture;

TEST(PropertyCache, EntriesAreSharedCountedAndRebuiltAfterAFlush) {
  TORVORTTICache cache;
  auto a = TFix_ShippingType::Make();
  auto b = TFix_ShippingType::Make();
  PORVORTTIInfo ea = cache.enterRTTI(a.get(), a->getRTTIID());
  PORVORTTIInfo eb = cache.enterRTTI(b.get(), b->getRTTIID());
  EXPECT_EQ(ea, eb);
  // Both objects are of one class, so the second enter returns the same entry and raises its use
  // count from 1 to 2.
  EXPECT_EQ(ea->Icpt, 2);
  cache.leaveRTTI(b->getRTTIID());
  cache.flush(false);  // one user left: the entry stays
  EXPECT_EQ(cache.EntryCount(), 1);
  cache.leaveRTTI(a->getRTTIID());
  cache.flush(false);
  EXPECT_EQ(cache.EntryCount(), 0);
  PORVORTTIInfo again = cache.enterRTTI(a.get(), a->getRTTIID());
  ASSERT_EQ(again->PropCnt, 3);
  EXPECT_STREQ(TORVORTTICache::Name(again, 0), "Cost");
  cache.leaveRTTI(a->getRTTIID());
}

TEST(PropertyCache, DerivedClassListsTheAncestorsPropertiesFirst) {
  TORVORTTICache cache;
  auto req = TFix_AddThingsRequest::Make();
  PORVORTTIInfo e = cache.enterRTTI(req.get(), req->getRTTIID());
  std::vector<std::string> names;
  for (int i = 0; i < e->PropCnt; ++i) names.push_back(TORVORTTICache::Name(e, i));
  // The ancestor's two properties take indexes 0 and 1, so the class's own start at 2; the index
  // checks below depend on that.
  EXPECT_EQ(names, (std::vector<std::string>{"ErrorLanguage", "Version", "Item", "Note"}));
  EXPECT_EQ(TORVORTTICache::ClassType(e, 2), &TFix_ItemType_Array::kClassInfo);
  EXPECT_EQ(TORVORTTICache::AsObject(e, 3, req.get()), req->Note());
  EXPECT_EQ(TORVORTTICache::Kind(e, 0), TTypeKind::tkClass);
  cache.leaveRTTI(req->getRTTIID());
}

TEST(PropertyCache, ByNameIgnoresCaseAndReportsMisses) {
  TORVORTTICache cache;
  auto item = TFix_ItemType::Make();
  PORVORTTIInfo e = cache.enterRTTI(item.get(), item->getRTTIID());
  bool valid = false;
  EXPECT_EQ(TORVORTTICache::ByName(e, "ITEMID", &valid), 0);
  EXPECT_TRUE(valid);
  EXPECT_EQ(TORVORTTICache::ByName(e, "sellerrating"), 14);
  // A miss must also reset the flag, which the first lookup left true.
  EXPECT_EQ(TORVORTTICache::ByName(e, "NoSuchField", &valid), -1);
  EXPECT_FALSE(valid);
  cache.leaveRTTI(item->getRTTIID());
}

TEST(PropertyCache, SetObjectStoresOnlyObjectsOfTheDeclaredClass) {
  TORVORTTICache cache;
  auto ship = TFix_ShippingType::Make();
  PORVORTTIInfo e = cache.enterRTTI(ship.get(), ship->getRTTIID());
  TFix_token* before = ship->Service();
  auto unrelated = TFix_int::Make();
  // Property 1 is declared as TFix_token: an object of another class is ignored without an
  // exception, and the old child stays.
  TORVORTTICache::SetObject(e, 1, ship.get(), unrelated.get());
  EXPECT_EQ(ship->Service(), before);
  auto token = TFix_token::Make();
  TORVORTTICache::SetObject(e, 1, ship.get(), token.get());
  EXPECT_EQ(ship->Service(), token.get());
  cache.leaveRTTI(ship->getRTTIID());
}

// A class that claims the id of another class of the fixture.
class TFix_Impostor : public TXWSDLClass {
  ORVO_SCHEMA_CLASS(TFix_Impostor, TXWSDLClass)
};
// The test below enters a TFix_ShippingType under this same id.
constinit const ClassInfo TFix_Impostor::kClassInfo{.name = "TFix_Impostor",
                                                    .parent = &TXWSDLClass::kClassInfo,
                                                    .create = &TFix_Impostor::CreateInstance,
                                                    .flags = kFlagsComplex,
                                                    .rttiId = 19015};

TEST(PropertyCache, RefusesBadIdsAndUnbalancedLeaves) {
  TORVORTTICache cache;
  auto ship = TFix_ShippingType::Make();
  // Valid ids end at 19999, so 20000 is the first one refused.
  EXPECT_THROW(cache.enterRTTI(ship.get(), 20000), EArgumentError);
  EXPECT_THROW(cache.leaveRTTI(123), Exception);
  // Holding this entry binds the id to the shipping class, which is what makes the impostor's
  // enter fail.
  cache.enterRTTI(ship.get(), 19015);
  auto impostor = TFix_Impostor::Make();  // no properties of its own: creation needs no walk
  EXPECT_THROW(cache.enterRTTI(impostor.get(), 19015), Exception);
  cache.leaveRTTI(19015);
}

TEST(PropertyCache, WalkersAndFlushesOnManyThreads) {
  std::atomic<bool> stop{false};
  std::thread flusher([&] {
    // A short pause between flushes: a flusher that never lets go of the lock starves the
    // walkers under a thread sanitizer, which tells nothing about the cache.
    while (!stop.load()) {
      RTTICache().flush(false);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        // Each worker makes its own items, so no object is shared between threads.
        auto item = TFix_ItemType::Make();
        item->Title()->SetValue("x");
        EXPECT_FALSE(item->IsNull());
        item->Clear();
        EXPECT_TRUE(item->IsNull());
      }
    });
  }
  // The workers are joined first so that flushing goes on during their whole run. Joining the
  // flusher before setting stop would wait forever.
  for (auto& w : workers) w.join();
  stop = true;
  flusher.join();
}

}  // namespace
}  // namespace orvo
