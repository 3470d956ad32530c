// Every schema class registered in the process, from every unit linked in: the ids index the
// 20,000 slots of the property cache, so each must be below 20000 and held by one class only.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "apis/trading/ORVOAPI.h"
#include "apis/trading/eBayTradingAPI.h"
#include "tests/base/fixture/fixture_schema.h"

namespace orvo {
namespace {

TEST(SchemaRegistry, IdsAreUniqueAndBelowTheCacheSize) {
  eBayTradingAPI_Initialize();
  ORVOAPI_Initialize();
  fixture::FixtureSchema_Initialize();
  std::map<uint16_t, std::string> holder;
  int schemaClasses = 0;
  for (const ClassInfo* c : ClassRegistry::All()) {
    if (!c->Has(kClassSchema) || c->rttiId == kNoRTTIID) continue;
    ++schemaClasses;
    EXPECT_LT(c->rttiId, kRTTISlots) << c->name;
    auto [it, fresh] = holder.emplace(c->rttiId, c->name);
    EXPECT_TRUE(fresh) << "id " << c->rttiId << " of " << c->name << " is also held by " << it->second;
  }
  // Trading 1,167, picture service 4, fixture 24.
  EXPECT_GE(schemaClasses, 1167 + 4 + 24);
  fixture::FixtureSchema_Finalize();
  ORVOAPI_Finalize();
  eBayTradingAPI_Finalize();
}

}  // namespace
}  // namespace orvo
