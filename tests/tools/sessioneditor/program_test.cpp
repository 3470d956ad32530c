// The editor program as a user starts it: without a display it says so and exits with 1 (no
// abort), whatever the desktop platform Qt would take; --help and --version need no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/process.h"

namespace orvo {
namespace {

using testing::ProgramRun;
using testing::RunProgram;

TEST(EditorProgram, WithoutADisplayItSaysSoAndExitsWithOne) {
  // A display number no server listens on: its socket is absent.
  const std::string unused = ":" + std::to_string(60000 + ::getpid() % 5000);
  struct Case {
    const char* what;
    std::optional<std::string> platform;  // QT_QPA_PLATFORM
    std::optional<std::string> display;   // DISPLAY
    const char* says;
  } cases[] = {
      {"no display, the default platform", std::nullopt, std::nullopt,
       "ORVOSessionEditor: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the session editor needs one\n"},
      {"no display, the X platform", "xcb", std::nullopt,
       "ORVOSessionEditor: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the session editor needs one\n"},
      {"no display, the Wayland platform", "wayland", std::nullopt,
       "ORVOSessionEditor: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the session editor needs one\n"},
      {"no display, two desktop platforms", "wayland;xcb", std::nullopt,
       "ORVOSessionEditor: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the session editor needs one\n"},
      {"a display nothing serves", "xcb", unused, "ORVOSessionEditor: cannot open a window on this display ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun r = RunProgram(ORVO_EDITOR_PROGRAM, {},
                              {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", c.platform}});
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    // One line, the program's own: nothing about reinstalling it.
    EXPECT_TRUE(r.err.starts_with(c.says)) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.find("einstall"), std::string::npos) << r.err;
  }
}

TEST(EditorProgram, HelpAndVersionNeedNoDisplay) {
  for (const char* option : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(option);
    ProgramRun r = RunProgram(ORVO_EDITOR_PROGRAM, {option},
                              {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (std::string(option) == "--version")
      EXPECT_EQ(r.out, "ORVOSessionEditor " ORVO_EXPECTED_VERSION "\n");
    else
      EXPECT_TRUE(r.out.starts_with("usage: ORVOSessionEditor [--help] [--version]")) << r.out;
  }
}

}  // namespace
}  // namespace orvo
