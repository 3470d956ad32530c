/*
 * Registers a global googletest environment that initialises the base unit and the fixture schema
 * before the tests and finalises the base unit afterwards.
 */
#include <gtest/gtest.h>

#include <orvo/base/engine/orvo_base_unit.h>
#include "tests/base/model/fixture/fixture_schema.h"

namespace {
class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    orvo::InitializeBaseUnit();
    orvo::fixture::FixtureSchema_Initialize();
  }
  void TearDown() override { orvo::FinalizeBaseUnit(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);
}  // namespace
