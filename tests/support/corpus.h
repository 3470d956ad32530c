// Where a test finds the shared corpus missing. A developer's machine may lack it: the test is
// skipped. Where the corpus is expected (under CI, which sets CI=true, or with
// ORVO_REQUIRE_CORPUS set to anything but 0) a missing corpus fails the test, so that a run
// without it cannot pass quietly.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvo::corpus {

// What makes the corpus required, or "" where it is not.
inline std::string CorpusRequiredBy() {
  const char* require = std::getenv("ORVO_REQUIRE_CORPUS");
  if (require && *require && std::string_view(require) != "0") return "ORVO_REQUIRE_CORPUS=" + std::string(require);
  const char* ci = std::getenv("CI");
  if (ci && std::string_view(ci) == "true") return "CI=true";
  return "";
}

}  // namespace orvo::corpus

// Ends the running test when `where` (a folder or file of the corpus) does not exist: skipped, or
// failed where the corpus is required. For test bodies and other functions returning nothing.
#define ORVO_SKIP_WITHOUT_CORPUS(where)                                                                         \
  do {                                                                                                         \
    const ::std::filesystem::path orvo_corpus_path_(where);                                                     \
    if (!::std::filesystem::exists(orvo_corpus_path_)) {                                                       \
      if (const ::std::string orvo_required_by_ = ::orvo::corpus::CorpusRequiredBy(); !orvo_required_by_.empty()) \
        FAIL() << "the shared corpus is required (" << orvo_required_by_ << ") but " << orvo_corpus_path_       \
               << " is absent";                                                                                \
      GTEST_SKIP() << "no corpus at " << orvo_corpus_path_;                                                    \
    }                                                                                                          \
  } while (0)
