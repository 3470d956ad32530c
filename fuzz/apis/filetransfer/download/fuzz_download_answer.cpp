// Feeds the input to the answer step of the File Transfer client as the answer of a download,
// with no network: the split of the multipart answer, the reading of its document and the
// unpacking of the archive's first entry. Every run must end with a successful verdict (entry 0
// or a warning) or with an entry in the error record; a file must stay under the ceiling and its
// name a bare file name. A crash, a read outside the answer, a leak, a sanitizer report or an
// escaping exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <orvo/apis/filetransfer/filetransfer_component.h>

namespace {

using namespace orvo;

constexpr uint64_t kCeiling = 8u << 20;

class Reader : public TeBayFileTransfer {
 public:
  Reader() : TeBayFileTransfer(nullptr) {
    SetMaxUnpackedSize(kCeiling);
    downloadFile().Response();
  }
  ~Reader() override { BeforeDestruction(); }

  void Read(std::string_view answer) {
    setORVOError(FErr, 0);
    FXMLResponseStream->Clear();
    TMemoryStream stream;
    stream.Assign(answer);
    bool ok = HTTPToResponse(stream, *FXMLResponseStream, ResponseObject());
    if (ok ? FErr.EType != 0 && FErr.EType != 1 : FErr.EType == 0) __builtin_trap();
    if (!ok) return;
    // The captured document is a part of the answer.
    if (answer.find(FXMLResponseStream->View()) == std::string_view::npos) __builtin_trap();
    TeBayFT_base64Binary* file = downloadFile().Response()->fileAttachment()->Data();
    if (static_cast<uint64_t>(file->Value().Size()) > kCeiling) __builtin_trap();
    for (char c : file->FileName())
      if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) __builtin_trap();
  }
};

Reader* reader = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FileTransferUnits_Initialize();
  reader = new Reader;  // kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reader->Read(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
