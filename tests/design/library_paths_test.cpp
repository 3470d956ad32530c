// The library paths: one table over key-store states and PATH values, the expected lists written
// from the rules (each folder put first in turn, the first equal entry moved, blanks at the start
// of entries dropped, registry lists compared without regard to case, PATH with regard to it).
#include <orvo/design/plugin/library_paths.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <orvo/platform/registry/registry.h>
#include "tests/support/files.h"

namespace orvo::design {
namespace {

// A "Search Path" as the store holds it: the key missing, the key without the value, a text, or
// a number (a value that cannot be read as text).
struct Value {
  // The text counts for kText alone; the other kinds carry an empty one.
  enum Kind { kNoKey, kNoValue, kText, kNumber } kind = kNoKey;
  std::string text;
};
Value NoKey() { return {Value::kNoKey, ""}; }
Value NoValue() { return {Value::kNoValue, ""}; }
Value Text(std::string t) { return {Value::kText, std::move(t)}; }
Value Number() { return {Value::kNumber, ""}; }

// One row: the folder, the store and PATH before the update, then what the update must return and
// leave behind. The three Value members before `path` are written by Put, and the three after
// `result` are compared by Expect.
struct Case {
  const char* name;
  std::string folder;  // D
  Value library, win32, win64;
  std::optional<std::string> path;  // PATH; none: unset
  // Expected:
  bool result;
  // The result is true when a folder was new to a registry list. PATH does not count: the row
  // without a Library key gains three PATH entries and still expects false.
  Value libraryAfter, win32After, win64After;
  // Can differ from the result. In the row with the number, the Library list has already gained
  // folders, so the result is true, but the update stops before it writes Globals.
  bool globalsWritten;
  std::optional<std::string> pathAfter;
  // Whether a failure text is expected. It can go together with a true result, as in the row whose
  // folder holds ':'.
  bool failure;
};

// D is the folder handed to the update and S its sibling. The registry lists hold D, W32 and W64
// without a final slash, while PATH holds P and its subfolders with one.
const std::string D = "/opt/Kestrune/bin";
const std::string S = "/opt/Kestrune/Sources";
const std::string P = D + "/";
const std::string W32 = D + "/win32", W64 = D + "/win64";
// The three PATH entries in their final order, without a ':' at the end, so that an empty or unset
// PATH expects exactly this text.
const std::string PathHead = P + ":" + P + "win32/:" + P + "win64/";

std::string Upper(std::string s) { return UpperAscii(s); }

// Points the registry store at a scratch folder and puts PATH back afterwards, since both are
// state of the whole process that other tests would see.
class LibraryPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    reg::SetStoreFolder(dir_.path().string());
    // Stays empty when PATH is unset, and TearDown then unsets it instead of setting an empty
    // text.
    if (const char* p = std::getenv("PATH")) savedPath_ = p;
  }
  void TearDown() override {
    if (savedPath_) ::setenv("PATH", savedPath_->c_str(), 1); else ::unsetenv("PATH");
    // Undoes the read-only mode of the test that turns it on, so that it cannot leak into later
    // tests.
    reg::SetReadOnly(false);
    reg::SetStoreFolder("");
  }
  void Reset() {
    std::filesystem::remove(reg::StoreFile(HKEY_CURRENT_USER));
  }
  // Brings one key into the wanted state. kNoKey has to return before OpenKey, whose true argument
  // creates the key; kNoValue creates it and writes nothing.
  static void Put(const char* key, const Value& v) {
    if (v.kind == Value::kNoKey) return;
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(key, true));
    if (v.kind == Value::kText) r.WriteString(kSearchPathValue, v.text);
    if (v.kind == Value::kNumber) r.WriteInteger(kSearchPathValue, 5);
  }
  static void Expect(const char* key, const Value& v) {
    SCOPED_TRACE(key);
    TRegistry r;
    if (v.kind == Value::kNoKey) {
      EXPECT_FALSE(r.KeyExists(key));
      return;
    }
    ASSERT_TRUE(r.OpenKey(key, false));
    // A value that still has the integer type shows that the update did not replace it with a
    // text.
    if (v.kind == Value::kNumber) {
      EXPECT_EQ(r.GetDataType(kSearchPathValue), TRegDataType::rdInteger);
    } else if (v.kind == Value::kNoValue) {
      EXPECT_FALSE(r.ValueExists(kSearchPathValue));
    } else {
      EXPECT_EQ(r.ReadString(kSearchPathValue), v.text);
    }
  }
  static std::string StoreBytes() { return testing::ReadFile(reg::StoreFile(HKEY_CURRENT_USER)); }

  const testing::ScratchDir dir_{"orvo-paths"};
  std::optional<std::string> savedPath_;
};

TEST_F(LibraryPaths, FoldersGoFirstInTheRegistryListsAndInPath) {
  // Folders go to the front one after another, so the last one put there leads. For the Win32 list
  // "W32;X;S;D" of the second row: W32 first changes nothing, D first gives "D;W32;X;S", S first
  // gives "S;D;W32;X". With D present twice, "D;X;D;S" becomes "S;D;X;D", because one copy is
  // moved and the other stays.
  const Case cases[] = {
      {"first run", D, Text("$(IDE)\\lib;C:\\x"), Text("C:\\x"), NoValue(), "/usr/bin:/bin",
       true, Text(S + ";" + D + ";$(IDE)\\lib;C:\\x"), Text(S + ";" + D + ";" + W32 + ";C:\\x"),
       Text(S + ";" + D + ";" + W64), true, PathHead + ":/usr/bin:/bin", false},
      {"every folder present, moved down", D, Text("X;" + D + ";" + S), Text(W32 + ";X;" + S + ";" + D),
       Text(D + ";" + W64 + ";" + S), PathHead + ":/bin",
       false, Text(S + ";" + D + ";X"), Text(S + ";" + D + ";" + W32 + ";X"), Text(S + ";" + D + ";" + W64), false,
       PathHead + ":/bin", false},
      {"a folder in other case is found and re-cased", D, Text("x;" + Upper(D) + ";" + Upper(S)), NoKey(), NoKey(),
       "/bin", false, Text(S + ";" + D + ";x"), NoKey(), NoKey(), false, PathHead + ":/bin", false},
      {"a folder present twice: the first moves", D, Text(D + ";X;" + D + ";" + S), NoKey(), NoKey(), "",
       false, Text(S + ";" + D + ";X;" + D), NoKey(), NoKey(), false, PathHead, false},
      {"blanks after ';' are dropped", D, Text("X;  Y; " + D + ";   " + S), NoKey(), NoKey(), "", false,
       Text(S + ";" + D + ";X;Y"), NoKey(), NoKey(), false, PathHead, false},
      {"only the Library key", D, Text("X"), NoKey(), NoKey(), std::nullopt, true, Text(S + ";" + D + ";X"), NoKey(),
       NoKey(), true, PathHead, false},
      {"no Library key at all", D, NoKey(), NoKey(), NoKey(), std::nullopt, false, NoKey(), NoKey(), NoKey(), false,
       PathHead, false},
      {"PATH keeps empty entries and P in other case", D, NoKey(), NoKey(), NoKey(), "/usr/bin::" + Upper(P) + ":",
       false, NoKey(), NoKey(), NoKey(), false, PathHead + ":/usr/bin::" + Upper(P) + ":", false},
      {"PATH holding the folders already", D, NoKey(), NoKey(), NoKey(), "/bin:" + P + "win64/:" + P, false, NoKey(),
       NoKey(), NoKey(), false, PathHead + ":/bin", false},
      {"a Search Path that is no text stops before PATH", D, Text("X"), Number(), Text("Y"), "/bin", true,
       Text(S + ";" + D + ";X"), Number(), Text("Y"), false, "/bin", true},
      {"a folder holding ';' leaves the lists alone", "/opt/a;b/bin", Text("X"), Text("Y"), NoKey(), "/bin", false,
       Text("X"), Text("Y"), NoKey(), false, "/opt/a;b/bin/:/opt/a;b/bin/win32/:/opt/a;b/bin/win64/:/bin", true},
      {"a folder holding ':' leaves PATH alone", "/opt/a:b/bin", Text("X"), NoKey(), NoKey(), "/bin", true,
       Text("/opt/a:b/Sources;/opt/a:b/bin;X"), NoKey(), NoKey(), true, "/bin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so each row has to drop the keys left by the row
    // before.
    Reset();
    Put(kLibraryKey, c.library);
    Put(kLibraryWin32Key, c.win32);
    Put(kLibraryWin64Key, c.win64);
    if (c.path) ::setenv("PATH", c.path->c_str(), 1); else ::unsetenv("PATH");
    std::string failure;
    EXPECT_EQ(UpdateLibraryPathsFor(c.folder, &failure), c.result);
    Expect(kLibraryKey, c.libraryAfter);
    Expect(kLibraryWin32Key, c.win32After);
    Expect(kLibraryWin64Key, c.win64After);
    TRegistry r;
    if (c.globalsWritten) {
      ASSERT_TRUE(r.OpenKey(kGlobalsKey, false));
      EXPECT_EQ(r.ReadString(kForceUpdateValue), "1");
    } else {
      EXPECT_FALSE(r.KeyExists(kGlobalsKey));
    }
    EXPECT_EQ(GetEnvVar("PATH"), c.pathAfter.value_or(""));
    // The failure text is printed when the check fails, which tells an unexpected error from a
    // missing one.
    EXPECT_EQ(!failure.empty(), c.failure) << failure;
  }
}

// On a repeated run the folders are found and moved to where they already stand, so the lists keep
// their text, the result is false and Globals is not written.
TEST_F(LibraryPaths, ASecondAndThirdRunRewriteTheListsUnchanged) {
  Put(kLibraryKey, Text("X"));
  Put(kLibraryWin32Key, Text("Y"));
  Put(kLibraryWin64Key, Text("Z"));
  EXPECT_TRUE(UpdateLibraryPathsFor(D));
  TRegistry r;
  ASSERT_TRUE(r.OpenKey(kGlobalsKey, false));
  // A marker: if a later run wrote Globals again, this would read "1".
  r.WriteString(kForceUpdateValue, "0");  // the IDE has taken note
  EXPECT_FALSE(UpdateLibraryPathsFor(D));
  EXPECT_EQ(r.ReadString(kForceUpdateValue), "0");  // Globals untouched
  Expect(kLibraryKey, Text(S + ";" + D + ";X"));
  Expect(kLibraryWin64Key, Text(S + ";" + D + ";" + W64 + ";Z"));
  // Taken after the marker and the second run, so that a difference can come from the third run
  // alone.
  std::string second = StoreBytes();
  EXPECT_FALSE(UpdateLibraryPathsFor(D));
  EXPECT_EQ(StoreBytes(), second);
}

TEST_F(LibraryPaths, AStoreThatCannotBeWrittenCountsNoFolderAsNew) {
  Put(kLibraryKey, Text("X"));
  Put(kLibraryWin32Key, Text("Y"));
  std::string before = StoreBytes();
  // Has to follow the Put calls, which need a writable store.
  reg::SetReadOnly(true);
  ::setenv("PATH", "/bin", 1);
  std::string failure;
  EXPECT_FALSE(UpdateLibraryPathsFor(D, &failure));
  EXPECT_NE(failure.find("read-only"), std::string::npos) << failure;
  EXPECT_EQ(StoreBytes(), before);
  EXPECT_EQ(GetEnvVar("PATH"), "/bin");  // the update stopped before PATH
}

TEST(PathLists, SplitJoinAndAddPathFirst) {
  TStringList l;
  l.Add("old");
  // The old content of the list is replaced, the empty entry between the two ';' is dropped, and
  // blanks go at the start of an entry but not at its end: "b " keeps its blank.
  SplitPathList(" a;;b ; c", l);
  EXPECT_EQ(JoinPathList(l), "a;b ;c");
  l.Clear();
  EXPECT_EQ(JoinPathList(l), "");
  std::string list = "A;b;a";
  // The first entry equal without regard to case is "A". It moves to the front in the new
  // spelling, the later "a" stays, and false says that nothing was added.
  EXPECT_FALSE(AddPathFirst(list, "a"));
  EXPECT_EQ(list, "a;b;a");
  EXPECT_TRUE(AddPathFirst(list, "c"));
  EXPECT_EQ(list, "c;a;b;a");
  std::string empty;
  EXPECT_TRUE(AddPathFirst(empty, "c"));
  EXPECT_EQ(empty, "c");
  EXPECT_EQ(SetEnvVar("ORVO_PATHS_TEST", "v"), 0);
  EXPECT_EQ(GetEnvVar("ORVO_PATHS_TEST"), "v");
  ::unsetenv("ORVO_PATHS_TEST");
  EXPECT_EQ(GetEnvVar("ORVO_PATHS_TEST"), "");
  // An empty name is no valid variable name, so a code other than 0 is expected.
  EXPECT_NE(SetEnvVar("", "v"), 0);
}

}  // namespace
}  // namespace orvo::design
