/*
 * Stores string and integer values in one INI file per user, each tagged with a type prefix. Reads
 * load the file afresh and look under the path OpenKey made current. Writes check the name and
 * value, then pass through ChangeStore, which holds a process mutex and a lock file while it
 * re-reads, changes and saves the store. Because nothing is cached between calls, a TRegistry
 * object carries only its current path.
 */
#include <orvo/platform/registry/registry.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <orvo/platform/rtl/inifile.h>

namespace orvo {

constinit const ClassInfo TRegistry::kClassInfo{.name = "TRegistry", .parent = &TObject::kClassInfo, .create = nullptr};

namespace {

constexpr std::string_view kKeyLine = "@";
constexpr std::string_view kString = "sz:";
constexpr std::string_view kInteger = "dword:";

// Function-local statics are built on first use, so the settings also work when called during
// another file's static initialisation.
std::mutex& SettingsLock() {
  static std::mutex m;
  return m;
}
std::string& FolderSetting() {
  static std::string folder;
  return folder;
}
std::atomic<bool> gReadOnly{false};

// Writers of this process take turns; the file lock keeps other processes out meanwhile.
std::mutex& WriteLock() {
  static std::mutex m;
  return m;
}

// Strips outer backslashes only: "\Software\App\" becomes "Software\App", and a path of nothing
// but backslashes becomes empty, which callers refuse. The result views the caller's text and must
// not outlive it.
std::string_view Trimmed(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameTextAscii(s.substr(0, prefix.size()), prefix);
}

// The store file of the current user, read at once.
TMemIniFile ReadStore() { return TMemIniFile(reg::StoreFile(HKEY_CURRENT_USER)); }

bool KeyIn(TMemIniFile& store, std::string_view path) {
  // The added backslash keeps the prefix test on whole parts: "Soft" is found through a section
  // "Soft\App" but not through "Software\App".
  std::string below = std::string(path) + "\\";
  for (const std::string& s : store.ReadSections())
    if (SameTextAscii(s, path) || StartsWithNoCase(s, below)) return true;
  return false;
}

void CheckValueName(std::string_view name) {
  if (name == kKeyLine) throw ERegistryException("The value name \"@\" is reserved by the key store");
  try {
    TCustomIniFile::CheckKey(name);
  } catch (const EArgumentError&) {
    throw ERegistryException("The value name \"" + std::string(name) + "\" cannot be stored");
  }
}

// Holds the store's lock file for one read-modify-write.
class StoreLock {
 public:
  explicit StoreLock(const std::string& file) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec) throw ERegistryException("Cannot create the key store folder " + folder.string() + ": " + ec.message());
    // A separate file is locked because saving replaces the store file; a lock on the store itself
    // would stay with the replaced one.
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw ERegistryException("Cannot lock the key store " + file + ": " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      // A signal can interrupt the blocking wait; that is no failure, so the wait starts again.
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno. The descriptor is closed by hand because
      // the destructor does not run when the constructor throws.
      int e = errno;
      ::close(fd_);
      throw ERegistryException("Cannot lock the key store " + file + ": " + std::strerror(e));
    }
  }
  ~StoreLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  // A copy would unlock and close the same descriptor twice.
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

// Applies `change` to the store under the lock and writes it back; failures raise
// ERegistryException.
template <class F>
void ChangeStore(F&& change) {
  // Tested before anything touches the disk, so a read-only store gets neither a folder nor a lock
  // file.
  if (reg::ReadOnly()) throw ERegistryException("The key store is read-only");
  std::lock_guard guard(WriteLock());
  std::string file = reg::StoreFile(HKEY_CURRENT_USER);
  StoreLock lock(file);
  try {
    TMemIniFile store(file);
    change(store);
    // A change that found nothing to do leaves the file alone.
    if (store.Modified()) store.UpdateFile();
  } catch (const ERegistryException&) {
    // Passed on as it is; the handler below would otherwise catch it too, as a derived type, and
    // wrap its message a second time.
    throw;
  } catch (const Exception& e) {
    throw ERegistryException("Cannot write the key store " + file + ": " + e.Message());
  }
}

}  // namespace

// ---- the accessor ---------------------------------------------------------------------------

bool TRegistry::OpenKey(std::string_view path, bool canCreate) {
  path = Trimmed(path);
  if (path.empty()) return false;
  try {
    TCustomIniFile::CheckSection(path);
  } catch (const EArgumentError&) {
    return false;
  }
  TMemIniFile store = ReadStore();
  if (!KeyIn(store, path)) {
    if (!canCreate) return false;
    try {
      ChangeStore([&](TMemIniFile& s) {
        // Looked up again under the lock, since another writer may have created the key after the
        // first look.
        if (!KeyIn(s, path)) s.WriteString(path, kKeyLine, "key");
      });
    } catch (const ERegistryException&) {
      return false;
    }
  }
  // Reached only on success, so a failed open leaves the earlier key current. The path is kept as
  // the caller spelled it, whatever case the store uses.
  current_ = std::string(path);
  return true;
}

bool TRegistry::KeyExists(std::string_view path) {
  path = Trimmed(path);
  if (path.empty()) return false;
  TMemIniFile store = ReadStore();
  return KeyIn(store, path);
}

void TRegistry::RequireKey() const {
  if (current_.empty()) throw ERegistryException("No key is open");
}

bool TRegistry::ValueExists(std::string_view name) {
  // The "@" line marks the key itself, so the value calls act as if it were not there.
  if (current_.empty() || name == kKeyLine) return false;
  return ReadStore().ValueExists(current_, name);
}

TRegDataType TRegistry::GetDataType(std::string_view name) {
  if (current_.empty() || name == kKeyLine) return TRegDataType::rdUnknown;
  TMemIniFile store = ReadStore();
  if (!store.ValueExists(current_, name)) return TRegDataType::rdUnknown;
  std::string raw = store.ReadString(current_, name, "");
  if (raw.starts_with(kString)) return TRegDataType::rdString;
  if (raw.starts_with(kInteger)) return TRegDataType::rdInteger;
  return TRegDataType::rdUnknown;
}

std::string TRegistry::ReadString(std::string_view name) {
  RequireKey();
  TMemIniFile store = ReadStore();
  // Absence is settled before the prefix test, which would otherwise raise on the empty text.
  if (name == kKeyLine || !store.ValueExists(current_, name)) return {};
  std::string raw = store.ReadString(current_, name, "");
  if (!raw.starts_with(kString))
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return raw.substr(kString.size());
}

int32_t TRegistry::ReadInteger(std::string_view name) {
  RequireKey();
  TMemIniFile store = ReadStore();
  // A missing value becomes empty text here, fails the prefix test and raises, unlike in
  // ReadString.
  std::string raw = name == kKeyLine ? std::string() : store.ReadString(current_, name, "");
  if (!raw.starts_with(kInteger))
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  std::string digits = raw.substr(kInteger.size());
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(digits.c_str(), &end, 10);
  // The whole rest must be a number in 32-bit range: "dword:42" gives 42, while "dword:42x" stops
  // at the x and "dword:2147483648" is one too large, so both raise.
  if (digits.empty() || *end || errno || v < INT32_MIN || v > INT32_MAX)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return static_cast<int32_t>(v);
}

void TRegistry::Write(std::string_view name, std::string_view stored) {
  RequireKey();
  CheckValueName(name);
  try {
    TCustomIniFile::CheckValue(stored);
  } catch (const EArgumentError&) {
    throw ERegistryException("The value of '" + std::string(name) + "' holds a line break or NUL");
  }
  ChangeStore([&](TMemIniFile& s) {
    // The key may have vanished from the store since OpenKey; its own line is then written again
    // before the value.
    if (!KeyIn(s, current_)) s.WriteString(current_, kKeyLine, "key");
    s.WriteString(current_, name, stored);
  });
}

void TRegistry::WriteString(std::string_view name, std::string_view text) {
  Write(name, std::string(kString) + std::string(text));
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
  Write(name, std::string(kInteger) + std::to_string(value));
}

// ---- settings -------------------------------------------------------------------------------

namespace reg {

std::string StoreFolder() {
  {
    std::lock_guard g(SettingsLock());
    // Returned by value while the lock is held, so a concurrent SetStoreFolder cannot change the
    // text during the copy.
    if (!FolderSetting().empty()) return FolderSetting();
  }
  // A variable set to empty text counts as unset, here and for the two below; without a usable
  // HOME the path starts at the working directory.
  if (const char* v = std::getenv(kStoreFolderVariable); v && *v) return v;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/orvo/registry";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/orvo/registry";
}

void SetStoreFolder(std::string folder) {
  std::lock_guard g(SettingsLock());
  FolderSetting() = std::move(folder);
}

std::string StoreFile(HKEY root) {
  (void)root;
  return StoreFolder() + "/HKEY_CURRENT_USER";
}

void SetReadOnly(bool readOnly) noexcept { gReadOnly.store(readOnly); }
bool ReadOnly() noexcept { return gReadOnly.load(); }

}  // namespace reg
}  // namespace orvo
