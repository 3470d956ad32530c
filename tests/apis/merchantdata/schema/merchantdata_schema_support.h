// Shared by the Merchant Data schema tests: a fixture that loads the unit and helpers over the
// class registry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include "tests/support/schema_objects.h"
#include "tests/support/schema_walk.h"

namespace orvo::md_test {

class MerchantDataSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { eBayMerchantDataAPI_Initialize(); }
  void TearDown() override { eBayMerchantDataAPI_Finalize(); }
};

using schema_objects::Cls;
using schema_objects::MessageOf;
using schema_objects::New;

// The unit's registered classes (ids 10000 to 11241), in registration order.
inline std::vector<const ClassInfo*> UnitClasses() {
  std::vector<const ClassInfo*> out;
  for (const ClassInfo* c : ClassRegistry::All())
    if (std::string_view(c->name).starts_with("TeBayMD_") && c->rttiId >= 10000 && c->rttiId <= 11241)
      out.push_back(c);
  return out;
}

}  // namespace orvo::md_test
