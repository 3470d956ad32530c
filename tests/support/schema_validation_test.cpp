// The validation routine on the corpus schemas: WSDLs whose type references need the prefixes
// of the definitions element, a plain XSD, a schema that does not compile, and documents that
// do and do not validate.
#include "tests/support/schema_validation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include "tests/support/corpus.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;

fs::path Schemas() { return fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "schemas"; }

TEST(SchemaValidation, CorpusSchemasCompileOrSayWhyNot) {
  ORVO_SKIP_WITHOUT_CORPUS(Schemas());
  struct {
    const char* file;
    bool compiles;
  } cases[] = {
      {"ProductService-v1.4.0.wsdl", true},  // "tns:" is declared on wsdl:definitions only
      {"SellerProfilesManagementService-v1.0.0.wsdl", true},
      {"merchantdataservice-v823.xsd", true},
      {"ShoppingService-v1199.wsdl", false},  // refers to a type it does not define
  };
  for (const auto& c : cases) {
    std::string error;
    std::unique_ptr<XmlSchema> schema = XmlSchema::Load((Schemas() / c.file).string(), error);
    EXPECT_EQ(schema != nullptr, c.compiles) << c.file << ": " << error;
    if (!c.compiles) {
      EXPECT_NE(error.find("HalfItemConditionCodeType"), std::string::npos) << error;
    }
  }
}

TEST(SchemaValidation, MessagesNameTheElement) {
  ORVO_SKIP_WITHOUT_CORPUS(Schemas());
  std::string error;
  auto schema = XmlSchema::Load((Schemas() / "SellerProfilesManagementService-v1.0.0.wsdl").string(), error);
  ASSERT_NE(schema, nullptr) << error;
  const std::string ns = " xmlns=\"http://www.ebay.com/marketplace/selling/v1/services\"";
  EXPECT_EQ(schema->Validate("<removeProfileRequest" + ns + "><profileId>5</profileId></removeProfileRequest>"),
            std::vector<std::string>{});
  std::vector<std::string> wrong =
      schema->Validate("<removeProfileRequest" + ns + "><profileID>5</profileID></removeProfileRequest>");
  ASSERT_FALSE(wrong.empty());
  EXPECT_NE(wrong[0].find("profileID"), std::string::npos) << wrong[0];
  std::vector<std::string> broken = schema->Validate("<removeProfileRequest" + ns + ">");
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].rfind("not well-formed", 0), 0u) << broken[0];
}

}  // namespace
}  // namespace orvo::testing
