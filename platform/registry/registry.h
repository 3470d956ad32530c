// The current user's registry: a key/value accessor over a file-backed key store.
//
// The store keeps one file per root key, named after it ("HKEY_CURRENT_USER"), in the store
// folder: the library setting below, else $ORVO_REGISTRY_DIR, else $XDG_CONFIG_HOME/orvo/registry,
// else ~/.config/orvo/registry. The file is an INI document written by atomic replace:
//
//   [Software\Vendor\Product\Key]      one section per key, its path as first created
//   @=key                              the key's own line (a key may hold no value)
//   Search Path=sz:C:\lib;D:\more      a text value: "sz:" and the text
//   Count=dword:42                     a 32-bit number: "dword:" and its decimal form
//
// Key paths ("\" between the parts) and value names are found without regard to ASCII case.
// A key exists when its section does or when a key below it does. Value names that an INI line
// cannot hold (empty, "@", holding "=" or a line break, beginning with "[" or ";", blanks at the
// ends) and values holding CR, LF or NUL are refused before anything is written. Each write
// re-reads the file under a lock (a sibling ".lock" file) so that writers in other processes
// and other keys' values are kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/object.h>

namespace orvo {

// A registry operation that failed: a value of another type read as text, a refused write.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

enum class HKEY : uint8_t { HKEY_CURRENT_USER };
using enum HKEY;

enum class TRegDataType { rdUnknown, rdString, rdInteger };

class TRegistry : public TObject {
  ORVO_DECLARE_CLASS(TRegistry)

 public:
  TRegistry() = default;
  HKEY RootKey() const noexcept { return HKEY_CURRENT_USER; }

  // Opens the key of that path (leading and trailing "\" ignored) and makes it current. A
  // missing key is created when `canCreate` is true; false when it is missing and not created,
  // or when creating it failed (a read-only store).
  bool OpenKey(std::string_view path, bool canCreate);
  void CloseKey() noexcept { current_.clear(); }
  const std::string& CurrentPath() const noexcept { return current_; }
  bool KeyExists(std::string_view path);

  bool ValueExists(std::string_view name);
  TRegDataType GetDataType(std::string_view name);
  // A missing value reads as the empty text; a value of another type raises.
  std::string ReadString(std::string_view name);
  // A missing value or one of another type raises.
  int32_t ReadInteger(std::string_view name);
  // Writes (creating or replacing) a value of the current key; raises on failure, nothing
  // written.
  void WriteString(std::string_view name, std::string_view text);
  void WriteInteger(std::string_view name, int32_t value);

 private:
  void RequireKey() const;
  void Write(std::string_view name, std::string_view stored);
  std::string current_;
};

namespace reg {

inline constexpr char kStoreFolderVariable[] = "ORVO_REGISTRY_DIR";

// The folder of the store files; an empty setting falls back to the environment (above).
std::string StoreFolder();
void SetStoreFolder(std::string folder);
// The file that holds a root key's store.
std::string StoreFile(HKEY root);

// While set, every write raises ERegistryException and no key is created.
void SetReadOnly(bool readOnly) noexcept;
bool ReadOnly() noexcept;

}  // namespace reg
}  // namespace orvo
