// Real documents of the units' services read into the classes named by their root elements,
// written, read back and written again (tests/support/corpus_round_trip.h); where the corpus
// holds no document of a service, a small answer of our own stands in.
#include <filesystem>

#include <orvo/base/xml/orvo_xml.h>
#include "tests/apis/schema_units/schema_units.h"
#include "tests/support/corpus.h"
#include "tests/support/corpus_round_trip.h"

namespace orvo::schema_units {
namespace {

using corpus::Expected;
using corpus::Outcome;

// The documents that do not pass, with their reasons.
const Expected kShopping[] = {
    // Calls this schema version does not have.
    {"shopping/FindHalfProductsResponse-sandbox.xml", Outcome::kAbsent,
     "FindHalfProducts is no call of this schema version", "TeBayS_FindHalfProductsResponse"},
    {"shopping/requests/soapui-FindHalfProducts-Basic_Request_SOAP.xml", Outcome::kAbsent,
     "FindHalfProducts is no call of this schema version", "TeBayS_FindHalfProductsRequest"},
    {"shopping/requests/soapui-FindHalfProducts-Basic_Request_XML.xml", Outcome::kAbsent,
     "FindHalfProducts is no call of this schema version", "TeBayS_FindHalfProductsRequest"},
    {"shopping/requests/soapui-FindPopularItems-Basic_Request_XML.xml", Outcome::kAbsent,
     "FindPopularItems is no call of this schema version", "TeBayS_FindPopularItemsRequest"},
    {"shopping/requests/soapui-FindPopularSearches-Basic_Request_XML.xml", Outcome::kAbsent,
     "FindPopularSearches is no call of this schema version", "TeBayS_FindPopularSearchesRequest"},
    {"shopping/requests/soapui-FindReviewsAndGuides-Basic_Request_XML.xml", Outcome::kAbsent,
     "FindReviewsAndGuides is no call of this schema version", "TeBayS_FindReviewsAndGuidesRequest"},
    // Not well-formed as stored.
    {"shopping/GetMultipleItemsResponse-v939.xml", Outcome::kNotWellFormed,
     "a U+200B follows the root's end tag, as in its source"},
};

const Expected kFinding[] = {
    // The documents repeat an element the schema has once per item filter: the reader keeps the
    // last one, so the first is not written again.
    {"finding/requests/soapui-findItemsIneBayStores-Basic_Request_SOAP.xml", Outcome::kFail,
     "the item filter holds paramName and paramValue twice; the schema has one of each",
     "known content differs after the write; lost:\n    findItemsIneBayStoresRequest/itemFilter/paramName = 'MinPrice'"},
    {"finding/requests/soapui-findItemsIneBayStores-Basic_Request_XML.xml", Outcome::kFail,
     "the item filter holds paramName and paramValue twice; the schema has one of each",
     "known content differs after the write; lost:\n    findItemsIneBayStoresRequest/itemFilter/paramName = 'MinPrice'"},
};

const Expected kMerchandising[] = {
    {"merchandising/requests/soapui-getRelatedCategoryItems-Basic_Request_XML.xml", Outcome::kAbsent,
     "the root <getRelatedCategoryItems> lacks \"Request\": no call element is named so",
     "TeBayM_getRelatedCategoryItems"},
};

// product/ holds the documents of Product and Product Metadata, both in one namespace.
const Expected kProduct[] = {
    // Calls these schema versions do not have.
    {"product/requests/soapui-addProducts-Basic_Request_SOAP.xml", Outcome::kAbsent,
     "addProducts is no call of these schema versions", "TeBayP_addProductsRequest or TeBayPM_addProductsRequest"},
    {"product/requests/soapui-addProducts-Basic_Request_XML.xml", Outcome::kAbsent,
     "addProducts is no call of these schema versions", "TeBayP_addProductsRequest or TeBayPM_addProductsRequest"},
    {"product/requests/soapui-findProductsByCompatibility-Basic_Request_SOAP.xml", Outcome::kAbsent,
     "findProductsByCompatibility is no call of these schema versions",
     "TeBayP_findProductsByCompatibilityRequest or TeBayPM_findProductsByCompatibilityRequest"},
    {"product/requests/soapui-findProductsByCompatibility-Basic_Request_XML.xml", Outcome::kAbsent,
     "findProductsByCompatibility is no call of these schema versions",
     "TeBayP_findProductsByCompatibilityRequest or TeBayPM_findProductsByCompatibilityRequest"},
    {"product/requests/soapui-getProductMetadataBulk-Basic_Request_SOAP.xml", Outcome::kAbsent,
     "getProductMetadataBulk is no call of these schema versions",
     "TeBayP_getProductMetadataBulkRequest or TeBayPM_getProductMetadataBulkRequest"},
    {"product/requests/soapui-getProductMetadataBulk-Basic_Request_XML.xml", Outcome::kAbsent,
     "getProductMetadataBulk is no call of these schema versions",
     "TeBayP_getProductMetadataBulkRequest or TeBayPM_getProductMetadataBulkRequest"},
    {"product/requests/soapui-getProductSearchNames-Basic_Request_SOAP.xml", Outcome::kAbsent,
     "getProductSearchNames is no call of these schema versions",
     "TeBayP_getProductSearchNamesRequest or TeBayPM_getProductSearchNamesRequest"},
    {"product/requests/soapui-getProductSearchNames-Basic_Request_XML.xml", Outcome::kAbsent,
     "getProductSearchNames is no call of these schema versions",
     "TeBayP_getProductSearchNamesRequest or TeBayPM_getProductSearchNamesRequest"},
};

// A Client Alerts answer as the client converts its JSON (no namespace; an amount is an object of
// its value and its currency): an alert of a sold item with its price.
const std::string kClientAlertsAnswer = std::string(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetUserAlertsResponse>"
    "<Timestamp>2024-05-01T09:00:00.000Z</Timestamp><Ack>Success</Ack><Version>847</Version><ClientAlerts>"
    "<ClientAlertEvent><EventType>ItemSold</EventType><ItemSold><EventType>ItemSold</EventType>"
    "<ItemID>110012345678</ItemID><BidCount>0</BidCount><CurrentPrice><Value>12.5</Value>"
    "<CurrencyID>USD</CurrencyID></CurrentPrice><Title>Brass fountain pen</Title><Quantity>2</Quantity>"
    "</ItemSold></ClientAlertEvent></ClientAlerts><SessionData>c2Vzc2lvbg==</SessionData>"
    "</GetUserAlertsResponse>");

// A Best Match answer: a search result with its count and total, a group with its three
// attributes, a group summary with its attributes and ranges.
const std::string kBestMatchAnswer = std::string(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<findBestMatchItemDetailsByKeywordsResponse xmlns=\"http://www.ebay.com/marketplace/search/v1/services\">"
    "<ack>Success</ack><version>1.7.0</version><timestamp>2011-03-02T10:15:30.000Z</timestamp>"
    "<searchResult count=\"1\"><searchItemGroup itemGroup=\"Pens\" itemGroupName=\"Fountain pens\" "
    "itemGroupCount=\"1\"><item><itemId>110012345678</itemId><title>Brass fountain pen</title>"
    "<primaryCategory><categoryId>41683</categoryId><categoryName>Pens</categoryName></primaryCategory>"
    "<sellingStatus><currentPrice currencyId=\"USD\">24.5</currentPrice><bidCount>3</bidCount>"
    "<timeLeft>P2DT3H</timeLeft></sellingStatus><distance unit=\"mi\">12.0</distance>"
    "<itemRank>1</itemRank><bestMatchData><freeShipping>true</freeShipping><impressionCountRange>"
    "<min>10</min><max>100</max></impressionCountRange><salesPerImpression>0.25</salesPerImpression>"
    "</bestMatchData></item></searchItemGroup><totalEntries>1</totalEntries></searchResult>"
    "<firstPageSummary><itemGroupSummary itemGroup=\"Pens\" itemGroupName=\"Fountain pens\" itemGroupCount=\"1\">"
    "<searchResultSampleSize>1</searchResultSampleSize><priceRange><min currencyId=\"USD\">24.5</min>"
    "<max currencyId=\"USD\">24.5</max></priceRange><endTimeRange><min>P1D</min><max>P2D</max></endTimeRange>"
    "<freeShippingItemsCount>1</freeShippingItemsCount></itemGroupSummary></firstPageSummary>"
    "</findBestMatchItemDetailsByKeywordsResponse>");

// A Product Metadata answer with a tree of values three levels deep.
const std::string kProductMetaAnswer = std::string(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<getCompatibilitySearchValuesResponse xmlns=\"http://www.ebay.com/marketplace/marketplacecatalog/v1/services\">"
    "<ack>Success</ack><version>1.3.0</version><timestamp>2024-03-01T10:00:00.000Z</timestamp>"
    "<metadataVersion>12</metadataVersion><propertyValues><propertyName>Make</propertyName>"
    "<value><text><value>Honda</value></text></value><value><text><value>Toyota</value></text></value>"
    "</propertyValues><propertyValuesTree><propertyName>Make</propertyName><value><text><value>Honda</value></text>"
    "</value><childPropertyNameValue><propertyName>Model</propertyName><value><text><value>Accord</value></text>"
    "</value><childPropertyNameValue><propertyName>Year</propertyName><value><number><value>2006</value>"
    "<unitOfMeasurement>year</unitOfMeasurement></number></value></childPropertyNameValue>"
    "</childPropertyNameValue><childPropertyNameValue><propertyName>Model</propertyName><value><URL>"
    "<value>http://www.example.com/civic</value></URL></value></childPropertyNameValue></propertyValuesTree>"
    "<treeFormat>true</treeFormat></getCompatibilitySearchValuesResponse>");

// A Feedback summary answer: three summaries, each with its type, average and six counts, and an
// error whose severity no closed table would take.
std::string Summary(const char* type, const char* average, int total, int base) {
  std::string s = std::string("<DSRSummary><DSRType>") + type + "</DSRType><DSRAverage>" + average +
                  "</DSRAverage><totalRatingCount>" + std::to_string(total) + "</totalRatingCount>";
  for (int k = 1; k <= 5; ++k) {
    const std::string tag = "rating" + std::to_string(k) + "Count";
    s += "<" + tag + ">" + std::to_string(base + k) + "</" + tag + ">";
  }
  return s + "</DSRSummary>";
}

const std::string kFeedbackAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<getDSRSummaryResponse xmlns=\"http://www.ebay.com/marketplace/services\"><ack>Warning</ack>"
    "<errorMessage><error><errorId>3</errorId><domain>Marketplace</domain><severity>Fatal</severity>"
    "<category>Unknown</category><message>Partial data</message><parameter name=\"jobId\">5000012345</parameter>"
    "</error></errorMessage><version>1.2.2</version><timestamp>2024-03-01T10:00:00.000Z</timestamp>" +
    Summary("ItemAsDescribed", "4.8", 120, 0) + Summary("Communication", "4.6", 110, 10) +
    Summary("ShippingTime", "4.9", 100, 20) +
    "<totalTransactionCount>130</totalTransactionCount></getDSRSummaryResponse>";

// A File Transfer answer: a warning with an error parameter (its name an attribute).
const std::string kFileTransferAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<uploadFileResponse xmlns=\"http://www.ebay.com/marketplace/services\"><ack>Warning</ack><errorMessage><error>"
    "<errorId>11</errorId><domain>Marketplace</domain><severity>Warning</severity><category>Application</category>"
    "<message>Late</message><parameter name=\"fileReferenceId\">5002</parameter></error></errorMessage>"
    "<version>1.1.0</version><timestamp>2024-05-01T10:00:00.000Z</timestamp></uploadFileResponse>";

// A Bulk Data Exchange answer: two job profiles, one done with its files, one still running.
const std::string kBulkDataAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<getJobsResponse xmlns=\"http://www.ebay.com/marketplace/services\"><ack>Success</ack><version>1.5.0</version>"
    "<timestamp>2024-05-01T10:00:00.000Z</timestamp><jobProfile><jobId>5001</jobId><jobType>AddFixedPriceItem</jobType>"
    "<jobStatus>Completed</jobStatus><creationTime>2024-05-01T09:00:00.000Z</creationTime>"
    "<completionTime>2024-05-01T09:30:00.000Z</completionTime><errorCount>0</errorCount>"
    "<percentComplete>100.0</percentComplete><fileReferenceId>5003</fileReferenceId>"
    "<inputFileReferenceId>5002</inputFileReferenceId></jobProfile><jobProfile><jobId>5004</jobId>"
    "<jobType>ActiveInventoryReport</jobType><jobStatus>InProcess</jobStatus>"
    "<creationTime>2024-05-01T09:45:00.000Z</creationTime><percentComplete>37.5</percentComplete></jobProfile>"
    "</getJobsResponse>";

struct CorpusRow {
  const char* service;
  corpus::DocumentSet set;
  std::vector<corpus::Document> builtIn;  // answers of our own, each of which must pass
};

const CorpusRow kCorpus[] = {
    {"Shopping", {"Shopping", {"TeBayS_"}, kNsEBLBase, {"shopping", "shopping/requests"}, kShopping}, {}},
    {"Finding", {"Finding", {"TeBayF_"}, kNsSearch, {"finding", "finding/requests"}, kFinding}, {}},
    {"Best Match", {"Best Match", {"TeBayBM_"}, kNsSearch, {}, {}}, {{"built-in answer", kBestMatchAnswer}}},
    {"Merchandising",
     {"Merchandising", {"TeBayM_"}, kNsServices, {"merchandising", "merchandising/requests"}, kMerchandising},
     {}},
    // A document of product/ goes to the first of the two units that has its root's class.
    {"Product", {"Product", {"TeBayP_", "TeBayPM_"}, kNsCatalog, {"product", "product/requests"}, kProduct}, {}},
    {"Product Metadata",
     {"Product Metadata", {"TeBayPM_", "TeBayP_"}, kNsCatalog, {}, {}},
     {{"built-in answer", kProductMetaAnswer}}},
    {"Feedback", {"Feedback", {"TeBayFE_"}, kNsServices, {}, {}}, {{"built-in answer", kFeedbackAnswer}}},
    // Client Alerts answers are JSON, which the client converts; the corpus's are the Client Alerts
    // tests'. A converted answer of our own stands in here.
    {"Client Alerts",
     {"Client Alerts", {"TeBayCA_"}, {}, {}, {}, /*convertedFromJson=*/true},
     {{"built-in answer", kClientAlertsAnswer}}},
    // The corpus holds downloads only, whose document cannot stand alone (an XOP include in the
    // file element).
    {"File Transfer", {"File Transfer", {"TeBayFT_"}, kNsServices, {}, {}}, {{"built-in answer", kFileTransferAnswer}}},
    {"Bulk Data Exchange", {"Bulk Data Exchange", {"TeBayBD_"}, kNsServices, {}, {}}, {{"built-in answer", kBulkDataAnswer}}},
};

class CorpusTest : public SchemaUnitsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(CorpusTest, EveryDocumentRoundTripsOrIsListed) {
  const SchemaUnit& u = SchemaUnits()[GetParam()];
  const CorpusRow* row = RowOf(kCorpus, u, "kCorpus");
  ASSERT_NE(row, nullptr);
  ASSERT_FALSE(row->set.folders.empty() && row->builtIn.empty()) << "the row checks no document";
  for (const corpus::Document& d : row->builtIn) {
    const corpus::Result r = corpus::Check(row->set, d);
    EXPECT_EQ(r.outcome, Outcome::kPass) << d.file << ": " << corpus::OutcomeName(r.outcome) << ": " << r.detail;
    EXPECT_GT(r.knownEntries, 0) << d.file;
  }
  if (row->set.folders.empty()) return;
  ORVO_SKIP_WITHOUT_CORPUS(corpus::CorpusRoot() / row->set.folders.front());
  corpus::CheckEveryDocument(row->set);
}

// An answer whose error carries a severity the service may add later: a closed enumeration
// refuses it and with it the whole answer; a string restriction reads it.
TEST_F(SchemaUnitsTest, AnUnlistedSeverityMakesTheWholeAnswerUnreadableOnlyWhereTheTableIsClosed) {
  struct Case {
    const char* service;
    const char* root;  // an answer of the service
    Outcome outcome;
    const char* detail;
  };
  const Case cases[] = {
      {"Best Match", "getVersionResponse", Outcome::kUnlistedEnum,
       "getVersionResponse/errorMessage/error/severity = 'Fatal'"},
      {"Finding", "getVersionResponse", Outcome::kPass, ""},
      {"Merchandising", "getVersionResponse", Outcome::kPass, ""},
      {"Product", "findProductsResponse", Outcome::kUnlistedEnum,
       "findProductsResponse/errorMessage/error/severity = 'Fatal'"},
      {"Product Metadata", "getCompatibilitySearchNamesResponse", Outcome::kUnlistedEnum,
       "getCompatibilitySearchNamesResponse/errorMessage/error/severity = 'Fatal'"},
      {"Feedback", "getDSRSummaryResponse", Outcome::kPass, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    const std::string answer = std::string("<") + c.root +
                               " xmlns=\"urn:x\"><ack>Failure</ack><errorMessage><error><errorId>5</errorId>"
                               "<domain>Marketplace</domain><severity>Fatal</severity><category>System</category>"
                               "<message>Service down</message></error></errorMessage><version>1.0</version></" +
                               c.root + ">";
    const CorpusRow* row = RowOf(kCorpus, UnitOf(c.service), "kCorpus");
    ASSERT_NE(row, nullptr);
    const corpus::Result r = corpus::Check(row->set, {"answer.xml", answer});
    EXPECT_EQ(corpus::OutcomeName(r.outcome), std::string(corpus::OutcomeName(c.outcome))) << r.detail;
    EXPECT_EQ(r.detail, c.detail);
    // Read directly, the refusal ends the read.
    auto obj = New(std::string(UnitOf(c.service).prefix) + c.root);
    TMemoryStream in;
    in.Assign(answer);
    if (c.outcome == Outcome::kPass)
      EXPECT_NO_THROW(obj->LoadFromStream(in));
    else
      EXPECT_THROW(obj->LoadFromStream(in), Exception);
  }
}

// The summaries of the Feedback answer come in document order, each with its eight values.
TEST_F(SchemaUnitsTest, FeedbackSummariesAreReadInDocumentOrder) {
  auto answer = New("TeBayFE_GetDSRSummaryResponse");
  TMemoryStream in;
  in.Assign(kFeedbackAnswer);
  answer->LoadFromStream(in);
  auto* summaries = As<TXWSDLArray>(At(answer.get(), "DSRSummary"));
  ASSERT_EQ(summaries->Count(), 3);
  const struct {
    const char* type;
    const char* average;
    int total, base;
  } expected[] = {{"ItemAsDescribed", "4.8", 120, 0}, {"Communication", "4.6", 110, 10}, {"ShippingTime", "4.9", 100, 20}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TXWSDLClass* s = summaries->Get(i);
    const auto text = [&](const char* path) { return As<TXWSDLType>(At(s, path))->GetW3CValue(); };
    EXPECT_EQ(text("DSRType"), expected[i].type);
    EXPECT_EQ(text("DSRAverage"), expected[i].average);
    EXPECT_EQ(text("totalRatingCount"), std::to_string(expected[i].total));
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(text(("rating" + std::to_string(k) + "Count").c_str()), std::to_string(expected[i].base + k));
  }
  EXPECT_EQ(As<TXWSDLType>(At(answer.get(), "totalTransactionCount"))->GetW3CValue(), "130");
}

INSTANTIATE_TEST_SUITE_P(Units, CorpusTest, ::testing::Range<size_t>(0, SchemaUnits().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           std::string name = SchemaUnits()[p.param].service;
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
}  // namespace orvo::schema_units
