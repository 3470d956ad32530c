// The downloadFile answer of the File Transfer client, through the default transport against a
// loopback server: the corpus answer, answers made from it by one change each, and the file
// names taken from archive entries.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/apis/lms/lms_support.h"
#include "tests/base/zip/zip_test_support.h"
#include "tests/support/corpus.h"
#include "tests/support/corpus_round_trip.h"
#include "tests/support/http_test_server.h"
#include "tests/support/lms_stand_in.h"

namespace orvo::lms_test {
namespace {

using testing::HttpTestServer;
using testing::MimePart;
using testing::Reply;
using ziptest::RawArchive;
using ziptest::RawEntry;

// Registered while the program's statics are built, which is before the tests are run. Google Test
// takes ownership of the environment, so it must not be deleted here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

std::filesystem::path Corpus() { return corpus::CorpusRoot(); }

// The corpus answer taken apart, and put together again with other parts.
struct CorpusAnswer {
  // The raw bytes stay beside the parts so that a reassembled answer can be compared with them.
  std::string raw;
  std::string boundary;
  MimePart document, file;

  // The headers of both parts are kept and the bodies replaced. The line end before a delimiter
  // belongs to the delimiter, not to the body, and nothing follows the last two dashes. Changing
  // any of this breaks the byte comparison in SetUp.
  std::string With(std::string_view xml, std::string_view archive) const {
    // A line end follows each header and one more makes the empty line that separates the headers
    // from the body.
    auto head = [](const MimePart& p) {
      std::string h;
      for (const auto& [name, value] : p.headers) h += name + ": " + value + "\r\n";
      return h + "\r\n";
    };
    return "--" + boundary + "\r\n" + head(document) + std::string(xml) + "\r\n--" + boundary + "\r\n" + head(file) +
           std::string(archive) + "\r\n--" + boundary + "--";
  }
  // The document part with its acknowledgement and what follows it replaced.
  std::string Document(std::string_view ack, std::string_view errors = {}) const {
    // Works on a copy, so the stored part serves every case. The 18 is the length of
    // "<ack>Success</ack>", 5 + 7 + 6. The text has to be there: if it were not found, replace
    // would throw std::out_of_range. Errors, when given, land directly behind the acknowledgement.
    std::string xml = document.body;
    size_t at = xml.find("<ack>Success</ack>");
    return xml.replace(at, 18, "<ack>" + std::string(ack) + "</ack>" + std::string(errors));
  }
};

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path mime = Corpus() / "filetransfer" / "downloadFileResponse-mtom-multipart-with-zip.mime";
    ORVO_SKIP_WITHOUT_CORPUS(mime);
    answer.raw = ReadFile(mime);
    // The answer starts with its first delimiter line. For "--abc\r\n" the line end is found at 5,
    // and 5 - 2 = 3 characters from position 2 give "abc", the boundary without its dashes.
    answer.boundary = answer.raw.substr(2, answer.raw.find("\r\n") - 2);
    auto parts = testing::SplitMultipart(answer.raw, answer.boundary);
    // Must hold before the two parts are taken by index.
    ASSERT_EQ(parts.size(), 2u);
    answer.document = parts[0];
    answer.file = parts[1];
    // Taking apart and putting together must give the same bytes. After that, a different outcome
    // in a test comes from the part it changed and not from the reassembly. A fatal failure in
    // SetUp keeps the test body from running.
    ASSERT_EQ(answer.With(answer.document.body, answer.file.body), answer.raw);

    TeBaySession* s = ft.Session();
    s->setAppID("app");
    s->setFileTransferUrl(server.Url("/FileTransferService"));
    ft.HTTP()->SetRetries(1);
    TeBayFT_DownloadFileRequest* r = ft.downloadFile().Request();
    r->taskReferenceId()->SetValue("50010693675");
    r->fileReferenceId()->SetValue("50010788215");
  }
  // Sets the reply first and then makes one call, returning its result. The content type names the
  // corpus boundary whatever the body is, so the plain documents and the broken answers below are
  // announced as multipart too.
  bool Serve(const std::string& body) {
    server.SetReply(Reply::Text(200, body, "multipart/related; type=\"application/xop+xml\"; boundary=\"" +
                                               answer.boundary + "\""));
    return ft.Call();
  }
  TeBayFT_DownloadFileResponse* Response() { return ft.downloadFile().Response(); }
  TeBayFT_base64Binary* File() { return Response()->fileAttachment()->Data(); }

  CorpusAnswer answer;
  // Members are destroyed in reverse order, so the client goes before the server it talks to.
  HttpTestServer server;
  Probe<TeBayFileTransfer> ft;
};

TEST_F(Download, TheCorpusAnswerGivesItsFile) {
  ASSERT_TRUE(Serve(answer.raw)) << ft.Error().EStr;
  EXPECT_EQ(ft.Error().EType, 0);
  EXPECT_EQ(File()->FileName(), "50010693675_responses.xml");
  // After the call, Size holds the number of unpacked bytes and no longer the number that the
  // document stated.
  EXPECT_EQ(Response()->fileAttachment()->Size()->Value(), 1465);  // the document said 606
  EXPECT_FALSE(File()->Encode());
  // The stream is left at its start, so it can be read straight away, as LoadFromStream does
  // further down.
  EXPECT_EQ(File()->Value().Position(), 0);
  const std::string expected =
      ReadFile(Corpus() / "merchantdata" / "BulkDataExchangeResponses-AddFixedPriceItem-failure-14004-it.xml");
  // Compared inside EXPECT_TRUE, so a mismatch does not print two whole files.
  EXPECT_TRUE(File()->Value().View() == expected);
  // Two captures are kept: ResponseCapture has the XML document of the first part alone,
  // HTTTPResponse the complete multipart body as received.
  EXPECT_EQ(ft.ResponseCapture(), ReadFile(Corpus() / "filetransfer" / "downloadFileResponse-root-part.xml"));
  EXPECT_TRUE(ft.HTTTPResponse() == answer.raw);
  EXPECT_EQ(Response()->ack()->Value(), "Success");
  EXPECT_EQ(Response()->version()->Value(), "1.1.0");

  // The file is the service's response file: two failed entries with the Italian message.
  auto responses = TeBayMD_BulkDataExchangeResponses::Make();
  responses->LoadFromStream(File()->Value());
  ASSERT_EQ(responses->AddFixedPriceItemResponse()->Count(), 2);
  for (TeBayMD_AddFixedPriceItemResponseType* r : *responses->AddFixedPriceItemResponse()) {
    EXPECT_EQ(r->Ack()->Value(), "Failure");
    ASSERT_EQ(r->Errors()->Count(), 1);
    EXPECT_EQ(r->Errors()->Get(0)->ErrorCode()->Value(), "14004");
    EXPECT_EQ(r->Errors()->Get(0)->ShortMessage()->Value(), "Errore. Versione Schema client non compatibile.");
  }
}

TEST_F(Download, OutcomeOfAnswersMadeFromTheCorpusAnswer) {
  const std::string& xml = answer.document.body;
  const std::string& zip = answer.file.body;
  auto archive = [](std::vector<RawEntry> entries) {
    RawArchive a;
    a.entries = std::move(entries);
    return a.Build();
  };
  // The severity is Warning in this one block, which serves both the warning and the failure case.
  // The outcome follows the acknowledgement instead: with Warning the call succeeds with type 1,
  // with Failure it fails with type 2.
  const std::string error =
      "<errorMessage><error><errorId>17</errorId><severity>Warning</severity><message>m</message></error></errorMessage>";
  // 5000 bytes, chosen against the ceiling of 4096 in one case below; under the default ceiling
  // the same content is accepted.
  const std::string bigger(5000, 'b');
  // In an accepted case an empty file or fileName stands for the content or name of the corpus
  // archive, which is how the warning case uses them. The ceiling comes last with a default, so
  // that a single case has to name it.
  struct Case {
    const char* name;
    std::string body;
    bool result;
    uint16_t type;
    std::string text;      // the record's text; for entry 4 its start
    std::string file;      // the file's content when one arrives
    std::string fileName;
    uint64_t ceiling = kZipDefaultMaxUncompressedSize;
  };
  // The start of a delimiter line, for the broken answers that With cannot build because it always
  // writes a complete frame.
  const std::string L = "--" + answer.boundary;
  // Type 0 is success, 1 a warning, 2 a failure reported by the service and 4 an answer that could
  // not be processed. Of several entries the first is the one delivered. A plain document can
  // still report a failure, but with success it counts as unprocessable, since the file is
  // missing.
  const Case cases[] = {
      {"an archive of two entries", answer.With(xml, archive({RawEntry("first.xml", "<a/>"), RawEntry("second.xml", "<b/>")})),
       true, 0, "", "<a/>", "first.xml"},
      {"a stored entry", answer.With(xml, archive({RawEntry("s.xml", "stored bytes", 0)})), true, 0, "", "stored bytes",
       "s.xml"},
      {"an entry with its sizes after the data", answer.With(xml, archive({RawEntry("d.xml", bigger).Described(true)})),
       true, 0, "", bigger, "d.xml"},
      {"sizes after the data, the central record stating 0 bytes and CRC 0",
       answer.With(xml, archive({RawEntry("d.xml", bigger).Described(true).CentralStating(0, 0, 0)})), false, 4,
       "XML Parsing Error", "", ""},
      {"sizes after the data, the descriptor stating another CRC",
       answer.With(xml, archive({[&] {
         // The entry is built first so that its true values can be asked for. Flipping the lowest
         // bit gives a CRC that is certain to differ, while both sizes stay right, leaving the CRC
         // as the one thing to object to.
         RawEntry e = RawEntry("d.xml", bigger).Described(false);
         return e.DescriptorStating(e.CrcValue() ^ 1, e.CompressedValue(), e.UncompressedValue());
       }()})),
       false, 4, "XML Parsing Error", "", ""},
      {"a warning", answer.With(answer.Document("Warning", error), zip), true, 1, "EBAY Warning : m", "", ""},
      {"a failure", answer.With(answer.Document("Failure", error), zip), false, 2, "EBAY Error : m", "", ""},
      {"a second part that is no archive", answer.With(xml, "plain text, no archive"), false, 4, "XML Parsing Error", "",
       ""},
      {"an archive without entries", answer.With(xml, RawArchive().Build()), false, 4, "XML Parsing Error", "", ""},
      {"a truncated archive", answer.With(xml, zip.substr(0, zip.size() / 2)), false, 4, "XML Parsing Error", "", ""},
      {"a CRC mismatch", answer.With(xml, archive({RawEntry("c.xml", "content").WithCrc(1)})), false, 4,
       "XML Parsing Error", "", ""},
      {"compression method 12", answer.With(xml, [&] {
         RawEntry e("m.xml", "content", 12);
         e.data = "BZh91AY";
         return archive({e});
       }()),
       false, 4, "XML Parsing Error", "", ""},
      {"an entry past the ceiling", answer.With(xml, archive({RawEntry("big.xml", bigger)})), false, 4,
       "XML Parsing Error", "", "", 4096},
      {"no line end at all", L + " no line end", false, 4, "XML Parsing Error", "", ""},
      {"no end of the first part's headers", L + "\r\nContent-Type: application/xop+xml\r\n" + xml, false, 4,
       "XML Parsing Error", "", ""},
      {"no closing delimiter of the first part", L + "\r\nContent-ID: <x>\r\n\r\n" + xml + "\r\n" + zip, false, 4,
       "XML Parsing Error", "", ""},
      {"no end of the second part's headers",
       L + "\r\nContent-ID: <x>\r\n\r\n" + xml + "\r\n" + L + "\r\nContent-Type: application/zip\r\n" + zip, false, 4,
       "XML Parsing Error", "", ""},
      {"line ends only", "\r\n\r\n\r\n\r\n", false, 4, "XML Parsing Error", "", ""},
      {"two dashes", "--", false, 4, "XML Parsing Error", "", ""},
      {"an empty answer", "", false, 4, "XML Parsing Error", "", ""},
      {"a plain document with a failure", answer.Document("Failure", error), false, 2, "EBAY Error : m", "", ""},
      {"a plain document with success", xml, false, 4, "XML Parsing Error", "", ""},
  };
  // The cases share one client, so a call also has to clear what the previous one left. The first
  // refused answer comes right after three accepted ones, and its checks would see their file or
  // document if anything had stayed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in every pass, because the 4096 of one case would otherwise hold for those after it.
    ft.SetMaxUnpackedSize(c.ceiling);
    EXPECT_EQ(Serve(c.body), c.result);
    TORVOError e = ft.Error();
    EXPECT_EQ(e.EType, c.type);
    if (c.type == 4) {
      // Searching backwards from position 0 can match only at the very start, so this asks whether
      // the message begins with the text; what follows it is free to vary.
      EXPECT_EQ(e.EStr.rfind(c.text, 0), 0u) << e.EStr;
      EXPECT_EQ(e.ECode, "2");
      // Nothing of the answer stays: the response, the captured document and the raw answer.
      EXPECT_TRUE(Response()->IsNull());
      EXPECT_EQ(ft.ResponseCapture(), "");
      EXPECT_EQ(ft.HTTTPResponse(), "");
      continue;
    }
    EXPECT_EQ(e.EStr, c.text);
    // The code is the errorId of the error block, 17. Success has no code to compare.
    if (c.type == 1 || c.type == 2) {
      EXPECT_EQ(e.ECode, "17");
    }
    // Unlike an unprocessable answer, one that the service itself marked as failed keeps its raw
    // text.
    EXPECT_TRUE(ft.HTTTPResponse() == c.body);
    // The failure case made with the corpus archive does carry a file, and the file is still not
    // unpacked.
    if (!c.result) {
      EXPECT_EQ(File()->Value().Size(), 0);
      continue;
    }
    // Accepted: the file arrives, a warned one too.
    const std::string file = c.file.empty()
                                 ? ReadFile(Corpus() / "merchantdata" /
                                            "BulkDataExchangeResponses-AddFixedPriceItem-failure-14004-it.xml")
                                 : c.file;
    EXPECT_TRUE(File()->Value().View() == file) << File()->Value().Size();
    EXPECT_EQ(File()->FileName(), c.fileName.empty() ? "50010693675_responses.xml" : c.fileName);
    // The size follows the delivered content: "<a/>" gives 4 and the long entry 5000, although the
    // document part is the same in both.
    EXPECT_EQ(Response()->fileAttachment()->Size()->Value(), static_cast<int64_t>(file.size()));
  }
}

// Slash and backslash both separate components, so "../../etc/x" gives x and "a\b\c.xml" gives
// c.xml. An empty name results when nothing follows the last separator, when the last component is
// "." or "..", or when the name holds a control character such as 0x01, NUL or 0x7F.
TEST_F(Download, FileNamesAreTheLastPathComponentOfTheEntryName) {
  const struct {
    // A std::string and not a plain pointer, because one entry name has a NUL inside; it is built
    // with its length of 8, which a pointer would cut to 3.
    std::string entry, fileName;
  } cases[] = {
      {"../../etc/x", "x"},     {"/abs/y", "y"},         {"a\\b\\c.xml", "c.xml"}, {"plain.xml", "plain.xml"},
      {"..", ""},               {".", ""},               {"", ""},                 {"dir/", ""},
      {"a/..", ""},             {"bad\x01name", ""},     {std::string("nul\0.xml", 8), ""}, {"del\x7F", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    RawArchive a;
    a.entries.push_back(RawEntry(c.entry, "content"));
    // A name that comes out empty does not fail the call; the content is delivered all the same.
    ASSERT_TRUE(Serve(answer.With(answer.document.body, a.Build()))) << ft.Error().EStr;
    EXPECT_EQ(File()->FileName(), c.fileName);
    EXPECT_EQ(File()->Value().ToString(), "content");
  }
}

// The component with its abort flag set as the file is about to be unpacked, as an Abort from
// another thread would set it then.
class AbortingAtTheFile : public Probe<TeBayFileTransfer> {
 protected:
  // The flag is set before the base class is called. The other way round, the base would have
  // unpacked the file before seeing it.
  void AnswerAccepted(TMemoryStream& answer, const TAnswerDocument& parts, TXWSDLClass* response) override {
    FAbort = true;
    Probe<TeBayFileTransfer>::AnswerAccepted(answer, parts, response);
  }
};

TEST_F(Download, AnAbortStopsTheUnpackingAndFailsTheCall) {
  // 64 MiB that take a few hundred compressed bytes, in the answer's archive.
  RawArchive a;
  a.entries.push_back(RawEntry("big.xml", std::string(64 << 20, 'b')));
  const std::string body = answer.With(answer.document.body, a.Build());
  // A separate component, so the settings that the fixture made on its own client are repeated
  // here. Serve cannot be used either, as it calls the fixture's client.
  AbortingAtTheFile aborting;
  aborting.Session()->setAppID("app");
  aborting.Session()->setFileTransferUrl(server.Url("/FileTransferService"));
  aborting.HTTP()->SetRetries(1);
  aborting.downloadFile().Request()->taskReferenceId()->SetValue("1");
  server.SetReply(Reply::Text(200, body, "multipart/related; boundary=\"" + answer.boundary + "\""));
  EXPECT_FALSE(aborting.Call());
  EXPECT_EQ(aborting.Error().EStr, "Operation Aborted");
  // An aborted call leaves no partial file behind.
  EXPECT_EQ(aborting.downloadFile().Response()->fileAttachment()->Data()->Value().Size(), 0);

  // The same answer without the abort gives the whole file.
  ft.SetMaxUnpackedSize(uint64_t{1} << 30);
  ASSERT_TRUE(Serve(body)) << ft.Error().EStr;
  EXPECT_EQ(File()->Value().Size(), int64_t{64} << 20);
}

}  // namespace
}  // namespace orvo::lms_test
