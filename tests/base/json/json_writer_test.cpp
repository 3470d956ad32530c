// The JSON form of schema objects: typed values, lists, attributes, absent values; and every
// document of the corpus written as JSON and read back through the converter to the same values.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include <orvo/apis/packages/runtime_package1.h>
#include <orvo/apis/packages/runtime_package2.h>
#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/trading/trading_component.h>
#include "tests/base/json/json_round_trip.h"
#include "tests/support/files.h"

namespace orvo::json_writer_test {
namespace {

namespace fs = std::filesystem;

class JsonWriter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RuntimePackage1_Initialize();
    RuntimePackage2_Initialize();
  }
  static void TearDownTestSuite() {
    RuntimePackage2_Finalize();
    RuntimePackage1_Finalize();
  }
  template <class T>
  static std::unique_ptr<T> Read(const std::string& xml) {
    auto obj = T::Make();
    TMemoryStream ms;
    ms.Write(xml.data(), static_cast<int64_t>(xml.size()));
    ms.SetPosition(0);
    TORVOXml().XMLStreamToXWSDLObject(obj.get(), ms, nullptr);
    return obj;
  }
};

// Each kind of value as JSON, from texts as the service sends them.
TEST_F(JsonWriter, ValuesAreTypedByTheirClass) {
  struct {
    const char* xml;   // inside <findItemsByKeywordsResponse>
    const char* json;  // the whole object
  } cases[] = {
      {"<ack>Success</ack>", R"({"ack":"Success"})"},
      {"<paginationOutput><pageNumber>007</pageNumber></paginationOutput>", R"({"paginationOutput":{"pageNumber":7}})"},
      {"<paginationOutput><pageNumber>12x</pageNumber></paginationOutput>", R"({"paginationOutput":{"pageNumber":"12x"}})"},
      {"<paginationOutput><pageNumber>99999999999</pageNumber></paginationOutput>",
       R"({"paginationOutput":{"pageNumber":"99999999999"}})"},
      {"<searchResult><item><autoPay>true</autoPay><isMultiVariationListing>0</isMultiVariationListing></item>"
       "</searchResult>",
       R"({"searchResult":{"item":[{"autoPay":true,"isMultiVariationListing":false}]}})"},
      {"<searchResult><item><autoPay>perhaps</autoPay></item></searchResult>",
       R"({"searchResult":{"item":[{"autoPay":"perhaps"}]}})"},
      {"<timestamp>2014-05-11T21:39:40.213Z</timestamp>", R"({"timestamp":"2014-05-11T21:39:40.213Z"})"},
      // An amount: its value and its attribute.
      {"<searchResult><item><sellingStatus><currentPrice currencyId=\"USD\">16.39</currentPrice></sellingStatus>"
       "</item></searchResult>",
       R"({"searchResult":{"item":[{"sellingStatus":{"currentPrice":{"Value":16.39,"currencyId":"USD"}}}]}})"},
      {"<searchResult><item><sellingStatus><currentPrice>INF</currentPrice></sellingStatus></item></searchResult>",
       R"({"searchResult":{"item":[{"sellingStatus":{"currentPrice":"INF"}}]}})"},
      // Attributes alone, a list of values, empty elements and absent ones.
      {"<searchResult count=\"0\"/>", R"({"searchResult":{"count":0}})"},
      {"<searchResult><item><paymentMethod>PayPal</paymentMethod><paymentMethod>Cash</paymentMethod></item>"
       "</searchResult>",
       R"({"searchResult":{"item":[{"paymentMethod":["PayPal","Cash"]}]}})"},
      {"<searchResult><item></item><item><title>t</title></item></searchResult>",
       R"({"searchResult":{"item":[{},{"title":"t"}]}})"},
      // Empty elements, and a text of nothing but white space: no value to write.
      {"<errorMessage></errorMessage><version></version><itemSearchURL> \n </itemSearchURL>", "{}"},
      {"", "{}"},
  };
  for (const auto& c : cases) {
    auto obj = Read<TeBayF_FindItemsByKeywordsResponse>(std::string("<findItemsByKeywordsResponse>") + c.xml +
                                                         "</findItemsByKeywordsResponse>");
    EXPECT_EQ(XWSDLObjectToJson(*obj), c.json) << c.xml;
    RoundTrip r = JsonRoundTrip(*obj);
    EXPECT_EQ(r.second, r.first) << c.xml;
  }
}

TEST_F(JsonWriter, PrettyFormAndASingleValue) {
  auto obj = Read<TeBayT_GetItemResponse>(
      "<GetItemResponse><Ack>Success</Ack><Item><ItemID>1</ItemID><Quantity>3</Quantity></Item></GetItemResponse>");
  EXPECT_EQ(XWSDLObjectToJson(*obj, true),
            "{\n  \"Ack\": \"Success\",\n  \"Item\": {\n    \"ItemID\": \"1\",\n    \"Quantity\": 3\n  }\n}");
  EXPECT_EQ(XWSDLValueToJson(*obj->Item()->Quantity()), "3");
  EXPECT_EQ(XWSDLValueToJson(*obj->Item()->Title()), "null");
  EXPECT_EQ(nlohmann::json::parse(XWSDLObjectToJson(*obj)), nlohmann::json::parse(XWSDLObjectToJson(*obj, true)));
  // Text that is not UTF-8 comes out as U+FFFD, never as invalid JSON.
  obj->Item()->Title()->SetValue("a\xff" "b");
  EXPECT_NE(XWSDLObjectToJson(*obj).find("\"Title\":\"a\xEF\xBF\xBD" "b\""), std::string::npos);
}

// The writer sees only what was built: writing builds no child.
TEST_F(JsonWriter, WritingBuildsNothing) {
  auto obj = TeBayT_GetItemResponse::Make();
  EXPECT_EQ(XWSDLObjectToJson(*obj), "{}");
  obj->Item();  // built, still null
  EXPECT_EQ(XWSDLObjectToJson(*obj), "{}");
  EXPECT_TRUE(obj->IsNull());
}

// Every response and request document of the corpus, by the class named like its root element.
TEST_F(JsonWriter, EveryCorpusDocumentRoundTripsThroughTheConverter) {
  const fs::path corpus = fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus beside the source tree";
  const std::pair<const char*, const char*> folders[] = {
      {"trading", "TeBayT_"},           {"shopping", "TeBayS_"},           {"shopping/requests", "TeBayS_"},
      {"finding", "TeBayF_"},           {"finding/requests", "TeBayF_"},   {"merchandising", "TeBayM_"},
      {"merchandising/requests", "TeBayM_"}, {"product", "TeBayP_"},       {"product/requests", "TeBayP_"},
      {"merchantdata", "TeBayMD_"},     {"filetransfer", "TeBayFT_"}};
  int compared = 0;
  for (const auto& [folder, prefix] : folders) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(corpus / folder, ec))
      if (e.path().extension() == ".xml") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string xml = orvo::testing::ReadFile(file);
      size_t open = xml.find('<', xml.find("?>") == std::string::npos ? 0 : xml.find("?>"));
      while (open != std::string::npos && (xml[open + 1] == '!' || xml[open + 1] == '?')) open = xml.find('<', open + 1);
      if (open == std::string::npos) continue;
      std::string root = xml.substr(open + 1, xml.find_first_of(" \t\r\n>/", open + 1) - open - 1);
      if (size_t colon = root.find(':'); colon != std::string::npos) root = root.substr(colon + 1);
      const ClassInfo* cls = ClassRegistry::Find(std::string(prefix) + root);
      if (!cls || !cls->create) continue;  // envelopes and documents of no class
      SCOPED_TRACE(file.filename().string());
      std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(*cls, nullptr));
      TMemoryStream ms;
      ms.Write(xml.data(), static_cast<int64_t>(xml.size()));
      ms.SetPosition(0);
      try {
        TORVOXml().XMLStreamToXWSDLObject(obj.get(), ms, nullptr);
      } catch (const Exception&) {
        continue;  // documents the reader refuses (unlisted enumeration values) are another test's
      }
      RoundTrip r = JsonRoundTrip(*obj);
      EXPECT_TRUE(nlohmann::json::accept(r.first));
      EXPECT_EQ(r.second, r.first);
      ++compared;
    }
  }
  EXPECT_GT(compared, 20);
}

}  // namespace
}  // namespace orvo::json_writer_test
