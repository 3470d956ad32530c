// Loads the input as a session file: the first section it names (else "Session") is loaded,
// saved into a new document, and that document loaded again. The reloaded session must hold
// the same values. Refusal to save (a value no INI line can hold) is an expected answer;
// crashes, leaks, sanitizer reports, another exception and a changed value are the failures.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/session/credential_protect.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/inifile.h>

namespace {

using namespace orvo;

bool SameValues(const TeBaySession& a, const TeBaySession& b) {
#define ORVO_SAME(P) \
  if (a.get##P() != b.get##P()) return false;
  ORVO_SESSION_TEXT_PROPERTIES(ORVO_SAME)
#undef ORVO_SAME
  return a.getSiteID() == b.getSiteID();
}

}  // namespace

std::string gKeyDir;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A key file of the fuzzer's own, so that secrets of the input can be protected on saving.
  char dir[] = "/tmp/orvo_fuzz_session_XXXXXX";
  if (!mkdtemp(dir)) __builtin_trap();
  gKeyDir = dir;
  SetCredentialKeyFile(gKeyDir + "/session.key");
  std::atexit([] { std::filesystem::remove_all(gKeyDir); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemIniFile in;
  in.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> sections = in.ReadSections();
  const std::string section = sections.empty() ? "Session" : sections.front();
  TeBaySession loaded(nullptr);
  const bool complete = loaded.LoadFromINI(in, section);
  if (complete != loaded.LoadFailureReason().empty()) __builtin_trap();
  TMemIniFile out;
  try {
    loaded.SaveToINI(out, section);
  } catch (const EArgumentError&) {
    return 0;
  }
  TMemIniFile back;
  back.SetText(out.GetText());
  TeBaySession reloaded(nullptr);
  reloaded.LoadFromINI(back, section);
  if (!SameValues(loaded, reloaded)) __builtin_trap();
  return 0;
}
