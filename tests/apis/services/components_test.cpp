// The components of the Shopping, Finding, Best Match, Merchandising, Product, Product Metadata
// and Feedback services: their call views, the class check behind each view, who owns the
// request and response objects, the busy guard and the events.
#include <gtest/gtest.h>

#include <future>

#include <orvo/apis/bestmatch/bestmatch_component.h>
#include <orvo/apis/feedback/feedback_component.h>
#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/apis/shopping/shopping_component.h>
#include "tests/apis/services/services.h"

namespace orvo::services_test {
namespace {

using testing::RawTestServer;
using testing::Reply;

// GoogleTest takes ownership of the environment object, so nothing here may delete it. The pointer
// is kept only so that the registration can run as a namespace-scope initialiser, before main
// starts the tests.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

// Service, component, call property, view class, request class, response class.
#define ORVO_SERVICE_VIEWS(ROW)                                                                                        \
  ROW(Shopping, TeBayShopping, FindProducts, TeBayS_FindProducts_function, TeBayS_FindProductsRequest,                 \
      TeBayS_FindProductsResponse)                                                                                     \
  ROW(Shopping, TeBayShopping, GetCategoryInfo, TeBayS_GetCategoryInfo_function, TeBayS_GetCategoryInfoRequest,        \
      TeBayS_GetCategoryInfoResponse)                                                                                  \
  ROW(Shopping, TeBayShopping, GeteBayTime, TeBayS_GeteBayTime_function, TeBayS_GeteBayTimeRequest,                    \
      TeBayS_GeteBayTimeResponse)                                                                                      \
  ROW(Shopping, TeBayShopping, GetItemStatus, TeBayS_GetItemStatus_function, TeBayS_GetItemStatusRequest,              \
      TeBayS_GetItemStatusResponse)                                                                                    \
  ROW(Shopping, TeBayShopping, GetMultipleItems, TeBayS_GetMultipleItems_function, TeBayS_GetMultipleItemsRequest,     \
      TeBayS_GetMultipleItemsResponse)                                                                                 \
  ROW(Shopping, TeBayShopping, GetShippingCosts, TeBayS_GetShippingCosts_function, TeBayS_GetShippingCostsRequest,     \
      TeBayS_GetShippingCostsResponse)                                                                                 \
  ROW(Shopping, TeBayShopping, GetSingleItem, TeBayS_GetSingleItem_function, TeBayS_GetSingleItemRequest,              \
      TeBayS_GetSingleItemResponse)                                                                                    \
  ROW(Shopping, TeBayShopping, GetUserProfile, TeBayS_GetUserProfile_function, TeBayS_GetUserProfileRequest,           \
      TeBayS_GetUserProfileResponse)                                                                                   \
  ROW(Finding, TeBayFinding, findCompletedItems, TeBayF_findCompletedItems_function, TeBayF_FindCompletedItemsRequest, \
      TeBayF_FindCompletedItemsResponse)                                                                               \
  ROW(Finding, TeBayFinding, findItemsAdvanced, TeBayF_findItemsAdvanced_function, TeBayF_FindItemsAdvancedRequest,    \
      TeBayF_FindItemsAdvancedResponse)                                                                                \
  ROW(Finding, TeBayFinding, findItemsByCategory, TeBayF_findItemsByCategory_function,                                 \
      TeBayF_FindItemsByCategoryRequest, TeBayF_FindItemsByCategoryResponse)                                           \
  ROW(Finding, TeBayFinding, findItemsByKeywords, TeBayF_findItemsByKeywords_function,                                 \
      TeBayF_FindItemsByKeywordsRequest, TeBayF_FindItemsByKeywordsResponse)                                           \
  ROW(Finding, TeBayFinding, findItemsByProduct, TeBayF_findItemsByProduct_function, TeBayF_FindItemsByProductRequest, \
      TeBayF_FindItemsByProductResponse)                                                                               \
  ROW(Finding, TeBayFinding, findItemsIneBayStores, TeBayF_findItemsIneBayStores_function,                             \
      TeBayF_FindItemsIneBayStoresRequest, TeBayF_FindItemsIneBayStoresResponse)                                       \
  ROW(Finding, TeBayFinding, getHistograms, TeBayF_getHistograms_function, TeBayF_GetHistogramsRequest,                \
      TeBayF_GetHistogramsResponse)                                                                                    \
  ROW(Finding, TeBayFinding, getSearchKeywordsRecommendation, TeBayF_getSearchKeywordsRecommendation_function,         \
      TeBayF_GetSearchKeywordsRecommendationRequest, TeBayF_GetSearchKeywordsRecommendationResponse)                   \
  ROW(Finding, TeBayFinding, getVersion, TeBayF_getVersion_function, TeBayF_GetVersionRequest,                         \
      TeBayF_GetVersionResponse)                                                                                       \
  ROW(BestMatch, TeBayBestMatch, findBestMatchItemDetailsAcrossStores,                                                 \
      TeBayBM_findBestMatchItemDetailsAcrossStores_function, TeBayBM_FindBestMatchItemDetailsAcrossStoresRequest,      \
      TeBayBM_FindBestMatchItemDetailsAcrossStoresResponse)                                                            \
  ROW(BestMatch, TeBayBestMatch, findBestMatchItemDetailsAdvanced, TeBayBM_findBestMatchItemDetailsAdvanced_function,  \
      TeBayBM_FindBestMatchItemDetailsAdvancedRequest, TeBayBM_FindBestMatchItemDetailsAdvancedResponse)               \
  ROW(BestMatch, TeBayBestMatch, findBestMatchItemDetailsByCategory,                                                   \
      TeBayBM_findBestMatchItemDetailsByCategory_function, TeBayBM_FindBestMatchItemDetailsByCategoryRequest,          \
      TeBayBM_FindBestMatchItemDetailsByCategoryResponse)                                                              \
  ROW(BestMatch, TeBayBestMatch, findBestMatchItemDetailsByKeywords,                                                   \
      TeBayBM_findBestMatchItemDetailsByKeywords_function, TeBayBM_FindBestMatchItemDetailsByKeywordsRequest,          \
      TeBayBM_FindBestMatchItemDetailsByKeywordsResponse)                                                              \
  ROW(BestMatch, TeBayBestMatch, findBestMatchItemDetailsByProduct,                                                    \
      TeBayBM_findBestMatchItemDetailsByProduct_function, TeBayBM_FindBestMatchItemDetailsByProductRequest,            \
      TeBayBM_FindBestMatchItemDetailsByProductResponse)                                                               \
  ROW(BestMatch, TeBayBestMatch, findBestMatchItemDetailsBySeller, TeBayBM_findBestMatchItemDetailsBySeller_function,  \
      TeBayBM_FindBestMatchItemDetailsBySellerRequest, TeBayBM_FindBestMatchItemDetailsBySellerResponse)               \
  ROW(BestMatch, TeBayBestMatch, getBestMatchItemDetails, TeBayBM_getBestMatchItemDetails_function,                    \
      TeBayBM_GetBestMatchItemDetailsRequest, TeBayBM_GetBestMatchItemDetailsResponse)                                 \
  ROW(BestMatch, TeBayBestMatch, getVersion, TeBayBM_getVersion_function, TeBayBM_GetVersionRequest,                   \
      TeBayBM_GetVersionResponse)                                                                                      \
  ROW(Merchandising, TeBayMerchandising, getDeals, TeBayM_getDeals_function, TeBayM_GetDealsRequest,                   \
      TeBayM_getDealsResponse)                                                                                         \
  ROW(Merchandising, TeBayMerchandising, getMostWatchedItems, TeBayM_getMostWatchedItems_function,                     \
      TeBayM_GetMostWatchedItemsRequest, TeBayM_getMostWatchedItemsResponse)                                           \
  ROW(Merchandising, TeBayMerchandising, getRelatedCategoryItems, TeBayM_getRelatedCategoryItems_function,             \
      TeBayM_GetRelatedCategoryItemsRequest, TeBayM_getRelatedCategoryItemsResponse)                                   \
  ROW(Merchandising, TeBayMerchandising, getSimilarItems, TeBayM_getSimilarItems_function,                             \
      TeBayM_GetSimilarItemsRequest, TeBayM_getSimilarItemsResponse)                                                   \
  ROW(Merchandising, TeBayMerchandising, getTopSellingProducts, TeBayM_getTopSellingProducts_function,                 \
      TeBayM_GetTopSellingProductsRequest, TeBayM_getTopSellingProductsResponse)                                       \
  ROW(Merchandising, TeBayMerchandising, getVersion, TeBayM_getVersion_function, TeBayM_GetVersionRequest,             \
      TeBayM_GetVersionResponse)                                                                                       \
  ROW(Product, TeBayProduct, findCompatibilitiesBySpecification, TeBayP_findCompatibilitiesBySpecification_function,   \
      TeBayP_FindCompatibilitiesBySpecificationRequest, TeBayP_FindCompatibilitiesBySpecificationResponse)             \
  ROW(Product, TeBayProduct, findProducts, TeBayP_findProducts_function,                                               \
      TeBayP_FindProductsRequest, TeBayP_FindProductsResponse)                                                         \
  ROW(Product, TeBayProduct, getProductCompatibilities, TeBayP_getProductCompatibilities_function,                     \
      TeBayP_GetProductCompatibilitiesRequest, TeBayP_getProductCompatibilitiesResponse)                               \
  ROW(Product, TeBayProduct, getProductDetails, TeBayP_getProductDetails_function,                                     \
      TeBayP_GetProductDetailsRequest, TeBayP_GetProductDetailsResponse)                                               \
  ROW(ProductMeta, TeBayProductMeta, getCompatibilitySearchDataVersion,                                                \
      TeBayPM_getCompatibilitySearchDataVersion_function, TeBayPM_getCompatibilitySearchDataVersionRequest,            \
      TeBayPM_getCompatibilitySearchDataVersionResponse)                                                               \
  ROW(ProductMeta, TeBayProductMeta, getCompatibilitySearchNames, TeBayPM_getCompatibilitySearchNames_function,        \
      TeBayPM_GetCompatibilitySearchNamesRequest, TeBayPM_getCompatibilitySearchNamesResponse)                         \
  ROW(ProductMeta, TeBayProductMeta, getCompatibilitySearchValues, TeBayPM_getCompatibilitySearchValues_function,      \
      TeBayPM_getCompatibilitySearchValuesRequest, TeBayPM_getCompatibilitySearchValuesResponse)                       \
  ROW(ProductMeta, TeBayProductMeta, getCompatibilitySearchValuesBulk,                                                 \
      TeBayPM_getCompatibilitySearchValuesBulk_function, TeBayPM_getCompatibilitySearchValuesBulkRequest,              \
      TeBayPM_GetCompatibilitySearchValuesBulkResponse)                                                                \
  ROW(Feedback, TeBayFeedback, createDSRSummaryByCategory, TeBayFE_createDSRSummaryByCategory_function,                \
      TeBayFE_CreateDSRSummaryByCategoryRequest, TeBayFE_CreateDSRSummaryResponse)                                     \
  ROW(Feedback, TeBayFeedback, createDSRSummaryByPeriod, TeBayFE_createDSRSummaryByPeriod_function,                    \
      TeBayFE_CreateDSRSummaryByPeriodRequest, TeBayFE_CreateDSRSummaryResponse)                                       \
  ROW(Feedback, TeBayFeedback, createDSRSummaryByShippingDetail, TeBayFE_createDSRSummaryByShippingDetail_function,    \
      TeBayFE_CreateDSRSummaryByShippingDetailRequest, TeBayFE_CreateDSRSummaryResponse)                               \
  ROW(Feedback, TeBayFeedback, createDSRSummaryByTransaction, TeBayFE_createDSRSummaryByTransaction_function,          \
      TeBayFE_CreateDSRSummaryByTransactionRequest, TeBayFE_CreateDSRSummaryResponse)                                  \
  ROW(Feedback, TeBayFeedback, getDSRSummary, TeBayFE_getDSRSummary_function,                                          \
      TeBayFE_GetDSRSummaryRequest, TeBayFE_GetDSRSummaryResponse)

// The session of every component here: what each service needs, and the server's address.
template <class C>
void ConfigureSession(C& c, const Service& s, const RawTestServer& server) {
  // A template because each component is a type of its own, while the settings are the same for
  // all. The URL setter comes from the service row as a pointer to member, so one body can set a
  // different session property for each service. The path is a slash and the service's name, so
  // "Finding" gives "/Finding", which GetVersionViewsSendTheirOwnServiceVersion later compares
  // with the path the server received.
  c.Session()->setAppID("app");
  c.Session()->setGlobalID("EBAY-US");
  c.Session()->setToken("tok");
  (c.Session()->*s.setUrl)(server.Url(std::string("/") + s.name));
  c.HTTP()->SetRetries(1);
}

// What a view case reports back. The component lives only inside the case's lambda, so class names
// and the sent call name are copied out as strings and the ownership checks are reduced to flags
// before it is destroyed. The defaults describe failure: if the call does not succeed, sent stays
// empty and cannot match the property name.
struct Seen {
  std::string request, response, sent;
  bool owned = false;   // both objects belong to the component
  bool shared = false;  // every view hands out the component's one view object
};

// One row of the table in a form that no longer depends on the component, view, request and
// response types. Those types differ from row to row, so they are buried in the lambda held by run
// and only their stringised names remain visible. The pointers refer to string literals and need
// no owner.
struct ViewCase {
  const char* service;
  const char* property;
  const char* requestClass;
  const char* responseClass;
  std::function<Seen(const Service&, RawTestServer&)> run;
};

// Each view: its type is the named view class and its getter returns it too; reading it makes
// the component's objects be of the call's classes, owned by the component; the call name sent
// is the property's name.
#define ORVO_VIEW_CASE(Service_, Comp, Prop, View, Req, Resp)                                                   \
  ViewCase{#Service_, #Prop, #Req, #Resp, [](const Service& s, RawTestServer& server) {                         \
             static_assert(std::is_same_v<decltype(std::declval<Comp&>().Prop()), View>);                       \
             static_assert(std::is_same_v<decltype(std::declval<Comp&>().get_##Prop##_function()), View>);      \
             static_assert(std::is_same_v<View, TeBayCallView<Req, Resp>>);                                     \
             Comp c;                                                                                            \
             ConfigureSession(c, s, server);                                                                    \
             Seen seen;                                                                                         \
             View v = c.Prop();                                                                                 \
             seen.shared = v.Function() == c.get_##Prop##_function().Function() && v.Function()->Owner() == &c; \
             Req* r = v.Request();                                                                              \
             seen.request = r->ClassName();                                                                     \
             seen.response = v.Response()->ClassName();                                                         \
             seen.owned = r->Owner() == &c && c.Response()->Owner() == &c && c.Request() == r;                  \
             if (c.Call()) seen.sent = server.LastRequest().Header(s.callHeader);                               \
             return seen;                                                                                       \
           }},

// The type checks of this test happen at compile time, in the static_asserts of each generated
// lambda: a property that returned another view type would stop the build, not fail a run. The
// loop checks what only shows at run time: shared view object, ownership, class names and the call
// name on the wire.
TEST(ServiceComponents, EveryCallViewMakesItsCallsObjectsAndSendsItsName) {
  // Each table row expands to one ViewCase followed by a comma, and the comma after the last one
  // is allowed in a braced list. The row for Finding's getVersion, for example, becomes
  // {"Finding", "getVersion", "TeBayF_GetVersionRequest", "TeBayF_GetVersionResponse", lambda}.
  const ViewCase cases[] = {ORVO_SERVICE_VIEWS(ORVO_VIEW_CASE)};
  // Every view of a component shares one view object.
  TeBayFinding f;
  // The views are returned by value and both temporaries are gone after this statement. What is
  // compared is the object they point to, which belongs to the component and outlives them.
  EXPECT_EQ(f.getVersion().Function(), f.findItemsByKeywords().Function());
  TeBayShopping sh;
  EXPECT_EQ(sh.GeteBayTime().Function(), sh.GetSingleItem().Function());
  for (const ViewCase& k : cases) {
    // The checks below are the same lines for every row, so without this trace a failure would not
    // tell which service and call it belongs to.
    SCOPED_TRACE(std::string(k.service) + "." + k.property);
    const Service& s = ServiceNamed(k.service);
    // A new server for each row, so LastRequest cannot return a request left over from the row
    // before.
    RawTestServer server;
    // The handler builds its answer for whatever call name arrives in the service's own header, so
    // one handler fits every row. A wrong name therefore does not have to fail the call itself; it
    // is caught by the comparison of seen.sent with the property name.
    server.SetHandler([&](const testing::RecordedRequest& r) {
      return Reply::Text(200, Answer(s, r.Header(s.callHeader), Ack(s, "Success")), "text/xml");
    });
    Seen seen = k.run(s, server);
    EXPECT_TRUE(seen.shared);
    EXPECT_TRUE(seen.owned);
    // The names are compared letter for letter, and they do not follow from the property name.
    // Merchandising's getDeals pairs TeBayM_GetDealsRequest with TeBayM_getDealsResponse, and the
    // create calls of Feedback all end in TeBayFE_CreateDSRSummaryResponse.
    EXPECT_EQ(seen.request, k.requestClass);
    EXPECT_EQ(seen.response, k.responseClass);
    // This also stands for the success of the call: when Call returns false the header is not
    // read, and the empty string differs from the property.
    EXPECT_EQ(seen.sent, k.property);
  }
}

using testing::ExpectEachRefusedAsBusy;
using testing::WaitWhileBusy;
using testing::Watcher;

// Three outcomes of reading a view, one component for each: objects that already fit are kept,
// objects of another call are replaced, and an object of a mere base class is replaced as well.
TEST(ServiceComponents, ViewsMakeKeepOrReplaceTheObjects) {
  // A new Finding component: the view's request makes both objects, new and empty.
  TeBayFinding f;
  // These two must come before any view is read, because reading one is what fills both slots.
  EXPECT_EQ(f.Request(), nullptr);
  EXPECT_EQ(f.Response(), nullptr);
  // Only the request is asked for, yet the response is made in the same step. The checks on
  // f.Response() below depend on that side effect.
  TeBayF_FindItemsByKeywordsRequest* req = f.findItemsByKeywords().Request();
  // Fatal, because the next lines dereference the response.
  ASSERT_NE(f.Response(), nullptr);
  EXPECT_EQ(f.Response()->ClassName(), "TeBayF_FindItemsByKeywordsResponse");
  EXPECT_EQ(req->Owner(), &f);
  EXPECT_EQ(f.Response()->Owner(), &f);
  EXPECT_TRUE(req->IsNull());
  EXPECT_TRUE(f.Response()->IsNull());
  // A marker value. If a later read of the view made a new request, the text would be gone, as a
  // new request is empty.
  req->keywords()->SetValue("kept across reads");
  // The second read finds objects of the right classes and leaves them alone. This is what lets
  // callers write f.findItemsByKeywords().Request()-> again and again and fill one and the same
  // request.
  EXPECT_EQ(f.findItemsByKeywords().Response(), f.Response());
  EXPECT_EQ(f.findItemsByKeywords().Request()->keywords()->Value(), "kept across reads");

  // Merchandising: getDeals answers with its own spelling; another view replaces both objects.
  TeBayMerchandising m;
  // The mirror of the Finding case: here the response is read first, and the request must exist
  // afterwards too, since it is dereferenced just below.
  TeBayM_getDealsResponse* deals = m.getDeals().Response();
  EXPECT_EQ(deals->ClassName(), "TeBayM_getDealsResponse");
  TXWSDLClass* dealsRequest = m.Request();
  EXPECT_EQ(dealsRequest->ClassName(), "TeBayM_GetDealsRequest");
  // The watcher has to know both objects while they are alive. After the next view is read, deals
  // and dealsRequest are only addresses to ask the watcher about and must not be dereferenced.
  Watcher w;
  w.Watch(deals);
  w.Watch(dealsRequest);
  // Neither class fits getVersion, so the component frees the two objects it made for getDeals
  // before it hands out the new pair.
  TeBayM_GetVersionRequest* version = m.getVersion().Request();
  EXPECT_TRUE(w.Freed(deals));
  EXPECT_TRUE(w.Freed(dealsRequest));
  EXPECT_EQ(version->ClassName(), "TeBayM_GetVersionRequest");
  EXPECT_EQ(m.Response()->ClassName(), "TeBayM_GetVersionResponse");

  // Shopping hands out the element class: the type class it derives from is replaced.
  TeBayShopping s;
  // The application holds this object through type and the component gets only the raw pointer.
  // Replacing it must not free it, because type still does so at the end of the test.
  auto type = TeBayS_GetSingleItemRequestType::Make();
  s.SetRequest(type.get());
  TeBayS_GetSingleItemRequest* element = s.GetSingleItem().Request();
  // A request of the base class does not satisfy the view, since the view promises the derived
  // class to its caller. Only the exact class or one derived from it can be kept, as
  // KeywordsRequestEx shows further down.
  EXPECT_NE(static_cast<TXWSDLClass*>(element), type.get());
  EXPECT_EQ(element->ClassName(), "TeBayS_GetSingleItemRequest");
  EXPECT_EQ(s.Response()->ClassName(), "TeBayS_GetSingleItemResponse");
}

// Three services with less usual class relations: plain creation in Product, request classes with
// differing parents in Product Metadata, and a response class shared by several calls in Feedback.
TEST(ServiceComponents, CatalogueAndFeedbackViews) {
  // Product: the view of findProducts makes both objects, empty.
  TeBayProduct p;
  TeBayP_FindProductsRequest* find = p.findProducts().Request();
  EXPECT_TRUE(find->IsNull());
  ASSERT_NE(p.Response(), nullptr);
  EXPECT_EQ(p.Response()->ClassName(), "TeBayP_FindProductsResponse");
  EXPECT_TRUE(p.Response()->IsNull());

  // Product Metadata: one request derives from the base request, the others from the requests
  // of the older product-search calls.
  TeBayProductMeta m;
  // The lambdas share the one component m, so each row's read replaces the request of the row
  // before. A returned pointer is good only until the next row runs, which is why the loop uses it
  // within a single expression.
  struct {
    std::function<TXWSDLClass*()> view;
    const char* parent;
  } parents[] = {
      {[&] { return m.getCompatibilitySearchNames().Request(); }, "TeBayPM_BaseServiceRequest"},
      {[&] { return m.getCompatibilitySearchDataVersion().Request(); }, "TeBayPM_GetProductSearchDataVersionRequest"},
      {[&] { return m.getCompatibilitySearchValues().Request(); }, "TeBayPM_GetProductSearchValuesRequest"},
      {[&] { return m.getCompatibilitySearchValuesBulk().Request(); }, "TeBayPM_GetProductSearchValuesBulkRequest"},
  };
  // The parent is read from the run-time class information and not from the C++ type, so this
  // checks the link that class checks can follow. The names are C strings, hence the comparison by
  // content.
  for (const auto& k : parents) EXPECT_STREQ(k.view()->ClassType().parent->name, k.parent);

  // Feedback: the create views share their response class, so switching between them replaces
  // the request and keeps the response with its answer; getDSRSummary replaces both.
  const Service& s = ServiceNamed("Feedback");
  // Declared before the component that calls it, so it is destroyed after that component.
  RawTestServer server;
  // The jobId is a mark inside the answer. Finding "J7" again after the switch of views shows that
  // the response was really kept, and not made anew at the same address.
  server.SetReply(Reply::Text(200, Answer(s, "createDSRSummaryByCategory", Ack(s, "Success") + "<jobId>J7</jobId>"),
                              "text/xml"));
  TeBayFeedback f;
  ConfigureSession(f, s, server);
  f.createDSRSummaryByCategory().Request()->categoryId()->New()->SetValue("1");
  // Fatal, because without a parsed answer the response would carry no jobId and the later checks
  // would say nothing about keeping it.
  ASSERT_TRUE(f.Call()) << f.Error().EStr;
  TXWSDLClass* byCategory = f.Request();
  // Reading the same view after the call does not reset anything, so this is the very object the
  // answer was read into.
  TeBayFE_CreateDSRSummaryResponse* answer = f.createDSRSummaryByCategory().Response();
  Watcher w;
  w.Watch(byCategory);
  w.Watch(answer);
  // Request and response are judged separately. TeBayFE_CreateDSRSummaryByCategoryRequest does not
  // fit this view and is freed, while the response already has the class that the view needs and
  // stays.
  TeBayFE_CreateDSRSummaryByPeriodRequest* byPeriod = f.createDSRSummaryByPeriod().Request();
  EXPECT_TRUE(w.Freed(byCategory));
  EXPECT_TRUE(byPeriod->IsNull());
  EXPECT_EQ(f.Response(), answer);
  EXPECT_EQ(answer->jobId()->Value(), "J7");
  // The returned pointer is not needed. Reading the view is enough to make the component change
  // over to this call, and this time the response class differs too, so the answer is freed.
  f.getDSRSummary().Request();
  EXPECT_TRUE(w.Freed(answer));
  EXPECT_EQ(f.Request()->ClassName(), "TeBayFE_GetDSRSummaryRequest");
  EXPECT_EQ(f.Response()->ClassName(), "TeBayFE_GetDSRSummaryResponse");
}

// A request class derived from a view's request class.
class KeywordsRequestEx : public TeBayF_FindItemsByKeywordsRequest {
  // Declares the members that the definition below fills in, among them kClassInfo and
  // CreateInstance.
  ORVO_SCHEMA_CLASS(KeywordsRequestEx, TeBayF_FindItemsByKeywordsRequest)
};
// The parent link is what makes this class count as a descendant of the view's request class, so
// that the view accepts its objects. With constinit the data is ready before any dynamic
// initialisation runs, so other static initialisers may use it in any order.
constinit const ClassInfo KeywordsRequestEx::kClassInfo{.name = "TeBayF_FindItemsByKeywordsRequestEx",
                                                        .parent = &TeBayF_FindItemsByKeywordsRequest::kClassInfo,
                                                        .create = &KeywordsRequestEx::CreateInstance,
                                                        .flags = kFlagsComplex,
                                                        .rttiId = 19960};

// One object of the application goes through each way of leaving the component: replaced by
// another view, dropped by Clear, and freed by its owner while still assigned. The steps build on
// each other, so their order matters.
TEST(ServiceComponents, ApplicationObjectsAreKeptSentAndLetGo) {
  const Service& s = ServiceNamed("Finding");
  RawTestServer server;
  server.SetReply(Reply::Text(200, Answer(s, "findItemsByKeywords", Ack(s, "Success")), "text/xml"));
  TeBayFinding f;
  ConfigureSession(f, s, server);
  // A descendant of the view's class is kept, and sent with the view's call name.
  auto mine = KeywordsRequestEx::Make();
  mine->keywords()->SetValue("mine");
  // Only the raw pointer is passed, and mine stays the owner throughout. The component may use the
  // object but must not free it.
  f.SetRequest(mine.get());
  // The same address comes back, so the object was neither copied nor replaced, although its class
  // is not exactly the one the view names.
  EXPECT_EQ(f.findItemsByKeywords().Request(), mine.get());
  ASSERT_TRUE(f.Call()) << f.Error().EStr;
  // The operation name stays that of the call even though the request's class is registered under
  // a name ending in "Ex".
  EXPECT_EQ(server.LastRequest().Header("X-EBAY-SOA-OPERATION-NAME"), "findItemsByKeywords");
  EXPECT_NE(server.LastRequest().body.find("<keywords>mine</keywords>"), std::string::npos);
  // Another view lets it go unfreed (ASan would see a double free at the end).
  TeBayF_GetVersionRequest* other = f.getVersion().Request();
  EXPECT_EQ(other->Owner(), &f);
  // Writing through mine touches the object's memory, so an address sanitizer would also report it
  // here if the component had freed it.
  mine->keywords()->SetValue("still mine");
  EXPECT_EQ(mine->keywords()->Value(), "still mine");
  // Clear lets go of what the application assigned and frees what the component made.
  f.SetRequest(mine.get());
  Watcher w;
  TXWSDLClass* made = f.Response();
  // Watched before Clear, because afterwards the pointer is only an address.
  w.Watch(made);
  f.Clear();
  EXPECT_EQ(f.Request(), nullptr);
  EXPECT_EQ(f.Response(), nullptr);
  EXPECT_TRUE(w.Freed(made));
  mine->keywords()->SetValue("after Clear");
  // Freed by the application while assigned: the component forgets it.
  f.SetRequest(mine.get());
  // The owner frees the object without telling the component. The slot must then read as null,
  // since a stale pointer here would be used by the next view or call.
  mine.reset();
  EXPECT_EQ(f.Request(), nullptr);
}

// The component is brought into a state that the types would normally forbid, then every read is
// expected to refuse. Putting the old response back at the end shows that the refusals left
// nothing half done.
TEST(ServiceComponents, ObjectsOfAnotherFamilyRaiseInvalidCastBeforeAnythingChanges) {
  TeBayMerchandising m;
  // Kept to compare at the end: if a refused view had already swapped the request, this address
  // would no longer be the component's.
  TeBayM_GetDealsRequest* req = m.getDeals().Request();
  auto foreign = TeBayF_GetVersionResponse::Make();  // of the Finding family
  // Taken before the foreign object displaces it. Restoring it later relies on SetResponse leaving
  // the displaced object alive.
  TXWSDLClass* own = m.Response();
  // The two classes are siblings under different bases, so a direct static_cast would not compile.
  // The reinterpret_cast only gets the pointer past the compiler; the refusal must come from the
  // object's run-time class.
  m.SetResponse(reinterpret_cast<TeBayM_BaseServiceResponse*>(foreign.get()));
  // Even the plain getter checks the family, because its return type promises a Merchandising
  // response.
  EXPECT_THROW(m.Response(), EInvalidCast);
  // Asking for the request is refused because of the response: a view looks at both objects before
  // it replaces either. Checking one at a time could free req first and only then throw.
  EXPECT_THROW(m.getVersion().Request(), EInvalidCast);
  EXPECT_THROW(m.getDeals().Response(), EInvalidCast);
  // own is declared as the general base class, so it is cast down again. That is valid because the
  // object was made as a TeBayM_getDealsResponse.
  m.SetResponse(static_cast<TeBayM_BaseServiceResponse*>(own));
  EXPECT_EQ(m.getDeals().Request(), req);  // untouched by the refused views
  EXPECT_EQ(m.Response(), own);
}

// The three services have a call of the same name, so the operation header alone cannot tell them
// apart. The version and the path must show that each component used its own service's values.
TEST(ServiceComponents, GetVersionViewsSendTheirOwnServiceVersion) {
  RawTestServer server;
  // A fixed answer is enough for all three, since this test looks at what is sent and at the class
  // of the response.
  server.SetHandler([](const testing::RecordedRequest&) {
    return Reply::Text(200, "<getVersionResponse><ack>Success</ack></getVersionResponse>", "text/xml");
  });
  // Takes the common base of the components, so one lambda serves three types. LastRequest is read
  // straight after the call, before another component can send something.
  auto lines = [&](TeBayXmlClient& c) {
    EXPECT_TRUE(c.Call()) << c.Error().EStr;
    testing::RecordedRequest r = server.LastRequest();
    return std::vector<std::string>{r.Header("X-EBAY-SOA-OPERATION-NAME"), r.Header("X-EBAY-SOA-SERVICE-VERSION"),
                                    r.path};
  };
  TeBayFinding f;
  ConfigureSession(f, ServiceNamed("Finding"), server);
  // Read for its effect only: it selects the call that Call will send. All three components are
  // prepared before the first one sends, so each has to remember its own choice.
  f.getVersion().Request();
  TeBayBestMatch b;
  ConfigureSession(b, ServiceNamed("BestMatch"), server);
  b.getVersion().Request();
  TeBayMerchandising m;
  ConfigureSession(m, ServiceNamed("Merchandising"), server);
  m.getVersion().Request();
  // Three strings in the order that lines returns them: operation, service version, path. The path
  // "/Finding" is what ConfigureSession made from the service's name.
  EXPECT_EQ(lines(f), (std::vector<std::string>{"getVersion", "1.13.0", "/Finding"}));
  EXPECT_EQ(lines(b), (std::vector<std::string>{"getVersion", "1.7.0", "/BestMatch"}));
  EXPECT_EQ(lines(m), (std::vector<std::string>{"getVersion", "1.5.0", "/Merchandising"}));
  EXPECT_EQ(f.getVersion().Response()->ClassName(), "TeBayF_GetVersionResponse");
  EXPECT_EQ(b.getVersion().Response()->ClassName(), "TeBayBM_GetVersionResponse");
  EXPECT_EQ(m.getVersion().Response()->ClassName(), "TeBayM_GetVersionResponse");
}

// The server holds back its answer, which gives a stretch of time in which the call is certainly
// running. Everything tried in that stretch must be refused and leave no trace in the outcome.
TEST(ServiceComponents, BusyGuardAndEventsOfAStartedCall) {
  RawTestServer server;
  // The answer waits until the test has tried the component while the call runs.
  struct Gate {
    // The promise stands before the future because members are initialised in the order they are
    // declared, and opened is taken from promise.
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    bool open = false;
    // A promise can be fulfilled only once and throws on a second attempt. The flag makes a
    // repeated Open harmless, which is needed because the destructor calls it again after the test
    // has done so.
    void Open() {
      if (!open) promise.set_value();
      open = true;
    }
    // A failed ASSERT leaves the test early, before the explicit Open. Without this the handler
    // would wait for ever. The gate is declared after the server, so it opens before the server is
    // destroyed.
    ~Gate() { Open(); }
  } gate;
  const Service& s = ServiceNamed("Shopping");
  // The handler gets its own copy of the shared future, so it does not depend on the gate object
  // while it waits.
  server.SetHandler([&s, opened = gate.opened](const testing::RecordedRequest&) {
    opened.wait();
    return Reply::Text(200, Answer(s, "GetItemStatus", Ack(s, "Success")), "text/xml");
  });
  TeBayShopping c;
  ConfigureSession(c, s, server);
  TeBayS_GetItemStatusRequest* req = c.GetItemStatus().Request();
  TXWSDLClass* resp = c.Response();
  TeBayShopping* sender = nullptr;
  int errors = 0;
  // The handlers only record what happened. The results are read after the wait below, when the
  // call is over.
  c.SetOnSuccess([&](TeBayShopping* who) { sender = who; });
  c.SetOnError([&](TeBayShopping*) { ++errors; });
  ASSERT_TRUE(c.Start());
  // Once the request has reached the server and the gate is still shut, the call cannot finish.
  // The attempts below therefore do not race with its end.
  ASSERT_TRUE(server.WaitForRequests(1));
  // The list covers reads as well as writes: views of another call and of the running one, the
  // plain getters, an assignment of null, and both setting and reading an event handler. Each is a
  // separate lambda, so one refusal does not hide the next.
  ExpectEachRefusedAsBusy({[&] { c.GetSingleItem().Request(); }, [&] { c.GetSingleItem().Response(); },
                           [&] { c.GetItemStatus().Request(); }, [&] { c.Request(); }, [&] { c.Response(); },
                           [&] { c.SetRequest(nullptr); }, [&] { c.SetOnError(nullptr); }, [&] { c.OnSuccess(); }});
  // Opened only after all attempts are made; earlier, the call could end and some of them would be
  // allowed.
  gate.Open();
  WaitWhileBusy(c);
  // The handler receives the component itself, so one function can serve several components and
  // still know which one finished.
  EXPECT_EQ(sender, &c);
  EXPECT_EQ(errors, 0);
  // The same two addresses as before the start: the refused assignment of null did not take
  // effect, and the answer was read into the existing response.
  EXPECT_EQ(c.Request(), req);
  EXPECT_EQ(c.Response(), resp);
}

}  // namespace
}  // namespace orvo::services_test
