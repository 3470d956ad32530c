// Calls of the services through the default transport against loopback servers: the header
// lines as handed to the transport and as they arrive, call names and root elements, bodies
// byte for byte, the session check, the outcome of every kind of answer, failures before and on
// the wire, and aborts at each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <orvo/apis/bestmatch/bestmatch_component.h>
#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/apis/shopping/shopping_component.h>
#include <orvo/platform/http/settings.h>
#include "tests/apis/services/services.h"
#include "tests/support/corpus.h"

namespace orvo::services_test {
namespace {

using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;

// Registered during static initialization, before the runner starts. GoogleTest takes ownership of
// the environment, so nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// Compared as literal text, so the element names, their nesting and the token "tok" must all match
// what the client writes.
constexpr const char* kCredentials = "<RequesterCredentials><eBayAuthToken>tok</eBayAuthToken></RequesterCredentials>";

// Every request gets a successful answer of its service's shape.
void AnswerSuccess(RawTestServer& server, const Service& s) {
  // The root of the answer follows s.call, the service's own sample call, even when a test sends a
  // request of another class.
  server.SetReply(Reply::Text(200, Answer(s, s.call, Ack(s, "Success")), "text/xml"));
}

// A line as the server records it: a value of blanks arrives empty.
std::string OnTheWire(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Stripping also removes the blank after the colon, so one is put back for an empty value:
  // "X-EBAY-API-IAF-TOKEN:" followed by four blanks becomes the same name, the colon and a single
  // blank.
  if (line.back() == ':') line += ' ';
  return line;
}

// A Shopping component whose class states its version with blanks around it.
class PaddedShopping : public TeBayShopping {
  ORVO_DECLARE_CLASS(PaddedShopping)

 public:
  using TeBayShopping::TeBayShopping;
  ~PaddedShopping() override { BeforeDestruction(); }
};
// constinit makes the compiler reject any initialization at run time, so the record is complete
// before dynamic initializers such as that of kEnv run. The blanks in the version are the point of
// the class: the expected header line holds the bare 1299.
constinit const ClassInfo PaddedShopping::kClassInfo{.name = "PaddedShopping",
                                                     .parent = &TeBayShopping::kClassInfo,
                                                     .create = nullptr,
                                                     .flags = kClassComponent,
                                                     .apiVersion = "  1299 "};

// One row of the header test. The session function runs after the standard configuration, so it
// can override or empty a value. The lines are those handed to the transport, and the form
// expected on the wire is derived from them.
struct HeaderCase {
  const char* service;
  const char* what;
  const char* call;  // the view read
  std::function<void(TeBaySession&)> session;
  std::vector<std::string> lines;
  bool credentials;  // the document carries the token
  bool padded = false;
};

// Each row is checked twice: first the request step alone, to see the list as handed over with its
// blanks intact, then a whole call, to see what the server received. Comparing whole vectors makes
// order, missing lines and extra lines all count.
TEST(ServiceCalls, HeaderListsInOrderAsHandedOverAndOnTheWire) {
  // Taken from the library at run time, so that the expected line follows the user agent instead
  // of repeating its text.
  const std::string vendor = "XML-ENGINE-VENDOR: " + http::UserAgent();
  auto keep = [](TeBaySession&) {};
  const std::vector<std::string> shoppingTail{"X-EBAY-API-VERSION: 1293",
                                              "X-EBAY-API-CALL-NAME: GetSingleItem",
                                              "X-EBAY-API-SITE-ID: 77",
                                              "X-EBAY-API-REQUEST-ENCODING: XML",
                                              vendor,
                                              "Content-Type: text/xml"};
  // The Shopping rows differ only in their first line, which carries either the application key or
  // the OAuth token. The other six lines are shared.
  auto shopping = [&](std::string first) {
    std::vector<std::string> lines{std::move(first)};
    lines.insert(lines.end(), shoppingTail.begin(), shoppingTail.end());
    return lines;
  };
  std::vector<std::string> padded = shopping("X-EBAY-API-APP-ID: app");
  // Index 0 is the line passed to the helper, so index 1 is the version line, the first of the
  // shared tail.
  padded[1] = "X-EBAY-API-VERSION: 1299";
  // The row with an OAuth of blanks shows two separate decisions: the header line switches to the
  // token because the value is not empty, while the document still carries the credentials as if
  // no OAuth were set. The SOA rows pin down which services send the application key and which
  // send the token, and that an empty value still produces its line.
  const HeaderCase cases[] = {
      {"Shopping", "without OAuth", "GetSingleItem", keep, shopping("X-EBAY-API-APP-ID: app"), true},
      {"Shopping", "with OAuth", "GetSingleItem", [](TeBaySession& s) { s.setOAuth("oauth-token"); },
       shopping("X-EBAY-API-IAF-TOKEN: oauth-token"), false},
      {"Shopping", "with an OAuth of blanks", "GetSingleItem", [](TeBaySession& s) { s.setOAuth("   "); },
       shopping("X-EBAY-API-IAF-TOKEN:    "), true},
      {"Shopping", "of a class whose version has blanks around it", "GetSingleItem", keep, padded, true, true},
      {"Finding",
       "",
       "findItemsByKeywords",
       keep,
       {"X-EBAY-SOA-OPERATION-NAME: findItemsByKeywords", "X-EBAY-SOA-SECURITY-APPNAME: app",
        "X-EBAY-SOA-SERVICE-VERSION: 1.13.0", "X-EBAY-SOA-GLOBAL-ID: EBAY-US", "Content-Type: text/xml"},
       true},
      {"Finding",
       "without a global id",
       "findItemsByKeywords",
       [](TeBaySession& s) { s.setGlobalID(""); },
       {"X-EBAY-SOA-OPERATION-NAME: findItemsByKeywords", "X-EBAY-SOA-SECURITY-APPNAME: app",
        "X-EBAY-SOA-SERVICE-VERSION: 1.13.0", "X-EBAY-SOA-GLOBAL-ID: ", "Content-Type: text/xml"},
       true},
      {"BestMatch",
       "",
       "getBestMatchItemDetails",
       keep,
       {"X-EBAY-SOA-OPERATION-NAME: getBestMatchItemDetails", "X-EBAY-SOA-SERVICE-VERSION: 1.7.0",
        "X-EBAY-SOA-GLOBAL-ID: EBAY-US", "X-EBAY-SOA-SECURITY-TOKEN: tok", "Content-Type: text/xml"},
       true},
      {"Merchandising",
       "",
       "getMostWatchedItems",
       keep,
       {"X-EBAY-SOA-OPERATION-NAME: getMostWatchedItems", "X-EBAY-SOA-SERVICE-VERSION: 1.5.0",
        "X-EBAY-SOA-GLOBAL-ID: EBAY-US", "EBAY-SOA-CONSUMER-ID: app", "Content-Type: text/xml"},
       true},
      {"Merchandising",
       "with an OAuth token",
       "getMostWatchedItems",
       [](TeBaySession& s) { s.setOAuth("o"); },
       {"X-EBAY-SOA-OPERATION-NAME: getMostWatchedItems", "X-EBAY-SOA-SERVICE-VERSION: 1.5.0",
        "X-EBAY-SOA-GLOBAL-ID: EBAY-US", "EBAY-SOA-CONSUMER-ID: app", "Content-Type: text/xml"},
       false},
      {"Product",
       "",
       "findProducts",
       keep,
       {"X-EBAY-SOA-OPERATION-NAME: findProducts", "X-EBAY-SOA-SECURITY-APPNAME: app",
        "X-EBAY-SOA-SERVICE-VERSION: 1.4.0", "X-EBAY-SOA-GLOBAL-ID: EBAY-US", "Content-Type: text/xml"},
       true},
      {"ProductMeta",
       "",
       "getCompatibilitySearchNames",
       keep,
       {"X-EBAY-SOA-OPERATION-NAME: getCompatibilitySearchNames", "X-EBAY-SOA-SECURITY-APPNAME: app",
        "X-EBAY-SOA-SERVICE-VERSION: 1.3.0", "X-EBAY-SOA-GLOBAL-ID: EBAY-US", "Content-Type: text/xml"},
       true},
      {"Feedback",
       "",
       "getDSRSummary",
       keep,
       {"X-EBAY-SOA-OPERATION-NAME: getDSRSummary", "X-EBAY-SOA-SERVICE-VERSION: 1.2.2",
        "X-EBAY-SOA-GLOBAL-ID: EBAY-US", "X-EBAY-SOA-SECURITY-TOKEN: tok", "Content-Type: text/xml"},
       true},
      {"Feedback",
       "without a token (the session check does not ask for one)",
       "getDSRSummary",
       [](TeBaySession& s) { s.setToken(""); },
       {"X-EBAY-SOA-OPERATION-NAME: getDSRSummary", "X-EBAY-SOA-SERVICE-VERSION: 1.2.2",
        "X-EBAY-SOA-GLOBAL-ID: EBAY-US", "X-EBAY-SOA-SECURITY-TOKEN: ", "Content-Type: text/xml"},
       false},
  };
  for (const HeaderCase& k : cases) {
    SCOPED_TRACE(std::string(k.service) + " " + k.what);
    const Service& s = ServiceNamed(k.service);
    RawTestServer server;
    // The padded row needs a client of its own class, since the version under test comes from the
    // class record and not from the session.
    std::unique_ptr<Client> c = k.padded ? std::make_unique<ClientOf<PaddedShopping>>() : s.make();
    Configure(*c, s, server);
    k.session(c->Session());
    // The request and response classes are chosen before the request step, because the call name
    // in the headers is derived from the request class.
    c->Function().getRequestAs(RequestClass(s, k.call), ResponseClass(s, k.call));
    ASSERT_TRUE(c->RequestStep()) << c->Component().Error().EStr;
    // Compared before anything is sent, so a value of blanks is still seen at its full length
    // here.
    EXPECT_EQ(Lines(c->Transport().getRequestHeaderList()), k.lines);

    server.SetReply(Reply::Text(200, Answer(s, k.call, Ack(s, "Success")), "text/xml"));
    ASSERT_TRUE(c->Component().Call()) << c->Component().Error().EStr;
    RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, std::string("/") + s.name);
    std::vector<std::string> wire;
    for (const std::string& line : k.lines) wire.push_back(OnTheWire(line));
    EXPECT_EQ(ServiceHeaders(r), wire);
    // No header may arrive twice, which also covers those the transport adds itself and the
    // filtered comparison above might not show.
    for (const auto& [name, value] : r.headers) EXPECT_EQ(r.HeaderCount(name), 1u) << name;
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
    // The capture must equal the bytes received, so it can be relied on as a record of what was
    // sent.
    EXPECT_EQ(r.body, c->RequestCapture().ToString());
    // The search is for the complete credentials element with its token, so a row expecting false
    // passes only if that exact text is absent from the body.
    EXPECT_EQ(r.body.find(kCredentials) != std::string::npos, k.credentials) << r.body;
    EXPECT_EQ(c->Component().RequestType(), k.call);
  }
}

// The expected names follow from the class names: the unit prefix goes, and so does the text from
// "Request" on, so TeBayS_GetSingleItemRequestType gives GetSingleItem. The SOA services start the
// name with a small letter, as in findItemsByKeywords, while Shopping keeps the capital. A class
// without "Request" in its name gives an empty call name, and the root is then plain "Request".
TEST(ServiceCalls, CallNamesComeFromTheRequestClassAndNameTheRoot) {
  struct {
    const char* service;
    const char* cls;  // null: a class of the service's family without "Request" in its name
    const char* call;
  } cases[] = {
      {"Finding", "TeBayF_FindItemsByKeywordsRequest", "findItemsByKeywords"},
      {"Finding", "TeBayF_GetVersionRequest", "getVersion"},
      {"BestMatch", "TeBayBM_GetVersionRequest", "getVersion"},
      {"Merchandising", "TeBayM_GetVersionRequest", "getVersion"},
      {"BestMatch", "TeBayBM_FindBestMatchItemDetailsAcrossStoresRequest", "findBestMatchItemDetailsAcrossStores"},
      {"Merchandising", "TeBayM_GetDealsRequest", "getDeals"},
      {"Shopping", "TeBayS_GetSingleItemRequest", "GetSingleItem"},
      {"Shopping", "TeBayS_GetSingleItemRequestType", "GetSingleItem"},
      {"Finding", "TeBayF_FindItemsByImageRequest", "findItemsByImage"},  // a class no view offers
      {"Product", "TeBayP_FindProductsRequest", "findProducts"},
      {"ProductMeta", "TeBayPM_GetCompatibilitySearchNamesRequest", "getCompatibilitySearchNames"},
      {"ProductMeta", "TeBayPM_getCompatibilitySearchValuesBulkRequest", "getCompatibilitySearchValuesBulk"},
      {"ProductMeta", "TeBayPM_GetProductSearchDataVersionRequest", "getProductSearchDataVersion"},  // no view
      {"Feedback", "TeBayFE_CreateDSRSummaryByPeriodRequest", "createDSRSummaryByPeriod"},
      {"Shopping", nullptr, ""},
      {"Finding", nullptr, ""},
      {"BestMatch", nullptr, ""},
      {"Merchandising", nullptr, ""},
      {"Product", nullptr, ""},
      {"ProductMeta", nullptr, ""},
      {"Feedback", nullptr, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.service) + " " + (k.cls ? k.cls : "nameless"));
    const Service& s = ServiceNamed(k.service);
    RawTestServer server;
    AnswerSuccess(server, s);
    std::unique_ptr<Client> c = Configured(s, server);
    // With the credentials left out and no property set, the document shrinks to a declaration and
    // one empty root element, so the whole body can be compared for every class.
    c->Session().setOAuth("oauth");  // no credentials in the document
    // The local pointer keeps ownership and the client is only lent the object. This allows
    // classes that no view offers, and the nameless one, to be sent.
    std::unique_ptr<TXWSDLClass> request =
        k.cls ? std::unique_ptr<TXWSDLClass>(TXWSDLClass::CreateByClass(Cls(k.cls), nullptr)) : s.makeNameless();
    c->StoreRequest(request.get());
    ASSERT_TRUE(c->Component().Call()) << c->Component().Error().EStr;
    EXPECT_EQ(c->Component().RequestType(), k.call);
    RecordedRequest r = server.LastRequest();
    // The header is counted as well as read, because an empty call name must still send its line
    // once, and the value alone would not tell an empty header from an absent one.
    EXPECT_EQ(r.HeaderCount(s.callHeader), 1u);
    EXPECT_EQ(r.Header(s.callHeader), k.call);
    EXPECT_EQ(r.body, std::string(kDeclaration) + "<" + k.call + "Request xmlns=\"" + s.ns + "\"/>");
    // The request is destroyed before the client at the end of the pass, so the client must let go
    // of it first or it would be left with a dangling pointer.
    c->StoreRequest(nullptr);
  }
}

// Fixes the complete text of the documents, so a change in element order, namespace, declaration
// or white space fails here. Fields that were never set must leave no element behind.
TEST(ServiceCalls, BodiesByteForByte) {
  RawTestServer server;
  const Service& finding = ServiceNamed("Finding");
  AnswerSuccess(server, finding);
  std::unique_ptr<Client> c = Configured(finding, server);
  // An empty token keeps the credentials element out of the first document. The second call then
  // differs from it by that element alone.
  c->Session().setToken("");
  auto* req = As<TeBayF_FindItemsByKeywordsRequest>(c->RequestObject());
  // Set in another order than the schema's: the document follows the schema.
  TeBayF_ItemFilter* filter = req->itemFilter()->New();
  filter->value()->New()->SetValue("25.00");
  filter->name_()->SetValue("MaxPrice");
  filter->paramValue()->SetValue("USD");
  filter->paramName()->SetValue("Currency");
  req->keywords()->SetValue("harry potter phoenix");
  req->paginationInput()->entriesPerPage()->SetValue(2);
  const std::string content =
      "<paginationInput><entriesPerPage>2</entriesPerPage></paginationInput><keywords>harry potter phoenix</keywords>"
      "<itemFilter><paramName>Currency</paramName><paramValue>USD</paramValue><name>MaxPrice</name>"
      "<value>25.00</value></itemFilter>";
  const std::string root = std::string(kDeclaration) +
                           "<findItemsByKeywordsRequest xmlns=\"http://www.ebay.com/marketplace/search/v1/services\">";
  ASSERT_TRUE(c->Component().Call()) << c->Component().Error().EStr;
  EXPECT_EQ(server.LastRequest().body, root + content + "</findItemsByKeywordsRequest>");
  EXPECT_EQ(c->RequestCapture().ToString(), server.LastRequest().body);
  // A token without OAuth: the credentials are the root's first child.
  c->Session().setToken("tok");
  // The same client and request object are used again, which shows that a call neither consumes
  // the request nor appends to the capture of the call before.
  ASSERT_TRUE(c->Component().Call());
  EXPECT_EQ(server.LastRequest().body, root + kCredentials + content + "</findItemsByKeywordsRequest>");
  EXPECT_EQ(c->RequestCapture().ToString(), server.LastRequest().body);

  const Service& shopping = ServiceNamed("Shopping");
  AnswerSuccess(server, shopping);
  std::unique_ptr<Client> s = Configured(shopping, server);
  s->Session().setToken("");
  auto* item = As<TeBayS_GetSingleItemRequest>(s->RequestObject());
  // The fields are set in reverse: IncludeSelector, ItemID, MessageID. The document must start
  // with MessageID and end with IncludeSelector.
  item->IncludeSelector()->SetValue("Details,ItemSpecifics");
  item->ItemID()->SetValue("110012345678");
  item->MessageID()->SetValue("m-1");
  ASSERT_TRUE(s->Component().Call()) << s->Component().Error().EStr;
  EXPECT_EQ(server.LastRequest().body,
            std::string(kDeclaration) +
                "<GetSingleItemRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\"><MessageID>m-1</MessageID>"
                "<ItemID>110012345678</ItemID><IncludeSelector>Details,ItemSpecifics</IncludeSelector>"
                "</GetSingleItemRequest>");
  EXPECT_EQ(s->RequestCapture().ToString(), server.LastRequest().body);
}

// Works on one session field at a time: with the required fields filled the call passes, and
// emptying any one of them must stop the call and name that field in the error. The table lists
// the fields by setter, so the name expected in the message and the setter stand side by side.
TEST(ServiceCalls, SessionCheckTestsTheServicesFieldsInOrder) {
  using TS = TeBaySession;
  const struct {
    const char* service;
    std::vector<std::pair<const char*, SessionText>> required;
  } table[] = {
      {"Shopping", {{"AppID", &TS::setAppID}, {"ShoppingUrl", &TS::setShoppingUrl}}},
      {"Finding", {{"AppID", &TS::setAppID}, {"FindingUrl", &TS::setFindingUrl}}},
      {"BestMatch", {{"GlobalID", &TS::setGlobalID}, {"Token", &TS::setToken}, {"BestMatchUrl", &TS::setBestMatchUrl}}},
      {"Merchandising",
       {{"AppID", &TS::setAppID}, {"GlobalID", &TS::setGlobalID}, {"MerchandisingUrl", &TS::setMerchandisingUrl}}},
      {"Product", {{"AppID", &TS::setAppID}, {"ProductUrl", &TS::setProductUrl}}},
      {"ProductMeta", {{"AppID", &TS::setAppID}, {"ProductMetaUrl", &TS::setProductMetaUrl}}},
      // Feedback sends the token, not the application key, and asks for the key alone.
      {"Feedback", {{"AppID", &TS::setAppID}, {"FeedbackUrl", &TS::setFeedbackUrl}}},
  };
  for (const Service& s : Services()) {
    SCOPED_TRACE(s.name);
    // The loop runs over the services and not over the table, so a service without a row fails
    // here instead of going untested.
    const auto* row = std::find_if(std::begin(table), std::end(table),
                                   [&](const auto& r) { return std::string_view(r.service) == s.name; });
    ASSERT_NE(row, std::end(table)) << "no row for " << s.name;
    RawTestServer server;
    AnswerSuccess(server, s);
    std::unique_ptr<Client> c = s.make();
    TeBaySession& session = c->Session();
    c->Component().HTTP()->SetRetries(1);
    // Only the required fields set: the others are not needed (a Best Match session without
    // an application key passes).
    auto fill = [&] {
      // The URL is among the required fields and first gets the placeholder "v" as well. The
      // server's address has to be set afterwards, or the call would have nowhere to go.
      for (const auto& [name, set] : row->required) (session.*set)("v");
      (session.*s.setUrl)(server.Url("/"));
    };
    fill();
    EXPECT_TRUE(c->Component().IsSessionValid());
    EXPECT_TRUE(c->Component().Call()) << c->Component().Error().EStr;
    // One request has arrived for the one valid call. The same count is checked again after the
    // loop, which proves that no call with an empty field reached the server.
    EXPECT_EQ(server.RequestCount(), 1u);
    for (const auto& [name, set] : row->required) {
      (session.*set)("");
      session.setOAuth("oauth");  // an OAuth token stands in for no required field
      EXPECT_FALSE(c->Component().IsSessionValid());
      EXPECT_FALSE(c->Component().Call());
      EXPECT_EQ(c->Component().Error().EType, 6);
      EXPECT_EQ(c->Component().Error().ECode, "3");
      // For an empty application key the full text is "EBAY Session is NOT valid : AppID is
      // empty".
      EXPECT_EQ(c->Component().Error().EStr, std::string("EBAY Session is NOT valid : ") + name + " is empty");
      (session.*set)("  ");  // blanks count as set
      EXPECT_TRUE(c->Component().IsSessionValid());
      session.setOAuth("");
      // Restores the field that now holds blanks, so the next pass starts with exactly one field
      // empty. The OAuth token is cleared just before for the same reason.
      fill();
    }
    // Still the single request of the valid call, since the session check fails before the
    // transport is used.
    EXPECT_EQ(server.RequestCount(), 1u);
  }
}

// Answers of the shared corpus to the catalogue services.
TEST(ServiceCalls, RealCatalogueAnswers) {
  const std::filesystem::path folder = std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "product";
  // Binary mode keeps the stored bytes as they are on platforms that translate line ends. A file
  // that cannot be opened reads as an empty string.
  auto stored = [&](const char* file) {
    std::ifstream f(folder / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  // Comes before the server and the components are made, so without the corpus nothing below runs.
  ORVO_SKIP_WITHOUT_CORPUS(folder);
  RawTestServer server;
  TeBayProduct product;
  product.Session()->setAppID("app");
  product.Session()->setProductUrl(server.Url("/product"));
  server.SetReply(Reply::Text(200, stored("getProductDetailsResponse-ePID83414.xml"), "text/xml"));
  product.getProductDetails().Request()->productDetailsRequest()->New()->productIdentifier()->ePID()->SetValue("83414");
  ASSERT_TRUE(product.Call()) << product.Error().EStr;
  EXPECT_EQ(product.Error().EType, 0);
  TeBayP_GetProductDetailsResponse* details = product.getProductDetails().Response();
  ASSERT_EQ(details->product()->Count(), 1);
  EXPECT_EQ(details->product()->Get(0)->productIdentifier()->ePID()->Value(), "83414");
  // The counts and values are those of the stored answer, so they have to change together with the
  // file.
  EXPECT_EQ(details->product()->Get(0)->productDetails()->Count(), 7);
  EXPECT_EQ(details->product()->Get(0)->type_()->Value(), "Member");

  TeBayProductMeta meta;
  meta.Session()->setAppID("app");
  meta.Session()->setProductMetaUrl(server.Url("/meta"));
  server.SetReply(Reply::Text(200, stored("getProductSearchDataVersionResponse-failure-error28.xml"), "text/xml"));
  meta.getCompatibilitySearchDataVersion().Request()->categoryId()->SetValue("123");
  // The HTTP status is 200 here, so the failure comes from the content of the answer alone, and
  // the error carries the service's own code 28 and message.
  EXPECT_FALSE(meta.Call());
  TORVOError e = meta.Error();
  EXPECT_EQ(e.EType, 2);
  EXPECT_EQ(e.ECode, "28");
  EXPECT_EQ(e.EStr, "EBAY Error : Category ID, 123, is invalid.");
}

class ServiceOutcomes : public ::testing::TestWithParam<Service> {};
// Each test of the suite runs once per service, and the name generator puts the service into the
// test's name, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Services, ServiceOutcomes, ::testing::ValuesIn(Services()), ServiceName());

// One answer and what the client must make of it. The fields type, code and text are the recorded
// error. The two API fields replace code and text for services of that shape, and null means that
// both shapes agree.
struct Outcome {
  const char* name;
  const char* ack;      // null: no acknowledgement
  const char* errorId;  // null: no error listed
  const char* message;
  bool result;
  uint16_t type;
  const char* code;
  const char* text;
  // Where the API shape reads the code as text.
  const char* apiCode = nullptr;
  const char* apiText = nullptr;
};

// Success and Warning, spelled exactly so, make the call return true, and any other
// acknowledgement is a failure. Errors listed beside a Success are not recorded. The client is
// shared by all rows, so each row also shows that the outcome of the row before is replaced.
TEST_P(ServiceOutcomes, EveryKindOfAnswer) {
  const Service& s = GetParam();
  RawTestServer server;
  std::unique_ptr<Client> c = Configured(s, server);
  // Held in a variable of its own because the last row keeps only a pointer to its characters,
  // which must stay valid until the loop ends.
  const std::string noAck = std::string("Call not supported by server : ") + s.call;
  // The SOA shape reads the code as a decimal number: "0012" becomes 12 and "+5" becomes 5. Text
  // that does not parse, such as "0x1F" or a value too large for 64 bits, falls back to code 1 and
  // drops the message. The API shape keeps the code as text, so "0012" stays and the message
  // survives, though blanks around " 7 " are still removed. An empty code takes the fallback in
  // both shapes.
  const Outcome cases[] = {
      {"success", "Success", nullptr, nullptr, true, 0, "0", ""},
      {"success with an error listed", "Success", "3", "ignored", true, 0, "0", ""},
      {"warning", "Warning", "10", "M", true, 1, "10", "EBAY Warning : M"},
      {"warning without errors", "Warning", nullptr, nullptr, true, 1, "1", "EBAY Warning"},
      {"failure", "Failure", "931", "Bad", false, 2, "931", "EBAY Error : Bad"},
      {"partial failure", "PartialFailure", "2", "some", false, 2, "2", "EBAY Error : some"},
      {"success with a small letter", "success", "4", "case", false, 2, "4", "EBAY Error : case"},
      {"another text", "Fail", "6", "other", false, 2, "6", "EBAY Error : other"},
      {"failure without errors", "Failure", nullptr, nullptr, false, 2, "1", "EBAY Error"},
      {"code with leading zeros", "Failure", "0012", "z", false, 2, "12", "EBAY Error : z", "0012"},
      {"code with a sign", "Failure", "+5", "s", false, 2, "5", "EBAY Error : s", "+5"},
      {"code with blanks around it", "Failure", " 7 ", "b", false, 2, "7", "EBAY Error : b", "7"},
      {"hexadecimal code", "Failure", "0x1F", "x", false, 2, "1", "EBAY Error", "0x1F", "EBAY Error : x"},
      {"code with a dollar", "Warning", "$1F", "d", true, 1, "1", "EBAY Warning", "$1F", "EBAY Warning : d"},
      {"code with an exponent", "Failure", "1e3", "e", false, 2, "1", "EBAY Error", "1e3", "EBAY Error : e"},
      {"code of letters", "Failure", "abc", "kept", false, 2, "1", "EBAY Error", "abc", "EBAY Error : kept"},
      {"code beyond 64 bits", "Failure", "99999999999999999999", "big", false, 2, "1", "EBAY Error",
       "99999999999999999999", "EBAY Error : big"},
      {"empty code", "Failure", "", "m", false, 2, "1", "EBAY Error"},
      {"no acknowledgement", nullptr, nullptr, nullptr, false, 2, "2", noAck.c_str()},
  };
  for (const Outcome& k : cases) {
    SCOPED_TRACE(k.name);
    // Without an acknowledgement the answer still gets other elements, so the response object is
    // filled and the row tests the missing field, not an empty document.
    std::string inner = k.ack ? Ack(s, k.ack) : "<Build>b</Build><version>v</version>";
    if (k.errorId) inner += Errors(s, k.errorId, k.message);
    const std::string answer = Answer(s, s.call, inner);
    server.SetReply(Reply::Text(200, answer, "text/xml"));
    EXPECT_EQ(c->Component().Call(), k.result);
    TORVOError e = c->Component().Error();
    bool api = s.shape == Shape::kApi;
    EXPECT_EQ(e.EType, k.type);
    EXPECT_EQ(e.ECode, api && k.apiCode ? k.apiCode : k.code);
    EXPECT_EQ(e.EStr, api && k.apiText ? k.apiText : k.text);
    // The request and the raw answer are kept, and so is what was read.
    EXPECT_EQ(c->RequestCapture().ToString(), server.LastRequest().body);
    EXPECT_EQ(c->Component().HTTTPRequest(), server.LastRequest().body);
    EXPECT_EQ(c->ResponseCapture().ToString(), answer);
    EXPECT_EQ(c->Component().HTTTPResponse(), answer);
    EXPECT_FALSE(c->ResponseObject()->IsNull());
    // Holds even for rows whose recorded text has lost the message, such as the hexadecimal code:
    // the response object keeps what the error entry leaves out.
    if (k.errorId && *k.message) {
      EXPECT_EQ(FirstErrorMessage(s, c->ResponseObject()), k.message);
    }
  }
}

// Separates answers that cannot be read from those that merely report a failure. An unreadable one
// leaves an empty response and an empty answer capture, while the request capture stays for
// diagnosis.
TEST_P(ServiceOutcomes, UnreadableAnswersClearTheResponseAndTheCaptures) {
  const Service& s = GetParam();
  RawTestServer server;
  std::unique_ptr<Client> c = Configured(s, server);
  const std::string severity =
      s.shape == Shape::kApi ? "<SeverityCode>Fatal</SeverityCode>" : "<severity>Fatal</severity>";
  // Empty for the API shape, where the category row therefore sends an ordinary error and expects
  // the ordinary failure.
  const std::string category = s.shape == Shape::kApi ? "" : "<category>Unknown</category>";
  struct {
    const char* name;
    std::string answer;
    bool unreadable;
    std::string why = {};  // part of the reason recorded
  } cases[] = {
      {"not well-formed", "<html>gateway</html", true, "(line 1, column "},
      {"not XML", "Service Unavailable", true, "(line 1, column "},
      {"an unlisted severity", Answer(s, s.call, Ack(s, "Failure") + Errors(s, "1", "m", severity)),
       s.closedErrorEnums, s.prefix + "ErrorSeverity : Fatal"},
      {"an unlisted category", Answer(s, s.call, Ack(s, "Failure") + Errors(s, "1", "m", category)),
       s.closedErrorEnums && !category.empty(), s.prefix + "ErrorCategory : Unknown"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    server.SetReply(Reply::Text(200, k.answer, "text/xml"));
    EXPECT_FALSE(c->Component().Call());
    TORVOError e = c->Component().Error();
    EXPECT_FALSE(c->RequestCapture().ToString().empty());
    if (k.unreadable) {
      EXPECT_EQ(e.EType, 4);
      EXPECT_EQ(e.ECode, "2");
      // The detail says why: where the parser stopped, or the value refused.
      EXPECT_EQ(e.EStr.rfind("XML Parsing Error : ", 0), 0u) << e.EStr;
      // The reason is matched as a part of the text, because the parser's wording and the column
      // are not fixed here.
      EXPECT_NE(e.EStr.find(k.why), std::string::npos) << e.EStr;
      EXPECT_TRUE(c->ResponseObject()->IsNull());
      EXPECT_EQ(c->ResponseCapture().Size(), 0);
      EXPECT_EQ(c->Component().HTTTPResponse(), "");
    } else {
      EXPECT_EQ(e.EType, 2);
      EXPECT_EQ(e.ECode, "1");
      EXPECT_EQ(e.EStr, "EBAY Error : m");
      EXPECT_EQ(c->ResponseCapture().ToString(), k.answer);
    }
  }
}

TEST_P(ServiceOutcomes, FailuresBeforeAndOnTheWire) {
  const Service& s = GetParam();
  RawTestServer server;
  AnswerSuccess(server, s);
  std::unique_ptr<Client> c = Configured(s, server);
  // A session value that the header lines carry holding CR, LF, NUL or another control
  // character: entry 13 naming the session key (never the value), nothing sent.
  for (SessionText set : s.headerValues) {
    // The NUL case passes its length, since a plain literal would end at the NUL and leave a
    // harmless "v".
    for (const std::string& bad : {std::string("v\rX-Evil: 1"), std::string("v\nX-Evil: 1"), std::string("v\0w", 3),
                                   std::string("v\x01w"), std::string("v\x1b[0m"), std::string("v\x7f")}) {
      SCOPED_TRACE(::testing::PrintToString(bad));
      // A new client for each value, because the checks below expect captures and header lines
      // that no earlier call has touched.
      std::unique_ptr<Client> d = Configured(s, server);
      (d->Session().*set)(bad);
      std::string key;
// Expands to one comparison per text property and keeps the name of the one holding the bad value,
// so the expected key comes from the session itself and needs no second list beside the setters.
#define ORVO_KEY_HOLDING(P) \
  if (d->Session().get##P() == bad) key = #P;
      ORVO_SESSION_TEXT_PROPERTIES(ORVO_KEY_HOLDING)
#undef ORVO_KEY_HOLDING
      EXPECT_FALSE(d->Component().Call());
      TORVOError e = d->Component().Error();
      EXPECT_EQ(e.EType, 4);
      EXPECT_EQ(e.ECode, "1");
      EXPECT_EQ(e.EStr.rfind("XML Parsing Error : Header line refused", 0), 0u) << e.EStr;
      EXPECT_NE(e.EStr.find("(the session's " + key + ")"), std::string::npos) << e.EStr;
      // The message may end up in a log, so it must name the key without repeating the control
      // characters.
      EXPECT_EQ(e.EStr.find(bad), std::string::npos) << e.EStr;
      EXPECT_EQ(d->RequestCapture().Size(), 0);
      EXPECT_EQ(d->ResponseCapture().Size(), 0);
      EXPECT_EQ(d->Component().HTTTPRequest(), "");
      EXPECT_EQ(d->Transport().getRequestHeaderList().Count(), 0);
      // Runs the request step by itself as well: a refused line must leave no partial header list
      // or body in the transport, even when no whole call surrounds the step.
      ASSERT_FALSE(d->RequestStep());
      EXPECT_EQ(d->Transport().getRequestHeaderList().Count(), 0);
      EXPECT_EQ(d->Transport().getRequestStream().Size(), 0);
    }
  }
  // Counts over all the clients made in the loops, as they share this server.
  EXPECT_EQ(server.RequestCount(), 0u);
  // A status other than 200: the transport's entry 7; the request capture stays.
  server.SetReply(Reply::Text(500, "oops"));
  EXPECT_FALSE(c->Component().Call());
  // A status error has its own type, 3, and the HTTP status becomes the code as text. The body
  // "oops" is not kept as an answer.
  EXPECT_EQ(c->Component().Error().EType, 3);
  EXPECT_EQ(c->Component().Error().ECode, "500");
  EXPECT_EQ(c->RequestCapture().ToString(), server.LastRequest().body);
  EXPECT_EQ(c->ResponseCapture().Size(), 0);
}

// The stages run on one client in the order of a call, and the request counts build on each other:
// none for the first three, two after the response stages, and a third for the stalled one. A
// stage added in between has to adjust those numbers.
TEST_P(ServiceOutcomes, AbortAtEachStep) {
  const Service& s = GetParam();
  RawTestServer server;
  const std::string answer = Answer(s, s.call, Ack(s, "Success"));
  server.SetReply(Reply::Text(200, answer, "text/xml"));
  std::unique_ptr<Client> c = Configured(s, server);
  TeBayXmlClient& component = c->Component();

  // Before the request is built: nothing is touched and nothing is sent.
  TStringList& headers = c->Transport().getRequestHeaderList();
  // Recognizable content is planted in the header list, the body and the capture, so that
  // untouched can be told apart from cleared and rebuilt.
  headers.Clear();
  headers.Add("Left: by the engine");
  c->Transport().getRequestStream().Assign("body");
  c->RequestCapture().Assign("capture");
  c->SetAbortFlag(true);
  // Calls the inner step directly with the flag already set, so the check at its very start is
  // what gets tested.
  EXPECT_FALSE(c->MakeDaCall());
  EXPECT_EQ(Lines(headers), std::vector<std::string>{"Left: by the engine"});
  EXPECT_EQ(c->Transport().getRequestStream().ToString(), "body");
  EXPECT_EQ(c->RequestCapture().ToString(), "capture");
  // Before the answer is read: the response and its capture stay as they were.
  TMemoryStream stream;
  stream.Assign(answer);
  c->ResponseCapture().Assign("earlier");
  EXPECT_FALSE(c->AnswerStep(stream));
  EXPECT_EQ(c->ResponseCapture().ToString(), "earlier");
  // The flag was set by hand, so it is also taken back by hand before the stages that go through
  // the public call.
  c->SetAbortFlag(false);
  EXPECT_EQ(server.RequestCount(), 0u);

  // While the request is written: it is not sent; what was written stays.
  s.plantAbortingValue(c->RequestObject(), &component);
  EXPECT_FALSE(component.Call());
  EXPECT_EQ(component.Error().EType, 5);
  EXPECT_EQ(component.Error().EStr, "Operation Aborted");
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(c->RequestCapture().ToString().rfind(kDeclaration, 0), 0u) << c->RequestCapture().ToString();
  // The request still holds the aborting value, so it is cleared and created anew. Otherwise the
  // next calls would abort while writing and never reach the answer.
  component.Clear();
  c->Function().getRequestAs(RequestClass(s, s.call), ResponseClass(s, s.call));

  // After the answer was copied, and after it was parsed: the raw answer stays.
  for (int at : {1, 2}) {
    SCOPED_TRACE(at);
    std::unique_ptr<TXWSDLClass> response = s.makeAbortingResponse(&component, at);
    c->StoreResponse(response.get());
    EXPECT_FALSE(component.Call());
    EXPECT_EQ(component.Error().EType, 5);
    EXPECT_EQ(component.Error().EStr, "Operation Aborted");
    EXPECT_EQ(c->ResponseCapture().ToString(), answer);
    EXPECT_EQ(c->RequestCapture().ToString(), server.LastRequest().body);
    // The response belongs to the local pointer and is destroyed at the end of the pass, before
    // the client, so the client has to drop it first.
    c->StoreResponse(nullptr);
  }
  // One request from each pass of the loop, which is what makes the stalled call below the third.
  EXPECT_EQ(server.RequestCount(), 2u);
  c->Function().getRequestAs(RequestClass(s, s.call), ResponseClass(s, s.call));

  // While the transport waits for the answer.
  server.SetReply(Reply::Stalled(answer, 10));
  // The second thread waits until the server has seen the third request and aborts only then, so
  // the abort meets a call that has been sent and is waiting for its answer. An abort before the
  // call began would test something else.
  std::thread aborter([&] {
    server.WaitForRequests(3);
    component.Abort();
  });
  EXPECT_FALSE(component.Call());
  // Joined before the error is read, so the other thread has left the component by then.
  aborter.join();
  EXPECT_EQ(component.Error().EStr, "Operation Aborted");
  EXPECT_FALSE(c->RequestCapture().ToString().empty());
  // Lets the server go on with the answer it was holding back, now that no call waits for it.
  server.ReleaseStalls();
}

}  // namespace
}  // namespace orvo::services_test
