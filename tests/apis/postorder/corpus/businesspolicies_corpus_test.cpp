// Business Policies requests against the service's published schema: the corpus documents read
// into their request classes, sent by the component and validated as they arrive; their round
// trips; and requests built in code for every operation the published schema has.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "tests/apis/postorder/services.h"
#include "tests/support/corpus.h"
#include "tests/support/corpus_round_trip.h"
#include "tests/support/files.h"
#include "tests/support/raw_test_server.h"
#include "tests/support/schema_validation.h"

namespace orvo::postorder_test {
namespace {

namespace fs = std::filesystem;
using testing::RawTestServer;
using testing::ReadFile;
using testing::Reply;
using testing::XmlSchema;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);
constexpr std::string_view kNs = ServiceOf<TeBayBusinessPoliciesMgt>::kNs;

fs::path Corpus() { return corpus::CorpusRoot(); }

// The number of elements of a subtree, the root included.
int Elements(const xmlNode* n) {
  int count = 1;
  for (const xmlNode* c = n->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) count += Elements(c);
  return count;
}

class BusinessPoliciesCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    schema_ = XmlSchema::Load((Corpus() / "schemas" / "SellerProfilesManagementService-v1.0.0.wsdl").string(), error);
    error_ = error;
  }
  static void TearDownTestSuite() { schema_.reset(); }
  void SetUp() override {
    ORVO_SKIP_WITHOUT_CORPUS(Corpus() / "businesspolicies");
    ASSERT_NE(schema_, nullptr) << error_;
    c.Session()->setAppID("app");
    c.Session()->setGlobalID("EBAY-US");
    c.Session()->setToken("tok");
    c.Session()->setOAuth("oauth-token");
    c.Session()->setBPUrl(server.Url("/bp"));
    c.HTTP()->SetRetries(1);
    server.SetHandler([](const testing::RecordedRequest& r) {
      return Reply::Text(200, Answer(kNs, r.Header("X-EBAY-SOA-OPERATION-NAME"), "<ack>Success</ack>"), "text/xml");
    });
  }
  // Sends the request through the component (with a response of its call) and returns the
  // body as the server received it.
  std::string Send(TeBayBPM_BaseRequest* request) {
    std::string call = TeBayXmlClient::CallNameOf(request->ClassName(), true);
    std::unique_ptr<TXWSDLClass> response = New("TeBayBPM_" + call + "Response");
    c.SetRequest(request);
    c.SetResponse(As<TeBayBPM_BaseResponse>(response.get()));
    bool ok = c.Call();
    c.SetRequest(nullptr);
    c.SetResponse(nullptr);
    EXPECT_TRUE(ok) << c.Error().EStr;
    return server.LastRequest().body;
  }

  static inline std::unique_ptr<XmlSchema> schema_;
  static inline std::string error_;
  RawTestServer server;
  TeBayBusinessPoliciesMgt c;
};

struct XmlDocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

std::string_view Name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

xmlNode* FirstElement(xmlNode* n) {
  while (n && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

// The request a corpus document holds: the document's root, or the first element of a SOAP
// envelope's body as a document of its own.
XmlDoc RequestElement(const std::string& bytes) {
  XmlDoc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "request.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return doc;
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (Name(root) != "Envelope") return doc;
  xmlNode* body = FirstElement(root->children);
  while (body && Name(body) != "Body") body = FirstElement(body->next);
  XmlDoc own(xmlNewDoc(BAD_CAST "1.0"));
  xmlDocSetRootElement(own.get(), xmlDocCopyNode(FirstElement(body->children), own.get(), 1));
  return own;
}

std::string Bytes(xmlDoc* doc) {
  xmlChar* buf = nullptr;
  int len = 0;
  xmlDocDumpMemoryEnc(doc, &buf, &len, "UTF-8");
  std::string s(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  xmlFree(buf);
  return s;
}

const corpus::DocumentSet kRequests{"Business Policies requests", {"TeBayBPM_"}, kNs, {"businesspolicies/requests"}, {}};

TEST_F(BusinessPoliciesCorpus, RequestsRoundTrip) {
  // The second writing equals the first, and every value the classes hold survives: the two
  // spellings of `default` both ways too. The SOAP form of setSellerProfile holds a payment
  // profile as its body's element, which the class of that name reads.
  corpus::CheckEveryDocument(kRequests);
  // The XML form of setSellerProfile nests a ShippingPolicyProfile element inside its
  // shippingPolicyProfile, which no property holds: the reader skips it with its subtree.
  corpus::Result r = corpus::Check(kRequests, {"businesspolicies/requests/soapui-setSellerProfile-Basic_Request_XML.xml",
                                               ReadFile(Corpus() / "businesspolicies" / "requests" /
                                                        "soapui-setSellerProfile-Basic_Request_XML.xml")});
  EXPECT_EQ(r.outcome, corpus::Outcome::kPass) << r.detail;
  EXPECT_EQ(r.unknownElements, 1);
}

TEST_F(BusinessPoliciesCorpus, RequestsAreReadSentAndValidated) {
  struct Expected {
    const char* file;
    bool hasClass;
    bool validates;
    const char* reason;  // why not, when it does not
  } expected[] = {
      {"soapui-getSellerProfiles-Basic_Request_SOAP.xml", true, true, ""},
      {"soapui-getVersion-Basic_Request_SOAP.xml", true, true, ""},
      {"soapui-removeProfile-Basic_Request_SOAP.xml", true, true, ""},
      {"soapui-setSellerProfile-Basic_Request_SOAP.xml", false, false,
       "the body holds paymentProfile directly, with no request element: no request class"},
      {"soapui-setSellerProfile-Basic_Request_XML.xml", true, false,
       "one default holds \"TRUE\", which xs:boolean refuses; the library keeps value texts as read"},
  };
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(Corpus() / "businesspolicies" / "requests")) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), std::size(expected));
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& e = expected[i];
    ASSERT_EQ(files[i], e.file);
    SCOPED_TRACE(e.file);
    XmlDoc dom = RequestElement(ReadFile(Corpus() / "businesspolicies" / "requests" / e.file));
    ASSERT_NE(dom, nullptr);
    xmlNode* root = xmlDocGetRootElement(dom.get());
    const ClassInfo* cls = ClassRegistry::Find("TeBayBPM_" + std::string(Name(root)));
    bool hasClass = cls && cls->InheritsFrom(&TeBayBPM_BaseRequest::kClassInfo);
    EXPECT_EQ(hasClass, e.hasClass) << Name(root);
    if (!hasClass) {
      std::cout << "  no request class: " << e.file << ": " << e.reason << "\n";
      continue;
    }
    std::unique_ptr<TXWSDLClass> request = Read(cls->name, Bytes(dom.get()));
    const std::string sent = Send(As<TeBayBPM_BaseRequest>(request.get()));
    EXPECT_EQ(sent.find("RequesterCredentials"), std::string::npos);
    std::vector<std::string> messages = schema_->Validate(sent);
    EXPECT_EQ(messages.empty(), e.validates) << (messages.empty() ? sent : messages[0]);
    if (e.validates) continue;
    std::cout << "  does not validate: " << e.file << ": " << e.reason << "\n";
    // The refused "TRUE" is the only cause, and both spellings of default went through.
    ASSERT_EQ(messages.size(), 1u) << messages[1];
    EXPECT_NE(messages[0].find("'TRUE' is not a valid value of the atomic type 'xs:boolean'"), std::string::npos)
        << messages[0];
    EXPECT_NE(sent.find("<default>true</default>"), std::string::npos);
    std::string fixed = sent;
    fixed.replace(fixed.find("<default>TRUE</default>"), 23, "<default>true</default>");
    EXPECT_EQ(schema_->Validate(fixed), std::vector<std::string>{});
    // The skipped shipping profile: the profile left empty is not written, 43 elements are lost.
    xmlNode* shipping = root->children;
    while (shipping && !(shipping->type == XML_ELEMENT_NODE && Name(shipping) == "shippingPolicyProfile"))
      shipping = shipping->next;
    ASSERT_NE(shipping, nullptr);
    EXPECT_EQ(Name(FirstElement(shipping->children)), "ShippingPolicyProfile");
    EXPECT_EQ(Elements(shipping), 43);
    EXPECT_EQ(sent.find("shippingPolicyProfile"), std::string::npos);
  }
}

// Requests of the five operations the published schema has, built in code. Properties of the
// unit beyond that schema version stay unset: SellerProfile.forceDuplicate, CategoryGroup.ETRS,
// PaymentInfo.daysToFullPayment, ReturnPolicyInfo.holidayReturns,
// ReturnPolicyProfile.internationalReturnPolicyInfo, ShippingPolicyInfo.GlobalShipping and
// EligibleForPickupDropOff, DeliveryEstimate.maxActualDelivery and minActualDelivery; so do the
// operations consolidateShippingProfiles, getConsolidationJobStatus, removeOverrides and
// removeSellerProfiles.
void FillProfile(TeBayBPM_SellerProfile* p, const char* name, const char* type) {
  p->profileName()->SetValue(name);
  p->profileId()->SetValue(5001146000);
  p->profileType()->SetValue(type);
  p->siteId()->SetValue(0);
  TeBayBPM_CategoryGroup* group = p->categoryGroups()->categoryGroup()->New();
  group->default_()->SetValue(true);
  group->name_()->SetValue("ALL");
}

template <class Request>
void FillProfiles(Request* r) {
  FillProfile(r->paymentProfile(), "payment", "PAYMENT");
  TeBayBPM_PaymentInfo* pay = r->paymentProfile()->paymentInfo();
  pay->acceptedPaymentMethod()->New()->SetValue("PayPal");
  pay->immediatePay()->SetValue(false);
  pay->paypalEmailAddress()->SetValue("seller@example.com");
  pay->depositDetails()->depositAmount()->SetValue(10);
  pay->depositDetails()->depositAmount()->currencyId()->SetValue("USD");
  FillProfile(r->returnPolicyProfile(), "returns", "RETURN_POLICY");
  TeBayBPM_ReturnPolicyInfo* ret = r->returnPolicyProfile()->returnPolicyInfo();
  ret->refundOption()->SetValue("MoneyBack");
  ret->returnsWithinOption()->SetValue("Days_30");
  ret->restockingFeeValue()->SetValue("NoRestockingFee");
  FillProfile(r->shippingPolicyProfile(), "shipping", "SHIPPING");
  TeBayBPM_ShippingPolicyInfo* ship = r->shippingPolicyProfile()->shippingPolicyInfo();
  ship->shippingPolicyName()->SetValue("shipping");
  ship->dispatchTimeMax()->SetValue(3);
  ship->excludeShipToLocation()->New()->SetValue("Alaska/Hawaii");
  TeBayBPM_ShippingPolicyInfoService* service = ship->domesticShippingPolicyInfoService()->New();
  service->shippingService()->SetValue("UPSGround");
  service->shippingServiceCost()->SetValue(0);
  service->shippingServiceCost()->currencyId()->SetValue("USD");
  service->buyerResponsibleForPickup()->SetValue(false);
  ship->insurance()->domesticInsuranceOption()->SetValue("NotOffered");
  ship->packagingHandlingCosts()->SetValue(1);
  ship->packagingHandlingCosts()->currencyId()->SetValue("USD");
  ship->shippingPolicyCurrency()->set_USD();
  ship->shippingPolicyIdentity()->shippingPolicyId()->SetValue(500353000);
  ship->shippingPolicyIdentity()->shippingPolicyVersionId()->SetValue(50503000);
}

TEST_F(BusinessPoliciesCorpus, RequestsBuiltInCodeValidate) {
  auto add = TeBayBPM_AddSellerProfileRequest::Make();
  FillProfiles(add.get());
  auto get = TeBayBPM_GetSellerProfilesRequest::Make();
  get->profileType()->New()->SetValue("PAYMENT");
  get->profileId()->New()->SetValue(1);
  get->profileId()->New()->SetValue(2);
  get->profileName()->New()->SetValue("payment");
  get->includeDetails()->SetValue(true);
  auto version = TeBayBPM_GetVersionRequest::Make();
  TeBayBPM_ExtensionType* ext = version->extension()->New();
  ext->id()->SetValue(1);
  ext->version()->SetValue("1.0.0");
  ext->contentType()->SetValue("text/plain");
  ext->value()->SetValue("v");
  auto remove = TeBayBPM_RemoveProfileRequest::Make();
  remove->profileId()->SetValue(5001146000);
  auto set = TeBayBPM_SetSellerProfileRequest::Make();
  FillProfiles(set.get());
  for (TeBayBPM_BaseRequest* r : std::initializer_list<TeBayBPM_BaseRequest*>{add.get(), get.get(), version.get(),
                                                                             remove.get(), set.get()}) {
    SCOPED_TRACE(r->ClassName());
    std::string sent = Send(r);
    EXPECT_EQ(schema_->Validate(sent), std::vector<std::string>{}) << sent;
  }
}

// A session with a token and no OAuth token puts RequesterCredentials first in every document,
// an element the published schema does not declare. Kept: peers may rely on it.
TEST_F(BusinessPoliciesCorpus, CredentialsInTheDocumentAreNotInThePublishedSchema) {
  c.Session()->setOAuth("");
  auto remove = TeBayBPM_RemoveProfileRequest::Make();
  remove->profileId()->SetValue(1);
  std::string sent = Send(remove.get());
  EXPECT_NE(sent.find("<removeProfileRequest xmlns=\"" + std::string(kNs) +
                      "\"><RequesterCredentials><eBayAuthToken>tok</eBayAuthToken></RequesterCredentials>"),
            std::string::npos)
      << sent;
  std::vector<std::string> messages = schema_->Validate(sent);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find("RequesterCredentials"), std::string::npos) << messages[0];
}

}  // namespace
}  // namespace orvo::postorder_test
