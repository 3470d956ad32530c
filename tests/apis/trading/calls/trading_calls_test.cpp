// Trading calls through the default transport against loopback servers: the headers and
// bodies on the wire, the outcome of every kind of answer, aborts, the picture service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/msg/pump.h>
#include "tests/support/raw_test_server.h"

namespace orvo {
namespace {

using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;

// GoogleTest runs this SetUp once before the first test and TearDown once after the last, so the
// trading units stay initialized across all fixtures and no test has to do it.
class Env : public ::testing::Environment {
 public:
  void SetUp() override { TradingUnits_Initialize(); }
  void TearDown() override { TradingUnits_Finalize(); }
};
// Registration happens while this constant is initialized, before main runs the tests. GoogleTest
// takes ownership of the pointer and deletes it, so nothing here may.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

constexpr const char* kNs = "xmlns=\"urn:ebay:apis:eBLBaseComponents\"";

// Builds an answer document around inner: Answer("GetUser", "<Ack>Success</Ack>") gives a
// GetUserResponse root with the namespace and the Ack inside. The text goes in unescaped, so inner
// has to be well-formed markup unless a test wants a parse failure.
std::string Answer(std::string_view call, std::string_view inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + std::string(call) + "Response " + kNs + ">" +
         std::string(inner) + "</" + std::string(call) + "Response>";
}

// Each test gets a new fixture object, hence its own server and component. Session values,
// captures and errors of one test cannot reach the next.
class TradingCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    TeBaySession* s = trading.Session();
    s->setDevID("dev");
    s->setAppID("app");
    s->setCertID("cert");
    s->setToken("tok");
    s->setSiteID(77);
    // Both services point at the same loopback server and differ by path alone, so RequestCount()
    // covers trading calls and picture uploads together.
    s->setTradingUrl(server.Url("/ws/api.dll"));
    s->setEPSURL(server.Url("/eps"));
    trading.HTTP()->SetRetries(1);
  }
  // The lines of a request that the service defines, in the order they arrived.
  static std::vector<std::string> ServiceHeaders(const RecordedRequest& r) {
    // Headers that the transport adds for itself, such as Content-Length, are dropped. The arrival
    // order is kept and names are compared case-sensitively, so an equality check on the result
    // also pins order and spelling.
    std::vector<std::string> lines;
    for (const auto& [name, value] : r.headers)
      if (name.rfind("X-EBAY-API-", 0) == 0 || name == "XML-ENGINE-VENDOR" || name == "Content-Type")
        lines.push_back(name + ": " + value);
    return lines;
  }
  // Declared before the component so that it is destroyed after it: members go in reverse order,
  // and the server is still there while trading shuts down.
  RawTestServer server;
  TeBayTrading trading;
};

TEST_F(TradingCalls, HeaderListsInOrderWithAndWithoutOAuth) {
  // The reply is set once and serves all three calls of this test.
  server.SetReply(Reply::Text(200, Answer("GeteBayOfficialTime", "<Ack>Success</Ack>"), "text/xml"));
  trading.GeteBayOfficialTime().Request();
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  std::string vendor = "XML-ENGINE-VENDOR: " + http::UserAgent();
  // The values come from SetUp: site 77, and the certificate line joins the three keys as
  // dev;app;cert. The compatibility level is not set by the fixture, so this entry has to follow
  // the component's default.
  std::vector<std::string> without{"X-EBAY-API-COMPATIBILITY-LEVEL: 1423", "X-EBAY-API-CALL-NAME: GeteBayOfficialTime",
                                   "X-EBAY-API-SITEID: 77", vendor, "X-EBAY-API-SESSION-CERTIFICATE: dev;app;cert",
                                   "X-EBAY-API-DEV-NAME: dev", "X-EBAY-API-APP-NAME: app",
                                   "X-EBAY-API-CERT-NAME: cert", "Content-Type: text/xml"};
  RecordedRequest r = server.LastRequest();
  EXPECT_EQ(ServiceHeaders(r), without);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/ws/api.dll");
  // The capture offered to callers must equal the body that was sent, byte for byte.
  EXPECT_EQ(r.body, std::string(trading.HTTTPRequest()));
  EXPECT_NE(r.body.find("<RequesterCredentials><eBayAuthToken>tok</eBayAuthToken></RequesterCredentials>"),
            std::string::npos);
  EXPECT_EQ(r.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><GeteBayOfficialTimeRequest", 0), 0u);
  // The request built above is sent again; only the session changes. The token adds one line in
  // front and leaves the order of the others alone.
  for (const char* oauth : {"oauth-token", "  "}) {
    trading.Session()->setOAuth(oauth);
    ASSERT_TRUE(trading.Call());
    std::vector<std::string> with = without;
    with.insert(with.begin(), "X-EBAY-API-IAF-TOKEN: " + std::string(oauth));
    if (std::string(oauth) == "  ") with.front() = "X-EBAY-API-IAF-TOKEN: ";  // a blank value arrives empty
    EXPECT_EQ(ServiceHeaders(server.LastRequest()), with) << "'" << oauth << "'";
  }
  // An OAuth token of blanks still sends the IAF line, and the document keeps the credentials.
  EXPECT_NE(server.LastRequest().body.find("RequesterCredentials"), std::string::npos);
}

TEST_F(TradingCalls, MultipartBodyForBinaryContent) {
  server.SetReply(Reply::Text(200, Answer("UploadSiteHostedPictures", "<Ack>Success</Ack>"), "text/xml"));
  TeBayT_UploadSiteHostedPicturesRequest* req = trading.UploadSiteHostedPictures().Request();
  req->PictureName()->SetValue("pic");
  // The explicit length carries the value past the embedded NUL; built from the bare literal, the
  // string would end after four bytes. The expected body below needs the same length.
  req->PictureData()->LoadFromString(std::string("\x89PNG\0\1bytes", 10));
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  RecordedRequest r = server.LastRequest();
  std::string ct = r.Header("Content-Type");
  ASSERT_EQ(ct.rfind("multipart/form-data; boundary=", 0), 0u) << ct;
  // The boundary differs from request to request, so it is read back from the header, checked for
  // its form of 32 upper-case hex digits, and then used to build the expected body.
  std::string b = ct.substr(std::string("multipart/form-data; boundary=").size());
  EXPECT_EQ(b.size(), 32u);
  EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  TMemoryStream captured;
  // The document is taken from the component instead of being spelled out, so the comparison below
  // pins the multipart framing around it and not the XML itself.
  trading.XMLRequestToStream(&captured, true, "UTF-8", false);
  // Two parts, XML first and DATA second. Each content is followed by an empty line before the
  // next delimiter, and the last delimiter ends in two extra dashes. A single missing CRLF fails
  // the comparison.
  std::string want = "--" + b + "\r\nContent-Disposition: form-data; name=\"XML\"\r\n"
                     "Content-Type: text/plain; charset=US-ASCII\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                     captured.ToString() + "\r\n\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"DATA\"\r\n"
                     "Content-Type: application/octet-stream; charset=ISO-8859-1\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                     std::string("\x89PNG\0\1bytes", 10) + "\r\n\r\n--" + b + "--\r\n";
  EXPECT_EQ(r.body, want);
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(want.size()));
  // The document keeps an empty element where the picture belongs; the bytes travel in the DATA
  // part.
  EXPECT_NE(captured.ToString().find("<PictureData/>"), std::string::npos);
  ASSERT_TRUE(trading.Call());
  EXPECT_NE(server.LastRequest().Header("Content-Type"), ct);  // a new boundary per request
}

// One row of the table below: the answer body, then what Call() returns and the EType, ECode and
// EStr of the error it leaves. The defaults let rows without user values stop early.
struct Outcome {
  const char* name;
  std::string body;
  bool result;
  uint16_t type;
  const char* code;
  const char* text;
  bool detailFollows = false;  // the text is followed by " : " and a reason
  // The user's id and e-mail address read from the answer.
  const char* userID = "";
  const char* email = "";
};

TEST_F(TradingCalls, OutcomeOfEveryKindOfAnswer) {
  // The long message is there to show that it stays out of the error text: the rows expect the
  // short one after the prefix.
  auto errors = [](const char* code, const char* shortMsg) {
    return std::string("<Errors><ShortMessage>") + shortMsg + "</ShortMessage><LongMessage>long</LongMessage><ErrorCode>" +
           code + "</ErrorCode></Errors>";
  };
  // Ack decides the outcome. Success gives type 0, Warning still returns true but with type 1, and
  // the other values, even "success" in lower case, fail with type 2. Without an Errors element
  // the code is "1" and the text is the bare prefix; without an Ack the code is "2" and the text
  // names the call.
  const Outcome cases[] = {
      {"success", Answer("GetUser", "<Ack>Success</Ack>"), true, 0, "0", ""},
      {"warning", Answer("GetUser", "<Ack>Warning</Ack>" + errors("21917", "Deprecated")), true, 1, "21917",
       "EBAY Warning : Deprecated"},
      {"failure", Answer("GetUser", "<Ack>Failure</Ack>" + errors("931", "Auth token is invalid.")), false, 2, "931",
       "EBAY Error : Auth token is invalid."},
      {"partial", Answer("GetUser", "<Ack>PartialFailure</Ack>" + errors("1", "Partly")), false, 2, "1",
       "EBAY Error : Partly"},
      {"lower case", Answer("GetUser", "<Ack>success</Ack>" + errors("2", "case")), false, 2, "2", "EBAY Error : case"},
      {"failure without errors", Answer("GetUser", "<Ack>Failure</Ack>"), false, 2, "1", "EBAY Error"},
      {"warning without errors", Answer("GetUser", "<Ack>Warning</Ack>"), true, 1, "1", "EBAY Warning"},
      {"no ack", Answer("GetUser", "<Timestamp>2024-01-01T00:00:00Z</Timestamp>"), false, 2, "2",
       "Call not supported by server : GetUser"},
      {"not xml", "<html>gateway</html", false, 4, "2", "XML Parsing Error", true},
      {"values read", Answer("GetUser", "<Ack>Success</Ack><User><UserID>u1</UserID><Email>e@x</Email></User>"), true,
       0, "0", "", false, "u1", "e@x"},
      // Only answers converted from JSON carry a value in a "Value" child: an XML service skips it.
      {"a Value element of a value is no text of it",
       Answer("GetUser", "<Ack>Success</Ack><User><UserID><Value>u1</Value></UserID><Email>e@x</Email></User>"), true,
       0, "0", "", false, "", "e@x"},
  };
  // All rows run on one component, so each round also checks that nothing is left from the one
  // before: the last row expects an empty user id right after a row that read "u1".
  for (const Outcome& c : cases) {
    server.SetReply(Reply::Text(200, c.body, "text/xml"));
    // Asking for the request makes GetUser the call that Call() sends.
    trading.GetUser().Request();
    bool result = trading.Call();
    TORVOError e = trading.Error();
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(e.EType, c.type) << c.name;
    EXPECT_EQ(e.ECode, c.code) << c.name;
    // The wording of the reason belongs to the parser, so only the prefix and the separator are
    // compared.
    if (c.detailFollows)
      EXPECT_EQ(e.EStr.rfind(std::string(c.text) + " : ", 0), 0u) << c.name << ": " << e.EStr;
    else
      EXPECT_EQ(e.EStr, c.text) << c.name;
    TMemoryStream capture;
    trading.HTTPResponseToStream(&capture);
    // An answer that cannot be parsed leaves no response capture and a null response object. Other
    // answers, service errors included, are kept exactly as received.
    if (c.type == 4) {
      EXPECT_EQ(capture.Size(), 0) << c.name;
      EXPECT_TRUE(trading.GetUser().Response()->IsNull()) << c.name;
      EXPECT_EQ(trading.XMLResponse(false, false), u"") << c.name;
    } else {
      EXPECT_EQ(capture.ToString(), c.body) << c.name;
    }
    // The request capture survives each outcome, including a parse failure of the answer.
    EXPECT_FALSE(trading.XMLRequest(false, false).empty()) << c.name;
    const TeBayT_UserType* user = trading.GetUser().Response()->User();
    // Null is turned into an empty string so that an element the answer lacks matches the default
    // "" of the row.
    auto text = [](const TXWSDLType* v) { return v->IsNull() ? std::string() : v->GetW3CValue(); };
    EXPECT_EQ(text(user->UserID()), c.userID) << c.name;
    EXPECT_EQ(text(user->Email()), c.email) << c.name;
  }
}

// A call view hands out its response for reading: the answer's elements are the response's own
// objects, those it did not hold read as null stand-ins, and reading builds nothing; writing
// through the view's Response() afterwards builds as before.
TEST_F(TradingCalls, AnAnswerReadThroughConstResponseBuildsNothing) {
  // The second item holds nothing but its ItemID, which makes its title, status and price the
  // elements to be read without being built.
  server.SetReply(Reply::Text(
      200,
      Answer("GetSellerList",
             "<Ack>Success</Ack><ItemArray><Item><ItemID>1</ItemID><Title>pen</Title><SellingStatus>"
             "<CurrentPrice currencyID=\"USD\">4.5</CurrentPrice></SellingStatus></Item><Item><ItemID>2</ItemID></Item>"
             "</ItemArray>"),
      "text/xml"));
  trading.GetSellerList().Request()->Pagination()->EntriesPerPage()->SetValue(200);
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  const TeBayT_GetSellerListResponse* answer = trading.GetSellerList().ConstResponse();
  // Both accessors must return the same object; a copy would make the checks on building below
  // meaningless.
  ASSERT_EQ(answer, trading.GetSellerList().Response());
  // Taken before the first read and compared after the last one, so memory reserved by a read in
  // between shows up as a difference.
  const size_t reserved = answer->TreeRegion().ReservedBytes();
  std::vector<std::string> read;
  // For item 2 the chain runs through a missing SellingStatus down to currencyID without a null
  // check, and each TryGetValue returns its default, which gives "2 - 0.000000 -". For item 1,
  // std::to_string prints 4.5 as 4.500000.
  for (const TeBayT_ItemType* item : *answer->ItemArray()->Item())
    read.push_back(item->ItemID()->TryGetValue("") + " " + item->Title()->TryGetValue("-") + " " +
                   std::to_string(item->SellingStatus()->CurrentPrice()->TryGetValue(0.0)) + " " +
                   item->SellingStatus()->CurrentPrice()->currencyID()->TryGetValue("-"));
  EXPECT_EQ(read, (std::vector<std::string>{"1 pen 4.500000 USD", "2 - 0.000000 -"}));
  const TeBayT_ItemType* second = answer->ItemArray()->Item()->Get(1);
  EXPECT_TRUE(second->Title()->IsAbsent());
  EXPECT_TRUE(second->SellingStatus()->IsAbsent());
  EXPECT_TRUE(answer->PaginationResult()->TotalNumberOfEntries()->IsNull());
  EXPECT_EQ(answer->Errors()->Count(), 0);
  EXPECT_EQ(answer->TreeRegion().ReservedBytes(), reserved);
  // A second check on the same rule: a small child could fit into memory that is already reserved
  // and leave the byte count unchanged, so the class-typed properties are also asked one by one
  // whether a child was built.
  for (const PropInfo* p : CollectObjectProps(second->ClassType()))
    if (p->type->Has(kClassSchema) && TXWSDLClass::BuiltChild(second, *p)) {
      EXPECT_EQ(std::string_view(p->name), "ItemID");  // the one element the item held
    }
  // Through the view's Response() the element is built, and the const view then reads it.
  trading.GetSellerList().Response()->ItemArray()->Item()->Get(1)->Title()->SetValue("ink");
  // The pointer was fetched before the write and stays valid: building the title changes the item
  // in place.
  EXPECT_FALSE(second->Title()->IsAbsent());
  EXPECT_EQ(second->Title()->Value(), "ink");
}

// An answer that cannot be read says why: where the parser stopped, or what it refused.
TEST_F(TradingCalls, XmlFailuresOfAnAnswerSayWhy) {
  using namespace std::string_literals;
  const struct {
    std::string body;
    const char* reasonPart;
  } cases[] = {
      {"<html>gateway</html", "(line 1, column "},
      {"<GetUserResponse>\n<Ack>Success</Ack>\n</GetUser>", "(line 3, column "},
      {"<!DOCTYPE r [<!ENTITY e \"boom\">]><GetUserResponse>&e;</GetUserResponse>", "DOCTYPE"},
      {Answer("GetUser", "<Ack>Success</Ack>") + "\0<junk"s, "NUL"},
  };
  for (const auto& c : cases) {
    server.SetReply(Reply::Text(200, c.body, "text/xml"));
    trading.GetUser().Request();
    EXPECT_FALSE(trading.Call());
    TORVOError e = trading.Error();
    EXPECT_EQ(e.EType, etXMLError);
    EXPECT_EQ(e.ECode, "2");
    EXPECT_EQ(e.EStr.rfind("XML Parsing Error : ", 0), 0u) << e.EStr;
    EXPECT_NE(e.EStr.find(c.reasonPart), std::string::npos) << e.EStr;
    EXPECT_EQ(trading.HTTTPResponse(), "");  // the capture rules stay
  }
}

TEST_F(TradingCalls, RequestAndTransportFailures) {
  // The request writer fails: entry 13 with the reason; nothing is sent.
  TeBayT_GetUserRequest* req = trading.GetUser().Request();
  // Marked as XML, the value goes into the document as markup instead of escaped text, and an
  // unclosed tag makes the writer fail.
  req->UserID()->SetValue("<broken");
  req->UserID()->SetValueIsXML(true);
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().EType, 4);
  EXPECT_EQ(trading.Error().ECode, "1");
  EXPECT_EQ(trading.Error().EStr, "XML Parsing Error : XWSDLObjectToXMLDocument : SAX Parsing Exception");
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(trading.HTTTPRequest(), "");
  // The same request serves the rest of the test, so the value must be plain text again or the
  // later calls would stop at this error.
  req->UserID()->SetValueIsXML(false);
  // A session value that would split a header line, or a control character in one: entry 13
  // naming the session key, nothing sent.
  trading.Session()->setAppID("app\r\nX-Evil: 1");
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().EType, 4);
  EXPECT_NE(trading.Error().EStr.find("Header line refused"), std::string::npos);
  EXPECT_NE(trading.Error().EStr.find("(the session's AppID)"), std::string::npos) << trading.Error().EStr;
  // Restored before the next key is broken, so that the following message can only be about
  // CertID.
  trading.Session()->setAppID("app");
  trading.Session()->setCertID("cert\x01");
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().EType, 4);
  EXPECT_NE(trading.Error().EStr.find("holds the control character 0x01 (the session's CertID)"), std::string::npos)
      << trading.Error().EStr;
  // Still zero after three failed calls: header values are checked before anything goes out.
  EXPECT_EQ(server.RequestCount(), 0u);
  trading.Session()->setCertID("cert");
  // A status other than 200: the transport's entry 7; the request capture stays.
  server.SetReply(Reply::Text(500, "oops"));
  // The status becomes the error code as text, "500", with type 3. The body "oops" does not appear
  // as an XML response.
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().EType, 3);
  EXPECT_EQ(trading.Error().ECode, "500");
  EXPECT_FALSE(trading.XMLRequest(false, false).empty());
  EXPECT_EQ(trading.XMLResponse(false, false), u"");
}

TEST_F(TradingCalls, ObjectsOfAnotherFamilyAreRefusedBeforeAnythingIsSent) {
  server.SetReply(Reply::Text(200, Answer("GetUser", "<Ack>Success</Ack>"), "text/xml"));
  trading.GetUser().Request();
  // Has to outlive both calls below, since the component is handed its bare pointer.
  auto foreign = TeBayT_ItemType::Make();
  // Possible only around the typed setters; the pipeline never casts such an object.
  trading.SetRequest(reinterpret_cast<TeBayT_AbstractRequestType*>(foreign.get()));
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().EType, 4);
  EXPECT_EQ(trading.Error().ECode, "1");
  // The message names the real class of the object, found at run time, not the type the pointer
  // claims to have.
  EXPECT_EQ(trading.Error().EStr, "XML Parsing Error : TeBayT_ItemType is not TeBayT_AbstractRequestType");
  EXPECT_EQ(trading.HTTTPRequest(), "");
  trading.SetRequest(nullptr);
  trading.GetUser().Request();
  trading.SetResponse(reinterpret_cast<TeBayT_AbstractResponseType*>(foreign.get()));
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().EType, 4);
  // Code "1" stands for the request side and "2" for the answer side, as in the other XML errors
  // of these tests. The response object is checked before sending too, so the request count stays
  // at zero.
  EXPECT_EQ(trading.Error().ECode, "2");
  EXPECT_EQ(trading.Error().EStr, "XML Parsing Error : TeBayT_ItemType is not TeBayT_AbstractResponseType");
  EXPECT_EQ(server.RequestCount(), 0u);
  // Detaches the foreign object before the local that holds it goes out of scope; the component
  // lives on until the fixture is destroyed.
  trading.SetResponse(nullptr);
}

TEST_F(TradingCalls, AbortWhileTheTransportWaits) {
  server.SetReply(Reply::Stalled(Answer("GetUser", "<Ack>Success</Ack>"), 10));
  trading.GetUser().Request();
  // Waiting for the request to arrive makes sure that the abort meets a call in flight and not one
  // that has yet to start.
  std::thread aborter([&] {
    server.WaitForRequests(1);
    trading.Abort();
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(trading.Call());
  // Joined before the checks, because the thread uses the fixture's server and component by
  // reference.
  aborter.join();
  // Call() has to return because of the abort, well before the stalled reply could end the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(trading.Error().EType, 5);
  EXPECT_EQ(trading.Error().EStr, "Operation Aborted");
  server.ReleaseStalls();
}

TEST_F(TradingCalls, StartedCallsAndTheBusyGuard) {
  server.SetReply(Reply::Text(200, Answer("GetItem", "<Ack>Success</Ack><Item><ItemID>42</ItemID></Item>"), "text/xml"));
  trading.GetItem().Request()->ItemID()->SetValue("42");
  std::atomic<int> ok{0};
  // The comparison adds 1 when the item id was read correctly and 0 otherwise, so a final count of
  // 1 means that the handler ran once with the right value.
  trading.SetOnSuccess([&](TeBayTrading* t) { ok += t->GetItem().Response()->Item()->ItemID()->Value() == "42"; });
  ASSERT_TRUE(trading.Start());
  // While the started call runs, the component refuses access to its request and changes to its
  // handlers by throwing.
  EXPECT_THROW(trading.GetItem().Request(), Exception);
  EXPECT_THROW(trading.Request(), Exception);
  EXPECT_THROW(trading.SetOnError(nullptr), Exception);
  // Messages are processed while waiting, and the limit of 20 seconds ends the loop if the call
  // stays busy, so the check below fails instead of the loop running on.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (trading.Busy() && std::chrono::steady_clock::now() < until) msg::WaitAndProcessMessages(20);
  EXPECT_EQ(ok, 1);
}

// Adds a small picture file on disk to the trading fixture, for uploads that take a file name
// instead of data in memory.
class PictureService : public TradingCalls {
 protected:
  void SetUp() override {
    // The override replaces the base method, so without this call the session and the URL of the
    // picture service would stay unset.
    TradingCalls::SetUp();
    // The process id keeps test processes that run at the same time out of each other's directory,
    // which TearDown deletes whole.
    dir = std::filesystem::temp_directory_path() / ("orvo_eps_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    file = (dir / "photo.png").string();
    // The stream is a temporary and closes at the end of the statement, so the 18 bytes are on
    // disk before a test reads them.
    std::ofstream(file, std::ios::binary) << std::string("\x89PNG picture bytes", 18);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::string file;
};

TEST_F(PictureService, UploadFormAndTheAnswer) {
  // This service answers with assignments in plain text, not XML; the component picks the url out
  // of them.
  server.SetReply(Reply::Text(200, "pObj.error = \"\";\npObj.url = \"https://i.example/abc.jpg\";\n"));
  TeBayT_EPSRequestType* req = trading.EPS().Request();
  req->Picture()->FileName()->SetValue(file);
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  EXPECT_EQ(trading.EPS().Response()->Picture()->URL()->Value(), "https://i.example/abc.jpg");
  EXPECT_EQ(trading.RequestType(), "EPS");
  RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.path, "/eps");
  std::string b = r.Header("Content-Type").substr(std::string("multipart/form-data; boundary=").size());
  // The form carries a file name made of the boundary plus .jpg and the type image/jpeg, although
  // the file is photo.png: the local name does not reach the server, while the content arrives
  // unchanged.
  EXPECT_EQ(r.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"s\"\r\n\r\n0\r\n--" + b +
                        "\r\nContent-Disposition: form-data; name=\"p\"; filename=\"" + b +
                        ".jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" + std::string("\x89PNG picture bytes", 18) +
                        "\r\n--" + b + "--\r\n");
  // None of the trading headers go along, so the session keys set in SetUp stay out of an upload.
  EXPECT_EQ(ServiceHeaders(r), std::vector<std::string>{"Content-Type: multipart/form-data; boundary=" + b});
  EXPECT_FALSE(r.HasHeader("X-EBAY-API-CALL-NAME"));
  // No XML is exchanged in an upload, so both XML captures are empty even after success.
  EXPECT_EQ(trading.XMLRequest(false, false), u"");
  EXPECT_EQ(trading.XMLResponse(false, false), u"");
}

TEST_F(PictureService, AnswersAndFailures) {
  // Success takes an empty error and a usable url. A non-empty error is quoted in the text; a
  // missing url, one with a line break in it, or an answer without either assignment counts as a
  // parsing error.
  struct {
    const char* answer;
    bool ok;
    const char* text;
  } answers[] = {
      {"pObj.error = \"\";pObj.url = \"u\";", true, ""},
      {"pObj.error = \"\";", false, "EPS Error : EPS Response parsing Error"},
      {"pObj.error = \"Bad picture\";", false, "EPS Error : EPS Response Error: Bad picture"},
      {"pObj.error = \"\";pObj.url = \"a\r\nb\";", false, "EPS Error : EPS Response parsing Error"},
      {"nothing here", false, "EPS Error : EPS Response parsing Error"},
  };
  for (const auto& a : answers) {
    server.SetReply(Reply::Text(200, a.answer));
    trading.EPS().Request()->Picture()->FileName()->SetValue(file);
    EXPECT_EQ(trading.Call(), a.ok) << a.answer;
    EXPECT_EQ(trading.Error().EStr, a.text) << a.answer;
    // The URL object is not null after failures either, so testing it for null does not tell
    // whether the upload worked; the result of Call() does.
    EXPECT_FALSE(trading.EPS().Response()->Picture()->URL()->IsNull()) << a.answer;
  }
  // Sets the count back after the uploads above, so that the zero at the end covers just the three
  // failures that follow.
  server.ClearRequests();
  trading.EPS().Request()->Picture()->FileName()->SetValue((dir / "missing.png").string());
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().EStr, "File not found : " + (dir / "missing.png").string());
  // A directory exists but cannot be sent as a picture; it gets a code of its own instead of the
  // "File not found" text.
  trading.EPS().Request()->Picture()->FileName()->SetValue(dir.string());
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().ECode, "6");
  // Clear leaves the name null, and the message then gives the type of the null value, not the
  // name of the property.
  trading.EPS().Request()->Picture()->FileName()->Clear();
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().EStr, "EPS Error : TeBayT_string is Null");
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace orvo
