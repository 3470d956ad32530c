// A plug-in whose client started its service's units on first use: the balancing finalisation
// runs when the client library is unloaded or at process exit, whichever comes first, and the
// process still ends cleanly once the library is gone. Each case runs in a child process, whose
// exit status and standard error are checked, so that a crash at exit fails the case.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <orvo/platform/rtl/object.h>

namespace orvo {
namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(2);
}

bool ClientLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.ends_with("/" ORVO_FIRST_USE_CLIENT_NAME)) return true;
  return false;
}

// Loads the plug-in and makes its client; the handle of the plug-in.
void* OpenAndUse() {
  void* plugin = dlopen(ORVO_FIRST_USE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (!plugin) Fail(dlerror());
  auto* run = reinterpret_cast<void (*)()>(dlsym(plugin, "orvo_first_use_plugin_run"));
  if (!run) Fail(dlerror());
  run();
  if (!ClientLibraryMapped()) Fail("the client library is not mapped while the plug-in is loaded");
  return plugin;
}

void UseAndCloseTwiceThenExit() {
  for (int round = 0; round < 2; ++round) {
    dlclose(OpenAndUse());
    if (ClientLibraryMapped()) Fail("the client library is still mapped after the plug-in is closed");
    if (ClassRegistry::Find("TFirstUseProbe")) Fail("the probe class outlived its library");
    std::fputs("plug-in closed\n", stderr);
  }
  std::exit(0);
}

void UseThenExit() {
  OpenAndUse();
  std::fputs("exiting\n", stderr);
  std::exit(0);
}

TEST(FirstUseUnload, ClosingThePluginFinalisesItsUnitsAndTheProcessEndsCleanly) {
  // Loaded again, the client starts its units again and they are finalised again.
  EXPECT_EXIT(UseAndCloseTwiceThenExit(), ::testing::ExitedWithCode(0),
              "^first-use units finalised\nplug-in closed\nfirst-use units finalised\nplug-in closed\n$");
}

TEST(FirstUseUnload, UnitsOfAPluginStillLoadedAreFinalisedAtExit) {
  EXPECT_EXIT(UseThenExit(), ::testing::ExitedWithCode(0), "^exiting\nfirst-use units finalised\n$");
}

}  // namespace
}  // namespace orvo
