// The uploadFile request of the File Transfer client: its header lines, the multipart/related
// frame byte for byte, the document part with its XOP include, the choice of what goes as the
// file part, the boundary when a part holds the delimiter, and the failures before sending.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/apis/lms/lms_support.h"
#include "tests/support/lms_stand_in.h"
#include "tests/support/http_test_server.h"
#include "tests/support/raw_test_server.h"

namespace orvo::lms_test {
namespace {

using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

constexpr const char* kRelatedType =
    "multipart/related; boundary=MIME_boundary; type=\"application/xop+xml\"; start=\"<0.urn:uuid:4A515E9048570>\"; "
    "start-info=\"text/xml\"";
const std::string kDocumentHead =
    "Content-Type: application/xop+xml; charset=UTF-8; type=\"text/xml; charset=UTF-8\"\r\n"
    "Content-Transfer-Encoding: binary\r\n"
    "Content-ID: <0.urn:uuid:4A515E9048570>\r\n\r\n";
const std::string kFileHead =
    "Content-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: binary\r\n"
    "Content-ID: <urn:uuid:4A51606E0C0D1>\r\n\r\n";

// The body an upload of `document` and `payload` must have with `boundary`.
std::string Frame(std::string_view boundary, std::string_view document, std::string_view payload) {
  std::string b(boundary);
  return "--" + b + "\r\n" + kDocumentHead + std::string(document) + "\r\n--" + b + "\r\n" + kFileHead +
         std::string(payload) + "\r\n--" + b + "--";
}

// The document part read with libxml2: each element below the root with its namespace.
struct Element {
  std::string name, ns, text;
  std::vector<Element> children;
  std::vector<std::pair<std::string, std::string>> attributes;  // name, value (namespaced: "ns name")
};
Element Convert(const xmlNode* n) {
  Element e{reinterpret_cast<const char*>(n->name), n->ns ? reinterpret_cast<const char*>(n->ns->href) : "", "", {}, {}};
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    xmlChar* v = xmlNodeGetContent(a->children);
    e.attributes.emplace_back(reinterpret_cast<const char*>(a->name), v ? reinterpret_cast<const char*>(v) : "");
    xmlFree(v);
  }
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) e.children.push_back(Convert(c));
    if (c->type == XML_TEXT_NODE) e.text += reinterpret_cast<const char*>(c->content);
  }
  return e;
}
Element ParseDocument(std::string_view xml) {
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (!doc) {
    ADD_FAILURE() << "not well-formed: " << xml;
    return {};
  }
  Element root = Convert(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return root;
}
std::vector<std::string> Names(const Element& e) {
  std::vector<std::string> out;
  for (const Element& c : e.children) out.push_back(c.name);
  return out;
}

class Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    TeBaySession* s = ft.Session();
    s->setAppID("app");
    s->setGlobalID("EBAY-DE");
    s->setToken("dummy-token");
    s->setFileTransferUrl(server.Url("/FileTransferService"));
    ft.HTTP()->SetRetries(1);
    server.SetReply(Reply::Text(200, Answer(kNsServices, "uploadFile", "<ack>Success</ack>"), "text/xml"));
    request = ft.uploadFile().Request();
    request->taskReferenceId()->SetValue("5000000001");
    request->fileReferenceId()->SetValue("5000000002");
    data = request->fileAttachment()->Data();
  }
  std::string Sent() { return server.LastRequest().body; }
  // The file part of the last upload, split out with the boundary of its Content-Type.
  std::string SentPayload() {
    RecordedRequest r = server.LastRequest();
    auto parts = testing::SplitMultipart(r.body, testing::HeaderParameter(r.Header("Content-Type"), "boundary"));
    return parts.size() == 2 ? parts[1].body : std::string();
  }

  RawTestServer server;
  Probe<TeBayFileTransfer> ft;
  TeBayFT_UploadFileRequest* request = nullptr;
  TeBayFT_base64Binary* data = nullptr;
  ScratchDir dir;
};

TEST_F(Upload, HeaderLinesAndTheFrameByteForByte) {
  const std::string payload = testing::ZipOneEntry("feed.xml", "<BulkDataExchangeRequests/>");
  data->LoadFromString(payload);
  request->fileFormat()->SetValue(" ZIP ");
  request->fileAttachment()->Size()->SetValue(123);

  ASSERT_TRUE(ft.BuildRequest());
  EXPECT_EQ(ft.HeaderLines(),
            (std::vector<std::string>{"X-EBAY-SOA-OPERATION-NAME: uploadFile", "X-EBAY-SOA-SERVICE-VERSION: 1.1.0",
                                      "X-EBAY-SOA-GLOBAL-ID: EBAY-DE", "X-EBAY-SOA-SECURITY-TOKEN: dummy-token",
                                      std::string("Content-Type: ") + kRelatedType}));

  ASSERT_TRUE(ft.Call()) << ft.Error().EStr;
  RecordedRequest r = server.LastRequest();
  const std::string document = ft.RequestCapture();
  EXPECT_TRUE(r.body == Frame("MIME_boundary", document, payload)) << r.body;
  // On the wire: the transport's lines first, then the client's in order; one length, the body's.
  EXPECT_EQ(ServiceLines(r), (std::vector<std::string>{"X-EBAY-SOA-OPERATION-NAME: uploadFile",
                                                       "X-EBAY-SOA-SERVICE-VERSION: 1.1.0",
                                                       "X-EBAY-SOA-GLOBAL-ID: EBAY-DE",
                                                       "X-EBAY-SOA-SECURITY-TOKEN: dummy-token",
                                                       std::string("Content-Type: ") + kRelatedType}));
  EXPECT_EQ(r.headers.front().first, "Host");
  EXPECT_EQ(r.HeaderCount("Content-Length"), 1u);
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_FALSE(r.HasHeader("Expect"));

  // The document part: the request in the service's namespace, the format declared "gzip", and
  // the file element holding only the include that names the file part.
  Element root = ParseDocument(document);
  EXPECT_EQ(root.name, "uploadFileRequest");
  EXPECT_EQ(root.ns, kNsServices);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"RequesterCredentials", "taskReferenceId", "fileReferenceId",
                                                   "fileFormat", "fileAttachment"}));
  EXPECT_EQ(root.children[1].text, "5000000001");
  EXPECT_EQ(root.children[3].text, "gzip");
  const Element& attachment = root.children[4];
  EXPECT_EQ(Names(attachment), (std::vector<std::string>{"Size", "Data"}));
  EXPECT_EQ(attachment.children[0].text, "123");
  const Element& fileElement = attachment.children[1];
  ASSERT_EQ(fileElement.children.size(), 1u);
  EXPECT_EQ(fileElement.text, "");
  const Element& include = fileElement.children[0];
  EXPECT_EQ(include.name, "Include");
  EXPECT_EQ(include.ns, "http://www.w3.org/2004/08/xop/include");
  EXPECT_EQ(include.attributes, (std::vector<std::pair<std::string, std::string>>{{"href", "cid:urn:uuid:4A51606E0C0D1"}}));
  EXPECT_NE(document.find("xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""), std::string::npos) << document;

  // The caller's file object is back with its content; Size stays the caller's, and without
  // one there is none in the document. An OAuth session sends no credentials.
  EXPECT_EQ(request->fileAttachment()->Data(), data);
  EXPECT_EQ(data->Value().ToString(), payload);
  EXPECT_EQ(request->fileFormat()->Value(), "gzip");
  request->fileAttachment()->Size()->Clear();
  ft.Session()->setOAuth("oauth");
  ASSERT_TRUE(ft.Call());
  root = ParseDocument(ft.RequestCapture());
  EXPECT_EQ(Names(root), (std::vector<std::string>{"taskReferenceId", "fileReferenceId", "fileFormat",
                                                   "fileAttachment"}));
  EXPECT_EQ(Names(root.children[3]), (std::vector<std::string>{"Data"}));
  EXPECT_TRUE(Sent() == Frame("MIME_boundary", ft.RequestCapture(), payload));
}

TEST_F(Upload, EveryTransportSendsTheBodyAsItIs) {
  // Bytes no text layer may touch: NUL, CR and LF alone, high bytes, and the ZIP signature.
  const std::string payload = std::string("PK\x03\x04\0\r\n\r\xff\xfe", 10) + std::string(70000, '\n');
  data->LoadFromString(payload);
  request->fileFormat()->SetValue("zip");
  for (const char* layer :
       {"TeBayWinInetHTTPLayer", "TeBayWinHttpHTTPLayer", "TeBayWinHttpComHTTPLayer", "TeBayUrlMonHTTPLayer"}) {
    SCOPED_TRACE(layer);
    ft.HTTP()->SetLayerClassName(layer);
    ASSERT_TRUE(ft.Call()) << ft.Error().EStr;
    RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.Header("Content-Type"), kRelatedType);
    EXPECT_TRUE(r.body == Frame("MIME_boundary", ft.RequestCapture(), payload)) << r.body.size();
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
  }
}

TEST_F(Upload, WhatGoesAsTheFilePart) {
  const std::string xml = "<?xml version=\"1.0\"?><BulkDataExchangeRequests><Header/></BulkDataExchangeRequests>";
  const std::string zip = testing::ZipOneEntry("inner.xml", xml);
  const std::string gzip = testing::Gzip(xml);
  std::filesystem::create_directories(dir / "in" / "sub");
  const std::string xmlFile = (dir / "in" / "sub" / "feed.xml").string();
  const std::string zipFile = (dir / "in" / "feed.zip").string();
  WriteFile(xmlFile, xml);
  WriteFile(zipFile, zip);

  enum class Sent { kAsItIs, kPacked, kNothing };
  struct Case {
    const char* name;
    std::string value, fileName;  // the caller's Data
    const char* format;           // nullptr: null
    Sent sent;
    std::string entry;            // the packed entry's name
    std::string payload;          // what goes unchanged, and the packed entry's content
    uint16_t type = 0;            // the error class when nothing is sent
    std::string error = {};
  };
  const Case cases[] = {
      {"an XML file", "", xmlFile, nullptr, Sent::kPacked, "feed.xml", xml},
      {"an XML file declared zip", "", xmlFile, "zip", Sent::kPacked, "feed.xml", xml},
      {"a ZIP file", "", zipFile, nullptr, Sent::kAsItIs, "", zip},
      {"ZIP bytes declared gzip", zip, "", "gzip", Sent::kAsItIs, "", zip},
      {"gzip bytes declared zip", gzip, "", "zip", Sent::kAsItIs, "", gzip},
      {"ZIP bytes declared ' ZIP '", zip, "", " ZIP ", Sent::kAsItIs, "", zip},
      {"bytes without a format", xml, "dir/named.xml", nullptr, Sent::kPacked, "named.xml", xml},
      {"bytes of another format", xml, "", "xml", Sent::kPacked, "", xml},
      {"plain bytes declared zip", xml, "", "zip", Sent::kPacked, "", xml},
      {"a missing file", "", (dir / "none.xml").string(), nullptr, Sent::kNothing, "", "", 6,
       "File not found : " + (dir / "none.xml").string()},
      {"a folder", "", (dir / "in").string(), nullptr, Sent::kNothing, "", "", 6,
       "File not found : " + (dir / "in").string()},
      {"nothing at all", "", "", nullptr, Sent::kNothing, "", "", 6, "File not found : no data and no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    data->Value().Clear();
    data->LoadFromString(c.value);
    data->SetFileName(c.fileName);
    if (c.format)
      request->fileFormat()->SetValue(c.format);
    else
      request->fileFormat()->Clear();
    bool ok = ft.Call();
    EXPECT_EQ(request->fileAttachment()->Data(), data);
    if (c.sent == Sent::kNothing) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(ft.Error().EType, c.type);
      EXPECT_EQ(ft.Error().EStr, c.error);
      EXPECT_EQ(server.RequestCount(), 0u);
      EXPECT_EQ(ft.RequestCapture(), "");
      EXPECT_EQ(ft.HTTTPRequest(), "");
      continue;
    }
    ASSERT_TRUE(ok) << ft.Error().EStr;
    EXPECT_EQ(request->fileFormat()->Value(), "gzip");
    // A file read from disk stays in Data, under its name.
    EXPECT_EQ(data->Value().ToString(), c.value.empty() ? ReadFile(c.fileName) : c.value);
    EXPECT_EQ(data->FileName(), c.fileName);
    const std::string payload = SentPayload();
    if (c.sent == Sent::kAsItIs) {
      EXPECT_TRUE(payload == c.payload);
      continue;
    }
    // One deflated entry without attributes, read back by the library's reader and by ours.
    TORVOZipArchive zip;
    TMemoryStream in;
    in.Assign(payload);
    zip.LoadFromStream(in);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.File(0).Name(), c.entry);
    EXPECT_EQ(zip.File(0).Method(), 8);
    EXPECT_EQ(zip.File(0).ExternalAttributes(), 0u);
    std::string name;
    EXPECT_EQ(testing::UnzipFirstEntry(payload, &name), c.payload);
    EXPECT_EQ(name, c.entry);
  }

  // The same request again after an upload from an XML file: its bytes are packed again.
  data->Value().Clear();
  data->SetFileName(xmlFile);
  request->fileFormat()->Clear();
  ASSERT_TRUE(ft.Call());
  ASSERT_TRUE(ft.Call());
  EXPECT_EQ(testing::UnzipFirstEntry(SentPayload()), xml);

  // The packed archive passes Debian's unzip.
  if (std::system("command -v unzip > /dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
  WriteFile(dir / "sent.zip", SentPayload());
  std::string command = "cd '" + dir.path().string() + "' && unzip -qq -o sent.zip -d out";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "out" / "feed.xml"), xml);
}

TEST_F(Upload, FailuresWhileBuildingSendNothingAndPutTheFileBack) {
  // A file that exists but cannot be read: here one that a writer of this library holds (the
  // reason is in the record).
  {
    const std::string held = (dir / "held.xml").string();
    WriteFile(held, "<x/>");
    TFileStream writer(held, TFileMode::fmOpenReadWrite);
    data->SetFileName(held);
    EXPECT_FALSE(ft.Call());
    EXPECT_EQ(ft.Error().EType, 4);
    EXPECT_EQ(ft.Error().ECode, "1");
    EXPECT_EQ(ft.Error().EStr.rfind("XML Parsing Error : ", 0), 0u);
    EXPECT_NE(ft.Error().EStr.find("held.xml"), std::string::npos) << ft.Error().EStr;
    EXPECT_EQ(request->fileAttachment()->Data(), data);
    EXPECT_EQ(server.RequestCount(), 0u);
    data->SetFileName("");
  }
  // A document the writer cannot write: the caller's object of the file is back in place.
  auto* own = TeBayFT_base64Binary::Create(nullptr);
  own->LoadFromString(testing::ZipOneEntry("a", "b"));
  request->fileAttachment()->SetData(own);
  request->fileFormat()->SetValue("zip");
  request->taskReferenceId()->SetValueIsXML(true);
  request->taskReferenceId()->SetValue("<not closed");
  EXPECT_FALSE(ft.Call());
  EXPECT_EQ(ft.Error().EType, 4);
  EXPECT_EQ(ft.Error().EStr, "XML Parsing Error : XWSDLObjectToXMLDocument : SAX Parsing Exception");
  EXPECT_EQ(request->fileAttachment()->Data(), own);
  EXPECT_EQ(own->Value().ToString(), testing::ZipOneEntry("a", "b"));
  EXPECT_EQ(ft.RequestCapture(), "");
  EXPECT_EQ(ft.HTTTPRequest(), "");
  EXPECT_EQ(ft.FHTTPLayer->getRequestHeaderList().Count(), 0);
  EXPECT_EQ(server.RequestCount(), 0u);
  delete own;
  EXPECT_EQ(request->fileAttachment()->Data(), data);  // the property's own object again
}

TEST_F(Upload, APartHoldingTheDelimiterGetsABoundaryOfItsOwn) {
  testing::HttpTestServer services;
  testing::LmsStandIn lms;
  lms.Install(services);
  ft.Session()->setFileTransferUrl(services.Url("/FileTransferService"));
  TeBayBulkData bd;
  bd.Session()->setAppID("app");
  bd.Session()->setGlobalID("EBAY-DE");
  bd.Session()->setToken("dummy-token");
  bd.Session()->setBulkDataUrl(services.Url("/BulkDataExchangeService"));
  bd.createUploadJob().Request()->uploadJobType()->SetValue("AddFixedPriceItem");
  ASSERT_TRUE(bd.Call()) << bd.Error().EStr;
  request->taskReferenceId()->SetValue(bd.createUploadJob().Response()->jobId()->Value());
  request->fileReferenceId()->SetValue(bd.createUploadJob().Response()->fileReferenceId()->Value());

  // A stored entry keeps the text as it is in the archive.
  const std::string content = "<x>\r\n--MIME_boundary--\r\n</x>";
  const std::string payload = testing::ZipOneEntry("clash.xml", content, 0);
  data->LoadFromString(payload);
  request->fileFormat()->SetValue("zip");
  ASSERT_TRUE(ft.Call()) << ft.Error().EStr << ::testing::PrintToString(lms.Refusals());
  ASSERT_EQ(lms.Jobs().size(), 1u);
  EXPECT_EQ(lms.Jobs()[0].uploadedArchive, payload);
  EXPECT_EQ(lms.Jobs()[0].uploadedFile, content);
  const testing::RecordedRequest r = services.LastRequest();
  const std::string type = r.Header("Content-Type");
  const std::string boundary = testing::HeaderParameter(type, "boundary");
  ASSERT_EQ(boundary.size(), std::string("MIME_boundary_").size() + 32) << type;
  EXPECT_EQ(boundary.rfind("MIME_boundary_", 0), 0u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEF", 14), std::string::npos) << boundary;
  EXPECT_TRUE(r.body == Frame(boundary, ft.RequestCapture(), payload));

}

}  // namespace
}  // namespace orvo::lms_test
