/*
 * Builds the table of services that the tests loop over, plus the helpers that turn a row into a
 * configured component, a canned XML answer and the text to check in the parsed response. Each row
 * pairs plain data (namespace, version, call, header names) with factories in which the service's
 * own C++ types are fixed, so a test handles every service through Client and Service alone. A
 * typical test takes a row from Services(), gets a component from Configured(), has the server
 * reply with Answer() wrapped around Ack() and Errors(), calls, then reads FirstErrorMessage().
 * The row's shape decides which element names are written and read, so the writing and the reading
 * helpers must change together.
 */
#include "tests/apis/services/services.h"

#include <orvo/apis/bestmatch/bestmatch_component.h>
#include <orvo/apis/feedback/feedback_component.h>
#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/apis/shopping/shopping_component.h>

namespace orvo::services_test {

namespace {

using testing::AbortingResponse;
using testing::AbortingValue;


// A request of the call whose class name holds no "Request".
template <class Base, uint16_t Id>
class Nameless : public Base {
  ORVO_SCHEMA_CLASS(Nameless, Base)
};
// Constant-initialized, so the description is complete before any dynamic initializer runs. Every
// instantiation shares the name "Nameless"; the id is what tells them apart, hence a separate one
// per service.
template <class Base, uint16_t Id>
constinit const ClassInfo Nameless<Base, Id>::kClassInfo{.name = "Nameless",
                                                         .parent = &Base::kClassInfo,
                                                         .create = &Nameless::CreateInstance,
                                                         .flags = kFlagsComplex,
                                                         .rttiId = Id};

// Completes a row with the component `C`, the call's classes `Req` and `Resp`, and the setter of
// a text value of the request; the test classes take the ids Id, Id + 1 and Id + 2.
template <class C, class Req, class Resp, uint16_t Id, class Holder, class Str>
Service Row(Service s, void (Holder::*setValue)(Str*)) {
  // The factories take C, Req and Resp from the template arguments, so nothing about the types has
  // to be kept in the row itself.
  s.make = [] {
    auto c = std::make_unique<ClientOf<C>>();
    // Run for its effect on the component, the returned view being dropped: the client leaves here
    // with its request and response classes already chosen.
    c->Function().getRequestAs(Req::kClassInfo, Resp::kClassInfo);
    return std::unique_ptr<Client>(std::move(c));
  };
  // The setter is captured by value, as the lambda outlives this function. Holder is deduced apart
  // from Req because a setter may be declared in a base class: Shopping passes one of
  // TeBayS_GetSingleItemRequestType for a TeBayS_GetSingleItemRequest.
  s.plantAbortingValue = [setValue](TXWSDLClass* request, TeBay* abortee) {
    auto* value = AbortingValue<Str, Id + 1>::Create(request);
    value->SetValue("v");
    value->component = abortee;
    (As<Req>(request)->*setValue)(value);
  };
  // Id itself goes to the aborting response, Id + 1 to the aborting value above and Id + 2 to the
  // nameless request below. For Finding, whose Id is 19943, these are 19943, 19944 and 19945.
  s.makeAbortingResponse = [](TeBay* abortee, int at) {
    auto r = AbortingResponse<Resp, Id>::Make();
    r->component = abortee;
    r->abortAt = at;
    return std::unique_ptr<TXWSDLClass>(r.release());
  };
  s.makeNameless = [] { return std::unique_ptr<TXWSDLClass>(Nameless<Req, Id + 2>::Make().release()); };
  return s;
}

// Ids of the test classes: three per service, above those of every unit.
constexpr uint16_t kTestIds = 19940;

// Holder and Str are deduced from the setter that ends each row; the other template arguments are
// spelled out. A new row needs three ids that no other row or test class uses: the first four rows
// take 19940 to 19951, the last three 19970 to 19978.
std::vector<Service> MakeServices() {
  using TS = TeBaySession;
  // The vector copies its rows out of the initializer list, so Service and whatever its factories
  // capture must stay copyable.
  return {
      Row<TeBayShopping, TeBayS_GetSingleItemRequest, TeBayS_GetSingleItemResponse, kTestIds>(
          {.name = "Shopping",
           .shape = Shape::kApi,
           .prefix = "TeBayS_",
           .ns = "urn:ebay:apis:eBLBaseComponents",
           .version = "1293",
           .setUrl = &TS::setShoppingUrl,
           .call = "GetSingleItem",
           .callHeader = "X-EBAY-API-CALL-NAME",
           .headerValues = {&TS::setAppID, &TS::setOAuth},
           .closedErrorEnums = false},
          &TeBayS_GetSingleItemRequestType::SetItemID),
      Row<TeBayFinding, TeBayF_FindItemsByKeywordsRequest, TeBayF_FindItemsByKeywordsResponse, kTestIds + 3>(
          {.name = "Finding",
           .shape = Shape::kSoa,
           .prefix = "TeBayF_",
           .ns = "http://www.ebay.com/marketplace/search/v1/services",
           .version = "1.13.0",
           .setUrl = &TS::setFindingUrl,
           .call = "findItemsByKeywords",
           .callHeader = "X-EBAY-SOA-OPERATION-NAME",
           .headerValues = {&TS::setAppID, &TS::setGlobalID},
           .closedErrorEnums = false},
          &TeBayF_FindItemsByKeywordsRequest::Setkeywords),
      Row<TeBayBestMatch, TeBayBM_FindBestMatchItemDetailsByKeywordsRequest,
          TeBayBM_FindBestMatchItemDetailsByKeywordsResponse, kTestIds + 6>(
          {.name = "BestMatch",
           .shape = Shape::kSoa,
           .prefix = "TeBayBM_",
           .ns = "http://www.ebay.com/marketplace/search/v1/services",
           .version = "1.7.0",
           .setUrl = &TS::setBestMatchUrl,
           .call = "findBestMatchItemDetailsByKeywords",
           .callHeader = "X-EBAY-SOA-OPERATION-NAME",
           .headerValues = {&TS::setGlobalID, &TS::setToken},
           .closedErrorEnums = true},
          &TeBayBM_FindBestMatchItemDetailsByKeywordsRequest::Setkeywords),
      Row<TeBayMerchandising, TeBayM_GetMostWatchedItemsRequest, TeBayM_getMostWatchedItemsResponse, kTestIds + 9>(
          {.name = "Merchandising",
           .shape = Shape::kSoa,
           .prefix = "TeBayM_",
           .ns = "http://www.ebay.com/marketplace/services",
           .version = "1.5.0",
           .setUrl = &TS::setMerchandisingUrl,
           .call = "getMostWatchedItems",
           .callHeader = "X-EBAY-SOA-OPERATION-NAME",
           .headerValues = {&TS::setAppID, &TS::setGlobalID},
           .closedErrorEnums = false},
          &TeBayM_GetMostWatchedItemsRequest::SetcategoryId),
      // Ids from kTestIds + 30: the components' tests take some of those below for classes of their own.
      Row<TeBayProduct, TeBayP_FindCompatibilitiesBySpecificationRequest,
          TeBayP_FindCompatibilitiesBySpecificationResponse, kTestIds + 30>(
          {.name = "Product",
           .shape = Shape::kSoa,
           .prefix = "TeBayP_",
           .ns = "http://www.ebay.com/marketplace/marketplacecatalog/v1/services",
           .version = "1.4.0",
           .setUrl = &TS::setProductUrl,
           .call = "findCompatibilitiesBySpecification",
           .callHeader = "X-EBAY-SOA-OPERATION-NAME",
           .headerValues = {&TS::setAppID, &TS::setGlobalID},
           .closedErrorEnums = true},
          &TeBayP_FindCompatibilitiesBySpecificationRequest::SetcategoryId),
      Row<TeBayProductMeta, TeBayPM_GetCompatibilitySearchNamesRequest, TeBayPM_getCompatibilitySearchNamesResponse,
          kTestIds + 33>({.name = "ProductMeta",
                          .shape = Shape::kSoa,
                          .prefix = "TeBayPM_",
                          .ns = "http://www.ebay.com/marketplace/marketplacecatalog/v1/services",
                          .version = "1.3.0",
                          .setUrl = &TS::setProductMetaUrl,
                          .call = "getCompatibilitySearchNames",
                          .callHeader = "X-EBAY-SOA-OPERATION-NAME",
                          .headerValues = {&TS::setAppID, &TS::setGlobalID},
                          .closedErrorEnums = true},
                         &TeBayPM_GetCompatibilitySearchNamesRequest::SetcategoryId),
      Row<TeBayFeedback, TeBayFE_GetDSRSummaryRequest, TeBayFE_GetDSRSummaryResponse, kTestIds + 36>(
          {.name = "Feedback",
           .shape = Shape::kSoa,
           .prefix = "TeBayFE_",
           .ns = "http://www.ebay.com/marketplace/services",
           .version = "1.2.2",
           .setUrl = &TS::setFeedbackUrl,
           .call = "getDSRSummary",
           .callHeader = "X-EBAY-SOA-OPERATION-NAME",
           .headerValues = {&TS::setGlobalID, &TS::setToken},
           .closedErrorEnums = false},
          &TeBayFE_GetDSRSummaryRequest::SetjobId),
  };
}

}  // namespace

const std::vector<Service>& Services() {
  // Built on the first call and kept until the program ends, so references to rows, such as those
  // ServiceNamed() returns, stay valid.
  static const std::vector<Service> services = MakeServices();
  return services;
}

// The match is exact, letter case included: "Finding" is found, "finding" throws.
const Service& ServiceNamed(std::string_view name) {
  for (const Service& s : Services())
    if (name == s.name) return s;
  throw std::invalid_argument("no service " + std::string(name));
}

void UnitsEnvironment::SetUp() {
  ShoppingUnits_Initialize();
  FindingUnits_Initialize();
  BestMatchUnits_Initialize();
  MerchandisingUnits_Initialize();
  ProductUnits_Initialize();
  ProductMetaUnits_Initialize();
  FeedbackUnits_Initialize();
}

// Finishes the units in the reverse order of SetUp(). A service added to one list needs its line
// in the other.
void UnitsEnvironment::TearDown() {
  FeedbackUnits_Finalize();
  ProductMetaUnits_Finalize();
  ProductUnits_Finalize();
  MerchandisingUnits_Finalize();
  BestMatchUnits_Finalize();
  FindingUnits_Finalize();
  ShoppingUnits_Finalize();
}

// Every service gets the same values, whichever of them its header lines carry. The OAuth token is
// left unset, although Shopping lists it among its header values.
void Configure(Client& c, const Service& s, const testing::RawTestServer& server) {
  TeBaySession& session = c.Session();
  session.setAppID("app");
  session.setGlobalID("EBAY-US");
  session.setToken("tok");
  session.setSiteID(77);
  (session.*s.setUrl)(server.Url(std::string("/") + s.name));
  // With a single attempt, a failing answer ends the call at once instead of being asked for
  // again.
  c.Component().HTTP()->SetRetries(1);
}

std::unique_ptr<Client> Configured(const Service& s, const testing::RawTestServer& server) {
  std::unique_ptr<Client> c = s.make();
  Configure(*c, s, server);
  return c;
}

// The call is given as it is sent, so the built name can differ from the class in letter case:
// "TeBayF_" and "findItemsByKeywords" give TeBayF_findItemsByKeywordsRequest for the class
// TeBayF_FindItemsByKeywordsRequest. This relies on Cls() ignoring case.
const ClassInfo& RequestClass(const Service& s, std::string_view call) {
  return Cls(s.prefix + std::string(call) + "Request");
}
const ClassInfo& ResponseClass(const Service& s, std::string_view call) {
  return Cls(s.prefix + std::string(call) + "Response");
}

// The namespace is the root's default one, so unprefixed elements in `inner` belong to it too.
// `inner` is inserted as it stands and must already be well-formed XML.
std::string Answer(const Service& s, std::string_view call, std::string_view inner) {
  std::string root = std::string(call) + "Response";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " xmlns=\"" + s.ns + "\">" + std::string(inner) + "</" +
         root + ">";
}

std::string Ack(const Service& s, std::string_view text) {
  const char* name = s.shape == Shape::kApi ? "Ack" : "ack";
  return "<" + std::string(name) + ">" + std::string(text) + "</" + name + ">";
}

// Texts are not escaped, so a "<" or "&" in `message` must come as an entity. `extra` is markup:
// it ends the error in the kApi shape but stands before the message in kSoa.
std::string Errors(const Service& s, std::string_view code, std::string_view message, std::string_view extra) {
  // The long text is fixed, so a test can tell which of the two messages it was given.
  if (s.shape == Shape::kApi)
    return "<Errors><ShortMessage>" + std::string(message) +
           "</ShortMessage><LongMessage>long</LongMessage><ErrorCode>" + std::string(code) + "</ErrorCode>" +
           std::string(extra) + "</Errors>";
  return "<errorMessage><error><errorId>" + std::string(code) + "</errorId>" + std::string(extra) + "<message>" +
         std::string(message) + "</message></error></errorMessage>";
}

// In the kApi shape the list hangs on the response itself; in kSoa it lies one level down, in
// errorMessage.
std::string FirstErrorMessage(const Service& s, TXWSDLClass* response) {
  TXWSDLClass* holder = s.shape == Shape::kApi ? response : SchemaPropByName(response, "errorMessage");
  auto* list = DynCast<TXWSDLArray>(SchemaPropByName(holder, s.shape == Shape::kApi ? "Errors" : "error"));
  // A property that is no array and a list without entries both count as no error.
  if (!list || list->Count() == 0) return {};
  auto* text = DynCast<TXWSDLType>(SchemaPropByName(list->Get(0), s.shape == Shape::kApi ? "ShortMessage" : "message"));
  // A missing or null text also gives "", so the result alone cannot tell an error without a
  // message from no error.
  return text && !text->IsNull() ? text->GetW3CValue() : std::string();
}

// Keeps arrival order and duplicates, and drops headers such as Host and Content-Length. The
// comparison minds letter case, so a header sent as "content-type" would be left out.
std::vector<std::string> ServiceHeaders(const testing::RecordedRequest& r) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : r.headers)
    if (name.starts_with("X-EBAY-") || name.starts_with("EBAY-") || name == "XML-ENGINE-VENDOR" ||
        name == "Content-Type")
      lines.push_back(name + ": " + value);
  return lines;
}

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

}  // namespace orvo::services_test
