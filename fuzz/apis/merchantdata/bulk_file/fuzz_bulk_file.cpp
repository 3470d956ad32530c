// Feeds the input to the loading of a bulk response file: as a document through LoadFromStream,
// and as an archive (its first entry) through LoadFromZipFile. The library's exceptions are the
// expected answer to a file it cannot read; a crash, a leak, a sanitizer report or an escaping
// exception of another kind is a finding. A file that loads must write and load back the same;
// one holding a value present with an empty text, from its second write on.
// The archive is handed over as a file held in memory (memfd), so that no run leaves a file
// behind.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/xml/orvo_xml.h>

namespace {

using namespace orvo;

int archiveFd = -1;
std::string* archivePath = nullptr;  // the memory file's name

std::string Written(const TXWSDLClass& obj) {
  TMemoryStream out;
  obj.SaveToStream(out, "BulkDataExchangeResponses", kNsEBLBase);
  return out.ToString();
}

// Whether the tree holds a value present with an empty text (read from blank text: spaces, line
// breaks). Such a value is written as an empty element, and an empty element reads back null; a
// tree holding one writes alike only from its second write on.
bool HoldsEmptyValue(const TXWSDLClass& obj) {
  if (auto* list = DynCast<TXWSDLArray>(&obj)) {
    for (int32_t k = 0; k < list->Count(); ++k)
      if (HoldsEmptyValue(*list->Get(k))) return true;
    return false;
  }
  if (auto* v = DynCast<TXWSDLType>(&obj); v && !v->IsNull() && v->TextFormIsStored() && v->RawText().empty())
    return true;
  for (const PropInfo* p : CollectObjectProps(obj.ClassType())) {
    if (!p->type->Has(kClassSchema)) continue;
    const TXWSDLClass* child = obj.GetProp(*p);
    if (child && !child->IsAbsent() && HoldsEmptyValue(*child)) return true;
  }
  return false;
}

// The text written, read back and written again (an exception while reading escapes: libFuzzer
// reports it).
std::string Rewritten(const std::string& text) {
  auto back = TeBayMD_BulkDataExchangeResponses::Make();
  TMemoryStream in;
  in.Assign(text);
  back->LoadFromStream(in);
  return Written(*back);
}

void CheckRoundTrip(const TeBayMD_BulkDataExchangeResponses& file) {
  const std::string once = Written(file);
  const std::string twice = Rewritten(once);
  if (twice == once) return;
  if (!HoldsEmptyValue(file)) __builtin_trap();
  if (Rewritten(twice) != twice) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eBayMerchantDataAPI_Initialize();
  const int fd = memfd_create("fuzz_bulk_file.zip", 0);
  if (fd < 0) __builtin_trap();
  archiveFd = fd;
  archivePath = new std::string("/proc/self/fd/" + std::to_string(fd));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto file = TeBayMD_BulkDataExchangeResponses::Make();
  TMemoryStream in;
  in.Assign(bytes);
  bool loaded = false;
  try {
    file->LoadFromStream(in);
    loaded = true;
  } catch (const Exception&) {
  }
  if (loaded) CheckRoundTrip(*file);

  if (ftruncate(archiveFd, 0) != 0 || pwrite(archiveFd, data, size, 0) != static_cast<ssize_t>(size)) __builtin_trap();
  loaded = false;
  try {
    file->LoadFromZipFile(*archivePath);
    loaded = true;
  } catch (const Exception&) {
  }
  if (loaded) CheckRoundTrip(*file);
  return 0;
}
