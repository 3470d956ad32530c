// The key store: keys and values found without regard to case, typed values, refused values and
// a read-only store that writes nothing, the file shared with other writers.
#include <orvo/platform/registry/registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace orvo {
namespace {

constexpr char kLibrary[] = "Software\\Embarcadero\\BDS\\22.0\\Library";

// Gives each test an empty store in a scratch folder. The folder and the read-only flag are
// settings of the process, not of a TRegistry, so TearDown resets both to keep them from leaking
// into the next test.
class KeyStore : public ::testing::Test {
 protected:
  void SetUp() override {
    reg::SetStoreFolder(dir_.path().string() + "/store");
  }
  void TearDown() override {
    reg::SetReadOnly(false);
    reg::SetStoreFolder("");
  }
  // Reads the file itself, past TRegistry, so tests can check what is really stored.
  std::string StoreText() const { return testing::ReadFile(reg::StoreFile(HKEY_CURRENT_USER)); }
  const testing::ScratchDir dir_{"orvo-reg"};
};

TEST_F(KeyStore, KeysAndValueNamesAreFoundWithoutRegardToCase) {
  TRegistry r;
  EXPECT_FALSE(r.OpenKey(kLibrary, false));  // never created
  ASSERT_TRUE(r.OpenKey(kLibrary, true));
  r.WriteString("Search Path", "C:\\a; b;$(X)\\c");
  r.CloseKey();

  TRegistry other;
  // A second object has to find the key through the file. The path differs in case and has a
  // backslash at either end, which does not count.
  ASSERT_TRUE(other.OpenKey("\\software\\EMBARCADERO\\bds\\22.0\\library\\", false));
  EXPECT_EQ(other.ReadString("SEARCH PATH"), "C:\\a; b;$(X)\\c");
  EXPECT_EQ(other.ReadString("Browsing Path"), "");  // missing: empty
  other.WriteString("search path", "new");            // replaces, keeps the first spelling
  EXPECT_EQ(other.ReadString("Search Path"), "new");
  // The key and the value name keep the spelling of their first write. The @ line belongs to the
  // key itself, and the prefix before the value tells its kind, sz for a string.
  EXPECT_EQ(StoreText(), "[Software\\Embarcadero\\BDS\\22.0\\Library]\n@=key\nSearch Path=sz:new\n");
}

TEST_F(KeyStore, AKeyExistsWhenAKeyBelowItDoes) {
  TRegistry r;
  // Only the lowest key is created; the ones above it exist through it.
  ASSERT_TRUE(r.OpenKey(std::string(kLibrary) + "\\win64", true));
  EXPECT_TRUE(r.KeyExists(kLibrary));
  EXPECT_TRUE(r.OpenKey("Software\\Embarcadero", false));
  EXPECT_FALSE(r.KeyExists("Software\\Embarcadero\\BDS\\22.0\\Lib"));  // whole parts only
  EXPECT_FALSE(r.OpenKey("", true));
}

TEST_F(KeyStore, TypedValuesReadAsTheirKindOnly) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey(kLibrary, true));
  r.WriteInteger("Search Path", 7);
  EXPECT_EQ(r.GetDataType("Search Path"), TRegDataType::rdInteger);
  EXPECT_EQ(r.ReadInteger("Search Path"), 7);
  // There is no conversion between kinds: an integer is not read as text, nor the text 7 as a
  // number.
  EXPECT_THROW(r.ReadString("Search Path"), ERegistryException);
  r.WriteString("Text", "7");
  EXPECT_EQ(r.GetDataType("Text"), TRegDataType::rdString);
  EXPECT_THROW(r.ReadInteger("Text"), ERegistryException);
  // A missing integer throws, whereas a missing string reads as empty.
  EXPECT_THROW(r.ReadInteger("Missing"), ERegistryException);
  EXPECT_EQ(r.GetDataType("Missing"), TRegDataType::rdUnknown);
}

TEST_F(KeyStore, ValuesTheFileCannotHoldAreRefusedBeforeAnythingIsWritten) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey(kLibrary, true));
  r.WriteString("Search Path", "before");
  std::string before = StoreText();
  // The length of 3 is needed for the last text, which would otherwise end at its zero byte and be
  // the valid value a.
  for (std::string text : {std::string("a\r\nb"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)})
    EXPECT_THROW(r.WriteString("Search Path", text), ERegistryException) << ::testing::PrintToString(text);
  // These names would be misread in the file's line format, where = ends the name, [ opens a key
  // and @ stands for the key itself.
  for (const char* name : {"", "@", "a=b", "[x", " x", "x\ny"})
    EXPECT_THROW(r.WriteString(name, "v"), ERegistryException) << name;
  EXPECT_EQ(StoreText(), before);
  // Values that the INI reader would trim or unquote come back as written.
  for (const char* text : {"  lead", "trail  ", "\"quoted\"", ""}) {
    r.WriteString("Search Path", text);
    EXPECT_EQ(r.ReadString("Search Path"), text);
  }
}

TEST_F(KeyStore, AReadOnlyStoreRefusesEveryWriteAndCreatesNoKey) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey(kLibrary, true));
  r.WriteString("Search Path", "x");
  std::string before = StoreText();
  // Takes effect on r although its key was opened for writing before.
  reg::SetReadOnly(true);
  EXPECT_THROW(r.WriteString("Search Path", "y"), ERegistryException);
  EXPECT_THROW(r.WriteInteger("Other", 1), ERegistryException);
  EXPECT_TRUE(r.OpenKey(kLibrary, false));  // reading still works
  EXPECT_EQ(r.ReadString("Search Path"), "x");
  // Asking to create a missing key gives false and does not throw, unlike the refused writes.
  EXPECT_FALSE(r.OpenKey("Software\\Embarcadero\\BDS\\22.0\\Globals", true));
  EXPECT_EQ(StoreText(), before);
}

TEST_F(KeyStore, WritersKeepEachOthersValues) {
  TRegistry a, b;
  ASSERT_TRUE(a.OpenKey(kLibrary, true));
  ASSERT_TRUE(b.OpenKey(kLibrary, false));
  a.WriteString("One", "1");
  b.WriteString("Two", "2");
  // By now b has added Two. Had a kept the contents from its own last write and stored them again,
  // Two would be lost, so each write must build on the current file.
  a.WriteString("Three", "3");
  EXPECT_EQ(b.ReadString("One"), "1");
  EXPECT_EQ(a.ReadString("Two"), "2");
  EXPECT_EQ(b.ReadString("Three"), "3");
}

TEST_F(KeyStore, TheFolderComesFromTheSettingThenTheEnvironment) {
  EXPECT_EQ(reg::StoreFile(HKEY_CURRENT_USER), dir_.path().string() + "/store/HKEY_CURRENT_USER");
  // The explicit setting wins over the environment, so it has to be cleared before the variables
  // can be seen.
  reg::SetStoreFolder("");
  ::setenv(reg::kStoreFolderVariable, (dir_ / "env").c_str(), 1);
  EXPECT_EQ(reg::StoreFolder(), (dir_ / "env").string());
  ::unsetenv(reg::kStoreFolderVariable);
  // Copied into a string because the pointer from getenv may not survive the setenv that follows;
  // the copy is used to put the variable back.
  std::string xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(reg::StoreFolder(), "/tmp/cfg/orvo/registry");
  if (xdg.empty()) ::unsetenv("XDG_CONFIG_HOME"); else ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
}

}  // namespace
}  // namespace orvo
