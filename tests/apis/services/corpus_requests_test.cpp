// Requests of the shared corpus against the services' published schemas: each sample is read into
// its call's request class, sent by the component through the default transport, and the body
// as the server received it is validated with libxml2 against the schema of the service's WSDL.
// A check beyond what the services themselves do: the writer puts elements in schema order,
// which most samples as stored do not.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/apis/shopping/shopping_component.h>
#include "tests/apis/services/services.h"
#include "tests/support/corpus.h"
#include "tests/support/files.h"
#include "tests/support/schema_validation.h"

namespace orvo::services_test {
namespace {

namespace fs = std::filesystem;
using testing::RawTestServer;
using testing::ReadFile;
using testing::Reply;
using testing::XmlSchema;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

fs::path Corpus() { return fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus"; }

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

xmlNode* FirstElement(xmlNode* n) {
  while (n && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

// The request document of a sample: the document itself, or the first element of a SOAP
// envelope's body as a document of its own (with the namespaces it uses).
std::string RequestDocument(const std::string& bytes, std::string& error) {
  Doc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "sample.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    error = "not well-formed";
    return {};
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (xmlStrEqual(root->name, BAD_CAST "Envelope")) {
    xmlNode* body = FirstElement(root->children);
    while (body && !xmlStrEqual(body->name, BAD_CAST "Body")) body = FirstElement(body->next);
    xmlNode* first = body ? FirstElement(body->children) : nullptr;
    if (!first) {
      error = "an envelope without a request";
      return {};
    }
    Doc own(xmlNewDoc(BAD_CAST "1.0"));
    xmlDocSetRootElement(own.get(), xmlDocCopyNode(first, own.get(), 1));
    doc = std::move(own);
  }
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc.get(), &text, &size, "UTF-8");
  std::string out(reinterpret_cast<const char*>(text), size);
  xmlFree(text);
  return out;
}

// The call of a sample, from its file name: "<call>Request-..." or "soapui-<call>-...".
std::string CallOf(const std::string& file) {
  if (file.starts_with("soapui-")) {
    std::string rest = file.substr(7);
    return rest.substr(0, rest.find('-'));
  }
  size_t at = file.find("Request-");
  return at == std::string::npos ? std::string() : file.substr(0, at);
}

std::string WithoutCredentials(std::string body) {
  size_t from = body.find("<RequesterCredentials>");
  const std::string end = "</RequesterCredentials>";
  size_t to = body.find(end);
  if (from != std::string::npos && to != std::string::npos) body.erase(from, to + end.size() - from);
  return body;
}

struct Refused {
  const char* file;
  const char* element;  // the one the validator names
  const char* reason;
};

struct SampleSet {
  const char* service;
  const char* folder;
  const char* wsdl;
  std::set<std::string> calls;   // empty: every sample; else those of these calls
  std::vector<Refused> refused;  // samples whose content the schema refuses in any order
  // The schema's abstract request ends with a lax wildcard, which takes the credentials element.
  bool wildcardTakesCredentials = false;
  // Calls of the folder's samples that the set's unit does not have, with the reason.
  std::map<std::string, const char*> skipped = {};
};

#define ORVO_CALL_NAME(Call, Req, Resp) #Call,

const SampleSet kSets[] = {
    {"Finding",
     "finding",
     "FindingService-v1.13.0.wsdl",
     {},
     {{"soapui-findItemsByImage-Basic_Request_SOAP.xml", "itemFilter", "an itemFilter without the required name"},
      {"soapui-findItemsIneBayStores-Basic_Request_SOAP.xml", "outputSelector",
       "an outputSelector \"Selector>StoreInfo\" outside the schema's values"}}},
    {"Merchandising", "merchandising", "MerchandisingService-v1.5.0.wsdl", {}, {}},
    // The newest Shopping schema of the corpus that compiles; the library speaks a later
    // version, whose request types these samples do not go beyond.
    {"Shopping", "shopping", "ShoppingService-v1085.wsdl", {ORVO_EBAYSHOPPINGAPI_CALLS(ORVO_CALL_NAME)}, {}, true},
    // One folder holds the samples of both catalogue services.
    {"Product",
     "product",
     "ProductService-v1.4.0.wsdl",
     {ORVO_EBAYPRODUCTAPI_CALLS(ORVO_CALL_NAME)},
     {},
     true,
     {{"addProducts", "a call the Product unit does not have"},
      {"findProductsByCompatibility", "a call the Product unit does not have"},
      {"getProductMetadataBulk", "a call neither catalogue unit has"},
      {"getProductSearchNames", "a call neither catalogue unit has a request of"}}},
    // The older product-search calls have request classes in the unit but no view: their
    // samples are read into those classes, which are assigned to the component.
    {"ProductMeta",
     "product",
     "ProductMetadataService-v1.3.0.wsdl",
     {ORVO_EBAYPRODUCTMETAAPI_CALLS(ORVO_CALL_NAME) "getProductSearchDataVersion", "getProductSearchValues",
      "getProductSearchValuesBulk"},
     {},
     true},
};

class CorpusRequests : public ::testing::TestWithParam<SampleSet> {
 protected:
  static void SetUpTestSuite() {
    for (const SampleSet& set : kSets) {
      std::string error;
      schemas_[set.service] = XmlSchema::Load((Corpus() / "schemas" / set.wsdl).string(), error);
      errors_[set.service] = error;
    }
  }
  static void TearDownTestSuite() { schemas_.clear(); }
  static inline std::map<std::string, std::unique_ptr<XmlSchema>> schemas_;
  static inline std::map<std::string, std::string> errors_;
};
INSTANTIATE_TEST_SUITE_P(Services, CorpusRequests, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.service); });

void PrintTo(const SampleSet& set, std::ostream* os) { *os << set.service; }

TEST_P(CorpusRequests, WrittenRequestsValidateAgainstThePublishedSchema) {
  const SampleSet& set = GetParam();
  const fs::path folder = Corpus() / set.folder / "requests";
  ORVO_SKIP_WITHOUT_CORPUS(folder);
  const XmlSchema* schema = schemas_[set.service].get();
  ASSERT_NE(schema, nullptr) << errors_[set.service];
  const Service& s = ServiceNamed(set.service);
  RawTestServer server;
  server.SetHandler([&](const testing::RecordedRequest& r) {
    return Reply::Text(200, Answer(s, r.Header(s.callHeader), Ack(s, "Success")), "text/xml");
  });
  std::unique_ptr<Client> c = Configured(s, server);

  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  int samples = 0, validAsStored = 0;
  std::set<std::string> refusedSeen, skippedSeen;
  for (const std::string& file : files) {
    const std::string call = CallOf(file);
    if (auto skip = set.skipped.find(call); skip != set.skipped.end()) {
      std::cout << "  skipped: " << file << ": " << skip->second << "\n";
      skippedSeen.insert(call);
      continue;
    }
    if (!set.calls.empty() && !set.calls.contains(call)) continue;
    SCOPED_TRACE(file);
    ++samples;
    std::string error;
    const std::string stored = RequestDocument(ReadFile(folder / file), error);
    ASSERT_TRUE(error.empty()) << error;
    validAsStored += schema->Validate(stored).empty();

    // Read into the call's request (the root binds whatever its name) and sent without a token.
    const ClassInfo* requestClass = ClassRegistry::Find(s.prefix + call + "Request");
    const ClassInfo* responseClass = ClassRegistry::Find(s.prefix + call + "Response");
    ASSERT_TRUE(requestClass) << call;
    std::unique_ptr<TXWSDLClass> assigned;
    TXWSDLClass* request = nullptr;
    if (responseClass) {
      request = c->Function().getRequestAs(*requestClass, *responseClass);
    } else {
      // A request without a response class of its name: assigned, the response kept.
      assigned.reset(TXWSDLClass::CreateByClass(*requestClass, nullptr));
      c->StoreRequest(assigned.get());
      request = assigned.get();
    }
    TMemoryStream in;
    in.Assign(stored);
    request->LoadFromStream(in);
    c->Session().setToken("");
    ASSERT_TRUE(c->Component().Call()) << c->Component().Error().EStr;
    const std::string sent = server.LastRequest().body;
    EXPECT_EQ(server.LastRequest().Header(s.callHeader), call);
    std::vector<std::string> messages = schema->Validate(sent);
    auto refused =
        std::find_if(set.refused.begin(), set.refused.end(), [&](const Refused& r) { return file == r.file; });
    if (refused != set.refused.end()) {
      ASSERT_EQ(messages.size(), 1u) << "now validates: " << file;
      EXPECT_NE(messages[0].find(std::string("}") + refused->element + "'"), std::string::npos) << messages[0];
      std::cout << "  refused whatever the order: " << file << ": " << refused->reason << "\n";
      refusedSeen.insert(file);
      continue;
    }
    EXPECT_EQ(messages, std::vector<std::string>{}) << sent;

    // With a token and no OAuth token the document carries it, an element the published schema
    // does not declare: it is refused for that element alone.
    c->Session().setToken("tok");
    ASSERT_TRUE(c->Component().Call()) << c->Component().Error().EStr;
    const std::string withToken = server.LastRequest().body;
    ASSERT_NE(withToken.find("<RequesterCredentials><eBayAuthToken>tok</eBayAuthToken></RequesterCredentials>"),
              std::string::npos);
    EXPECT_EQ(schema->Validate(withToken).empty(), set.wildcardTakesCredentials);
    EXPECT_EQ(schema->Validate(WithoutCredentials(withToken)), std::vector<std::string>{});
  }
  c->StoreRequest(nullptr);
  EXPECT_GT(samples, 0);
  EXPECT_EQ(refusedSeen.size(), set.refused.size());
  EXPECT_EQ(skippedSeen.size(), set.skipped.size());
  std::cout << "  " << set.service << ": " << validAsStored << " of " << samples
            << " samples validate as stored; every one the library writes does\n";
}

// What the check rests on: the schema order is required, and so is the absence of elements the
// schema does not declare.
TEST(CorpusRequestsSchema, FindingOrderAndUndeclaredElementsMatter) {
  ORVO_SKIP_WITHOUT_CORPUS(Corpus());
  std::string error;
  auto schema = XmlSchema::Load((Corpus() / "schemas" / "FindingService-v1.13.0.wsdl").string(), error);
  ASSERT_NE(schema, nullptr) << error;
  const std::string root = "<findItemsByKeywordsRequest xmlns=\"http://www.ebay.com/marketplace/search/v1/services\">";
  const std::string pagination = "<paginationInput><entriesPerPage>2</entriesPerPage></paginationInput>";
  const std::string keywords = "<keywords>harry potter</keywords>";
  const std::string end = "</findItemsByKeywordsRequest>";
  EXPECT_EQ(schema->Validate(root + pagination + keywords + end), std::vector<std::string>{});
  EXPECT_FALSE(schema->Validate(root + keywords + pagination + end).empty());
  EXPECT_FALSE(schema
                   ->Validate(root + "<RequesterCredentials><eBayAuthToken>t</eBayAuthToken></RequesterCredentials>" +
                              pagination + keywords + end)
                   .empty());
}

}  // namespace
}  // namespace orvo::services_test
