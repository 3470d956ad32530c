// Every schema unit of the build and the hand-written fixture schema in one process. The ids
// index the 20,000 slots of the property cache, so each must be below 20000 and held by one
// class only: every class of every unit counts, registered or not (most lists of a unit are
// not registered but still present their ids to the cache), and so does every schema class the
// registry holds.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "every_schema_unit.h"
#include "tests/base/model/fixture/fixture_schema.h"

namespace orvo {
namespace {

struct UnitClasses {
  const char* unit;
  void (*initialize)();
  void (*finalize)();
  std::vector<const ClassInfo*> classes;  // every class and list of the unit
};

#define ORVO_CLASS_INFO(T) &T::kClassInfo,
#define ORVO_LIST_INFO(T) &T##_Array::kClassInfo,
#define ORVO_UNIT_CLASSES(Unit, Macros) \
  {#Unit, &Unit##_Initialize, &Unit##_Finalize, {Macros##_CLASSES(ORVO_CLASS_INFO) Macros##_LISTS(ORVO_LIST_INFO)}},

const std::vector<UnitClasses>& Units() {
  static const std::vector<UnitClasses> units = {ORVO_EVERY_SCHEMA_UNIT(ORVO_UNIT_CLASSES)};
  return units;
}

TEST(SchemaRegistry, IdsAreUniqueAndBelowTheCacheSizeAcrossEveryUnit) {
  std::set<std::string> names;
  for (const UnitClasses& u : Units()) {
    names.insert(u.unit);
    u.initialize();
  }
  fixture::FixtureSchema_Initialize();
  // The units of the Trading service are among them, whatever else the build holds.
  EXPECT_TRUE(names.count("eBayTradingAPI") && names.count("ORVOAPI"));

  std::vector<const ClassInfo*> all;
  for (const UnitClasses& u : Units()) all.insert(all.end(), u.classes.begin(), u.classes.end());
  for (const ClassInfo* c : ClassRegistry::All())
    if (c->Has(kClassSchema) && c->rttiId != kNoRTTIID) all.push_back(c);

  std::map<uint16_t, const ClassInfo*> holder;
  for (const ClassInfo* c : all) {
    EXPECT_LT(c->rttiId, kRTTISlots) << c->name;
    auto [it, fresh] = holder.emplace(c->rttiId, c);
    EXPECT_TRUE(fresh || it->second == c)
        << "id " << c->rttiId << " of " << c->name << " is also held by " << it->second->name;
  }
  // Trading 1,167 classes, the picture service 4, the fixture 24: at least.
  EXPECT_GE(holder.size(), 1167u + 4 + 24);

  fixture::FixtureSchema_Finalize();
  for (auto u = Units().rbegin(); u != Units().rend(); ++u) u->finalize();
}

}  // namespace
}  // namespace orvo
