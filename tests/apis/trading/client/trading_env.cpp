/*
 * Registers a global GoogleTest environment that initialises the Trading units before the tests
 * and finalises them afterwards.
 */
#include <gtest/gtest.h>

#include <orvo/apis/trading/trading_client.h>

namespace {
class Env : public ::testing::Environment {
 public:
  void SetUp() override { orvo::TradingUnits_Initialize(); }
  void TearDown() override { orvo::TradingUnits_Finalize(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);
}  // namespace
