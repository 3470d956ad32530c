/*
 * Exercises the INI classes against real files in a scratch folder, mostly by writing exact text,
 * making a few calls and comparing the file byte for byte. TMemIniFile loads a document, keeps
 * edits in memory and writes them at UpdateFile; TIniFile puts each change on disk at once and
 * reads the disk again for its answers. The tests pin down what a rewrite must preserve: untouched
 * lines, permissions, symbolic links and the changes of other writers. They also fix which
 * failures pass quietly, as reads do, and which must throw before existing content can be lost.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <orvo/platform/rtl/inifile.h>
#include <orvo/platform/rtl/streams.h>
#include "tests/platform/rtl/rtl_test_support.h"

namespace orvo {
namespace {

using Strings = std::vector<std::string>;

// Both the reading test and the byte-exact rewriting test use this text, so a change here needs
// the same change in the expected output of WritesKeepEverythingElse.
const char kSample[] =
    "; written by hand\n"
    "top=outside any section\n"
    "[Session]\n"
    "Token = abc \n"
    "AppID=\"quoted value\"\n"
    "DevID='single'\n"
    "CertID=\"unbalanced\n"
    "Empty=\n"
    "Blank =   \n"
    "  Indented = yes\n"
    "eq=a=b\n"
    "; Commented=out\n"
    "no equals sign\n"
    "\n"
    "[ Other ]\n"
    "Token=other\n";

class IniFiles : public rtltest::ScratchDir {
 protected:
  std::string Ini() const { return Path("session.ini"); }
  // Directory order is unspecified, so the result can be compared directly only when one name is
  // expected.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(IniFiles, ReadsValuesTrimmedUnquotedAndWithoutRegardToCase) {
  WriteFile(Ini(), kSample);
  // The first '=' splits a line, so "eq=a=b" gives "a=b". Blanks around the value go first, then
  // one matching pair of quotes; the lone quote of CertID has no partner and stays.
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"Session", "Token", "abc"},
      {"SESSION", "token", "abc"},
      {"session", "APPID", "quoted value"},
      {"Session", "DevID", "single"},
      {"Session", "CertID", "\"unbalanced"},
      {"Session", "Empty", ""},
      {"Session", "Blank", ""},
      {"Session", "indented", "yes"},
      {"Session", "eq", "a=b"},
      {"Session", "Commented", "<default>"},
      {"Session", "no equals sign", "<default>"},
      {"Session", "Missing", "<default>"},
      {"Other", "Token", "other"},  // the header's blanks are not part of the name
      {"Nope", "Token", "<default>"},
      {"", "top", "<default>"},  // lines before the first section belong to none
  };
  TMemIniFile mem(Ini());
  TIniFile file(Ini());
  // The "<default>" marker tells an absent key from an empty value: "Empty=" must give "", while
  // "Missing" must give the marker.
  for (const Case& c : cases) {
    EXPECT_EQ(mem.ReadString(c.section, c.key, "<default>"), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(file.ReadString(c.section, c.key, "<default>"), c.want) << c.section << "/" << c.key;
  }
  EXPECT_EQ(mem.ReadSections(), (Strings{"Session", "Other"}));
  // Names come back in file order and in the file's spelling, whatever case the caller used for
  // the section. Comment lines and lines without '=' are not keys, but keys with empty values are.
  EXPECT_EQ(mem.ReadSection("session"),
            (Strings{"Token", "AppID", "DevID", "CertID", "Empty", "Blank", "Indented", "eq"}));
  EXPECT_TRUE(mem.SectionExists("OTHER"));
  EXPECT_FALSE(mem.SectionExists("Nope"));
  EXPECT_TRUE(mem.ValueExists("Session", "empty"));
  EXPECT_FALSE(mem.ValueExists("Session", "Missing"));
  EXPECT_EQ(file.ReadSections(), (Strings{"Session", "Other"}));
}

TEST_F(IniFiles, ReadsWindowsLineEndingsAndAByteOrderMark) {
  // If the three mark bytes were taken as part of the first line, "[S]" would not be seen as a
  // header and both keys would be lost.
  WriteFile(Ini(), "\xEF\xBB\xBF[S]\r\nk = v\r\nn=2\r\n");
  TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), 2);
  ini.WriteString("S", "m", "3");
  std::string text = ReadFile(Ini());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // mark survives the rewrite and the header follows it directly.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF[S]", 0), 0u) << text;
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  EXPECT_EQ(ini.ReadString("S", "m", ""), "3");
}

TEST_F(IniFiles, ReadIntegerFallsBackToTheDefaultOnJunk) {
  struct Case {
    const char* text;
    // The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus is applied.
    int32_t want;
  } cases[] = {
      {"12", 12},   {" 12 ", 12},         {"-7", -7},          {"+3", 3},    {"\"5\"", 5},
      {"abc", -1},  {"12abc", -1},        {"", -1},            {"1.5", -1},  {"0x10", -1},
      {"2147483647", 2147483647}, {"2147483648", -1}, {"-2147483648", -2147483647 - 1},
  };
  // No file name is given; SetText supplies a fresh document in each round. The default of -1
  // shows that a number must fill the whole value: "12abc" is refused rather than read as 12, and
  // 2147483648, one past the int32_t limit, does not wrap.
  TMemIniFile ini;
  for (const Case& c : cases) {
    ini.SetText(std::string("[S]\nv=") + c.text + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "v", -1), c.want) << c.text;
  }
  EXPECT_EQ(ini.ReadInteger("S", "missing", 9), 9);
  ini.WriteInteger("S", "SiteID", -77);
  EXPECT_EQ(ini.ReadString("S", "SiteID", ""), "-77");
}

TEST_F(IniFiles, WritesKeepEverythingElse) {
  WriteFile(Ini(), kSample);
  TIniFile ini(Ini());
  // The three writes cover the three paths: replacing a value, adding a key to a section and
  // adding a section.
  ini.WriteString("session", "TOKEN", "new");  // found without regard to case, spelled as in the file
  ini.WriteString("Session", "Added", "1");
  ini.WriteString("Third", "Key", "v");
  // Only the changed entry is normalised, from "Token = abc " to "Token=new". "Added" lands below
  // the last line that is not blank, even though that line is no key, and the new section goes to
  // the end.
  EXPECT_EQ(ReadFile(Ini()),
            "; written by hand\n"
            "top=outside any section\n"
            "[Session]\n"
            "Token=new\n"
            "AppID=\"quoted value\"\n"
            "DevID='single'\n"
            "CertID=\"unbalanced\n"
            "Empty=\n"
            "Blank =   \n"
            "  Indented = yes\n"
            "eq=a=b\n"
            "; Commented=out\n"
            "no equals sign\n"
            "Added=1\n"
            "\n"
            "[ Other ]\n"
            "Token=other\n"
            "[Third]\n"
            "Key=v\n");
}

TEST_F(IniFiles, NewKeysGoAfterTheSectionsLastKey) {
  WriteFile(Ini(), "[S]\na=1\n\n\n[T]\nx=1\n");
  TIniFile ini(Ini());
  // The two empty lines before [T] must stay below the new keys; appending right before the next
  // header would put b and c after the gap.
  ini.WriteString("S", "b", "2");
  ini.WriteString("S", "c", "3");
  EXPECT_EQ(ReadFile(Ini()), "[S]\na=1\nb=2\nc=3\n\n\n[T]\nx=1\n");
}

TEST_F(IniFiles, EraseSectionAndDeleteKeyReachTheFile) {
  WriteFile(Ini(), "[A]\nx=1\ny=2\n[B]\nz=3\n");
  TIniFile ini(Ini());
  ini.DeleteKey("a", "X");
  ini.EraseSection("b");
  // Deleting something absent is no error and must not create the section.
  ini.DeleteKey("missing", "x");
  ini.EraseSection("missing");
  EXPECT_EQ(ReadFile(Ini()), "[A]\ny=2\n");
}

TEST_F(IniFiles, MissingFileReadsAsEmptyAndIsCreatedAtTheFirstWrite) {
  TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("S", "n", 4), 4);
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_TRUE(ini.ReadSection("S").empty());
  // Reads alone must not create the file.
  EXPECT_FALSE(FileExists(Ini()));
  ini.WriteString("S", "k", "v");
  EXPECT_EQ(ReadFile(Ini()), "[S]\nk=v\n");
  EXPECT_EQ(Listing(), (Strings{"session.ini"}));  // no temporary file left behind
}

TEST_F(IniFiles, MemIniFileWritesOnlyOnUpdate) {
  TMemIniFile ini(Ini());
  EXPECT_FALSE(ini.Modified());
  ini.WriteString("S", "k", "v");
  EXPECT_TRUE(ini.Modified());
  // The pending value is visible to reads before it is on disk.
  EXPECT_EQ(ini.ReadString("s", "K", ""), "v");
  EXPECT_FALSE(FileExists(Ini()));
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ReadFile(Ini()), "[S]\nk=v\n");
  EXPECT_EQ(ini.GetText(), "[S]\nk=v\n");
  TMemIniFile noFile;
  // Without a file name there is nowhere to write, and UpdateFile accepts that even with a change
  // pending.
  noFile.WriteString("S", "k", "v");
  EXPECT_NO_THROW(noFile.UpdateFile());
}

TEST_F(IniFiles, EveryWrittenValueReadsBack) {
  // Reading trims blanks and strips a pair of quotes, so these values would be damaged if written
  // bare: " leading" would lose its blank and "'single'" its quotes. The checks at the end use the
  // positions of "plain" (0) and "a=b" (10), so add new values at the end.
  const char* values[] = {"plain",  " leading", "trailing ", "  ",         "",        "\"quoted\"",  "'single'",
                          "\"",     "''",       "\"a\" b \"c\"", "a=b",   "tab\tin", "\tx\t",      "caf\xC3\xA9",
                          "semi;colon", "[bracket]", "'mixed\""};
  {
    // The writer is gone before the file is read again, so the values below can come only from the
    // disk.
    TIniFile ini(Ini());
    for (size_t i = 0; i < std::size(values); ++i) ini.WriteString("S", "k" + std::to_string(i), values[i]);
  }
  TMemIniFile reread(Ini());
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(reread.ReadString("S", "k" + std::to_string(i), "<none>"), values[i])
        << testing::PrintToString(std::string(values[i]));
  // A value that reads back as it stands is written as it stands.
  EXPECT_NE(ReadFile(Ini()).find("\nk0=plain\n"), std::string::npos);
  EXPECT_NE(ReadFile(Ini()).find("\nk10=a=b\n"), std::string::npos);
}

TEST_F(IniFiles, LineBreaksAndNulAreRefusedBeforeAnythingIsWritten) {
  using namespace std::string_literals;
  // Each case would change the file's structure or fail to read back: a line break starts a new
  // line, ']' ends a header early, '=' splits the key, a leading ';' makes a comment, and outer
  // blanks are trimmed.
  struct Case {
    // These are std::string because some cases hold a NUL; with the s suffix "a\0b" keeps its
    // three characters instead of ending after the first.
    std::string section, key, value;
  } cases[] = {
      {"S", "k", "a\nb"},    {"S", "k", "a\rb"},     {"S", "k", "a\0b"s},  {"S", "k", "end\r\n"},
      {"S\n", "k", "v"},     {"S\r", "k", "v"},      {"S\0"s, "k", "v"},   {"S]", "k", "v"},
      {" S", "k", "v"},      {"S ", "k", "v"},       {"S", "k\n", "v"},    {"S", "k\0"s, "v"},
      {"S", "k=x", "v"},     {"S", "", "v"},         {"S", " k", "v"},     {"S", "k ", "v"},
      {"S", "[k", "v"},      {"S", ";k", "v"},
  };
  for (const Case& c : cases) {
    auto what = testing::PrintToString(c.section + "|" + c.key + "|" + c.value);
    {
      TIniFile ini(Ini());
      EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EArgumentError) << what;
    }
    EXPECT_FALSE(FileExists(Ini())) << what;
    TMemIniFile mem;
    EXPECT_THROW(mem.WriteString(c.section, c.key, c.value), EArgumentError) << what;
    // A refused write must leave the object as it was, or a later UpdateFile would save half a
    // change.
    EXPECT_FALSE(mem.Modified()) << what;
    EXPECT_EQ(mem.GetText(), "") << what;
  }
  WriteFile(Ini(), "[S]\nk=old\n");
  TIniFile ini(Ini());
  EXPECT_THROW(ini.WriteString("S", "k", "new\nline"), EArgumentError);
  EXPECT_EQ(ReadFile(Ini()), "[S]\nk=old\n");
  EXPECT_THROW(TCustomIniFile::CheckValue("x\ny"), EArgumentError);
  EXPECT_NO_THROW(TCustomIniFile::CheckValue("x y"));
}

TEST_F(IniFiles, FilePermissionsAreKeptOnRewrite) {
  for (mode_t mode : {0600, 0640, 0604}) {
    WriteFile(Ini(), "[S]\nk=v\n");
    // The mode is set explicitly because the mode a new file gets depends on the umask.
    ASSERT_EQ(::chmod(Ini().c_str(), mode), 0);
    TIniFile ini(Ini());
    ini.WriteString("S", "k", "changed");
    EXPECT_EQ(ModeOf(Ini()), mode);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "changed");
  }
}

TEST_F(IniFiles, NewFileFollowsTheUmask) {
  // The umask belongs to the whole process, so it is put back before the check. It strips the
  // group and other bits: 0666 masked by 077 is 0600.
  mode_t old = ::umask(077);
  {
    TIniFile ini(Ini());
    ini.WriteString("S", "k", "secret");
  }
  ::umask(old);
  EXPECT_EQ(ModeOf(Ini()), 0600u);
}

TEST_F(IniFiles, ASymbolicLinkIsWrittenThrough) {
  std::string real = Path("real.ini");
  WriteFile(real, "[S]\na=1\n");
  ASSERT_EQ(::symlink(real.c_str(), Ini().c_str()), 0);
  TIniFile ini(Ini());
  ini.WriteString("S", "b", "2");
  // Replacing the path itself would leave a plain file here and the old content in real.ini.
  EXPECT_TRUE(std::filesystem::is_symlink(Ini()));
  EXPECT_EQ(ReadFile(real), "[S]\na=1\nb=2\n");
}

TEST_F(IniFiles, ChangesOfAnotherWriterAreSeen) {
  // Two objects share one path. A write must start from the file's present content too, or the
  // last write of a would drop the "[T]" section that b has just added.
  TIniFile a(Ini()), b(Ini());
  a.WriteString("S", "a", "1");
  b.WriteString("S", "b", "2");
  b.WriteString("T", "c", "3");
  // Each kind of read looks at the file as it is now, not as this object last saw it.
  EXPECT_EQ(a.ReadSections(), (Strings{"S", "T"}));
  b.WriteString("S", "d", "4");
  EXPECT_EQ(a.ReadSection("S"), (Strings{"a", "b", "d"}));
  b.EraseSection("T");
  EXPECT_FALSE(a.SectionExists("T"));
  b.DeleteKey("S", "d");
  EXPECT_FALSE(a.ValueExists("S", "d"));
  EXPECT_EQ(a.ReadString("S", "b", ""), "2");
  b.WriteString("T", "c", "3");
  a.WriteString("S", "a", "10");
  EXPECT_EQ(ReadFile(Ini()), "[S]\na=10\nb=2\n[T]\nc=3\n");
}

TEST_F(IniFiles, WriteIntoAMissingFolderNamesTheFile) {
  std::string p = Path("no/such/folder/s.ini");
  TIniFile ini(p);
  try {
    // The missing folders are not created. The exception is caught by hand because its text has to
    // contain the path.
    ini.WriteString("S", "k", "v");
    ADD_FAILURE() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
  }
}

TEST_F(IniFiles, AFolderInPlaceOfTheFileIsNotReplaced) {
  ASSERT_EQ(::mkdir(Ini().c_str(), 0755), 0);
  TIniFile ini(Ini());
  // A failed read gives the default without an exception; only the write reports the trouble.
  EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
  EXPECT_THROW(ini.WriteString("S", "k", "v"), EStreamError);
  EXPECT_TRUE(DirectoryExists(Ini()));
  EXPECT_EQ(Listing(), (Strings{"session.ini"}));
}

// A file that exists but cannot be read must not be replaced by a file holding only the new key.
TEST_F(IniFiles, AnUnreadableFileIsNotOverwritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  WriteFile(Ini(), "[Keep]\nall=of this\n");
  // Mode 0200 allows writing but not reading, so nothing but the failed read can stop the write.
  ASSERT_EQ(::chmod(Ini().c_str(), 0200), 0);
  {
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("Keep", "all", "def"), "def");
    EXPECT_THROW(ini.WriteString("S", "k", "v"), EStreamError);
    // The failed load is not thrown by the constructor or by WriteString; it comes out at
    // UpdateFile, before the file is touched.
    TMemIniFile mem(Ini());
    mem.WriteString("S", "k", "v");
    EXPECT_THROW(mem.UpdateFile(), EStreamError);
  }
  ASSERT_EQ(::chmod(Ini().c_str(), 0600), 0);
  EXPECT_EQ(ReadFile(Ini()), "[Keep]\nall=of this\n");
}

// Save As: the document goes to the new name as it is, whatever that file held before.
TEST_F(IniFiles, RenameWritesTheDocumentUnderTheNewNameWithoutReadingIt) {
  WriteFile(Ini(), "[A]\nk=1\n");
  WriteFile(Path("other.ini"), "[B]\nold=gone\n");
  TMemIniFile ini(Ini());
  // Only the target changes: "[B]" is not merged in and will be overwritten.
  ini.Rename(Path("other.ini"));
  EXPECT_EQ(ini.FileName(), Path("other.ini"));
  EXPECT_FALSE(ini.SectionExists("B"));
  ini.WriteString("A", "k", "2");
  ini.UpdateFile();
  EXPECT_EQ(ReadFile(Path("other.ini")), "[A]\nk=2\n");
  EXPECT_EQ(ReadFile(Ini()), "[A]\nk=1\n");
}

// A missing file is an empty document; an existing file that cannot be read is a failure.
TEST_F(IniFiles, ReadErrorTellsAFailedReadFromAMissingFile) {
  WriteFile(Ini(), "[A]\nk=1\n");
  ASSERT_EQ(::mkdir(Path("folder.ini").c_str(), 0755), 0);
  EXPECT_EQ(TMemIniFile(Ini()).ReadError(), 0);
  EXPECT_EQ(TMemIniFile(Path("missing.ini")).ReadError(), 0);
  // A missing parent folder counts as a missing file, so it is no read error either.
  EXPECT_EQ(TMemIniFile(Path("no/such/folder/s.ini")).ReadError(), 0);
  TMemIniFile folder(Path("folder.ini"));
  EXPECT_EQ(folder.ReadError(), EISDIR);
  // The load failed, so saving is refused until Rename gives the document another target.
  EXPECT_THROW(folder.UpdateFile(), EFOpenError);
  folder.Rename(Path("elsewhere.ini"));  // the content is the caller's from now on
  EXPECT_EQ(folder.ReadError(), 0);
  // No key was written, yet the save still creates the file under its new name.
  EXPECT_NO_THROW(folder.UpdateFile());
  EXPECT_TRUE(FileExists(Path("elsewhere.ini")));
}

TEST(IniClasses, Hierarchy) {
  TMemIniFile m;
  EXPECT_TRUE(m.Is<TCustomIniFile>());
  // Nothing is written through this object, so no file appears and no scratch folder is needed.
  TIniFile f("unused.ini");
  EXPECT_TRUE(f.Is<TMemIniFile>());
  EXPECT_EQ(f.ClassName(), "TIniFile");
}

}  // namespace
}  // namespace orvo
