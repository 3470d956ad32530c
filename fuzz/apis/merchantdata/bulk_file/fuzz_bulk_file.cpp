// Feeds the input to the loading of a bulk response file: as a document through LoadFromStream,
// and as an archive (its first entry) through LoadFromZipFile. The library's exceptions are the
// expected answer to a file it cannot read; a crash, a leak, a sanitizer report or an escaping
// exception of another kind is a finding. A file that loads must write and load back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/base/orvo_xml.h>

namespace {

using namespace orvo;

std::string* archivePath = nullptr;

std::string Written(const TXWSDLClass& obj) {
  TMemoryStream out;
  obj.SaveToStream(out, "BulkDataExchangeResponses", kNsEBLBase);
  return out.ToString();
}

void CheckRoundTrip(const TeBayMD_BulkDataExchangeResponses& file) {
  const std::string once = Written(file);
  auto back = TeBayMD_BulkDataExchangeResponses::Make();
  TMemoryStream in;
  in.Assign(once);
  back->LoadFromStream(in);  // an exception here escapes: libFuzzer reports it
  if (Written(*back) != once) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eBayMerchantDataAPI_Initialize();
  archivePath = new std::string("/tmp/fuzz_bulk_file-" + std::to_string(getpid()) + ".zip");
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

  if (FILE* f = std::fopen(archivePath->c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    loaded = false;
    try {
      file->LoadFromZipFile(*archivePath);
      loaded = true;
    } catch (const Exception&) {
    }
    if (loaded) CheckRoundTrip(*file);
  }
  return 0;
}
