// The test buttons against a loopback service: the boxes shown, in order, and what the service
// received, for sections complete and incomplete, answers good and bad.
#include <QDateTime>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <map>

#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/platform/rtl/inifile.h>
#include "tests/support/corpus.h"
#include "tests/support/http_test_server.h"
#include "tests/tools/sessioneditor/editor_test_support.h"

namespace orvo::edtest {
namespace {

using testing::RecordedRequest;
using testing::Reply;

// A document that cannot be found gives an empty string, not a failure, so each test checks its
// documents with ASSERT before it uses them.
std::string Corpus(const std::string& relative) {
  const std::string path = CorpusFile(relative);
  return path.empty() ? std::string() : EditorTest::ReadFile(path);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search goes on behind each hit, so hits do not overlap: "aa" occurs once in "aaa". The
  // part must not be empty, as the position would then never move on.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string FirstElement(const std::string& xml, const char* element) {
  // This matches only a tag without attributes or prefix whose content is plain text. If nothing
  // matches, the result is empty, and entities such as &amp; are left undecoded.
  const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QString::fromUtf8(element)));
  return re.match(QString::fromStdString(xml)).captured(1).toStdString();
}

// An answer's time stamp as the Trading test shows it, converted here with Qt's own zone rules.
std::string OfficialTimeText(const std::string& answer) {
  // The time stamp is read as GMT and shown in the zone and short format of the machine that runs
  // the test, so the expected text differs from one system to another and has to be computed.
  QDateTime gmt = QDateTime::fromString(QString::fromStdString(FirstElement(answer, "Timestamp")), Qt::ISODateWithMs);
  gmt.setTimeSpec(Qt::UTC);
  return QLocale::system().toString(gmt.toLocalTime(), QLocale::ShortFormat).toStdString();
}

class SessionTests : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The handler looks into answers when a request arrives, so a test can exchange the map
    // between rows without setting the handler again. It goes by the call's name alone and ignores
    // the path of the address.
    server.SetHandler([this](const RecordedRequest& r) {
      // Trading requests name their call in the first header, the other services in the second, so
      // one map serves both kinds.
      std::string call = r.Header("X-EBAY-API-CALL-NAME");
      if (call.empty()) call = r.Header("X-EBAY-SOA-OPERATION-NAME");
      auto found = answers.find(call);
      // A call without a prepared answer gets a 404, so a request that a row did not provide for
      // also shows up as an error box.
      return found == answers.end() ? Reply::Text(404, "no answer for " + call)
                                    : Reply::Text(200, found->second, "text/xml");
    });
  }
  // A section with every value a test needs, the addresses pointing at the loopback service.
  std::map<std::string, std::string> CompleteSection() const {
    // The GlobalID is the Motors one because the Product / Meta button refuses all others. Each
    // row takes this section and removes or replaces what it wants to see fail.
    return {{"DevID", "dev-id"},
            {"AppID", "app-id"},
            {"CertID", "cert-id"},
            {"Token", "the-token"},
            {"GlobalID", "EBAY-MOTOR"},
            {"SiteID", "100"},
            {"TradingURL", server.Url("/ws/api.dll")},
            {"EPSURL", server.Url("/eps")},
            {"FindingURL", server.Url("/finding")},
            {"ProductURL", server.Url("/product")},
            {"ProductMetaURL", server.Url("/productmeta")},
            {"MerchandisingURL", server.Url("/merchandising")}};
  }
  static std::string IniText(const std::map<std::string, std::string>& values) {
    TMemIniFile ini;
    // The map hands over its keys in alphabetical order, so the text is the same on every call and
    // can be compared with the file later. An empty map writes no key and so creates no section.
    for (const auto& [key, value] : values) ini.WriteString("TEST", key, value);
    return ini.GetText();
  }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    // The names are listed in the order of the requests, so a comparison checks number, order and
    // kind of the calls at once. The header is chosen as in the handler.
    for (const RecordedRequest& r : server.Requests())
      names.push_back(r.HasHeader("X-EBAY-API-CALL-NAME") ? r.Header("X-EBAY-API-CALL-NAME")
                                                           : r.Header("X-EBAY-SOA-OPERATION-NAME"));
    return names;
  }

  // The window's components send real HTTP requests to this server, and the tests read from it
  // what was sent.
  testing::HttpTestServer server;
  // A test or row replaces the whole map, so answers of an earlier row cannot be served by
  // mistake.
  std::map<std::string, std::string> answers;  // by call name
};

TEST_F(SessionTests, EveryTestAgainstALoopbackService) {
  ORVO_SKIP_WITHOUT_CORPUS(std::string(ORVO_SOURCE_DIR) + "/../shared/corpus");
  const std::string time = Corpus("trading/GeteBayOfficialTimeResponse-success-v467.xml");
  const std::string warning = Corpus("trading/GeteBayOfficialTimeResponse-warning-two-errors-v467.xml");
  const std::string invalidToken = Corpus("trading/GeteBayOfficialTimeResponse-failure-931-invalid-token-v869.xml");
  const std::string user = Corpus("trading/live-GetUser-DE-sandbox-Response.xml");
  const std::string items = Corpus("finding/findItemsByKeywordsResponse-sandbox-3items.xml");
  // An empty document would still be served as a 200 answer, and the rows would then fail with
  // errors that say nothing of the cause.
  ASSERT_FALSE(time.empty() || warning.empty() || invalidToken.empty() || user.empty() || items.empty())
      << "a document of the corpus is missing";
  // The corpus has no getDeals answer: one of the service's shape.
  const std::string deals =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><getDealsResponse xmlns=\"http://www.ebay.com/marketplace/services\">"
      "<ack>Success</ack><version>1.5.0</version><timestamp>2014-05-11T21:47:38.664Z</timestamp></getDealsResponse>";
  // The failure carries no error details, so the box can show only the bare "EBAY Error" without a
  // text after it.
  const std::string findingFailed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><findItemsByKeywordsResponse "
      "xmlns=\"http://www.ebay.com/marketplace/search/v1/services\"><ack>Failure</ack></findItemsByKeywordsResponse>";
  // The dots belong to the fixed message of the Finding test, which shows no part of the answer,
  // unlike the boxes of the other services below.
  const std::string found = "Finding - findItemsByKeywords Success...";
  // The corpus has no Product or Product Metadata answers either: small ones of the services' shape.
  const std::string catalogue = "http://www.ebay.com/marketplace/marketplacecatalog/v1/services";
  const std::string compatibilities =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><getProductCompatibilitiesResponse xmlns=\"" + catalogue +
      "\"><ack>Success</ack><version>1.4.0</version><timestamp>2014-05-11T22:05:10.104Z</timestamp>"
      "</getProductCompatibilitiesResponse>";
  // Unlike the Finding failure this one has an error message, and its text has to appear in the
  // box behind "EBAY Error : ".
  const std::string productFailed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><getProductCompatibilitiesResponse xmlns=\"" + catalogue +
      "\"><ack>Failure</ack><errorMessage><error><errorId>3</errorId><domain>Marketplace</domain>"
      "<severity>Error</severity><category>Request</category><message>Product ID, 76715700, is invalid.</message>"
      "</error></errorMessage><version>1.4.0</version></getProductCompatibilitiesResponse>";
  const std::string searchNames =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><getCompatibilitySearchNamesResponse xmlns=\"" + catalogue +
      "\"><ack>Success</ack><version>1.3.0</version><timestamp>2014-05-11T22:05:11.104Z</timestamp>"
      "<categoryId>170577</categoryId></getCompatibilitySearchNamesResponse>";
  // This answers the second call of the Product / Meta button, so the first call has already shown
  // its success box when the error appears.
  const std::string searchNamesFailed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><getCompatibilitySearchNamesResponse xmlns=\"" + catalogue +
      "\"><ack>Failure</ack><errorMessage><error><errorId>28</errorId><domain>Marketplace</domain>"
      "<severity>Error</severity><category>System</category><message>Category ID, 170577, is invalid.</message>"
      "</error></errorMessage><version>1.3.0</version></getCompatibilitySearchNamesResponse>";
  const std::string motorsOnly = "Product service API requires EBAY MOTOR Production session parameters";
  // Boxes that show the start of an answer: the excerpt comes from the component's own answer.
  const std::string dealt = "<the getDeals box>", compatible = "<the getProductCompatibilities box>",
                    named = "<the getCompatibilitySearchNames box>";
  // The acknowledgement is a success but the time stamp is absent. The call itself passes, and the
  // error comes from reading the empty value.
  const std::string noTimestamp =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GeteBayOfficialTimeResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
      "<Ack>Success</Ack></GeteBayOfficialTimeResponse>";
  // The user is present with an e-mail address but without a UserID, so only the reading of the id
  // can fail.
  const std::string noUserId =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetUserResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
      "<Ack>Success</Ack><User><Email>x@example.org</Email></User></GetUserResponse>";
  const std::string officialTime = "GeteBayOfficialTime Success ! (" + OfficialTimeText(time) + ")";
  const std::string userId = "GetUser Success ! (UserId : " + FirstElement(user, "UserID") + ")";
  // If the element were not found, the expected box would be built with an empty id; this stops
  // the test before it compares against such a text.
  ASSERT_EQ(FirstElement(user, "UserID"), "newmade");

  // The section is built anew on each call, so the rows do not affect each other.
  auto without = [&](std::initializer_list<const char*> keys) {
    auto s = CompleteSection();
    for (const char* k : keys) s.erase(k);
    return s;
  };
  // An empty map stands for the complete section, so a row that changes two things passes the
  // result of without: with("GlobalID", "ebay-motor", without({"AppID"})) has the lower-case id
  // and no AppID.
  auto with = [&](const char* key, std::string value, std::map<std::string, std::string> s = {}) {
    if (s.empty()) s = CompleteSection();
    s[key] = std::move(value);
    return s;
  };
  // Many rows prepare more answers than they expect calls. "no token: one call" has an answer for
  // GetUser ready but lists only GeteBayOfficialTime, so the second call is absent by the
  // program's choice and not for lack of an answer.
  const struct {
    const char* name;
    std::map<std::string, std::string> section;
    const char* button;
    // Two presses in the same window show whether a component keeps something from the first
    // request, such as a keyword that would then be sent twice.
    int presses;
    std::map<std::string, std::string> answers;
    // The boxes of all presses in their order, each either as its full text or as one of the three
    // markers in angle brackets, which are replaced by a real excerpt further down.
    std::vector<std::string> boxes;
    std::vector<std::string> calls;
    // A row that leaves this empty checks nothing here, since an empty text is found in every
    // body.
    const char* lastBodyHas = "";  // what the last request carried
  } rows[] = {
      {"a complete section", CompleteSection(), "Button6", 1, {{"GeteBayOfficialTime", time}, {"GetUser", user}},
       {officialTime, userId}, {"GeteBayOfficialTime", "GetUser"},
       "<RequesterCredentials><eBayAuthToken>the-token</eBayAuthToken></RequesterCredentials>"},
      {"Shopping only says so, on every press", CompleteSection(), "Button9", 2, {},
       {"A RESfull session token is now required", "A RESfull session token is now required"}, {}},
      {"Shopping with an empty section too", {}, "Button9", 1, {}, {"A RESfull session token is now required"}, {}},
      {"no picture-service address", without({"EPSURL"}), "Button6", 1, {{"GeteBayOfficialTime", time}},
       {"Session data invalid !"}, {}},
      {"no CertID", without({"CertID"}), "Button6", 1, {{"GeteBayOfficialTime", time}}, {"Session data invalid !"}, {}},
      {"no GlobalID: Trading does not need it", without({"GlobalID"}), "Button6", 1,
       {{"GeteBayOfficialTime", time}, {"GetUser", user}}, {officialTime, userId}, {"GeteBayOfficialTime", "GetUser"}},
      {"a token of blanks: the official time only", with("Token", "   "), "Button6", 1,
       {{"GeteBayOfficialTime", time}, {"GetUser", user}}, {officialTime}, {"GeteBayOfficialTime"}},
      {"no token: one call", without({"Token"}), "Button6", 1, {{"GeteBayOfficialTime", time}, {"GetUser", user}},
       {officialTime}, {"GeteBayOfficialTime"}},
      {"a warning is a success", CompleteSection(), "Button6", 1, {{"GeteBayOfficialTime", warning}, {"GetUser", user}},
       {"GeteBayOfficialTime Success ! (" + OfficialTimeText(warning) + ")", userId},
       {"GeteBayOfficialTime", "GetUser"}},
      {"a refused call ends the test", CompleteSection(), "Button6", 1,
       {{"GeteBayOfficialTime", invalidToken}, {"GetUser", user}},
       {"eBay request error: EBAY Error : Auth token is invalid."}, {"GeteBayOfficialTime"}},
      {"an answer without time stamp", CompleteSection(), "Button6", 1,
       {{"GeteBayOfficialTime", noTimestamp}, {"GetUser", user}}, {"eBay request error: TeBayT_dateTime is Null"},
       {"GeteBayOfficialTime"}},
      {"a user answer without user id", CompleteSection(), "Button6", 1,
       {{"GeteBayOfficialTime", time}, {"GetUser", noUserId}},
       {officialTime, "eBay request error: TeBayT_UserIDType is Null"}, {"GeteBayOfficialTime", "GetUser"}},
      {"a second press asks again", without({"Token"}), "Button6", 2, {{"GeteBayOfficialTime", time}},
       {officialTime, officialTime}, {"GeteBayOfficialTime", "GeteBayOfficialTime"}},
      {"Finding", CompleteSection(), "Button3", 1, {{"findItemsByKeywords", items}}, {found}, {"findItemsByKeywords"},
       "<keywords>apple</keywords>"},
      {"Finding without token or GlobalID", without({"Token", "GlobalID", "DevID", "CertID"}), "Button3", 1,
       {{"findItemsByKeywords", items}}, {found}, {"findItemsByKeywords"}, "<keywords>apple</keywords>"},
      {"Finding without AppID", without({"AppID"}), "Button3", 1, {{"findItemsByKeywords", items}},
       {"Session data invalid !"}, {}},
      {"Finding without its address", without({"FindingURL"}), "Button3", 1, {{"findItemsByKeywords", items}},
       {"Session data invalid !"}, {}},
      {"a refused search without a readable error", CompleteSection(), "Button3", 1,
       {{"findItemsByKeywords", findingFailed}}, {"eBay request error: EBAY Error"}, {"findItemsByKeywords"}},
      {"Merchandising", CompleteSection(), "Button7", 1, {{"getDeals", deals}}, {dealt}, {"getDeals"},
       "<keywords>apple</keywords>"},
      {"Merchandising without token", without({"Token"}), "Button7", 1, {{"getDeals", deals}}, {dealt}, {"getDeals"}},
      {"Merchandising needs GlobalID", without({"GlobalID"}), "Button7", 1, {{"getDeals", deals}},
       {"Session data invalid !"}, {}},
      {"Merchandising pressed twice sends one keyword each time", CompleteSection(), "Button7", 2,
       {{"getDeals", deals}}, {dealt, dealt}, {"getDeals", "getDeals"}, "<keywords>apple</keywords></getDealsRequest>"},
      {"Product / Meta", CompleteSection(), "Button4", 1,
       {{"getProductCompatibilities", compatibilities}, {"getCompatibilitySearchNames", searchNames}},
       {compatible, named}, {"getProductCompatibilities", "getCompatibilitySearchNames"}},
      {"Product / Meta pressed twice sends one filter entry each time", CompleteSection(), "Button4", 2,
       {{"getProductCompatibilities", compatibilities}, {"getCompatibilitySearchNames", searchNames}},
       {compatible, named, compatible, named},
       {"getProductCompatibilities", "getCompatibilitySearchNames", "getProductCompatibilities",
        "getCompatibilitySearchNames"}},
      {"Product / Meta without token, DevID or CertID", without({"Token", "DevID", "CertID"}), "Button4", 1,
       {{"getProductCompatibilities", compatibilities}, {"getCompatibilitySearchNames", searchNames}},
       {compatible, named}, {"getProductCompatibilities", "getCompatibilitySearchNames"}},
      {"a Motors session without AppID", without({"AppID"}), "Button4", 1,
       {{"getProductCompatibilities", compatibilities}}, {"Session data invalid !"}, {}},
      {"the Motors GlobalID in lower case", with("GlobalID", "ebay-motor"), "Button4", 1,
       {{"getProductCompatibilities", compatibilities}}, {motorsOnly}, {}},
      {"the GlobalID is asked before the session check", with("GlobalID", "ebay-motor", without({"AppID"})),
       "Button4", 1, {{"getProductCompatibilities", compatibilities}}, {motorsOnly}, {}},
      {"no GlobalID: Product / Meta is for Motors only", without({"GlobalID"}), "Button4", 1,
       {{"getProductCompatibilities", compatibilities}}, {motorsOnly}, {}},
      {"the Product call failing: no Product Metadata call", CompleteSection(), "Button4", 1,
       {{"getProductCompatibilities", productFailed}, {"getCompatibilitySearchNames", searchNames}},
       {"eBay request error: EBAY Error : Product ID, 76715700, is invalid."}, {"getProductCompatibilities"}},
      {"Product Metadata without its address", without({"ProductMetaURL"}), "Button4", 1,
       {{"getProductCompatibilities", compatibilities}, {"getCompatibilitySearchNames", searchNames}},
       {compatible, "Session data invalid !"}, {"getProductCompatibilities"}},
      {"the Product Metadata call failing", CompleteSection(), "Button4", 1,
       {{"getProductCompatibilities", compatibilities}, {"getCompatibilitySearchNames", searchNamesFailed}},
       {compatible, "eBay request error: EBAY Error : Category ID, 170577, is invalid."},
       {"getProductCompatibilities", "getCompatibilitySearchNames"}},
  };
  // What every request of a call carries, each exactly once.
  const std::map<std::string, std::vector<std::string>> carries = {
      {"findItemsByKeywords", {"<keywords>apple</keywords>"}},
      {"getDeals", {"<keywords>apple</keywords>"}},
      {"getProductCompatibilities",
       {"<productIdentifier><ePID>76715700</ePID></productIdentifier>",
        "<applicationPropertyFilter><propertyName>Make</propertyName><value><text><value>Honda</value></text>"
        "</value></applicationPropertyFilter>",
        "<applicationPropertyFilter>"}},
      {"getCompatibilitySearchNames", {"<categoryId>170577</categoryId>"}},
  };
  // For each marker this gives the heading of the box and a way to the component whose answer it
  // quotes. The component is fetched by a function because Restart runs for every row, after this
  // table is built.
  const std::map<std::string, std::pair<std::string, std::function<TeBay&()>>> excerpted = {
      {dealt, {"Merchandising - getDeals Success : \r\n", [&]() -> TeBay& { return form().eBayMerchandising1(); }}},
      {compatible,
       {"Product - getProductCompatibilities Success : \r\n", [&]() -> TeBay& { return form().eBayProduct1(); }}},
      {named,
       {"Produc Meta - getCompatibilitySearchNames Success : \r\n",
        [&]() -> TeBay& { return form().eBayProductMeta1(); }}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Restart();
    // The server lives as long as the whole test, so its list is emptied here; otherwise CallNames
    // would include the calls of earlier rows.
    server.ClearRequests();
    answers = r.answers;
    // The row with an empty section would give an empty file and so no current section at all. The
    // bare heading makes it a section without values, which is the case meant.
    WriteFile(Path("case.ini"), IniText(r.section).empty() ? "[TEST]\n" : IniText(r.section));
    Open(Path("case.ini"));
    ASSERT_EQ(BannerText(), "TEST");
    // The flag is taken after opening and before the first press, so that the check at the end
    // sees only what the test buttons did to it.
    const bool changed = form().Save;
    std::vector<Box> shown;
    for (int press = 0; press < r.presses; ++press) {
      boxes.Run([&] { Click(W<QPushButton>(r.button)); });
      // The boxes are collected after every press, so with two presses the list holds both sets
      // one after the other.
      shown.insert(shown.end(), boxes.Shown().begin(), boxes.Shown().end());
    }
    std::vector<Box> want;
    for (const auto& text : r.boxes) {
      const auto box = excerpted.find(text);
      // A text that is not one of the markers is the complete message and is expected as it
      // stands.
      if (box == excerpted.end()) {
        want.push_back(Message(text));
        continue;
      }
      // The answer as the component rewrites it; ASCII here, so 48 code units are 48 bytes.
      const std::string answer = QString::fromStdU16String(box->second.second().XMLResponse(true, false)).toStdString();
      // Only an answer longer than 48 proves that the box cuts it; a shorter one would be shown
      // whole.
      ASSERT_GT(answer.size(), 48u);
      ASSERT_EQ(answer.rfind("<?xml", 0), 0u) << answer;
      // In rows with two presses both expected boxes are built from the component's latest answer.
      // This holds because the server gives the same answer to each press.
      want.push_back(Message(box->second.first + answer.substr(0, 48) + "..."));
    }
    EXPECT_EQ(shown, want);
    EXPECT_EQ(CallNames(), r.calls);
    // Rows that expect no call have no last request to look at.
    if (!r.calls.empty()) {
      const RecordedRequest last = server.LastRequest();
      EXPECT_NE(last.body.find(r.lastBodyHas), std::string::npos) << last.body;
      // Only the Trading calls carry this header, and only they send the three ids, joined by
      // semicolons in the order DevID, AppID, CertID.
      if (last.HasHeader("X-EBAY-API-CALL-NAME")) {
        EXPECT_EQ(last.Header("X-EBAY-API-SESSION-CERTIFICATE"), "dev-id;app-id;cert-id");
      }
    }
    // Every request is examined and not just the last, so a value left out of the first press or
    // doubled in the second is found. Trading calls are not in the table and are passed over.
    for (const RecordedRequest& sent : server.Requests()) {
      const auto values = carries.find(sent.Header("X-EBAY-SOA-OPERATION-NAME"));
      if (values == carries.end()) continue;
      // The bare opening tag of the property filter is counted in addition to the complete filter,
      // so a second entry with other contents is noticed too.
      for (const std::string& value : values->second)
        EXPECT_EQ(Occurrences(sent.body, value), 1u) << value << " in " << sent.body;
    }
    EXPECT_EQ(form().Save, changed) << "a test leaves the changed flag alone";
  }
}

// The fields as shown are what is tested, unsaved edits included; the file stays as it was.
TEST_F(SessionTests, AnUnsavedEditIsTestedAndTheFileStaysAsItWas) {
  ORVO_SKIP_WITHOUT_CORPUS(std::string(ORVO_SOURCE_DIR) + "/../shared/corpus");
  const std::string time = Corpus("trading/GeteBayOfficialTimeResponse-success-v467.xml");
  ASSERT_FALSE(time.empty()) << "a document of the corpus is missing";
  answers = {{"GeteBayOfficialTime", time}};
  auto section = CompleteSection();
  // Without a token the Trading test stops after the official time, which makes the single request
  // expected below.
  section.erase("Token");
  WriteFile(Path("case.ini"), IniText(section));
  Open(Path("case.ini"));
  TypeInto(Line("DevIdEdit"), "edited-dev");
  boxes.Run([&] { Click(W<QPushButton>("Button6")); });
  ASSERT_EQ(server.RequestCount(), 1u);
  // The header has the value from the field although the file still has "dev-id", and the site id
  // that was not touched comes through as loaded.
  EXPECT_EQ(server.LastRequest().Header("X-EBAY-API-DEV-NAME"), "edited-dev");
  EXPECT_EQ(server.LastRequest().Header("X-EBAY-API-SITEID"), "100");
  // The test moves the fields into the document in memory only: the file is unchanged, and the
  // flag below stays up because nothing was saved.
  EXPECT_EQ(ReadFile(Path("case.ini")), IniText(section));
  EXPECT_TRUE(form().Save);
  EXPECT_EQ(form().Mif->ReadString("TEST", "DevID", ""), "edited-dev") << "the document holds the fields";

  // A bad site id: the conversion error, and no request at all.
  server.ClearRequests();
  // The fields are converted before a request is built, so a site id with a letter in it ends the
  // test with the conversion error.
  TypeInto(Line("SiteIdEdit"), "12a");
  boxes.Run([&] { Click(W<QPushButton>("Button6")); });
  EXPECT_EQ(boxes.Shown(), (std::vector<Box>{Error("'12a' is not a valid integer value")}));
  EXPECT_EQ(server.RequestCount(), 0u);

  // No current section: nothing at all.
  WriteFile(Path("empty.ini"), "; nothing\n");
  // The edits are still unsaved, so the window asks first; No drops them, and the second answer
  // chooses the file.
  boxes.Run([&] { Trigger("FileOpen1"); }, {Press(QMessageBox::No), Choose(Path("empty.ini"))});
  ASSERT_EQ(BannerText(), "");
  boxes.Run([&] { Click(W<QPushButton>("Button6")); });
  // Without a section the button does not even show the "Session data invalid !" box.
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(server.RequestCount(), 0u);
}

// The start of an answer that the tests show.
TEST(AnswerExcerpt, First48CodeUnitsNeverHalfAPair) {
  // The two runs of letters put the cut at a known place. U+1F600 takes two UTF-16 code units:
  // after 47 letters they are units 48 and 49, so a cut at 48 would split them and the whole
  // character is left out; after 46 letters they are units 47 and 48 and just fit.
  const std::u16string a47(47, u'a'), a48(48, u'a');
  const struct {
    const char* name;
    std::u16string answer;
    std::u16string want;
  } rows[] = {
      {"empty", u"", u"..."},
      {"shorter", u"<short/>", u"<short/>..."},
      {"exactly 48", a48, a48 + u"..."},
      {"longer", a48 + u"tail", a48 + u"..."},
      {"a pair at the cut", a47 + u"\U0001F600" + u"tail", a47 + u"..."},
      {"a pair before the cut", std::u16string(46, u'a') + u"\U0001F600" + u"tail",
       std::u16string(46, u'a') + u"\U0001F600" + u"..."},
      {"a pair that ends a text of 48", std::u16string(46, u'a') + u"\U0001F600",
       std::u16string(46, u'a') + u"\U0001F600" + u"..."},
  };
  // The three dots are expected in each row, even for an empty or a short answer, so they do not
  // tell whether anything was cut.
  for (const auto& r : rows) EXPECT_EQ(editor::AnswerExcerpt(r.answer), r.want) << r.name;
}

}  // namespace
}  // namespace orvo::edtest
