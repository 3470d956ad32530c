/*
 * Registers a ModelEnvironment with GoogleTest while the program's statics are initialized.
 */
#include "tests/base/model/model_env.h"

namespace orvo::test {

namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ModelEnvironment);
}  // namespace

}  // namespace orvo::test
