// The IDE host program's own options: --help and --version answer on standard output with exit
// code 0; a misuse gives the usage on standard error with exit code 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace orvo {
namespace {

using testing::ProgramRun;
using testing::RunProgram;

TEST(IdeHostProgram, HelpVersionAndMisuse) {
  const std::string usage = "usage: orvo_ide_host [--no-splash] [--no-about-box] [--registry DIR]";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the start of standard output
    std::string err;  // the start of standard error
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--no-splash", "--help"}, 0, usage, ""},
      {{"--version"}, 0, "orvo_ide_host " ORVO_EXPECTED_VERSION "\n", ""},
      {{"--unknown"}, 2, "", usage},
      {{}, 2, "", "orvo_ide_host: no plug-in given\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    ProgramRun r = RunProgram(ORVO_IDE_HOST, c.args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    EXPECT_EQ(r.out.empty(), c.out.empty()) << r.out;
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_EQ(r.err.empty(), c.err.empty()) << r.err;
  }
}

}  // namespace
}  // namespace orvo
