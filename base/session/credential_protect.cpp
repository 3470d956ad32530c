/*
 * Encrypts short secrets with AES-256-GCM under a key kept in a file of the user, and decrypts
 * them again. A protected value is kProtectedMarker followed by the Base64 of nonce, ciphertext
 * and tag, in that order; both directions must agree on this layout and on kAad. ProtectSecret
 * creates the key file when there is none, while UnprotectSecret just reads it, since a new key
 * could not decrypt an old value. gLock guards the configured path and also the reading and
 * creating of the key. It is not recursive, so the path is fetched before the lock is taken for
 * the key.
 */
#include <orvo/base/session/credential_protect.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <orvo/platform/rtl/base64.h>
#include <orvo/platform/rtl/durable.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

namespace {

// These sizes are part of the stored format: 32 bytes is the key of AES-256, 12 the default nonce
// length of GCM in OpenSSL, and 16 its full tag. A secret of 10 bytes becomes 12 + 10 + 16 = 38
// bytes before Base64.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Authenticated along with the ciphertext but not stored in it. Changing this text makes every
// value protected before fail to decrypt.
constexpr std::string_view kAad = "orvo session secret v1";

std::mutex gLock;
std::string gKeyFile;  // guarded by gLock

// A variable that is set but empty counts as not set. ORVO_KEY_FILE is the whole file path, while
// the other two name a folder: HOME=/home/u gives /home/u/.config/orvo/session.key.
std::string DefaultKeyFile() {
  if (const char* env = std::getenv("ORVO_KEY_FILE"); env && *env) return env;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    throw Exception("No folder for the credential key file: set HOME, XDG_CONFIG_HOME or ORVO_KEY_FILE");
  return base + "/orvo/session.key";
}

std::string Hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Needs exactly 2 * n digits once line ends and blanks at the end are dropped, so 64 for the key;
// the newline LoadOrCreateKey writes is among those dropped. On false, out may be partly filled.
bool Unhex(std::string_view s, unsigned char* out, size_t n) {
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  if (s.size() != n * 2) return false;
  for (size_t i = 0; i < n; ++i) {
    int hi = v(s[2 * i]), lo = v(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

// kMissing is kept apart from the other failures because it alone lets LoadOrCreateKey make a new
// key; replacing a key file that exists would lose the secrets protected with it.
enum class KeyRead { kOk, kMissing, kUnreadable, kRefused };

// Group or others may read or write the key file: it could be known to someone else.
constexpr mode_t kForeignAccess = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

std::string ModeText(mode_t mode) {
  char buf[8];
  // The mask leaves at most four octal digits, which fit the buffer with their terminator.
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Starts in lower case because UnprotectSecret puts it after "is not read: "; LoadOrCreateKey
// capitalizes the first letter to make it a sentence.
std::string KeyFileRefusal(const std::string& path, mode_t mode) {
  return "the credential key file " + path + " can be read or written by group or others (mode " + ModeText(mode) +
         "); make it the user's alone with: chmod 600 " + path;
}

KeyRead ReadKey(const std::string& path, unsigned char* key, mode_t* mode = nullptr) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyRead::kMissing : KeyRead::kUnreadable;
  struct stat st{};
  // The mode is taken from the open descriptor, not from the path, so that it belongs to the very
  // file that is read below.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return KeyRead::kUnreadable;
  }
  if (mode) *mode = st.st_mode;
  if ((st.st_mode & kForeignAccess) != 0) {
    ::close(fd);
    return KeyRead::kRefused;
  }
  // Larger than the 65 characters of a key file, so that a file with extra text shows up by its
  // length and is not cut to one that fits.
  char buf[256];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n > 0 && Unhex(std::string_view(buf, static_cast<size_t>(n)), key, kKeySize) ? KeyRead::kOk
                                                                                        : KeyRead::kUnreadable;
}

void MakeDirs(const std::string& dir) {
  // Creates the parents from the top down: for "/home/u/.config" it tries "/home", "/home/u", then
  // the whole. Starting at 1 skips the root's slash, and a folder that exists is no error.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception("Cannot create the folder of the credential key file " + part + ": " + std::strerror(errno));
    }
  }
}

// Reads the key, creating the key file when it does not exist yet. Two processes creating it
// at once agree on one key: the file appears atomically and the loser reads the winner's.
void LoadOrCreateKey(const std::string& path, unsigned char* key) {
  mode_t mode = 0;
  switch (ReadKey(path, key, &mode)) {
    case KeyRead::kOk:
      return;
    case KeyRead::kRefused: {
      std::string why = KeyFileRefusal(path, mode);
      why[0] = 'T';
      throw Exception(why);
    }
    case KeyRead::kUnreadable:
      throw Exception("The credential key file " + path + " is damaged or cannot be read");
    case KeyRead::kMissing:
      break;
  }
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
  if (RAND_bytes(key, kKeySize) != 1) throw Exception("No random bytes for a credential key");
  // The name differs between processes but not between threads of one process; those are kept
  // apart by gLock, which the caller holds.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw Exception("Cannot create the credential key file " + path + ": " + std::strerror(errno));
  std::string text = Hex(key, kKeySize) + "\n";
  // The key reaches the disk before its file appears, and the folder entry after: a crash
  // never leaves an empty key file, which would lose every secret protected with the key.
  const ssize_t n = ::write(fd, text.data(), text.size());
  const bool written = n == static_cast<ssize_t>(text.size());
  // A short write sets no errno, so it is reported as a full disk. The error is taken here, before
  // the calls below can change errno.
  int e = written ? SyncFile(fd) : n < 0 ? errno : ENOSPC;
  // Remembers the identity of the file. The link made below shares its inode, so the file at path
  // can later be recognized as this one.
  struct stat own{};
  ::fchmod(fd, 0600);
  ::fstat(fd, &own);
  ::close(fd);
  if (!written || e) {
    ::unlink(tmp.c_str());
    throw Exception("Cannot write the credential key file " + path + ": " + std::strerror(e));
  }
  // link fails when path exists, where rename would replace the key another process has just put
  // there and may already have used.
  int linked = ::link(tmp.c_str(), path.c_str());
  // Saved before unlink, which may change errno.
  e = errno;
  ::unlink(tmp.c_str());
  if (linked != 0) {
    // ReadKey overwrites the key generated here with the one in the file, so the caller encrypts
    // with the key that stays on disk.
    if (e == EEXIST && ReadKey(path, key) == KeyRead::kOk) return;
    throw Exception("Cannot create the credential key file " + path + ": " + std::strerror(e));
  }
  if ((e = SyncFolderOf(path)) != 0) {
    // Not durable: the new key file goes again (when it is still this one) and nothing is
    // protected with its key.
    struct stat now{};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == own.st_dev && now.st_ino == own.st_ino)
      ::unlink(path.c_str());
    OPENSSL_cleanse(key, kKeySize);
    throw Exception("Cannot write the credential key file " + path + ": " + std::strerror(e));
  }
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

void SetCredentialKeyFile(std::string path) {
  std::lock_guard g(gLock);
  gKeyFile = std::move(path);
}

std::string CredentialKeyFile() {
  std::lock_guard g(gLock);
  // The default is worked out on each call while no path is set, so setting an empty path returns
  // to it.
  return gKeyFile.empty() ? DefaultKeyFile() : gKeyFile;
}

bool IsProtectedSecret(std::string_view stored) noexcept { return stored.substr(0, kProtectedMarker.size()) == kProtectedMarker; }

// An empty secret stays empty, without touching or creating the key file. A value that already has
// the marker is encrypted once more, so a caller that may hold one has to ask IsProtectedSecret
// first.
std::string ProtectSecret(std::string_view clear) {
  if (clear.empty()) return {};
  unsigned char key[kKeySize];
  std::string path = CredentialKeyFile();
  {
    std::lock_guard g(gLock);
    LoadOrCreateKey(path, key);
  }
  std::vector<unsigned char> out(kNonceSize + clear.size() + kTagSize);
  // A fresh random nonce for each call: GCM must not use one twice with the same key. It also
  // makes the same secret give a different text each time.
  if (RAND_bytes(out.data(), kNonceSize) != 1) throw Exception("No random bytes for a nonce");
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The update with a null output feeds kAad. GCM ciphertext is as long as the clear text, so the
  // tag goes right behind it, and it can be fetched only after the final call.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, out.data()) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.data()),
                              static_cast<int>(kAad.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len,
                              reinterpret_cast<const unsigned char*>(clear.data()), static_cast<int>(clear.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + clear.size()) == 1;
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) throw Exception("Encrypting a credential failed");
  std::string text = Base64EncodeLines(out.data(), out.size());
  // The encoder breaks its text into lines; the stored value is to be a single one.
  std::erase(text, '\r');
  std::erase(text, '\n');
  return std::string(kProtectedMarker) + text;
}

// A value without the marker is returned as it is with true, so secrets stored in clear still
// read. On false, clear is empty and why, when given, has the reason. stored must not be a view
// into clear, which is emptied first.
bool UnprotectSecret(std::string_view stored, std::string& clear, std::string* why) {
  clear.clear();
  if (!IsProtectedSecret(stored)) {
    clear.assign(stored);
    return true;
  }
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  std::vector<uint8_t> data;
  try {
    data = Base64Decode(stored.substr(kProtectedMarker.size()));
  } catch (const EConvertError&) {
    return fail("is not a valid protected value");
  }
  // Also keeps the subtraction for n below from wrapping around.
  if (data.size() < kNonceSize + kTagSize) return fail("is not a valid protected value");
  unsigned char key[kKeySize];
  std::string path;
  try {
    path = CredentialKeyFile();
  } catch (const Exception& e) {
    return fail(std::string("does not decrypt: ") + e.what());
  }
  KeyRead read;
  mode_t mode = 0;
  {
    std::lock_guard g(gLock);
    read = ReadKey(path, key, &mode);
  }
  switch (read) {
    case KeyRead::kOk:
      break;
    case KeyRead::kMissing:
      return fail("does not decrypt: the key file " + path + " does not exist");
    case KeyRead::kUnreadable:
      return fail("does not decrypt: the key file " + path + " is damaged or cannot be read");
    case KeyRead::kRefused:
      return fail("is not read: " + KeyFileRefusal(path, mode));
  }
  size_t n = data.size() - kNonceSize - kTagSize;
  std::string plain(n, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The tag has to be set before the final call, which compares it and fails when the key, nonce,
  // ciphertext or kAad differs from what was used to encrypt.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, data.data()) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.data()),
                              static_cast<int>(kAad.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, data.data() + kNonceSize,
                              static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, data.data() + kNonceSize + n) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) {
    // The update has already written decrypted bytes that the tag did not confirm; they are wiped
    // and not handed out.
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail("does not decrypt with the key file " + path);
  }
  clear = std::move(plain);
  return true;
}

}  // namespace orvo
