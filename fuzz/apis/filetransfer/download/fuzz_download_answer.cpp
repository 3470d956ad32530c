// Feeds the input to the answer step of the File Transfer client as the answer of a download,
// with no network: the split of the multipart answer, the reading of its document and the
// unpacking of the archive's first entry. Every run must end with a successful verdict (entry 0
// or a warning) or with an entry in the error record; a file must stay under the ceiling and its
// name a bare file name.
//
// An input that starts with "PACK" is instead a file to pack: the option byte after the four
// letters picks the archive's shape (stored or deflated by zlib, sizes in a data descriptor with
// or without its signature, a second entry, an archive comment, a warning instead of a success),
// the rest is the file's content. The target packs it into a download answer itself, and the
// download must succeed with exactly that content under the entry's name. With option bit 7 the
// central record states no sizes and no CRC beside the descriptor, which disagrees with it: that
// archive must be refused, or give the content all the same.
//
// A crash, a read outside the answer, a leak, a sanitizer report, an escaping exception, or a
// packed file that comes back otherwise is a finding.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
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

  // True when the answer was accepted.
  bool Read(std::string_view answer) {
    setORVOError(FErr, 0);
    FXMLResponseStream->Clear();
    TMemoryStream stream;
    stream.Assign(answer);
    bool ok = HTTPToResponse(stream, *FXMLResponseStream, ResponseObject());
    if (ok ? FErr.EType != 0 && FErr.EType != 1 : FErr.EType == 0) __builtin_trap();
    if (!ok) return false;
    // The captured document is a part of the answer.
    if (answer.find(FXMLResponseStream->View()) == std::string_view::npos) __builtin_trap();
    TeBayFT_base64Binary* file = downloadFile().Response()->fileAttachment()->Data();
    if (static_cast<uint64_t>(file->Value().Size()) > kCeiling) __builtin_trap();
    for (char c : file->FileName())
      if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    return true;
  }

  TeBayFT_base64Binary& File() { return *downloadFile().Response()->fileAttachment()->Data(); }
  const TORVOError& Err() const { return FErr; }
};

constexpr std::string_view kBoundary = "MIMEBoundaryurn_uuid_0123456789ABCDEF";
constexpr std::string_view kEntryName = "responses.xml";

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string RawDeflate(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) __builtin_trap();
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Option bits of a packed input.
enum : uint8_t {
  kDeflated = 1,
  kDescriptor = 2,
  kDescriptorSignature = 4,
  kSecondEntry = 8,
  kComment = 16,
  kWarning = 32,
  kCentralWithoutSizes = 128,  // with kDescriptor: the central record disagrees with the descriptor
};

// One entry's local header with its data (and descriptor), and its central record.
struct Entry {
  std::string local, central;
};

Entry Pack(std::string_view name, std::string_view content, uint8_t options, uint32_t offset) {
  const bool deflated = (options & kDeflated) != 0, descriptor = (options & kDescriptor) != 0;
  const std::string data = deflated ? RawDeflate(content) : std::string(content);
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  auto common = [&](std::string& out, bool stated) {
    Put16(out, 20);
    Put16(out, descriptor ? 8 : 0);
    Put16(out, deflated ? 8 : 0);
    Put32(out, 0x21000000);  // 1996-08-01 00:00
    Put32(out, stated ? crc : 0);
    Put32(out, stated ? static_cast<uint32_t>(data.size()) : 0);
    Put32(out, stated ? static_cast<uint32_t>(content.size()) : 0);
    Put16(out, static_cast<uint32_t>(name.size()));
    Put16(out, 0);
  };
  Entry e;
  Put32(e.local, 0x04034B50);
  common(e.local, !descriptor);
  e.local.append(name).append(data);
  if (descriptor) {
    if (options & kDescriptorSignature) Put32(e.local, 0x08074B50);
    Put32(e.local, crc);
    Put32(e.local, static_cast<uint32_t>(data.size()));
    Put32(e.local, static_cast<uint32_t>(content.size()));
  }
  Put32(e.central, 0x02014B50);
  Put16(e.central, 20);
  common(e.central, !(descriptor && (options & kCentralWithoutSizes)));
  Put16(e.central, 0);  // comment
  Put16(e.central, 0);  // disk
  Put16(e.central, 0);  // internal attributes
  Put32(e.central, 0);  // external attributes
  Put32(e.central, offset);
  e.central.append(name);
  return e;
}

std::string Archive(std::string_view content, uint8_t options) {
  Entry first = Pack(kEntryName, content, options, 0);
  std::string body = first.local, directory = first.central;
  int count = 1;
  if (options & kSecondEntry) {
    Entry second = Pack("other.xml", "<other/>", static_cast<uint8_t>(options & ~kCentralWithoutSizes),
                        static_cast<uint32_t>(body.size()));
    body += second.local;
    directory += second.central;
    ++count;
  }
  const std::string comment = options & kComment ? "packed by the fuzz target" : "";
  std::string end;
  Put32(end, 0x06054B50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(count));
  Put16(end, static_cast<uint32_t>(count));
  Put32(end, static_cast<uint32_t>(directory.size()));
  Put32(end, static_cast<uint32_t>(body.size()));
  Put16(end, static_cast<uint32_t>(comment.size()));
  return body + directory + end + comment;
}

std::string PackedAnswer(std::string_view content, uint8_t options) {
  const std::string ack = options & kWarning ? "Warning" : "Success";
  const std::string error =
      options & kWarning ? "<errorMessage><error><errorId>7</errorId><message>m</message></error></errorMessage>" : "";
  const std::string document =
      "<?xml version='1.0' encoding='UTF-8'?><downloadFileResponse "
      "xmlns=\"http://www.ebay.com/marketplace/services\"><ack>" + ack + "</ack>" + error +
      "<version>1.1.0</version><fileAttachment><Size>1</Size><Data><xop:Include "
      "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" href=\"cid:urn:uuid:1\"/></Data></fileAttachment>"
      "</downloadFileResponse>";
  const std::string b(kBoundary);
  return "--" + b + "\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\n" +
         "Content-ID: <0.urn:uuid:0>\r\n\r\n" + document + "\r\n--" + b +
         "\r\nContent-Type: application/zip\r\nContent-ID: <urn:uuid:1>\r\n\r\n" + Archive(content, options) +
         "\r\n--" + b + "--";
}

Reader* reader = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FileTransferUnits_Initialize();
  reader = new Reader;  // kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.starts_with("PACK") || size < 5) {
    reader->Read(input);
    return 0;
  }
  const uint8_t options = data[4];
  const std::string_view content = input.substr(5);
  const bool accepted = reader->Read(PackedAnswer(content, options));
  const bool disagreeing = (options & kDescriptor) && (options & kCentralWithoutSizes);
  if (!accepted) {
    if (!disagreeing) __builtin_trap();  // a sound archive within the ceiling must unpack
    return 0;
  }
  if (reader->Err().EType != (options & kWarning ? etWarning : etNone)) __builtin_trap();
  TeBayFT_base64Binary& file = reader->File();
  // A central record stating nothing (0 bytes, CRC 0) agrees with a stored entry whose first
  // bytes read as a descriptor stating the same: the only answer such an archive may give is
  // the empty file the records describe.
  if (disagreeing) {
    if (file.Value().Size() != 0) __builtin_trap();
    return 0;
  }
  if (file.Value().View() != content || file.FileName() != kEntryName) __builtin_trap();
  return 0;
}
