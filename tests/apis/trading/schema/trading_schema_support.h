// Shared by the Trading schema tests: a fixture that loads the units and small helpers over the
// class registry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <orvo/apis/trading/ORVOAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>
#include "tests/support/schema_objects.h"
#include "tests/support/schema_walk.h"

namespace orvo::trading_test {

// Loads the Trading schema unit and the picture-service unit for one test.
class TradingSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eBayTradingAPI_Initialize();
    ORVOAPI_Initialize();
  }
  void TearDown() override {
    ORVOAPI_Finalize();
    eBayTradingAPI_Finalize();
  }
};

using schema_objects::Cls;
using schema_objects::MessageOf;
using schema_objects::New;

inline bool IsTradingClass(const ClassInfo* c) {
  return std::string_view(c->name).starts_with("TeBayT_") && c->rttiId <= 1166;
}

// The registered classes of the Trading schema unit (ids 0 to 1166), in registration order.
inline std::vector<const ClassInfo*> TradingClasses() {
  std::vector<const ClassInfo*> out;
  for (const ClassInfo* c : ClassRegistry::All())
    if (IsTradingClass(c)) out.push_back(c);
  return out;
}

using schema_walk::ReachableObjects;

inline bool IsDirectChildOf(const ClassInfo* c, std::string_view parent) {
  return c->parent && parent == c->parent->name;
}

}  // namespace orvo::trading_test
