// Interoperation with Debian's zip and unzip, both ways.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <orvo/base/zip/orvo_zip.h>
#include "tests/base/zip/zip_test_support.h"

namespace orvo {
namespace {

using namespace ziptest;
namespace fs = std::filesystem;

bool HaveCommand(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string Pseudorandom(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

struct Content {
  std::string name;
  std::string bytes;
};

std::vector<Content> SampleContents() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of some text\n";
  return {{"hello.txt", "hello, archive\n"},
          {"dir/random.bin", Pseudorandom(200000, 7)},
          {"empty.txt", ""},
          {"dir/sub/text.txt", text},
          {"zeros.bin", std::string(1 << 20, '\0')}};
}

class ZipInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orvo_zip_interop_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command in the test folder; its exit status.
  int Run(const std::string& command) {
    int rc = std::system(("cd '" + dir_.string() + "' && (" + command + ") >>log.txt 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string Log() { return ReadFile(dir_ / "log.txt"); }

  fs::path dir_;
};

TEST_F(ZipInterop, ArchivesWrittenHerePassUnzipAndExtractToTheSameBytes) {
  if (!HaveCommand("unzip")) GTEST_SKIP() << "unzip is not installed";
  TORVOZipArchive zip;
  for (const Content& c : SampleContents()) Add(zip, c.name, c.bytes);
  Add(zip, "hello.txt", "a second entry under the same name\n");
  zip.SaveToFile((dir_ / "ours.zip").string());
  ASSERT_EQ(Run("unzip -t ours.zip"), 0) << Log();
  for (const Content& c : SampleContents()) {
    if (c.name == "hello.txt") continue;
    ASSERT_EQ(Run("unzip -p ours.zip '" + c.name + "' > out.bin"), 0) << Log();
    EXPECT_TRUE(SameBytes(ReadFile(dir_ / "out.bin"), c.bytes)) << c.name;
  }
  // An archive behind a prefix: offsets are stream positions, so unzip reads it as it stands.
  TMemoryStream withPrefix;
  withPrefix.WriteText("JUNK");
  zip.SaveToStream(withPrefix);
  withPrefix.SaveToFile((dir_ / "prefixed.zip").string());
  EXPECT_EQ(Run("unzip -t prefixed.zip"), 0) << Log();
}

TEST_F(ZipInterop, EmptyArchiveWrittenHereIsAcceptedByUnzip) {
  if (!HaveCommand("unzip")) GTEST_SKIP() << "unzip is not installed";
  TORVOZipArchive zip;
  zip.SaveToFile((dir_ / "empty.zip").string());
  EXPECT_EQ(fs::file_size(dir_ / "empty.zip"), 22u);
  // unzip reports an empty archive with status 1 (a warning), never as damaged (3 or 9).
  int rc = Run("unzip -t empty.zip");
  EXPECT_TRUE(rc == 0 || rc == 1) << rc << Log();
}

// How the archive is made by zip, in the test folder that holds the sample files under src/.
struct ZipRecipe {
  const char* name;
  const char* command;
  uint16_t method;      // of the larger entries
  bool descriptors;     // flag bit 3 in the local headers
};

TEST_F(ZipInterop, ArchivesMadeByZipLoad) {
  if (!HaveCommand("zip") || !HaveCommand("unzip")) GTEST_SKIP() << "zip or unzip is not installed";
  const std::vector<Content> contents = SampleContents();
  for (const Content& c : contents) WriteFile(dir_ / "src" / c.name, c.bytes);
  const ZipRecipe recipes[] = {
      {"deflate", "cd src && zip -q -r ../a.zip .", 8, false},
      {"stored", "cd src && zip -q -r -0 ../a.zip .", 0, false},
      {"data descriptors", "cd src && zip -q -r -fd ../a.zip .", 8, true},
      {"streamed output", "cd src && zip -q -r - . | cat > ../a.zip", 8, true},
      {"best compression, no extra fields", "cd src && zip -q -r -9 -X ../a.zip .", 8, false},
  };
  for (const ZipRecipe& r : recipes) {
    SCOPED_TRACE(r.name);
    fs::remove(dir_ / "a.zip");
    ASSERT_EQ(Run(r.command), 0) << Log();
    const std::string bytes = ReadFile(dir_ / "a.zip");
    TORVOZipArchive zip;
    zip.LoadFromFile((dir_ / "a.zip").string());
    for (const Content& c : contents) {
      int at = zip.Files().IndexOf(c.name);
      ASSERT_GE(at, 0) << c.name;
      const TORVOZipFile& f = zip.File(at);
      EXPECT_TRUE(SameBytes(Inflated(f), c.bytes)) << c.name;
      // Whether zip put the sizes after the data (the loaded entry holds them either way).
      EXPECT_EQ((U16(bytes, f.CentralDir().localHeaderOffset + 6) & 8) != 0, r.descriptors) << c.name;
      EXPECT_EQ(f.Flags() & 8, 0);
      if (c.bytes.size() > 1000) {
        EXPECT_EQ(f.Method(), r.method) << c.name;
      }
      EXPECT_EQ(f.ExternalAttributes() >> 16 & 0170000, 0100000u) << c.name;  // a regular file
    }
    EXPECT_GE(zip.Files().IndexOf("dir/"), 0);  // directory entries load as empty entries
    EXPECT_EQ(Inflated(zip.File(zip.Files().IndexOf("dir/"))), "");
    // Saved again: still an archive that unzip accepts, with the same contents.
    zip.SaveToFile((dir_ / "again.zip").string());
    EXPECT_EQ(Run("unzip -t again.zip"), 0) << Log();
    EXPECT_EQ(Run("unzip -p again.zip dir/random.bin > out.bin"), 0) << Log();
    EXPECT_TRUE(SameBytes(ReadFile(dir_ / "out.bin"), contents[1].bytes));
  }
}

TEST_F(ZipInterop, Zip64EntriesFromZipAreRefusedClearly) {
  if (!HaveCommand("zip")) GTEST_SKIP() << "zip is not installed";
  // zip gives content read from standard input ZIP64 sizes, since it cannot know them; written
  // to a pipe, the sizes follow the data in a ZIP64 descriptor.
  ASSERT_EQ(Run("printf 'piped content' | zip -q big.zip -"), 0) << Log();
  ASSERT_EQ(Run("printf 'piped content' | zip -q - - | cat > streamed.zip"), 0) << Log();
  TORVOZipArchive zip;
  for (const char* name : {"big.zip", "streamed.zip"}) {
    try {
      zip.LoadFromFile((dir_ / name).string());
      ADD_FAILURE() << name << " loaded";
    } catch (const EZipError& e) {
      EXPECT_NE(std::string(e.what()).find("ZIP64"), std::string::npos) << e.what();
    }
  }
  // Without ZIP64 the same archive loads.
  ASSERT_EQ(Run("printf 'piped content' | zip -q -fz- small.zip -"), 0) << Log();
  zip.LoadFromFile((dir_ / "small.zip").string());
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(Inflated(zip.File(0)), "piped content");
}

}  // namespace
}  // namespace orvo
