// TCustomeBayFileTransfer: the client of the File Transfer service, through which the files of
// the Large Merchant Services travel. Both calls go with the SOA header lines of the service to
// the session's FileTransferUrl; the shared XML client pipeline does the rest but for the two
// steps that carry a file:
//  - uploadFile sends the file ZIP-packed (unless it is packed already) as the second part of a
//    multipart/related body whose first part is the request document, in which the file element
//    holds an XOP include naming the second part;
//  - a downloadFile answer is a multipart body: its first part is parsed as the answer, and when
//    the service accepts the call the first entry of the archive in its second part becomes the
//    response's file, inflated straight from the answer.
// The library never writes a downloaded file to disk; the file name it reports is the last path
// component of the archive's entry name.
#pragma once

#include <cstdint>
#include <string_view>

#include <orvo/apis/filetransfer/eBayFileTransferAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>
#include <orvo/base/zip/orvo_zip.h>

namespace orvo {

// Horspool search: the 0-based position of the first occurrence of `pattern` that starts at or
// after `start` in the `size` bytes at `buffer`, or -1 when there is none. An empty pattern
// gives 0.
int64_t StreamPos(std::string_view pattern, const uint8_t* buffer, int64_t size, int64_t start) noexcept;

class TCustomeBayFileTransfer
    : public TeBayTypedXmlClient<TCustomeBayFileTransfer, TeBayFT_BaseServiceRequest, TeBayFT_BaseServiceResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayFileTransfer)

 public:
  using TCustomeBayFileTransfer_Event = Event;

  explicit TCustomeBayFileTransfer(TComponent* owner = nullptr);
  ~TCustomeBayFileTransfer() override { BeforeDestruction(); }

  // The fixed texts of an upload: the boundary of its body (unless the body holds it, see
  // WriteRequestBody) and the content-ids of the document part and of the file part.
  static constexpr std::string_view kBoundary = "MIME_boundary";
  static constexpr std::string_view kDocumentPartId = "<0.urn:uuid:4A515E9048570>";
  static constexpr std::string_view kFilePartId = "urn:uuid:4A51606E0C0D1";
  static constexpr std::string_view kXopNamespace = "http://www.w3.org/2004/08/xop/include";

  // Ceiling on the bytes a downloaded file may unpack to (1 GiB by default); a file past it, or
  // past the size its archive states, fails the call with entry 4. Refused while busy.
  uint64_t MaxUnpackedSize() const noexcept { return maxUnpacked_; }
  void SetMaxUnpackedSize(uint64_t limit);

  // The service rules of File Transfer.
  static const TeBayXmlServiceRules kRules;

 protected:
  // uploadFile: the file to send is `fileAttachment.Data`: its bytes, or with none the file its
  // FileName names (no such regular file, or no name either: entry 11, nothing sent). It goes as
  // it is when `fileFormat` says "gzip" or "zip" (any case, blanks around) and the bytes start
  // like a ZIP or gzip file, else ZIP-packed into one entry named after the last component of
  // FileName; `fileFormat` is "gzip" afterwards and on the wire. The boundary is kBoundary, or
  // kBoundary + "_" + a new unique id when a part holds CRLF "--" kBoundary. The captured
  // request is the document part alone. Other calls go as the shared pipeline sends them.
  bool WriteRequestBody(TXWSDLClass* request, std::string_view callName, TMemoryStream& capture,
                        TStringList& headers, TMemoryStream& body) override;
  // A download answer (the response class named ..._DownloadFileResponse) that starts with
  // "--" is split: its first part is the document (and the capture), its second the archive.
  // Missing markers fail the call with entry 4. Any other answer is the document as it stands.
  TAnswerDocument SplitAnswer(TMemoryStream& answer, TMemoryStream& capture, TXWSDLClass* response) override;
  // A download acknowledged with Success or Warning gets its file: the archive's first entry
  // into `fileAttachment.Data` (Encode off, FileName the entry's last path component) and its
  // size into `fileAttachment.Size`. An answer without an archive fails with entry 4. An abort
  // is looked at between pieces of the unpacking and fails the call.
  void AnswerAccepted(TMemoryStream& answer, const TAnswerDocument& parts, TXWSDLClass* response) override;

 private:
  bool WriteUpload(TeBayFT_UploadFileRequest& request, std::string_view callName, TMemoryStream& capture,
                   TStringList& headers, TMemoryStream& body);

  uint64_t maxUnpacked_ = kZipDefaultMaxUncompressedSize;
};

// Loads the File Transfer schema unit and the base run-time. The first client made starts them
// itself when the application has not.
void FileTransferUnits_Initialize();
void FileTransferUnits_Finalize();

}  // namespace orvo
