// Real Trading documents (responses, requests and the bodies of notification envelopes) read
// into the schema classes named after their root elements, written, read back and written again;
// the round trip itself is tests/support/corpus_round_trip.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tests/support/corpus.h"
#include "tests/support/corpus_round_trip.h"

namespace orvo {
namespace {

using corpus::Expected;
using corpus::Outcome;

// The documents that do not pass, with their reasons.
const Expected kExpected[] = {
    // Calls this schema version does not have.
    {"trading/GetAttributesXSLResponse-base64-file-v473.xml", Outcome::kAbsent,
     "GetAttributesXSL is no call of this schema version", "TeBayT_GetAttributesXSLResponse"},
    {"trading/GetSellingManagerSoldListingsResponse-failure-database-error.xml", Outcome::kAbsent,
     "GetSellingManagerSoldListings is no call of this schema version", "TeBayT_GetSellingManagerSoldListingsResponse"},
    {"trading/GetSuggestedCategoriesRequest-template.xml", Outcome::kAbsent,
     "GetSuggestedCategories is no call of this schema version", "TeBayT_GetSuggestedCategoriesRequest"},
    {"trading/live-GetCategorySpecifics-multi-Request.xml", Outcome::kAbsent,
     "GetCategorySpecifics is no call of this schema version", "TeBayT_GetCategorySpecificsRequest"},
    {"trading/live-GetCategorySpecifics-multi-Response.xml", Outcome::kAbsent,
     "GetCategorySpecifics is no call of this schema version", "TeBayT_GetCategorySpecificsResponse"},
    {"trading/live-ReviseCheckoutStatus-success-Request.xml", Outcome::kAbsent,
     "ReviseCheckoutStatus is no call of this schema version", "TeBayT_ReviseCheckoutStatusRequest"},
    {"trading/live-ReviseCheckoutStatus-success-Response.xml", Outcome::kAbsent,
     "ReviseCheckoutStatus is no call of this schema version", "TeBayT_ReviseCheckoutStatusResponse"},
    // Documents in other shapes than a Trading call.
    {"trading/gateway-error-Response-soap12-envelope.xml", Outcome::kAbsent,
     "a gateway's error in a SOAP 1.2 envelope: the body's <Response> is no call element", "TeBayT_Response"},
    {"trading/legacy-eBay-root-error-response-2006.xml", Outcome::kAbsent,
     "the legacy <eBay> error document predates the call elements", "TeBayT_eBay"},
    {"notifications/empty-body-envelope.xml", Outcome::kAbsent, "the envelope's Body holds no element", "(empty Body)"},
    // Not well-formed as stored.
    {"trading/GetOrdersResponse-empty-comment-before-xmldecl-MALFORMED.xml", Outcome::kNotWellFormed,
     "marked MALFORMED: a comment precedes the XML declaration"},
    {"trading/GetOrdersResponse-item-quantity-multiple-v869.xml", Outcome::kNotWellFormed,
     "a U+200B follows the root's end tag, as in its source"},
    // Faults of the reader's and writer's rules, reported and not decided yet: each entry goes when
    // its rule changes. `detail` is the start of what the test finds.
    //  - A value element holding only white space reads as a non-null empty text, which is written
    //    as an empty element, which reads back as null: the second write loses the element.
    {"trading/GetOrdersResponse-2-orders-one-buyer-v853.xml", Outcome::kFail,
     "known fault: white-space-only <SalesTaxState> is written as <SalesTaxState/>, which reads as null",
     "the second write differs at byte 1234"},
    {"trading/GetOrdersResponse-variation-sku-v869.xml", Outcome::kFail,
     "known fault: white-space-only <SalesTaxState> is written as <SalesTaxState/>, which reads as null",
     "the second write differs at byte 1233"},
    {"trading/ReviseInventoryStatusResponse-Success.xml", Outcome::kFail,
     "known fault: white-space-only <SKU> is written as <SKU/>, which reads as null",
     "the second write differs at byte 431"},
    {"trading/ReviseInventoryStatusResponse-fees-v857.xml", Outcome::kFail,
     "known fault: white-space-only <SKU> is written as <SKU/>, which reads as null",
     "the second write differs at byte 431"},
    //  - An object whose only set properties are attributes counts as null and is not written.
    {"trading/live-GetCategoryFeatures-site-defaults-Response.xml", Outcome::kFail,
     "known fault: <ListingDurations Version=\"8\"/> carries only an attribute and is not written",
     "known content differs after the write; lost:\n    "
     "GetCategoryFeaturesResponse/FeatureDefinitions/ListingDurations/@Version = '8'\n  gained:"},
};

const corpus::DocumentSet kTrading{"Trading", {"TeBayT_"}, kNsEBLBase,
                                   {"trading", "trading/requests", "notifications"}, kExpected};

class TradingCorpusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { eBayTradingAPI_Initialize(); }
  static void TearDownTestSuite() { eBayTradingAPI_Finalize(); }
};

TEST_F(TradingCorpusTest, EveryDocumentRoundTripsOrIsListed) {
  ORVO_SKIP_WITHOUT_CORPUS(corpus::CorpusRoot() / "trading");
  corpus::CheckEveryDocument(kTrading);
}

TEST_F(TradingCorpusTest, EveryDocumentReadsAlikeIntoFreshAndFullyBuiltObjects) {
  ORVO_SKIP_WITHOUT_CORPUS(corpus::CorpusRoot() / "trading");
  EXPECT_GT(corpus::CheckReadsAlike(kTrading), 0);
}

// The sorting itself, on small documents: a refused enumeration value is found (in text and in
// attributes) and proven to be the only cause; what is not well-formed is refused by the reader.
TEST_F(TradingCorpusTest, SmallDocumentsAreSortedByTheirCause) {
  constexpr std::string_view kNs = " xmlns=\"urn:ebay:apis:eBLBaseComponents\"";
  struct Case {
    std::string text;
    Outcome outcome;
    std::string detail;  // the start of it
  } cases[] = {
      {"<GetOrdersRequest" + std::string(kNs) + "><DetailLevel>ReturnAll</DetailLevel></GetOrdersRequest>",
       Outcome::kPass, ""},
      {"<GetOrdersRequest" + std::string(kNs) +
           "><DetailLevel>ReturnAll</DetailLevel><DetailLevel>ReturnEverything</DetailLevel>"
           "<WarningLevel>Loud</WarningLevel></GetOrdersRequest>",
       Outcome::kUnlistedEnum,
       "GetOrdersRequest/DetailLevel = 'ReturnEverything'; GetOrdersRequest/WarningLevel = 'Loud'"},
      {"<AddItemRequest" + std::string(kNs) +
           "><Item><ShippingPackageDetails><WeightMajor unit=\"lbs\" measurementSystem=\"Imperial\">2"
           "</WeightMajor></ShippingPackageDetails></Item></AddItemRequest>",
       Outcome::kUnlistedEnum,
       "AddItemRequest/Item/ShippingPackageDetails/WeightMajor/@measurementSystem = 'Imperial'"},
      {"<GetOrdersRequest" + std::string(kNs) + "><DetailLevel> ReturnAll</DetailLevel></GetOrdersRequest>",
       Outcome::kUnlistedEnum, "GetOrdersRequest/DetailLevel = ' ReturnAll'"},
      {"<GetOrdersRequest" + std::string(kNs) + "><DetailLevel>ReturnAll</DetailLevel>", Outcome::kNotWellFormed, ""},
      {"<GetNothingResponse" + std::string(kNs) + "/>", Outcome::kAbsent, "TeBayT_GetNothingResponse"},
      {"<Envelope><Body><GeteBayOfficialTimeResponse" + std::string(kNs) +
           "><Ack>Success</Ack></GeteBayOfficialTimeResponse></Body></Envelope>",
       Outcome::kPass, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const corpus::Result r = corpus::Check(kTrading, {"small.xml", c.text});
    EXPECT_EQ(corpus::OutcomeName(r.outcome), std::string(corpus::OutcomeName(c.outcome))) << r.detail;
    EXPECT_TRUE(r.detail.starts_with(c.detail)) << r.detail;
  }
}

}  // namespace
}  // namespace orvo
