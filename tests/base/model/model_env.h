// Loads the base run-time and the fixture schema once for a test program.
#pragma once

#include <gtest/gtest.h>

#include <orvo/base/engine/orvo_base_unit.h>
#include "tests/base/model/fixture/fixture_schema.h"

namespace orvo::test {

class ModelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitializeBaseUnit();
    fixture::FixtureSchema_Initialize();
  }
  void TearDown() override {
    fixture::FixtureSchema_Finalize();
    FinalizeBaseUnit();
  }
};

}  // namespace orvo::test
