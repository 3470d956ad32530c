// The components of the four services: their 41 call views, the class check behind each view,
// who owns the request and response objects, the busy guard and the events.
#include <gtest/gtest.h>

#include <future>

#include "tests/apis/postorder/services.h"
#include "tests/support/raw_test_server.h"

namespace orvo::postorder_test {
namespace {

using testing::RawTestServer;
using testing::Reply;

// Drives the four service components through their call views and checks which objects fill the
// request and response slots afterwards. A macro table turns one row per view into a lambda that
// reads the view on a fresh component and reports class names and ownership. The other tests
// follow the slots of one component: a view of the same call keeps both objects, a view of another
// call replaces both, and objects the application assigned are let go but not freed. The units
// environment is registered during static initialisation, before any test runs, and googletest
// owns it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

// Component, prefix, call property, view class, request class, response class.
#define ORVO_POSTORDER_VIEWS(ROW) \
    ROW(TeBayReturnMgt, RM, getActivityOptions, TeBayRM_getActivityOptions_function, TeBayRM_GetActivityOptionsRequest, TeBayRM_GetActivityOptionsResponse) \
    ROW(TeBayReturnMgt, RM, getReturnDetail, TeBayRM_getReturnDetail_function, TeBayRM_getReturnDetailRequest, TeBayRM_getReturnDetailResponse) \
    ROW(TeBayReturnMgt, RM, getReturnMetadata, TeBayRM_getReturnMetadata_function, TeBayRM_GetReturnMetadataRequest, TeBayRM_GetReturnMetadataResponse) \
    ROW(TeBayReturnMgt, RM, getUserReturns, TeBayRM_getUserReturns_function, TeBayRM_getUserReturnsRequest, TeBayRM_getUserReturnsResponse) \
    ROW(TeBayReturnMgt, RM, getVersion, TeBayRM_getVersion_function, TeBayRM_GetVersionRequest, TeBayRM_GetVersionResponse) \
    ROW(TeBayReturnMgt, RM, issueRefund, TeBayRM_issueRefund_function, TeBayRM_IssueRefundRequest, TeBayRM_IssueRefundResponse) \
    ROW(TeBayReturnMgt, RM, provideSellerInfo, TeBayRM_provideSellerInfo_function, TeBayRM_ProvideSellerInfoRequest, TeBayRM_ProvideSellerInfoResponse) \
    ROW(TeBayReturnMgt, RM, provideTrackingInfo, TeBayRM_provideTrackingInfo_function, TeBayRM_ProvideTrackingInfoRequest, TeBayRM_ProvideTrackingInfoResponse) \
    ROW(TeBayReturnMgt, RM, setItemAsReceived, TeBayRM_setItemAsReceived_function, TeBayRM_SetItemAsReceivedRequest, TeBayRM_SetItemAsReceivedResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, appealToCustomerSupport, TeBayRCM_appealToCustomerSupport_function, TeBayRCM_AppealToCustomerSupportRequest, TeBayRCM_AppealToCustomerSupportResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, escalateToCustomerSupport, TeBayRCM_escalateToCustomerSupport_function, TeBayRCM_EscalateToCustomerSupportRequest, TeBayRCM_EscalateToCustomerSupportResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, getActivityOptions, TeBayRCM_getActivityOptions_function, TeBayRCM_GetActivityOptionsRequest, TeBayRCM_GetActivityOptionsResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, getEBPCaseDetail, TeBayRCM_getEBPCaseDetail_function, TeBayRCM_GetEBPCaseDetailRequest, TeBayRCM_GetEBPCaseDetailResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, getUserCases, TeBayRCM_getUserCases_function, TeBayRCM_GetUserCasesRequest, TeBayRCM_GetUserCasesResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, getVersion, TeBayRCM_getVersion_function, TeBayRCM_GetVersionRequest, TeBayRCM_GetVersionResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, issueFullRefund, TeBayRCM_issueFullRefund_function, TeBayRCM_IssueFullRefundRequest, TeBayRCM_IssueFullRefundResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, issuePartialRefund, TeBayRCM_issuePartialRefund_function, TeBayRCM_IssuePartialRefundRequest, TeBayRCM_IssuePartialRefundResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, offerOtherSolution, TeBayRCM_offerOtherSolution_function, TeBayRCM_OfferOtherSolutionRequest, TeBayRCM_OfferOtherSolutionResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, offerPartialRefund, TeBayRCM_offerPartialRefund_function, TeBayRCM_OfferPartialRefundRequest, TeBayRCM_OfferPartialRefundResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, offerRefundUponReturn, TeBayRCM_offerRefundUponReturn_function, TeBayRCM_OfferRefundUponReturnRequest, TeBayRCM_OfferRefundUponReturnResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, provideRefundInfo, TeBayRCM_provideRefundInfo_function, TeBayRCM_ProvideRefundInfoRequest, TeBayRCM_ProvideRefundInfoResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, provideReturnInfo, TeBayRCM_provideReturnInfo_function, TeBayRCM_ProvideReturnInfoRequest, TeBayRCM_ProvideReturnInfoResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, provideShippingInfo, TeBayRCM_provideShippingInfo_function, TeBayRCM_ProvideShippingInfoRequest, TeBayRCM_ProvideShippingInfoResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, provideTrackingInfo, TeBayRCM_provideTrackingInfo_function, TeBayRCM_ProvideTrackingInfoRequest, TeBayRCM_ProvideTrackingInfoResponse) \
    ROW(TeBayResolutionCaseMgt, RCM, uploadDocuments, TeBayRCM_uploadDocuments_function, TeBayRCM_UploadDocumentsRequest, TeBayRCM_UploadDocumentsResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, addSellerProfile, TeBayBPM_addSellerProfile_function, TeBayBPM_AddSellerProfileRequest, TeBayBPM_AddSellerProfileResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, consolidateShippingProfiles, TeBayBPM_consolidateShippingProfiles_function, TeBayBPM_ConsolidateShippingProfilesRequest, TeBayBPM_ConsolidateShippingProfilesResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, getConsolidationJobStatus, TeBayBPM_getConsolidationJobStatus_function, TeBayBPM_GetConsolidationJobStatusRequest, TeBayBPM_GetConsolidationJobStatusResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, getSellerProfiles, TeBayBPM_getSellerProfiles_function, TeBayBPM_GetSellerProfilesRequest, TeBayBPM_GetSellerProfilesResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, getVersion, TeBayBPM_getVersion_function, TeBayBPM_GetVersionRequest, TeBayBPM_GetVersionResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, removeOverrides, TeBayBPM_removeOverrides_function, TeBayBPM_RemoveOverridesRequest, TeBayBPM_RemoveOverridesResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, removeProfile, TeBayBPM_removeProfile_function, TeBayBPM_RemoveProfileRequest, TeBayBPM_RemoveProfileResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, removeSellerProfiles, TeBayBPM_removeSellerProfiles_function, TeBayBPM_RemoveSellerProfilesRequest, TeBayBPM_RemoveSellerProfilesResponse) \
    ROW(TeBayBusinessPoliciesMgt, BPM, setSellerProfile, TeBayBPM_setSellerProfile_function, TeBayBPM_SetSellerProfileRequest, TeBayBPM_SetSellerProfileResponse) \
    ROW(TeBayRelatedItemsMgt, RIM, createBundles, TeBayRIM_createBundles_function, TeBayRIM_CreateBundlesRequest, TeBayRIM_CreateBundlesResponse) \
    ROW(TeBayRelatedItemsMgt, RIM, deleteBundles, TeBayRIM_deleteBundles_function, TeBayRIM_DeleteBundlesRequest, TeBayRIM_DeleteBundlesResponse) \
    ROW(TeBayRelatedItemsMgt, RIM, findBundles, TeBayRIM_findBundles_function, TeBayRIM_FindBundlesRequest, TeBayRIM_FindBundlesResponse) \
    ROW(TeBayRelatedItemsMgt, RIM, getBundles, TeBayRIM_getBundles_function, TeBayRIM_GetBundlesRequest, TeBayRIM_GetBundlesResponse) \
    ROW(TeBayRelatedItemsMgt, RIM, getVersion, TeBayRIM_getVersion_function, TeBayRIM_GetVersionRequest, TeBayRIM_GetVersionResponse) \
    ROW(TeBayRelatedItemsMgt, RIM, updateBundles, TeBayRIM_updateBundles_function, TeBayRIM_UpdateBundlesRequest, TeBayRIM_UpdateBundlesResponse) \
    ROW(TeBayRelatedItemsMgt, RIM, updateBundleStatus, TeBayRIM_updateBundleStatus_function, TeBayRIM_UpdateBundleStatusRequest, TeBayRIM_UpdateBundleStatusResponse)

// One row of the view table in a form a loop can walk. The names are the macro arguments turned to
// text, so the expected class names come from the same tokens that the lambda compiles against.
// The lambda's types differ from row to row, which is why run passes its results back as plain
// strings and a flag.
struct ViewCase {
  const char* component;
  const char* property;
  std::string requestClass, responseClass;
  // A new component, its view's object, what Request() and Response() of the view hand out.
  std::function<void(std::string&, std::string&, std::string&, bool&)> run;
};

// Each view: its type is the named view class, its getter returns it too, and reading it makes
// the component's objects of the call's classes, owned by the component; the call name sent is
// the property's name.
#define ORVO_VIEW_CASE(Comp, P, Prop, View, Req, Resp)                                                     \
  ViewCase{#Comp, #Prop, #Req, #Resp, [](std::string& req, std::string& resp, std::string& call, bool& shared) { \
             static_assert(std::is_same_v<decltype(std::declval<Comp&>().Prop()), View>);                   \
             static_assert(std::is_same_v<decltype(std::declval<Comp&>().get_##Prop##_function()), View>);  \
             Comp c;                                                                                       \
             View v = c.Prop();                                                                            \
             shared = v.Function() == c.getVersion().Function() && v.Function() == c.get_##Prop##_function().Function() && \
                      v.Function()->Owner() == &c;                                                         \
             Req* r = v.Request();                                                                         \
             req = std::string(r->ClassName());                                                            \
             resp = std::string(v.Response()->ClassName());                                                \
             shared = shared && r->Owner() == &c && c.Response()->Owner() == &c && c.Request() == r;      \
             call = TeBayXmlClient::CallNameOf(r->ClassName(), c.Rules().lowerCaseCallName);                \
           }},

// The size check pins the table at 9 + 16 + 9 + 7 = 41 rows, so a view added to or dropped from
// the table has to change the number too. The call name is derived from the request class:
// TeBayRM_IssueRefundRequest must give issueRefund, with its first letter lowered, while
// TeBayRM_getReturnDetailRequest already has the lower-case form.
TEST(PostOrderComponents, EveryCallViewMakesItsCallsObjects) {
  const ViewCase cases[] = {ORVO_POSTORDER_VIEWS(ORVO_VIEW_CASE)};
  ASSERT_EQ(std::size(cases), 41u);
  for (const ViewCase& k : cases) {
    // Both parts are needed to tell rows apart: getVersion is in all four components, and
    // getActivityOptions and provideTrackingInfo are in two.
    SCOPED_TRACE(std::string(k.component) + "." + k.property);
    std::string req, resp, call;
    bool shared = false;
    k.run(req, resp, call, shared);
    // One flag gathers the identity and ownership checks: every view of a component hands out the
    // same function object, and that object, the request and the response are all owned by the
    // component. A failure here doesn't say which of them broke.
    EXPECT_TRUE(shared);
    EXPECT_EQ(req, k.requestClass);
    EXPECT_EQ(resp, k.responseClass);
    EXPECT_EQ(call, k.property);
  }
}

using testing::ExpectEachRefusedAsBusy;
using testing::WaitWhileBusy;
using testing::Watcher;

// Follows one component through three calls: getVersion, issueRefund, then getReturnDetail. The
// slots start out null, since nothing is made until a view is read.
TEST(PostOrderComponents, ViewsKeepOrReplaceTheObjects) {
  TeBayReturnMgt c;
  EXPECT_EQ(c.Request(), nullptr);
  EXPECT_EQ(c.Response(), nullptr);
  TeBayRM_GetVersionRequest* req = c.getVersion().Request();
  // A second read of the same call must return the same pointer, or values set through the first
  // one would be lost before the call is sent.
  EXPECT_EQ(c.getVersion().Request(), req);
  TeBayRM_GetVersionResponse* resp = c.getVersion().Response();
  EXPECT_EQ(resp, c.Response());
  EXPECT_EQ(resp->Owner(), &c);

  Watcher w;
  // This read moves the component to another call, so req and resp from getVersion are not to be
  // used after it.
  TeBayRM_IssueRefundRequest* refund = c.issueRefund().Request();
  refund->comments()->SetValue("kept across reads");
  // Reading the response view of the current call must leave the request alone; the text set above
  // shows in the next check that it is the same object with its contents.
  EXPECT_EQ(c.issueRefund().Response(), c.Response());
  EXPECT_EQ(c.issueRefund().Request()->comments()->Value(), "kept across reads");
  TXWSDLClass* refundResponse = c.Response();
  w.Watch(refund);
  w.Watch(refundResponse);
  // Only the response is asked for here, yet the request is replaced as well, so the two slots
  // stay a pair of the same call. From here on refund and refundResponse serve only as keys for
  // the watcher and must not be dereferenced.
  TeBayRM_getReturnDetailResponse* detail = c.getReturnDetail().Response();
  EXPECT_TRUE(w.Freed(refund));
  EXPECT_TRUE(w.Freed(refundResponse));
  EXPECT_EQ(c.Request()->ClassName(), "TeBayRM_getReturnDetailRequest");
  EXPECT_EQ(c.Response(), detail);
}

// Here mine owns the request and the component merely points at it, so mine has to outlive its use
// in the slot.
TEST(PostOrderComponents, ApplicationObjectsAreSentKeptAndLetGo) {
  RawTestServer server;
  server.SetReply(Reply::Text(200, Answer(ServiceOf<TeBayBusinessPoliciesMgt>::kNs, "removeProfile", "<ack>Success</ack>"),
                              "text/xml"));
  TeBayBusinessPoliciesMgt c;
  c.Session()->setAppID("app");
  c.Session()->setBPUrl(server.Url("/bp"));
  auto mine = TeBayBPM_RemoveProfileRequest::Make();
  mine->profileId()->SetValue(5034);
  c.SetRequest(mine.get());
  // The assigned object is of the class this view expects, so the view hands it out instead of
  // making a new one, and the call below sends the 5034 set on it.
  EXPECT_EQ(c.removeProfile().Request(), mine.get());
  ASSERT_TRUE(c.Call()) << c.Error().EStr;
  EXPECT_NE(server.LastRequest().body.find("<profileId>5034</profileId>"), std::string::npos);
  // Another call's view lets it go, unfreed (ASan would see a double free at the end).
  TeBayBPM_GetVersionRequest* other = c.getVersion().Request();
  EXPECT_EQ(other->Owner(), &c);
  EXPECT_NE(c.Request(), mine.get());
  // Writing to mine and reading it back touches its memory, so a component that had freed it would
  // be caught here under ASan.
  mine->profileId()->SetValue(1);
  EXPECT_EQ(mine->profileId()->Value(), 1);
  // Clear lets go of what the application assigned and frees what the component made.
  c.SetRequest(mine.get());
  Watcher w;
  // This response was made by the component, so Clear must free it, unlike the request beside it,
  // which the application assigned.
  TXWSDLClass* made = c.Response();
  w.Watch(made);
  c.Clear();
  EXPECT_EQ(c.Request(), nullptr);
  EXPECT_EQ(c.Response(), nullptr);
  EXPECT_TRUE(w.Freed(made));
  // One more write after Clear, to show that mine is still alive.
  mine->profileId()->SetValue(2);
}

// The component is created with new so that delete fixes the moment of destruction while the
// watcher is still there to be asked.
TEST(PostOrderComponents, DestructionFreesTheViewObjectAndTheCallObjects) {
  Watcher w;
  TeBayRelatedItemsMgt* c = new TeBayRelatedItemsMgt;
  TeBayAbstractFunction* function = c->getBundles().Function();
  TeBayRIM_GetBundlesRequest* req = c->getBundles().Request();
  w.Watch(function);
  w.Watch(req);
  w.Watch(c->Response());
  // The pointer is saved before the delete, because c cannot be asked for it afterwards.
  TXWSDLClass* resp = c->Response();
  delete c;
  EXPECT_TRUE(w.Freed(function));
  EXPECT_TRUE(w.Freed(req));
  EXPECT_TRUE(w.Freed(resp));
}

// The slot setter takes the foreign object without complaint; the class check comes when the slot
// or a view is read. The cast is needed because the two services' response classes are unrelated
// types to the compiler.
TEST(PostOrderComponents, ForeignObjectsRaiseInvalidCastBeforeAnythingChanges) {
  TeBayResolutionCaseMgt c;
  TeBayRCM_GetUserCasesRequest* req = c.getUserCases().Request();
  auto foreign = TeBayRM_GetVersionResponse::Make();  // another service's family
  c.SetResponse(reinterpret_cast<TeBayRCM_BaseResponse*>(foreign.get()));
  EXPECT_THROW(c.Response(), EInvalidCast);
  // This view belongs to another call and would replace both objects. It must throw before it lets
  // the request go, which the last check confirms by finding req still in place.
  EXPECT_THROW(c.getVersion().Request(), EInvalidCast);
  // Asking a view for its function object doesn't look at the slots, so it works even with the
  // foreign response in place.
  EXPECT_EQ(c.getUserCases().Function()->Owner(), &c);
  // Empties the slot so that views can be read again, and so that c holds no pointer to foreign,
  // which is destroyed before c.
  c.SetResponse(nullptr);
  EXPECT_EQ(c.getUserCases().Request(), req);  // untouched by the refused views
}

// A request class whose constructor fails.
class FailingRequest : public TeBayRM_GetVersionRequest {
  ORVO_SCHEMA_CLASS_BASE(FailingRequest)
 protected:
  // The base constructor has already run with the owner when this throws, so the failure comes
  // from a partly built object whose base part is then destroyed.
  explicit FailingRequest(TComponent* owner) : TeBayRM_GetVersionRequest(owner) { throw Exception("no object"); }
};
// The real request class is named as parent, so by its class information this class descends from
// the getVersion request. With constinit the record is set up at compile time and doesn't depend
// on the order of static initialisation.
constinit const ClassInfo FailingRequest::kClassInfo{.name = "FailingRequest",
                                                     .parent = &TeBayRM_GetVersionRequest::kClassInfo,
                                                     .create = &FailingRequest::CreateInstance,
                                                     .flags = kFlagsComplex,
                                                     .rttiId = ServiceOf<TeBayReturnMgt>::kTestIds};

// Replacing an object frees the old one before the new one is built. If the build throws, the slot
// must read null rather than keep the freed pointer.
TEST(PostOrderComponents, AFailingConstructorLeavesTheSlotEmpty) {
  TeBayReturnMgt c;
  Watcher w;
  TXWSDLClass* old = c.issueRefund().Request();
  w.Watch(old);
  // A view built by hand on the component's own function object, pairing the failing request class
  // with the real getVersion response class.
  TeBayCallView<FailingRequest, TeBayRM_GetVersionResponse> failing(c.getVersion().Function());
  EXPECT_THROW(failing.Request(), Exception);
  EXPECT_TRUE(w.Freed(old));
  EXPECT_EQ(c.Request(), nullptr);  // the freed object is not kept
  // The component recovers: an ordinary view fills the empty slot again.
  EXPECT_NE(c.getVersion().Request(), nullptr);
}

// The handler holds the answer back, so the component is certain to be busy while the refusals are
// tried, without relying on timing.
TEST(PostOrderComponents, BusyGuardAndEventsOfAStartedCall) {
  RawTestServer server;
  // The answer waits until the test has tried the component while the call runs (or ends).
  struct Gate {
    std::promise<void> promise;
    // Initialised from promise, so it has to be declared after it.
    std::shared_future<void> opened = promise.get_future().share();
    bool open = false;
    void Open() {
      // Setting a promise a second time throws std::future_error, and Open runs twice in a normal
      // pass: once from the test and once from the destructor.
      if (!open) promise.set_value();
      open = true;
    }
    // A failed ASSERT leaves the test before it reaches Open, and the handler would then wait for
    // ever. As gate is declared after server, it opens before the server is destroyed.
    ~Gate() { Open(); }
  } gate;
  // The handler keeps its own copy of the shared future, so it doesn't refer to gate itself.
  server.SetHandler([opened = gate.opened](const testing::RecordedRequest&) {
    opened.wait();
    return Reply::Text(200, Answer(ServiceOf<TeBayResolutionCaseMgt>::kNs, "getUserCases", "<ack>Success</ack>"),
                       "text/xml");
  });
  TeBayResolutionCaseMgt c;
  c.Session()->setAppID("app");
  c.Session()->setRCMUrl(server.Url("/rcm"));
  c.HTTP()->SetRetries(1);
  // The request and the event handler are put in place before Start, because views and event
  // setters are refused while the call runs.
  TeBayRCM_GetUserCasesRequest* req = c.getUserCases().Request();
  TeBayResolutionCaseMgt* sender = nullptr;
  c.SetOnSuccess([&](TeBayResolutionCaseMgt* s) { sender = s; });
  ASSERT_TRUE(c.Start());
  // Once the request has arrived, the call is waiting on the gate and cannot finish before the
  // checks below.
  ASSERT_TRUE(server.WaitForRequests(1));
  // Covers views of another call and of the current one, a plain slot read, an event setter and an
  // event getter: reads are refused as well as changes.
  ExpectEachRefusedAsBusy({[&] { c.getVersion().Request(); }, [&] { c.getUserCases().Response(); },
                           [&] { c.Request(); }, [&] { c.SetOnError(nullptr); }, [&] { c.OnSuccess(); }});
  gate.Open();
  // The sender and the slots are looked at only after the component has stopped being busy; an
  // earlier slot read would be refused.
  WaitWhileBusy(c);
  EXPECT_EQ(sender, &c);
  // The request made before Start is still the same object after the call, and the refused
  // getVersion view has not replaced it.
  EXPECT_EQ(c.Request(), req);
  EXPECT_EQ(c.Response()->ClassName(), "TeBayRCM_GetUserCasesResponse");
}

}  // namespace
}  // namespace orvo::postorder_test
