/*
 * Finds symbols and resources inside a loaded module and turns bitmap bytes into images.
 * FindResource gets the module's table through ModuleOwnSymbol and returns a view into the
 * module's memory, which TBitmap::LoadFromResourceName copies by way of TBitmapImage::FromBytes. A
 * locked list of withheld names is checked first and can hide a resource from every module.
 */
#include <orvo/platform/ide/resources.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <mutex>

#include <orvo/platform/rtl/object.h>

namespace orvo::ide {

namespace {

// Taken before each use of the list that Withheld() returns.
std::mutex& WithheldLock() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& Withheld() {
  static std::vector<std::string> names;
  return names;
}

bool IsWithheld(std::string_view name) {
  std::lock_guard g(WithheldLock());
  for (const std::string& w : Withheld())
    if (SameTextAscii(w, name)) return true;
  return false;
}

template <class T>
T ReadLE(std::span<const unsigned char> b, size_t at) {
  // Copied bytewise because `at` need not be aligned for T. The caller makes sure that the whole
  // value lies inside `b`.
  T v{};
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

}  // namespace

std::span<const unsigned char> FindResource(HMODULE module, std::string_view name, uint16_t language) {
  if (!module || IsWithheld(name)) return {};
  using Entry = const ResourceTable* (*)();
  auto entry = reinterpret_cast<Entry>(ModuleOwnSymbol(module, kResourceTableEntry));
  if (!entry) return {};
  const ResourceTable* table = entry();
  if (!table) return {};
  for (uint32_t i = 0; i < table->count; ++i) {
    const ResourceEntry& r = table->entries[i];
    // The first match wins, and the span is valid only while the module stays mapped.
    if (r.language == language && SameTextAscii(r.name, name)) return {r.data, r.size};
  }
  return {};
}

void WithholdResource(std::string name) {
  std::lock_guard g(WithheldLock());
  Withheld().push_back(std::move(name));
}

void ClearWithheldResources() {
  std::lock_guard g(WithheldLock());
  Withheld().clear();
}

void* ModuleOwnSymbol(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // dlsym also searches the modules this one depends on. If P depends on Q and only Q defines the
  // name, `sym` is Q's, `holder` differs from `own`, and the result is null.
  void* sym = dlsym(module, name);
  if (!sym) return nullptr;
  link_map* own = nullptr;
  link_map* holder = nullptr;
  Dl_info info{};
  if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 ||
      !dladdr1(sym, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP))
    return nullptr;
  return own == holder ? sym : nullptr;
}

HMODULE ModuleHandleOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return nullptr;
  // Asking for a module that is loaded already counts one more use of it; give that back.
  void* h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h;
}

TBitmapImage TBitmapImage::FromBytes(std::span<const unsigned char> bytes) {
  TBitmapImage img;
  img.bytes.assign(bytes.begin(), bytes.end());
  // The first field is the header's own size. Both tests must pass before the fields up to offset
  // 15 are read; a header size of 12 leaves the dimensions at 0. Height is signed, as top-down
  // bitmaps store it negative.
  if (bytes.size() >= 40 && ReadLE<uint32_t>(bytes, 0) >= 40) {
    img.width = ReadLE<int32_t>(bytes, 4);
    img.height = ReadLE<int32_t>(bytes, 8);
    img.bitsPerPixel = ReadLE<uint16_t>(bytes, 14);
  }
  return img;
}

void TBitmap::LoadFromResourceName(HMODULE module, std::string_view name) {
  auto bytes = FindResource(module, name, kLanguageEnglishUS);
  // A resource of zero bytes counts as not found as well.
  if (bytes.empty()) throw EResNotFound("Resource " + std::string(name) + " not found");
  image_ = TBitmapImage::FromBytes(bytes);
}

}  // namespace orvo::ide
