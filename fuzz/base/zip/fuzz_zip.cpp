// Loads the input as an archive and inflates every entry, and reads its first entry in place.
// The library's exceptions are the expected answer to damaged input; crashes, leaks, sanitizer
// reports, a first entry read in place that differs from the loaded one, and a broken round trip
// (an archive that loaded must save and load back the same) are the failures.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <orvo/base/zip/orvo_zip.h>

namespace {

constexpr uint64_t kCeiling = 8u << 20;

bool SameEntry(const orvo::TORVOZipFile& a, const orvo::TORVOZipFile& b) {
  return a.LocalFile() == b.LocalFile() && a.CentralDir() == b.CentralDir() && a.Data().View() == b.Data().View();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo;
  TMemoryStream in;
  in.Assign(std::string_view(reinterpret_cast<const char*>(data), size));
  in.SetPosition(static_cast<int64_t>(size / 2));
  (void)TORVOZipArchive::IsStreamZipArchive(in);
  if (in.Position() != static_cast<int64_t>(size / 2)) __builtin_trap();
  in.SetPosition(0);

  TORVOZipArchive zip;
  zip.SetMaxUncompressedSize(kCeiling);
  try {
    zip.LoadFromStream(in);
  } catch (const Exception&) {
  }
  for (int i = 0; i < zip.Count(); ++i) {
    TMemoryStream out;
    try {
      zip.File(i).GetUncompressedStream(out);
      if (static_cast<uint64_t>(out.Size()) != zip.File(i).UncompressedSize()) __builtin_trap();
    } catch (const Exception&) {
    }
    if (static_cast<uint64_t>(out.Size()) > kCeiling) __builtin_trap();
  }

  // The first entry read in place must agree with the same entry loaded and inflated.
  TMemoryViewStream view(data, static_cast<int64_t>(size));
  TMemoryStream first;
  bool extracted = false;
  try {
    (void)zip.ExtractFirstEntry(view, first);
    extracted = true;
  } catch (const Exception&) {
  }
  if (static_cast<uint64_t>(first.Size()) > kCeiling) __builtin_trap();
  if (extracted && zip.Count() > 0) {
    TMemoryStream loaded;
    try {
      zip.File(0).GetUncompressedStream(loaded);
      if (loaded.View() != first.View()) __builtin_trap();
    } catch (const Exception&) {
    }
  }

  TMemoryStream saved;
  try {
    zip.SaveToStream(saved);
  } catch (const EZipError&) {
    return 0;  // past the limits of the format
  }
  saved.SetPosition(0);
  TORVOZipArchive back;
  back.LoadFromStream(saved);  // an exception here escapes: libFuzzer reports it
  if (back.Count() != zip.Count()) __builtin_trap();
  for (int i = 0; i < zip.Count(); ++i)
    if (!SameEntry(zip.File(i), back.File(i))) __builtin_trap();
  return 0;
}
