#include <orvo/apis/filetransfer/filetransfer_client.h>

#include <iterator>
#include <memory>
#include <string>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/object.h>

namespace orvo {

constinit const ClassInfo TCustomeBayFileTransfer::kClassInfo{.name = "TCustomeBayFileTransfer",
                                                              .parent = &TeBayXmlClient::kClassInfo,
                                                              .create = nullptr,
                                                              .flags = kClassComponent,
                                                              .apiVersion = SoaHeaderRow("FileTransfer")->version};

namespace {

constexpr TeBayRequiredSessionValue kRequired[] = {{"AppID", &TeBaySession::getAppID},
                                                   {"FileTransferUrl", &TeBaySession::getFileTransferUrl}};

// True for the answer class of downloadFile: its name between the first "_" and the first
// "Response", ignoring case.
bool IsDownload(const TXWSDLClass& response) {
  std::string_view className = response.ClassName();
  size_t us = className.find('_');
  std::string_view rest = us == std::string_view::npos ? className : className.substr(us + 1);
  return SameTextAscii(rest.substr(0, rest.find("Response")), "downloadfile");
}

// True when the bytes start as a ZIP archive (a local header) or a gzip member do.
bool LooksPacked(std::string_view bytes) {
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) || bytes.starts_with("\x1F\x8B");
}

// The name of a file without its folders.
std::string_view FileNamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name to report for an archive entry: its last path component ("/" and "\" both
// separate), or "" for a name that could not be used as a file name as it stands.
std::string SafeEntryName(std::string_view name) {
  size_t sep = name.find_last_of("/\\");
  std::string_view last = sep == std::string_view::npos ? name : name.substr(sep + 1);
  if (last.empty() || last == "." || last == "..") return {};
  for (char c : last)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
  return std::string(last);
}

// True when a multipart delimiter of `boundary` would be seen inside `content` (each part's
// content follows a line end).
bool HoldsDelimiter(std::string_view content, std::string_view boundary) {
  std::string delimiter = "\r\n--" + std::string(boundary);
  if (content.starts_with(std::string_view(delimiter).substr(2))) return true;
  return StreamPos(delimiter, reinterpret_cast<const uint8_t*>(content.data()), static_cast<int64_t>(content.size()),
                   0) >= 0;
}

}  // namespace

int64_t StreamPos(std::string_view pattern, const uint8_t* buffer, int64_t size, int64_t start) noexcept {
  const auto m = static_cast<int64_t>(pattern.size());
  if (m == 0) return 0;
  if (start < 0) start = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
  int64_t skip[256];
  for (int64_t& s : skip) s = m;
  for (int64_t i = 1; i <= m - 1; ++i) skip[p[i - 1]] = m - i;
  for (int64_t k = start + m - 1; k <= size - 1; k += skip[buffer[k]]) {
    int64_t j = 0;
    while (j < m && p[m - 1 - j] == buffer[k - j]) ++j;
    if (j == m) return k - m + 1;
  }
  return -1;
}

constinit const TeBayXmlServiceRules TCustomeBayFileTransfer::kRules{
    .writer = &IORVOXml::FileTransferXWSDLRequestObjectToXMLRequestStream,
    .lowerCaseCallName = true,
    .address = &TeBaySession::getFileTransferUrl,
    .required = kRequired,
    .requiredCount = std::size(kRequired),
    .answer = kSoaAnswerFields,
    .requestBase = &TeBayFT_BaseServiceRequest::kClassInfo,
    .responseBase = &TeBayFT_BaseServiceResponse::kClassInfo,
    .soaHeaders = SoaHeaderRow("FileTransfer"),
};

TCustomeBayFileTransfer::TCustomeBayFileTransfer(TComponent* owner) : TeBayTypedXmlClient(owner, kRules) {
  StartUnitsOnFirstUse(TeBayFT_UploadFileResponse::kClassInfo, &FileTransferUnits_Initialize,
                       &FileTransferUnits_Finalize);
}

void TCustomeBayFileTransfer::SetMaxUnpackedSize(uint64_t limit) {
  RaiseBusy();
  maxUnpacked_ = limit;
}

bool TCustomeBayFileTransfer::WriteRequestBody(TXWSDLClass* request, std::string_view callName,
                                               TMemoryStream& capture, TStringList& headers, TMemoryStream& body) {
  if (!SameTextAscii(callName, "uploadfile"))
    return TeBayXmlClient::WriteRequestBody(request, callName, capture, headers, body);
  auto* upload = DynCast<TeBayFT_UploadFileRequest>(request);
  if (!upload) throw Exception(std::string(request->ClassName()) + " is no upload request");
  return WriteUpload(*upload, callName, capture, headers, body);
}

bool TCustomeBayFileTransfer::WriteUpload(TeBayFT_UploadFileRequest& request, std::string_view callName,
                                          TMemoryStream& capture, TStringList& headers, TMemoryStream& body) {
  TeBayFT_FileAttachment* attachment = request.fileAttachment();
  TeBayFT_base64Binary* data = attachment->Data();
  TeBayFT_token* format = request.fileFormat();
  TMemoryStream& value = data->Value();

  // The file: the bytes given, or the file named.
  if (value.Size() == 0) {
    const std::string name = data->FileName();
    if (name.empty() || !FileExists(name)) {
      setORVOError(FErr, 11, name.empty() ? "no data and no file name" : name);
      return false;
    }
    format->SetValue("");
    if (TORVOZipArchive::IsFileZipArchive(name)) format->SetValue("gzip");
    data->LoadBinaryFromFile(name);
  }
  value.SetPosition(0);

  // What goes as the file part: the bytes as they are when they are packed already, else an
  // archive of them. A declared format is believed only for bytes that look packed, so that a
  // request sent again after an upload from a plain file is packed again.
  std::string format_text = format->IsNull() ? std::string() : LowerAscii(Trim(format->Value()));
  bool packed = (format_text == "gzip" || format_text == "zip") && LooksPacked(value.View());
  TMemoryStream archive;
  if (!packed) {
    TORVOZipArchive zip;
    TORVOZipFile& entry = zip.AddFile(FileNamePart(data->FileName()), value);
    archive.Reserve(30 + 46 + 22 + 2 * static_cast<int64_t>(entry.Name().size()) + entry.CompressedSize());
    zip.SaveToStream(archive);
  }
  std::string_view payload = packed ? value.View() : archive.View();
  format->SetValue("gzip");
  if (FAbort.load()) return false;

  // The document part: the file element holds an XOP include naming the file part instead of
  // the file's bytes. The caller's file object is back in place whatever happens.
  {
    auto holder = TeBayFT_base64Binary::Make();
    holder->SetEncode(false);
    holder->SetValueIsXML(true);
    holder->LoadFromString("<xop:Include xmlns:xop=\"" + std::string(kXopNamespace) + "\" href=\"cid:" +
                           std::string(kFilePartId) + "\"/>");
    struct PutBack {
      TeBayFT_FileAttachment* attachment;
      TeBayFT_base64Binary* data;
      ~PutBack() { attachment->SetData(data); }
    } putBack{attachment, data};
    attachment->SetData(holder.get());
    TORVOXml().FileTransferXWSDLRequestObjectToXMLRequestStream(Session(), &request, callName, capture, nullptr,
                                                                 &FAbort);
  }
  if (FAbort.load()) return false;

  std::string boundary(kBoundary);
  if (HoldsDelimiter(capture.View(), boundary) || HoldsDelimiter(payload, boundary)) {
    boundary += '_';
    boundary += getUniqueID();
  }
  const std::string head = "--" + boundary +
                           "\r\nContent-Type: application/xop+xml; charset=UTF-8; type=\"text/xml; charset=UTF-8\""
                           "\r\nContent-Transfer-Encoding: binary\r\nContent-ID: " +
                           std::string(kDocumentPartId) + "\r\n\r\n";
  const std::string middle = "\r\n--" + boundary +
                             "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary"
                             "\r\nContent-ID: <" +
                             std::string(kFilePartId) + ">\r\n\r\n";
  const std::string tail = "\r\n--" + boundary + "--";
  body.Reserve(static_cast<int64_t>(head.size() + middle.size() + tail.size() + payload.size()) + capture.Size());
  body.WriteText(head);
  body.WriteText(capture.View());
  body.WriteText(middle);
  body.WriteText(payload);
  body.WriteText(tail);
  body.SetPosition(0);
  headers.Add("Content-Type: multipart/related; boundary=" + boundary + "; type=\"application/xop+xml\"; start=\"" +
              std::string(kDocumentPartId) + "\"; start-info=\"text/xml\"");
  return true;
}

TeBayXmlClient::TAnswerDocument TCustomeBayFileTransfer::SplitAnswer(TMemoryStream& answer, TMemoryStream& capture,
                                                                      TXWSDLClass* response) {
  // A download answer that is a document alone (an error without a file) is read as one.
  if (!IsDownload(*response) || !answer.View().starts_with("--"))
    return TeBayXmlClient::SplitAnswer(answer, capture, response);
  const uint8_t* a = answer.Memory();
  const int64_t n = answer.Size();
  // The delimiter line, the end of the first part's headers, the delimiter that ends the first
  // part, and the end of the second part's headers, each after the one before.
  const int64_t lineEnd = StreamPos("\r\n", a, n, 0);
  if (lineEnd < 0) throw Exception("The download answer has no line end after its delimiter");
  const std::string delimiter = "\r\n" + std::string(answer.View().substr(0, static_cast<size_t>(lineEnd)));
  const int64_t headersEnd = StreamPos("\r\n\r\n", a, n, lineEnd);
  if (headersEnd < 0) throw Exception("The first part of the download answer has no end of its headers");
  const int64_t partEnd = StreamPos(delimiter, a, n, headersEnd + 4);
  if (partEnd < 0) throw Exception("The first part of the download answer has no closing delimiter");
  const int64_t fileHeadersEnd = StreamPos("\r\n\r\n", a, n, partEnd + 2);
  if (fileHeadersEnd < 0) throw Exception("The second part of the download answer has no end of its headers");
  capture.Clear();
  capture.WriteBuffer(a + headersEnd + 4, partEnd - headersEnd - 4);
  capture.SetPosition(0);
  answer.SetPosition(0);
  return {&capture, fileHeadersEnd + 4};
}

void TCustomeBayFileTransfer::AnswerAccepted(TMemoryStream& answer, const TAnswerDocument& parts,
                                             TXWSDLClass* response) {
  if (!IsDownload(*response)) return;
  if (parts.attachment < 0) throw Exception("The download answer carries no file");
  auto* attachment = DynCast<TeBayFT_FileAttachment>(SchemaPropByName(response, "fileAttachment"));
  if (!attachment) throw Exception(std::string(response->ClassName()) + " has no fileAttachment");
  TeBayFT_base64Binary* data = attachment->Data();
  TMemoryViewStream archive(answer.Memory() + parts.attachment, answer.Size() - parts.attachment);
  TORVOZipArchive zip;
  zip.SetMaxUncompressedSize(maxUnpacked_);
  data->SetEncode(false);
  data->Value().Clear();
  std::string name = zip.ExtractFirstEntry(archive, data->Value(), &FAbort);
  // Stopped by an abort: the call fails, and the file unpacked so far is dropped with the answer.
  if (FAbort.load()) throw Exception("The download was aborted while its file was unpacked");
  data->SetFileName(SafeEntryName(name));
  attachment->Size()->SetValue(data->Value().Size());
  data->Value().SetPosition(0);
}

void FileTransferUnits_Initialize() { eBayFileTransferAPI_Initialize(); }
void FileTransferUnits_Finalize() { eBayFileTransferAPI_Finalize(); }

}  // namespace orvo
