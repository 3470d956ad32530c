// The answers of the shared corpus's clientalerts folder: each converted under the root its call
// reads, read into the call's response type, written, read back and written again, with every
// value whose path the schema knows compared against the converted document; amounts by name.
#include <gtest/gtest.h>

#include <orvo/base/json/orvo_json.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tests/apis/clientalerts/clientalerts_support.h"
#include "tests/support/corpus.h"

namespace orvo::clientalerts_test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

// Not JSON as stored (a comma before the closing brace): its converted document has an empty root.
constexpr std::string_view kNotJson = "LogoutResponse-LogoutSuccess.json";

std::string Converted(const std::string& json, std::string_view root) {
  TMemoryStream in;
  in.Assign(json);
  return JsonStreamToUTF8XMLString(in, root);
}

TEST(ClientAlertCorpus, EveryAnswerConvertsAndRoundTrips) {
  ORVO_SKIP_WITHOUT_CORPUS(corpus::CorpusRoot() / "clientalerts");
  const std::vector<std::string> files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  const corpus::DocumentSet set{.name = "clientalerts",
                                .prefixes = {"TeBayCA_"},
                                .nameSpace = {},
                                .folders = {},
                                .expected = {},
                                .convertedFromJson = true};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // The root its call converts under: the file names start with the response's element name.
    const std::string root = file.substr(0, file.find('-'));
    const std::string doc = Converted(*CorpusAnswer(file), root);
    const ClassInfo& type = ClassRegistry::Get("TeBayCA_" + root + "Type");
    EXPECT_EQ(JsonRootNameOf(type.name), root);
    corpus::Result r = corpus::Check(set, {file, doc});
    EXPECT_EQ(r.outcome, corpus::Outcome::kPass) << corpus::OutcomeName(r.outcome) << ": " << r.detail;
    if (file == kNotJson)
      EXPECT_EQ(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + "></" + root + ">");
    else
      EXPECT_GT(r.knownEntries, 3);
    // Read into the response type itself, written, read back and written again identically.
    std::unique_ptr<TXWSDLClass> first(TXWSDLClass::CreateByClass(type, nullptr));
    TMemoryStream in;
    in.Assign(doc);
    TORVOXml reader;
    reader.SetValueElementIsValue(true);
    reader.XMLStreamToXWSDLObject(first.get(), in, nullptr);
    TMemoryStream written;
    first->SaveToStream(written, root, {});
    std::unique_ptr<TXWSDLClass> second(TXWSDLClass::CreateByClass(type, nullptr));
    written.SetPosition(0);
    second->LoadFromStream(written);
    TMemoryStream again;
    second->SaveToStream(again, root, {});
    EXPECT_EQ(again.ToString(), written.ToString());
  }
}

// The property at `path` below `obj`, the first item of each list on the way.
TXWSDLClass* At(TXWSDLClass* obj, std::initializer_list<const char*> path) {
  for (const char* name : path) {
    obj = SchemaPropByName(obj, name);
    if (auto* list = DynCast<TXWSDLArray>(obj)) obj = list->Count() > 0 ? list->Get(0) : nullptr;
  }
  return obj;
}

TEST(ClientAlertCorpus, AmountsArriveWithValueAndCurrency) {
  ORVO_SKIP_WITHOUT_CORPUS(corpus::CorpusRoot() / "clientalerts");
  struct Case {
    const char* file;
    std::initializer_list<const char*> path;
    const char* value;
  } cases[] = {
      {"GetUserAlertsResponse-ItemSold.json",
       {"ClientAlerts", "ClientAlertEvent", "ItemSold", "CurrentPrice"},
       "39.95"},
      {"GetUserAlertsResponse-FixedPriceTransaction.json",
       {"ClientAlerts", "ClientAlertEvent", "FixedPriceTransaction", "Transaction", "AmountPaid"}, "39.95"},
      {"GetUserAlertsResponse-FeedbackLeft.json",
       {"ClientAlerts", "ClientAlertEvent", "FeedbackLeft", "FeedbackDetail", "ItemPrice"}, "26.95"},
      {"GetUserAlertsResponse-ItemWon.json", {"ClientAlerts", "ClientAlertEvent", "ItemWon", "CurrentPrice"}, "12.99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto response = TeBayCA_GetUserAlertsResponseType::Make();
    TMemoryStream in;
    in.Assign(Converted(*CorpusAnswer(c.file), "GetUserAlertsResponse"));
    TORVOXml reader;
    reader.SetValueElementIsValue(true);
    reader.XMLStreamToXWSDLObject(response.get(), in, nullptr);
    auto* amount = DynCast<TeBayCA_AmountType>(At(response.get(), c.path));
    ASSERT_NE(amount, nullptr);
    ASSERT_FALSE(amount->IsNull());
    EXPECT_EQ(amount->GetW3CValue(), c.value);
    EXPECT_EQ(amount->currencyID()->GetW3CValue(), "AUD");
  }
}

}  // namespace
}  // namespace orvo::clientalerts_test
