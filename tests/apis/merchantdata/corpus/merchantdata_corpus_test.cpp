// Real Merchant Data bulk files of the shared corpus, and bulk files built in code, against the
// published schema of version 823.
//
// The round trip reads each file into the class named after its root (whatever the root's
// namespace; one sample has none), writes it with the root name, the root outside any namespace
// and its content in the Merchant Data namespace, reads that back and writes again.
//
// The library writes the root outside any namespace, which the published schema does not declare
// as a root; a wrapper schema of our own (no target namespace) imports the published file and
// declares the two roots over its types.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tests/support/corpus.h"
#include "tests/support/corpus_round_trip.h"
#include "tests/support/files.h"
#include "tests/support/schema_validation.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;

fs::path Corpus() { return corpus::CorpusRoot(); }

class MerchantDataCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVO_SKIP_WITHOUT_CORPUS(Corpus() / "merchantdata");
    eBayMerchantDataAPI_Initialize();
  }
  void TearDown() override {
    if (fs::is_directory(Corpus() / "merchantdata")) eBayMerchantDataAPI_Finalize();
  }
};

std::string Write(const TXWSDLClass& obj, std::string_view root) {
  TMemoryStream out;
  obj.SaveToStream(out, root, kNsEBLBase);
  return out.ToString();
}

template <class T>
std::unique_ptr<T> Load(const std::string& bytes) {
  auto obj = T::Make();
  TMemoryStream in;
  in.Assign(bytes);
  obj->LoadFromStream(in);
  return obj;
}

TEST_F(MerchantDataCorpusTest, BulkFilesRoundTripWithEveryKnownValue) {
  const corpus::DocumentSet set{"Merchant Data", {"TeBayMD_"}, kNsEBLBase, {"merchantdata"}, {}};
  corpus::CheckEveryDocument(set);
  // Each file binds to its root class whatever its root's namespace.
  for (const corpus::Document& d : corpus::Documents(set)) {
    const corpus::Result r = corpus::Check(set, d);
    EXPECT_TRUE(r.root == "BulkDataExchangeRequests" || r.root == "BulkDataExchangeResponses") << d.file;
  }
}

TEST_F(MerchantDataCorpusTest, TheDownloadedArchiveHoldsTheResponsesDocument) {
  auto fromZip = TeBayMD_BulkDataExchangeResponses::Make();
  fromZip->LoadFromZipFile((Corpus() / "merchantdata" / "downloadFile-attachment-50010693675_responses.zip").string());
  auto fromXml = Load<TeBayMD_BulkDataExchangeResponses>(
      ReadFile(Corpus() / "merchantdata" / "BulkDataExchangeResponses-AddFixedPriceItem-failure-14004-it.xml"));
  EXPECT_EQ(fromZip->AddFixedPriceItemResponse()->Count(), 2);
  EXPECT_EQ(Write(*fromZip, "BulkDataExchangeResponses"), Write(*fromXml, "BulkDataExchangeResponses"));
}

// ---- validation --------------------------------------------------------------------------------

// The wrapper schema: the two roots outside any namespace, over the published types.
const testing::XmlSchema& Schema() {
  static std::unique_ptr<testing::XmlSchema> schema = [] {
    const fs::path xsd = fs::absolute(Corpus() / "schemas" / "merchantdataservice-v823.xsd");
    const fs::path wrapper = fs::temp_directory_path() / ("orvo-md-roots-" + std::to_string(::getpid()) + ".xsd");
    std::ofstream(wrapper) << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                              "xmlns:md=\"urn:ebay:apis:eBLBaseComponents\">\n"
                              "  <xs:import namespace=\"urn:ebay:apis:eBLBaseComponents\" schemaLocation=\""
                           << xsd.string()
                           << "\"/>\n"
                              "  <xs:element name=\"BulkDataExchangeRequests\" type=\"md:BulkDataExchangeRequestsType\"/>\n"
                              "  <xs:element name=\"BulkDataExchangeResponses\" type=\"md:BulkDataExchangeResponsesType\"/>\n"
                              "</xs:schema>\n";
    std::string error;
    auto s = testing::XmlSchema::Load(wrapper.string(), error);
    fs::remove(wrapper);
    if (!s) ADD_FAILURE() << error;
    return s;
  }();
  return *schema;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool AllMention(const std::vector<std::string>& messages, std::string_view what) {
  for (const std::string& m : messages)
    if (m.find(what) == std::string::npos) return false;
  return !messages.empty();
}

// Every amount of the tree that has a value but no currency gets `currency`.
void SetMissingCurrencies(TXWSDLClass* obj, const char* currency) {
  if (auto* amount = DynCast<TeBayMD_AmountType>(obj); amount && !amount->IsNull() && amount->currencyID()->IsNull())
    amount->currencyID()->SetW3CValue(currency);
  if (auto* list = DynCast<TXWSDLArray>(obj))
    for (int32_t k = 0; k < list->Count(); ++k) SetMissingCurrencies(list->Get(k), currency);
  for (const PropInfo* p : CollectObjectProps(obj->ClassType()))
    if (p->type->Has(kClassSchema))
      if (auto* child = obj->GetProp(*p)) SetMissingCurrencies(child, currency);
}

const char* const kRequestSamples[] = {"BulkDataExchangeRequests-AddFixedPriceItem-no-root-ns-v663.xml",
                                       "BulkDataExchangeRequests-AddFixedPriceItem-v825.xml"};

TEST_F(MerchantDataCorpusTest, TheWrittenResponseFileValidates) {
  auto responses = Load<TeBayMD_BulkDataExchangeResponses>(
      ReadFile(Corpus() / "merchantdata" / "BulkDataExchangeResponses-AddFixedPriceItem-failure-14004-it.xml"));
  const std::string written = Write(*responses, "BulkDataExchangeResponses");
  EXPECT_EQ(Schema().Validate(written), std::vector<std::string>{}) << written;
}

TEST_F(MerchantDataCorpusTest, TheRequestSamplesFailAsTheyStandAndValidateOnceWrittenWithCurrencies) {
  // As stored: the first has its content outside the namespace, the second gives the Header's
  // Version before SiteID; both place the request's Version after WarningLevel.
  const std::vector<std::string> asStored0 = Schema().Validate(ReadFile(Corpus() / "merchantdata" / kRequestSamples[0]));
  const std::vector<std::string> asStored1 = Schema().Validate(ReadFile(Corpus() / "merchantdata" / kRequestSamples[1]));
  ASSERT_FALSE(asStored0.empty());
  EXPECT_EQ(asStored0[0].rfind("Element 'Header': This element is not expected.", 0), 0u) << asStored0[0];
  EXPECT_EQ(std::count(asStored1.begin(), asStored1.end(),
                       "Element '{urn:ebay:apis:eBLBaseComponents}SiteID': This element is not expected."),
            1)
      << Joined(asStored1);
  int lateVersions = 0;
  for (const std::string& m : asStored1)
    lateVersions += m.starts_with("Element '{urn:ebay:apis:eBLBaseComponents}Version': This element is not expected.");
  EXPECT_EQ(lateVersions, 2) << Joined(asStored1);  // one in each request
  for (const char* sample : kRequestSamples) {
    SCOPED_TRACE(sample);
    auto requests = Load<TeBayMD_BulkDataExchangeRequests>(ReadFile(Corpus() / "merchantdata" / sample));
    // Written by the library, in the schema's order: only the currencies that version 823
    // requires on every amount are missing.
    const std::vector<std::string> written = Schema().Validate(Write(*requests, "BulkDataExchangeRequests"));
    EXPECT_TRUE(AllMention(written, "currencyID")) << Joined(written);
    SetMissingCurrencies(requests.get(), "USD");
    const std::string fixed = Write(*requests, "BulkDataExchangeRequests");
    EXPECT_EQ(Schema().Validate(fixed), std::vector<std::string>{}) << fixed;
  }
}


// One-kind bulk files (the published root holds entries of one kind): each entry's content is
// read from a fragment (in any order) and the file is written by the library. The entries use
// only what version 823 knows in the place it puts it; left out for that reason:
//  - ItemType.PaymentDetails, which version 823 places right after AutoPay (the unit keeps it
//    where newer versions have it);
//  - the response member OrderReport, which version 823 does not have.
struct OneKind {
  const char* member;
  const char* content;
};

const char* const kCommonRequest = "<Version>823</Version><ErrorLanguage>en_US</ErrorLanguage>";
const char* const kItem = "<Item><Title>Brass lamp</Title><SKU>L-1</SKU><StartPrice currencyID=\"USD\">5.0</StartPrice>"
                          "<Quantity>2</Quantity></Item>";
const char* const kCommonResponse = "<Timestamp>2016-02-23T09:10:54.563Z</Timestamp><Ack>Success</Ack>"
                                    "<Version>823</Version>";

TEST_F(MerchantDataCorpusTest, OneKindFilesBuiltInCodeValidate) {
  const OneKind kRequests[] = {
      {"AddFixedPriceItemRequest", kItem},
      {"AddItemRequest", kItem},
      {"EndFixedPriceItemRequest", "<EndingReason>NotAvailable</EndingReason><ItemID>110</ItemID>"},
      {"EndItemRequest", "<ItemID>110</ItemID><EndingReason>Incorrect</EndingReason>"},
      {"OrderAckRequest", "<OrderID>110-220</OrderID>"},
      {"RelistFixedPriceItemRequest", "<Item><ItemID>110</ItemID></Item>"},
      {"RelistItemRequest", "<Item><ItemID>110</ItemID></Item>"},
      {"ReviseFixedPriceItemRequest", "<Item><ItemID>110</ItemID><Title>Lamp</Title></Item>"},
      {"ReviseInventoryStatusRequest", "<InventoryStatus><Quantity>4</Quantity><SKU>L-1</SKU></InventoryStatus>"},
      {"ReviseItemRequest", "<Item><ItemID>110</ItemID><Title>Lamp</Title></Item>"},
      {"SetShipmentTrackingInfoRequest", "<Shipment><ShipmentTrackingNumber>1Z</ShipmentTrackingNumber>"
                                         "<ShippingCarrierUsed>UPS</ShippingCarrierUsed></Shipment><OrderID>1-2</OrderID>"},
      {"VerifyAddFixedPriceItemRequest", kItem},
      {"VerifyAddItemRequest", kItem},
  };
  const OneKind kResponses[] = {
      {"ActiveInventoryReport", "<SKUDetails><SKU>L-1</SKU><Quantity>3</Quantity></SKUDetails>"},
      {"AddFixedPriceItemResponse", "<ItemID>110</ItemID>"},
      {"AddItemResponse", "<ItemID>110</ItemID>"},
      {"EndFixedPriceItemResponse", "<EndTime>2016-02-23T09:10:54.563Z</EndTime>"},
      {"EndItemResponse", "<EndTime>2016-02-23T09:10:54.563Z</EndTime>"},
      {"FeeSettlementReport", "<InvoiceID>77</InvoiceID>"},
      {"OrderAckResponse", "<OrderLineItemID>110-220</OrderLineItemID>"},
      {"RelistFixedPriceItemResponse", "<ItemID>111</ItemID>"},
      {"RelistItemResponse", "<ItemID>111</ItemID>"},
      {"ReviseFixedPriceItemResponse", "<ItemID>110</ItemID>"},
      {"ReviseInventoryStatusResponse", "<InventoryStatus><SKU>L-1</SKU><Quantity>4</Quantity></InventoryStatus>"},
      {"ReviseItemResponse", "<ItemID>110</ItemID>"},
      {"SetShipmentTrackingInfoResponse", ""},
      {"VerifyAddFixedPriceItemResponse", "<ItemID>0</ItemID>"},
      {"VerifyAddItemResponse", "<ItemID>0</ItemID>"},
  };
  for (const OneKind& k : kRequests) {
    SCOPED_TRACE(k.member);
    const std::string abstract = std::string_view(k.member) == "OrderAckRequest" ||
                                         std::string_view(k.member) == "SetShipmentTrackingInfoRequest"
                                     ? ""
                                     : kCommonRequest;  // the two that do not derive from the request base
    auto file = Load<TeBayMD_BulkDataExchangeRequests>(
        std::string("<R><Header><Version>823</Version><SiteID>0</SiteID></Header><") + k.member + ">" + abstract +
        k.content + "</" + k.member + "></R>");
    const std::string written = Write(*file, "BulkDataExchangeRequests");
    EXPECT_EQ(Schema().Validate(written), std::vector<std::string>{}) << written;
  }
  for (const OneKind& k : kResponses) {
    SCOPED_TRACE(k.member);
    auto file = Load<TeBayMD_BulkDataExchangeResponses>(std::string("<R><") + k.member + ">" + kCommonResponse +
                                                        k.content + "</" + k.member + "></R>");
    const std::string written = Write(*file, "BulkDataExchangeResponses");
    EXPECT_EQ(Schema().Validate(written), std::vector<std::string>{}) << written;
  }
  // What was left out, and why: each would fail.
  auto paid = Load<TeBayMD_BulkDataExchangeRequests>(
      std::string("<R><AddItemRequest><Item><AutoPay>true</AutoPay><Country>US</Country><PaymentDetails><HoursToDeposit>24</HoursToDeposit>"
                  "</PaymentDetails><Title>Brass lamp</Title></Item></AddItemRequest></R>"));
  EXPECT_NE(Joined(Schema().Validate(Write(*paid, "BulkDataExchangeRequests"))).find("PaymentDetails"), std::string::npos);
  auto orders = Load<TeBayMD_BulkDataExchangeResponses>(std::string("<R><OrderReport>") + kCommonResponse + "</OrderReport></R>");
  EXPECT_NE(Joined(Schema().Validate(Write(*orders, "BulkDataExchangeResponses"))).find("OrderReport"), std::string::npos);
}

}  // namespace
}  // namespace orvo
