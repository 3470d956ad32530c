// Module resources and bitmaps.
//
// A module carries its resources as constant byte arrays listed in one table, which the host
// finds through the module's exported C entry `orvo_module_resources`. Bitmap resources are
// device-independent bitmaps: a 40-byte header followed by the colour table and the pixel rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/rtl/exceptions.h>

namespace orvo::ide {

// A loaded module, as dlopen returns it.
using HMODULE = void*;

inline constexpr uint16_t kLanguageEnglishUS = 1033;

struct ResourceEntry {
  const char* name;
  uint16_t language;
  const unsigned char* data;
  uint32_t size;
};
struct ResourceTable {
  const ResourceEntry* entries;
  uint32_t count;
};

// The name of the exported entry that returns a module's resource table.
inline constexpr char kResourceTableEntry[] = "orvo_module_resources";

// The bytes of the resource of that name (compared without regard to ASCII case) and language
// in the module; empty when the module has none (or the resource is withheld).
std::span<const unsigned char> FindResource(HMODULE module, std::string_view name, uint16_t language);

// Test switch: FindResource acts as if the module had no resource of that name.
void WithholdResource(std::string name);
void ClearWithheldResources();

// The module's own definition of an exported name, or null: a definition that only one of the
// modules it depends on holds does not count.
void* ModuleOwnSymbol(HMODULE module, const char* name);

// The handle of the loaded module that holds `address` (a function or data of that module), or
// null. The handle stays valid while the module is loaded.
HMODULE ModuleHandleOf(const void* address);

// A resource that cannot be found.
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};

// A bitmap's bytes and the size and depth read from its header (0 when the header is short).
struct TBitmapImage {
  std::vector<unsigned char> bytes;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitsPerPixel = 0;

  static TBitmapImage FromBytes(std::span<const unsigned char> bytes);
};

// What services are handed for a bitmap: the image, or null for an empty bitmap. Valid while
// the TBitmap lives; a service that keeps the picture copies it at once.
using HBITMAP = const TBitmapImage*;

class TBitmap {
 public:
  TBitmap() = default;
  // Raises EResNotFound when the module holds no bitmap of that name in the English (US)
  // language; the bitmap is then left as it was.
  void LoadFromResourceName(HMODULE module, std::string_view name);
  bool Empty() const noexcept { return image_.bytes.empty(); }
  HBITMAP Handle() const noexcept { return Empty() ? nullptr : &image_; }
  const TBitmapImage& Image() const noexcept { return image_; }

 private:
  TBitmapImage image_;
};

}  // namespace orvo::ide
