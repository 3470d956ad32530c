/*
 * Answers the calls of a bulk-upload client from memory and keeps the reason for each request it
 * refuses. Handle takes lock_, checks the header lines and passes the request to the method for
 * its operation; what that method throws becomes a refusal. A job is Created, receives its archive
 * in UploadFile, becomes InProcess in StartUploadJob, which also writes the response file, and
 * Completed in GetJobStatus; only then does DownloadFile hand out the responses. The free
 * functions read and write the XML, MIME and ZIP forms these methods need.
 */
#include "tests/support/lms_stand_in.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace orvo::testing {

namespace {

constexpr std::string_view kXopNamespace = "http://www.w3.org/2004/08/xop/include";
constexpr std::string_view kMerchantDataNamespace = "urn:ebay:apis:eBLBaseComponents";
// The answers carry this fixed time instead of the clock's, so their text does not depend on when
// a test runs.
constexpr const char* kTimestamp = "2024-05-01T10:00:00.000Z";

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative values other than EOF, and a plain char above 0x7F may be
  // negative, hence the casts.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The result is a view into the argument's own characters, not a copy; HeaderParameter relies on
// this when it computes an offset from the data pointer.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Little-endian, as ZIP stores its numbers: the bytes 34 12 give 0x1234. The caller must make sure
// that at + 1 lies inside s.
uint16_t Get16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Get32(std::string_view s, size_t at) { return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16; }
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}
// zlib takes the length as an unsigned int, so a long text is fed in pieces of at most 1 GiB, with
// the running value passed from one to the next. Empty input gives 0.
uint32_t Crc(std::string_view s) {
  uLong crc = crc32(0, nullptr, 0);
  for (size_t at = 0; at < s.size(); at += 1u << 30) {
    size_t n = std::min<size_t>(s.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(s.data() + at), static_cast<uInt>(n));
  }
  return static_cast<uint32_t>(crc);
}

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

// Throws when the input does not parse, so a returned document has a root. Node pointers taken
// from it die with the XmlDoc, which must be held as long as they are used. NONET keeps the parser
// off the network, and HUGE relaxes libxml2's built-in size limits.
XmlDoc Parse(std::string_view document) {
  XmlDoc doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc || !xmlDocGetRootElement(doc.get())) throw std::runtime_error("the document is not well-formed");
  return doc;
}

bool Named(const xmlNode* n, std::string_view localName) {
  return n->type == XML_ELEMENT_NODE && localName == reinterpret_cast<const char*>(n->name);
}

// Searches n, its following siblings and all their descendants depth first, so the first match in
// document order wins, whatever its namespace. Starting from a node's children confines the search
// to that node, and a null start finds nothing.
const xmlNode* FindElement(const xmlNode* n, std::string_view localName) {
  for (; n; n = n->next) {
    if (Named(n, localName)) return n;
    if (n->type == XML_ELEMENT_NODE)
      if (const xmlNode* found = FindElement(n->children, localName)) return found;
  }
  return nullptr;
}

// libxml2 joins the text of the node and its descendants into a string it allocates, which must be
// released with xmlFree. A null result becomes an empty string.
std::string TextOf(const xmlNode* n) {
  xmlChar* text = xmlNodeGetContent(n);
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

// Fills from the right and leaves zeros on the left: Hex(26, 4) puts A at index 3 and 1 at index
// 2, giving 001A. Digits that do not fit the width are dropped from the left.
std::string Hex(uint64_t v, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && v; --i, v >>= 4) out[static_cast<size_t>(i)] = kDigits[v & 15];
  return out;
}

// "<op>Response" in the services' namespace with the acknowledgement and `inner`.
std::string SoaAnswer(std::string_view operation, std::string_view version, std::string_view ack,
                      std::string_view inner,
                      std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {
  return std::string(declaration) + "<" + std::string(operation) + "Response xmlns=\"" +
         std::string(kLmsNamespace) + "\"><ack>" + std::string(ack) + "</ack><version>" + std::string(version) +
         "</version><timestamp>" + kTimestamp + "</timestamp>" + std::string(inner) + "</" + std::string(operation) +
         "Response>";
}

Reply XmlReply(std::string body) { return Reply::Text(200, std::move(body), "text/xml;charset=utf-8"); }

// File transfers carry service version 1.1.0 and the job operations 1.5.0; Handle and Refuse
// choose between them by this test.
bool IsFileTransfer(std::string_view operation) { return operation == "uploadFile" || operation == "downloadFile"; }

}  // namespace

// Walks the segments between semicolons and compares names without regard to case. A segment
// without an equals sign, such as the leading media type, is skipped. A missing parameter gives an
// empty string, just as an empty one does.
std::string HeaderParameter(std::string_view value, std::string_view name) {
  size_t at = 0;
  while (at < value.size()) {
    size_t semi = value.find(';', at);
    const size_t length = semi == std::string_view::npos ? std::string_view::npos : semi - at;
    std::string_view param = Trimmed(value.substr(at, length));
    at = semi == std::string_view::npos ? value.size() : semi + 1;
    size_t eq = param.find('=');
    if (eq == std::string_view::npos || !SameText(Trimmed(param.substr(0, eq)), name)) continue;
    std::string_view v = Trimmed(param.substr(eq + 1));
    // param was cut at the first semicolon, which may lie inside the quotes, so the value is read
    // again from the whole text. For boundary="a;b" the cut leaves "a, start is the offset of the
    // a, close that of the second quote, and the result is a;b.
    if (v.size() >= 2 && v.front() == '"') {
      // A quoted value runs to its closing quote, semicolons included.
      size_t start = static_cast<size_t>(v.data() - value.data()) + 1;
      size_t close = value.find('"', start);
      if (close == std::string_view::npos) throw std::runtime_error("an unclosed quote in " + std::string(value));
      return std::string(value.substr(start, close - start));
    }
    return std::string(v);
  }
  return {};
}

// The first header of that name wins; an absent header and an empty one both give an empty string.
std::string MimePart::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameText(n, name)) return v;
  return {};
}

// The body must open with its first delimiter, without a preamble, and a break in the structure
// throws. Whatever follows the closing delimiter is ignored.
std::vector<MimePart> SplitMultipart(std::string_view body, std::string_view boundary) {
  const std::string first = "--" + std::string(boundary);
  // In MIME the line end before a delimiter belongs to the delimiter, not to the content.
  // Searching for both together leaves a part's body with exactly its own bytes, which a binary
  // archive needs.
  const std::string delimiter = "\r\n" + first;
  if (!body.starts_with(first)) throw std::runtime_error("the body does not start with its delimiter");
  std::vector<MimePart> parts;
  size_t at = first.size();
  for (;;) {
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") throw std::runtime_error("a delimiter is not followed by a line end");
    at += 2;
    size_t headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) throw std::runtime_error("part headers without their end");
    MimePart part;
    for (size_t line = at; line < headersEnd;) {
      size_t eol = body.find("\r\n", line);
      // For the last header line eol equals headersEnd, and the step of 2 past it ends the loop.
      std::string_view l = body.substr(line, std::min(eol, headersEnd) - line);
      size_t colon = l.find(':');
      if (colon == std::string_view::npos) throw std::runtime_error("a part header without a colon");
      part.headers.emplace_back(std::string(Trimmed(l.substr(0, colon))), std::string(Trimmed(l.substr(colon + 1))));
      line = std::min(eol, headersEnd) + 2;
    }
    size_t contentStart = headersEnd + 4;
    size_t next = body.find(delimiter, contentStart);
    if (next == std::string_view::npos) throw std::runtime_error("a part without a closing delimiter");
    part.body = std::string(body.substr(contentStart, next - contentStart));
    parts.push_back(std::move(part));
    at = next + delimiter.size();
  }
}

// Reads only the local header at the front, not the central directory, and checks the unpacked
// data against the size and CRC-32 given there. name may be null.
std::string UnzipFirstEntry(std::string_view archive, std::string* name) {
  if (archive.size() < 30 || Get32(archive, 0) != 0x04034B50) throw std::runtime_error("no ZIP local header");
  uint16_t flags = Get16(archive, 6), method = Get16(archive, 8);
  uint32_t crc = Get32(archive, 14), compressed = Get32(archive, 18), size = Get32(archive, 22);
  size_t nameLength = Get16(archive, 26), extraLength = Get16(archive, 28);
  // Bit 0 marks encryption. With bit 3 set, the CRC and sizes come after the data, so the header
  // fields read above could not be used to find its end.
  if (flags & 9) throw std::runtime_error("an encrypted entry or one with a data descriptor");
  size_t data = 30 + nameLength + extraLength;
  if (data + compressed > archive.size()) throw std::runtime_error("the entry's data runs past the archive");
  if (name) *name = std::string(archive.substr(30, nameLength));
  std::string out;
  if (method == 0) {
    out = std::string(archive.substr(data, compressed));
  } else if (method == 8) {
    // The output has exactly the declared size: a stream holding more cannot reach Z_STREAM_END
    // within it, and one holding less fails the comparison with produced.
    out.resize(size);
    z_stream z{};
    // Negative window bits select raw deflate data, since ZIP entries have no zlib header or
    // trailer.
    if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data() + data));
    z.avail_in = compressed;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = size;
    int rc = inflate(&z, Z_FINISH);
    size_t produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != size) throw std::runtime_error("damaged deflate data");
  } else {
    throw std::runtime_error("compression method " + std::to_string(method));
  }
  // For a stored entry this is the first comparison of its size field with the data.
  if (out.size() != size || Crc(out) != crc) throw std::runtime_error("the entry does not match its size or CRC-32");
  return out;
}

// Level 0 stores the content as it is; other levels deflate it. The CRC and sizes are known before
// the first header is written, so no data descriptor is needed and UnzipFirstEntry can read the
// result.
std::string ZipOneEntry(std::string_view name, std::string_view content, int level) {
  std::string packed;
  if (level == 0) {
    packed = std::string(content);
  } else {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst case for the whole input, so one deflate call with Z_FINISH can
    // end the stream; the string is then cut to the bytes produced.
    packed.resize(deflateBound(&z, static_cast<uLong>(content.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    int rc = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  }
  // These 26 bytes are alike in both headers of the entry. With the 4-byte signature they make the
  // 30-byte local header; the central directory puts one more version field in front of them.
  auto common = [&](std::string& out) {
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, level == 0 ? 0 : 8);
    Put32(out, 0x58A16C21);  // a fixed time
    Put32(out, Crc(content));
    Put32(out, static_cast<uint32_t>(packed.size()));
    Put32(out, static_cast<uint32_t>(content.size()));
    Put16(out, static_cast<uint16_t>(name.size()));
    Put16(out, 0);
  };
  std::string out;
  Put32(out, 0x04034B50);
  common(out);
  out += name;
  out += packed;
  const auto dirStart = static_cast<uint32_t>(out.size());
  Put32(out, 0x02014B50);
  Put16(out, 20);
  common(out);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, 0);
  // The offset of the local header, which is 0 because the only entry starts the archive.
  Put32(out, 0);
  out += name;
  const auto dirSize = static_cast<uint32_t>(out.size() - dirStart);
  Put32(out, 0x06054B50);
  Put32(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  Put32(out, dirSize);
  Put32(out, dirStart);
  Put16(out, 0);
  return out;
}

// Parses the document anew on each call. An absent value and an empty one both return an empty
// string, and only found tells them apart; when an attribute is asked for, it speaks of the
// attribute and not of the element. found may be null.
std::string XmlValue(std::string_view document, std::string_view localName, bool* found, std::string_view attribute) {
  XmlDoc doc = Parse(document);
  const xmlNode* n = FindElement(xmlDocGetRootElement(doc.get()), localName);
  if (found) *found = n != nullptr;
  if (!n) return {};
  if (attribute.empty()) return TextOf(n);
  // xmlGetProp needs a terminated string, which a string_view does not promise; the temporary copy
  // lives until the call has returned.
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(std::string(attribute).c_str()));
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  if (found) *found = v != nullptr;
  xmlFree(v);
  return out;
}

// ---- the services ---------------------------------------------------------------------------

void LmsStandIn::Install(TestServer& server) {
  server.SetHandler([this](const RecordedRequest& r) { return Handle(r); });
}

// The jobs are copied under the lock, so a test can look at them while server threads go on
// changing the originals.
std::vector<LmsStandIn::Job> LmsStandIn::Jobs() const {
  std::lock_guard guard(lock_);
  std::vector<Job> out;
  for (const auto& [id, job] : jobs_) out.push_back(job);
  return out;
}

std::vector<std::string> LmsStandIn::Refusals() const {
  std::lock_guard guard(lock_);
  return refusals_;
}

// Takes no lock itself: the caller must hold lock_ and use the pointer only while it does.
LmsStandIn::Job* LmsStandIn::FindJob(std::string_view id) {
  auto it = jobs_.find(std::string(id));
  return it == jobs_.end() ? nullptr : &it->second;
}

// Must be called with lock_ held. The refusal goes out with HTTP status 200, so a client can
// recognize it only by the Failure acknowledgement and the error element.
Reply LmsStandIn::Refuse(std::string_view operation, std::string_view why) {
  refusals_.push_back(std::string(operation) + ": " + std::string(why));
  std::string version = IsFileTransfer(operation) ? "1.1.0" : "1.5.0";
  std::string error = "<errorMessage><error><errorId>2</errorId><domain>Marketplace</domain><severity>Error</severity>"
                      "<category>Request</category><message>" +
                      std::string(why) + "</message></error></errorMessage>";
  return XmlReply(SoaAnswer(operation.empty() ? "unknown" : operation, version, "Failure", error));
}

Reply LmsStandIn::Handle(const RecordedRequest& r) {
  // Held for the whole request, so requests are handled one at a time and the methods below can
  // use jobs_, answers_ and next_ without locking.
  std::lock_guard guard(lock_);
  const std::string op = r.Header("X-EBAY-SOA-OPERATION-NAME");
  const std::string version = IsFileTransfer(op) ? "1.1.0" : "1.5.0";
  if (r.method != "POST") return Refuse(op, "method " + r.method);
  if (r.Header("X-EBAY-SOA-SERVICE-VERSION") != version)
    return Refuse(op, "service version '" + r.Header("X-EBAY-SOA-SERVICE-VERSION") + "'");
  if (!r.HasHeader("X-EBAY-SOA-GLOBAL-ID")) return Refuse(op, "no global id line");
  if (!r.HasHeader("X-EBAY-SOA-SECURITY-TOKEN")) return Refuse(op, "no security token line");
  try {
    if (op == "createUploadJob") return CreateUploadJob(r);
    if (op == "uploadFile") return UploadFile(r);
    if (op == "startUploadJob") return StartUploadJob(r);
    if (op == "getJobStatus") return GetJobStatus(r);
    if (op == "downloadFile") return DownloadFile(r);
    if (op == "abortJob") return AbortJob(r);
  } catch (const std::exception& e) {
    return Refuse(op, e.what());
  }
  return Refuse(op, "an operation the stand-in does not know");
}

Reply LmsStandIn::CreateUploadJob(const RecordedRequest& r) {
  if (r.Header("Content-Type") != "text/xml") throw std::runtime_error("content type " + r.Header("Content-Type"));
  bool found = false;
  Job job;
  job.uploadJobType = XmlValue(r.body, "uploadJobType", &found);
  if (!found) throw std::runtime_error("no uploadJobType");
  // Jobs and files draw on one counter, so a job id never equals a file reference: with next_ at
  // 5, the job becomes 5, its input file 6, and 7 is left for the next taker.
  job.id = std::to_string(next_++);
  job.inputFileReferenceId = std::to_string(next_++);
  job.status = "Created";
  std::string inner = "<jobId>" + job.id + "</jobId><fileReferenceId>" + job.inputFileReferenceId +
                      "</fileReferenceId><maxFileSize>15728640</maxFileSize>";
  jobs_[job.id] = job;
  return XmlReply(SoaAnswer("createUploadJob", "1.5.0", "Success", inner));
}

Reply LmsStandIn::UploadFile(const RecordedRequest& r) {
  const std::string type = r.Header("Content-Type");
  if (!type.starts_with("multipart/related")) throw std::runtime_error("content type " + type);
  if (HeaderParameter(type, "type") != "application/xop+xml") throw std::runtime_error("type parameter of " + type);
  const std::string boundary = HeaderParameter(type, "boundary");
  const std::string start = HeaderParameter(type, "start");
  std::vector<MimePart> parts = SplitMultipart(r.body, boundary);
  const MimePart* document = nullptr;
  // The start parameter must equal the Content-ID as written, angle brackets included. The
  // document part is found by it and not by its position.
  for (const MimePart& p : parts)
    if (p.Header("Content-ID") == start) document = &p;
  if (!document) throw std::runtime_error("no part with the start content-id " + start);
  if (!document->Header("Content-Type").starts_with("application/xop+xml"))
    throw std::runtime_error("document part of type " + document->Header("Content-Type"));
  const std::string& xml = document->body;
  // The file element holds the include, in the XOP namespace, naming the file part.
  XmlDoc doc = Parse(xml);
  // FindElement looks at local names only, so the namespace has to be compared separately.
  const xmlNode* include = FindElement(xmlDocGetRootElement(doc.get()), "Include");
  if (!include || !include->ns || kXopNamespace != reinterpret_cast<const char*>(include->ns->href) ||
      !include->parent || !Named(include->parent, "Data"))
    throw std::runtime_error("no XOP include in fileAttachment/Data");
  xmlChar* href = xmlGetProp(include, reinterpret_cast<const xmlChar*>("href"));
  std::string cid = href ? reinterpret_cast<const char*>(href) : "";
  xmlFree(href);
  // The href names the part without the angle brackets of its header: cid:abc stands for the
  // Content-ID abc in angle brackets.
  if (!cid.starts_with("cid:")) throw std::runtime_error("the include's href " + cid);
  const MimePart* file = nullptr;
  for (const MimePart& p : parts)
    if (p.Header("Content-ID") == "<" + cid.substr(4) + ">") file = &p;
  if (!file) throw std::runtime_error("no part named by " + cid);
  Job* job = FindJob(XmlValue(xml, "taskReferenceId"));
  if (!job) throw std::runtime_error("no job " + XmlValue(xml, "taskReferenceId"));
  if (XmlValue(xml, "fileReferenceId") != job->inputFileReferenceId)
    throw std::runtime_error("file reference " + XmlValue(xml, "fileReferenceId"));
  // Stored before it is checked, so Jobs shows the declared format of an upload refused for it.
  job->uploadedFormat = XmlValue(xml, "fileFormat");
  if (job->uploadedFormat != "gzip") throw std::runtime_error("declared format " + job->uploadedFormat);
  job->uploadedArchive = file->body;
  // Without unzipUploads_ the archive is kept packed and uploadedFile stays empty until
  // StartUploadJob unpacks it.
  job->uploadedFile = unzipUploads_ ? UnzipFirstEntry(job->uploadedArchive) : std::string();
  // DownloadFile caches answers by file reference; without this, a download after a second upload
  // would return the first archive.
  answers_.erase(job->inputFileReferenceId);
  return XmlReply(SoaAnswer("uploadFile", "1.1.0", "Success", ""));
}

Reply LmsStandIn::StartUploadJob(const RecordedRequest& r) {
  Job* job = FindJob(XmlValue(r.body, "jobId"));
  if (!job) throw std::runtime_error("no job " + XmlValue(r.body, "jobId"));
  if (job->uploadedArchive.empty()) throw std::runtime_error("nothing uploaded to job " + job->id);
  if (!unzipUploads_) job->uploadedFile = UnzipFirstEntry(job->uploadedArchive);
  XmlDoc doc = Parse(job->uploadedFile);
  std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BulkDataExchangeResponses xmlns=\"" +
                     std::string(kMerchantDataNamespace) + "\">\n";
  int n = 0;
  // Only direct children of the root with this name get a response; text nodes and other requests
  // are passed over. Numbering restarts with each call, the first item getting 110000000001 and
  // the second 110000000002.
  for (const xmlNode* e = xmlDocGetRootElement(doc.get())->children; e; e = e->next) {
    if (!Named(e, "AddFixedPriceItemRequest")) continue;
    const xmlNode* sku = FindElement(e->children, "SKU");
    file += "<AddFixedPriceItemResponse xmlns=\"" + std::string(kMerchantDataNamespace) + "\"><Timestamp>" +
            kTimestamp + "</Timestamp><Ack>Success</Ack><Version>1255</Version><Build>stand-in</Build><ItemID>" +
            std::to_string(110000000000 + ++n) + "</ItemID><SKU>" + (sku ? TextOf(sku) : std::string()) +
            "</SKU></AddFixedPriceItemResponse>\n";
  }
  job->responseFile = file + "</BulkDataExchangeResponses>\n";
  // A new reference for each start, so DownloadFile cannot answer it from what it cached for an
  // earlier response file.
  job->responseFileReferenceId = std::to_string(next_++);
  job->status = "InProcess";
  job->statusQuestions = 0;
  return XmlReply(SoaAnswer("startUploadJob", "1.5.0", "Success", ""));
}

Reply LmsStandIn::GetJobStatus(const RecordedRequest& r) {
  Job* job = FindJob(XmlValue(r.body, "jobId"));
  if (!job) throw std::runtime_error("no job " + XmlValue(r.body, "jobId"));
  // The first question after a start raises the count to 1 and still hears InProcess; the second
  // raises it to 2 and completes the job. A client therefore has to ask at least twice. In other
  // states the count stands still.
  if (job->status == "InProcess" && ++job->statusQuestions > 1) job->status = "Completed";
  bool done = job->status == "Completed";
  const std::string completion = done ? std::string("<completionTime>") + kTimestamp + "</completionTime>" : "";
  // The response file's reference appears only once the job is completed, and this is where the
  // client learns what to ask DownloadFile for.
  std::string profile = "<jobProfile><jobId>" + job->id + "</jobId><jobType>" + job->uploadJobType +
                        "</jobType><jobStatus>" + job->status + "</jobStatus><creationTime>" + kTimestamp +
                        "</creationTime>" + completion +
                        "<percentComplete>" + (done ? "100.0" : "50.0") + "</percentComplete>" +
                        (done ? "<fileReferenceId>" + job->responseFileReferenceId + "</fileReferenceId>" : "") +
                        "<inputFileReferenceId>" + job->inputFileReferenceId + "</inputFileReferenceId></jobProfile>";
  return XmlReply(SoaAnswer("getJobStatus", "1.5.0", "Success", profile));
}

Reply LmsStandIn::AbortJob(const RecordedRequest& r) {
  Job* job = FindJob(XmlValue(r.body, "jobId"));
  if (!job) throw std::runtime_error("no job " + XmlValue(r.body, "jobId"));
  // Every other status may be aborted. GetJobStatus advances only InProcess jobs, so its questions
  // leave an aborted one as it is.
  if (job->status == "Completed") throw std::runtime_error("job " + job->id + " is completed");
  job->status = "Aborted";
  return XmlReply(SoaAnswer("abortJob", "1.5.0", "Success", ""));
}

Reply LmsStandIn::DownloadFile(const RecordedRequest& r) {
  if (r.Header("Content-Type") != "text/xml") throw std::runtime_error("content type " + r.Header("Content-Type"));
  Job* job = FindJob(XmlValue(r.body, "taskReferenceId"));
  if (!job) throw std::runtime_error("no job " + XmlValue(r.body, "taskReferenceId"));
  const std::string reference = XmlValue(r.body, "fileReferenceId");
  auto cached = answers_.find(reference);
  // The answer is built once per reference and then repeated with the same bytes and boundary, so
  // a repeated download can be compared with the first.
  if (cached == answers_.end()) {
    // The input reference gives back the uploaded archive byte for byte as soon as there is one;
    // the response reference works only for a completed job.
    std::string archive;
    if (reference == job->inputFileReferenceId && !job->uploadedArchive.empty())
      archive = job->uploadedArchive;
    else if (reference == job->responseFileReferenceId && job->status == "Completed")
      archive = ZipOneEntry(job->id + "_responses.xml", job->responseFile);
    else
      throw std::runtime_error("no file " + reference + " in job " + job->id);
    // The ending 1 makes the boundary and the ending 2 the document part's Content-ID, so one
    // number serves both; the file part takes the next one.
    const std::string id = Hex(next_++, 26);
    const std::string boundary = "MIMEBoundaryurn_uuid_" + id + "1";
    const std::string fileId = "urn:uuid:" + Hex(next_++, 31);
    std::string xml = SoaAnswer("downloadFile", "1.1.0", "Success",
                                "<fileAttachment><Size>" + std::to_string(archive.size()) +
                                    "</Size><Data><xop:Include xmlns:xop=\"" + std::string(kXopNamespace) +
                                    "\" href=\"cid:" + fileId + "\"/></Data></fileAttachment>",
                                "<?xml version='1.0' encoding='UTF-8'?>");
    auto body = std::make_shared<std::string>();
    // The 512 bytes leave room for the delimiters and part headers, so a large archive is not
    // copied again by a growing string.
    body->reserve(archive.size() + xml.size() + 512);
    *body += "--" + boundary + "\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\n"
             "Content-Transfer-Encoding: binary\r\nContent-ID: <0.urn:uuid:" + id + "2>\r\n\r\n";
    *body += xml;
    *body += "\r\n--" + boundary + "\r\nContent-Type: application/zip\r\nContent-Transfer-Encoding: binary\r\n"
             "Content-ID: <" + fileId + ">\r\n\r\n";
    *body += archive;
    *body += "\r\n--" + boundary + "--";
    // start repeats the Content-ID of the first part, as UploadFile demands of the client's own
    // messages.
    std::string type = "multipart/related; type=\"application/xop+xml\"; boundary=\"" + boundary +
                       "\"; start=\"<0.urn:uuid:" + id + "2>\"; start-info=\"text/xml\"";
    cached = answers_.emplace(reference, Answer{std::move(body), std::move(type)}).first;
  }
  return Reply::Shared(cached->second.body, cached->second.type);
}

}  // namespace orvo::testing
