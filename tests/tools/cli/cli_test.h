// What the tests of `orvo` share: a home of their own for each run (no session file, key file
// or corpus of the user's), and the files they read and write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/tools/cli/orvo_process.h"

namespace orvo::cli_test {

// A scratch home: HOME and XDG_CONFIG_HOME inside it, the key file under it, no ORVO_SESSION.
// With `corpus` false the loopback service answers with its built-in answers only.
struct Home {
  testing::ScratchDir dir{"orvo-cli"};
  std::map<std::string, std::string> env;

  explicit Home(bool corpus = true) {
    std::filesystem::create_directories(dir / "config");
    env = {{"HOME", dir.path().string()},
           {"XDG_CONFIG_HOME", (dir / "config").string()},
           {"ORVO_KEY_FILE", (dir / "session.key").string()},
           {"ORVO_SESSION", ""},
           {"ORVO_CORPUS", corpus ? "" : (dir / "no-corpus").string()}};
  }
  std::filesystem::path operator/(std::string_view name) const { return dir / name; }
  Outcome Run(const std::vector<std::string>& args, const std::string& input = {}) const {
    return RunOrvo(args, env, input, dir.path().string());
  }
};

// The only file in `folder` whose name ends with `suffix`; empty when there is none.
inline std::string FileEndingWith(const std::filesystem::path& folder, std::string_view suffix) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().filename().string().ends_with(suffix)) return testing::ReadFile(e.path());
  return {};
}

inline size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace orvo::cli_test
