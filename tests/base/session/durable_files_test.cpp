// Files replaced or created atomically are made durable: an INI document (session files, the
// editor's saves and the registry stand-in's key store are written so) and the credential key
// file reach the disk before they are put in place, and their folder after. The process's fsync
// is interposed here: it logs what it flushes and fails with EIO for files or for folders on
// demand, and a failure of either is a failed write that leaves the previous file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <orvo/base/session/credential_protect.h>
#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/inifile.h>
#include "tests/support/files.h"

namespace {

enum class Refuse { kNothing, kFiles, kFolders };
std::atomic<Refuse> gRefuse{Refuse::kNothing};
std::mutex gLogLock;
std::vector<std::string> gLog;  // "file <path>" or "folder <path>", in the order flushed

}  // namespace

// Every fsync of the process, the libraries' among them, comes here.
extern "C" int fsync(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  char path[PATH_MAX] = {};
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  {
    std::lock_guard g(gLogLock);
    gLog.push_back(std::string(S_ISDIR(st.st_mode) ? "folder " : "file ") + std::string(path, n > 0 ? n : 0));
  }
  const Refuse refuse = gRefuse.load();
  if ((refuse == Refuse::kFiles && S_ISREG(st.st_mode)) || (refuse == Refuse::kFolders && S_ISDIR(st.st_mode))) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace orvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

class DurableFiles : public ::testing::Test {
 protected:
  void SetUp() override { Refusing(Refuse::kNothing); }
  void TearDown() override { Refusing(Refuse::kNothing); }
  static void Refusing(Refuse r) {
    gRefuse = r;
    std::lock_guard g(gLogLock);
    gLog.clear();
  }
  static std::vector<std::string> Log() {
    std::lock_guard g(gLogLock);
    return gLog;
  }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  ScratchDir dir{"orvo-durable"};
};

TEST_F(DurableFiles, AnIniDocumentIsFlushedBeforeItsRenameAndItsFolderAfter) {
  const std::string path = (dir / "s.ini").string();
  WriteFile(path, "[S]\nk=old\n");
  TMemIniFile ini(path);
  ini.WriteString("S", "k", "new");
  ini.UpdateFile();
  EXPECT_EQ(ReadFile(path), "[S]\nk=new\n");
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u);
  // The file flushed is the sibling written, before it took the document's name.
  EXPECT_TRUE(log[0].starts_with("file " + path + ".tmp")) << log[0];
  EXPECT_EQ(log[1], "folder " + dir.path().string());
  EXPECT_EQ(Names(), std::vector<std::string>{"s.ini"});
}

TEST_F(DurableFiles, AFailedFlushOfAnIniDocumentIsAFailedWriteThatKeepsThePreviousFile) {
  struct Case {
    const char* what;
    Refuse refuse;
    const char* before;  // null: no file before
  } cases[] = {
      {"the file's flush fails", Refuse::kFiles, "[S]\nk=old\n"},
      {"the folder's flush fails", Refuse::kFolders, "[S]\nk=old\n"},
      {"a new file's flush fails", Refuse::kFiles, nullptr},
      {"a new file's folder's flush fails", Refuse::kFolders, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir / "s.ini").string();
    fs::remove(path);
    if (c.before) WriteFile(path, c.before);
    TMemIniFile ini(path);
    ini.WriteString("S", "k", "new");
    Refusing(c.refuse);
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "the write did not fail";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot write file \"" + path + "\". Input/output error");
    }
    if (c.before) {
      EXPECT_EQ(ReadFile(path), c.before);
      EXPECT_EQ(Names(), std::vector<std::string>{"s.ini"});
    } else {
      EXPECT_EQ(Names(), std::vector<std::string>{});
    }
    // The document still holds the change, and a later write that can flush puts it in place.
    Refusing(Refuse::kNothing);
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(path), "[S]\nk=new\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"s.ini"});
  }
}

TEST_F(DurableFiles, TheCredentialKeyFileIsFlushedBeforeItAppearsAndItsFolderAfter) {
  const std::string key = (dir / "session.key").string();
  SetCredentialKeyFile(key);
  const std::string stored = ProtectSecret("secret");
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with("file " + key + ".tmp")) << log[0];
  EXPECT_EQ(log[1], "folder " + dir.path().string());
  std::string clear;
  EXPECT_TRUE(UnprotectSecret(stored, clear));
  EXPECT_EQ(clear, "secret");
  SetCredentialKeyFile({});
}

TEST_F(DurableFiles, AKeyFileThatCannotBeFlushedIsNotMadeAndNothingIsProtected) {
  const std::string key = (dir / "session.key").string();
  SetCredentialKeyFile(key);
  for (Refuse refuse : {Refuse::kFiles, Refuse::kFolders}) {
    SCOPED_TRACE(refuse == Refuse::kFiles ? "the file" : "the folder");
    Refusing(refuse);
    try {
      ProtectSecret("secret");
      ADD_FAILURE() << "a secret was protected";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot write the credential key file " + key + ": Input/output error");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{});
  }
  // A key file in place is read, never written again: flushing cannot fail it.
  Refusing(Refuse::kNothing);
  const std::string stored = ProtectSecret("secret");
  const std::string keyText = ReadFile(key);
  Refusing(Refuse::kFiles);
  std::string clear;
  EXPECT_TRUE(UnprotectSecret(ProtectSecret("other"), clear));
  EXPECT_EQ(clear, "other");
  EXPECT_TRUE(UnprotectSecret(stored, clear));
  EXPECT_EQ(clear, "secret");
  EXPECT_EQ(ReadFile(key), keyText);
  EXPECT_EQ(Log(), std::vector<std::string>{});
  SetCredentialKeyFile({});
}

}  // namespace
}  // namespace orvo
