// A missing corpus fails a test where the corpus is required (under CI, or on request) and
// skips it elsewhere; a corpus that is there changes nothing.
#include "tests/support/corpus.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace orvo {
namespace {

// Sets or removes an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void NeedsAnAbsentCorpus() { ORVO_SKIP_WITHOUT_CORPUS("/nonexistent/orvo-shared-corpus"); }
void NeedsAPresentFolder() { ORVO_SKIP_WITHOUT_CORPUS(ORVO_SOURCE_DIR); }

TEST(CorpusMissing, IsRequiredUnderCiOrOnRequest) {
  struct Case {
    std::optional<std::string> ci, require;
    const char* requiredBy;
  } cases[] = {
      {std::nullopt, std::nullopt, ""},
      {"true", std::nullopt, "CI=true"},
      {"false", std::nullopt, ""},
      {"1", std::nullopt, ""},  // CI systems say "true"
      {std::nullopt, "1", "ORVO_REQUIRE_CORPUS=1"},
      {std::nullopt, "0", ""},
      {std::nullopt, "", ""},
      {"true", "0", "CI=true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ci.value_or("(unset)") + " / " + c.require.value_or("(unset)"));
    ScopedEnv ci("CI", c.ci), require("ORVO_REQUIRE_CORPUS", c.require);
    EXPECT_EQ(corpus::CorpusRequiredBy(), c.requiredBy);
  }
}

TEST(CorpusMissing, FailsTheTestWhereTheCorpusIsRequired) {
  ScopedEnv ci("CI", "true"), require("ORVO_REQUIRE_CORPUS", std::nullopt);
  EXPECT_FATAL_FAILURE(NeedsAnAbsentCorpus(),
                       "the shared corpus is required (CI=true) but \"/nonexistent/orvo-shared-corpus\" is absent");
  EXPECT_NO_FATAL_FAILURE(NeedsAPresentFolder());
  EXPECT_FALSE(IsSkipped());
}

}  // namespace
}  // namespace orvo
