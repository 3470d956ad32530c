// The generated File Transfer schema unit: families, ids two apart with each list next to its
// type, the 30 registrations, lists, the file carrier and the error parameter's attribute.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <orvo/apis/filetransfer/eBayFileTransferAPI.h>
#include "tests/support/schema_walk.h"

namespace orvo {
namespace {

// Every test runs between the unit's start-up and its clean-up, because the registry lookups below
// expect the classes that start-up registers.
class FileTransferSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { eBayFileTransferAPI_Initialize(); }
  void TearDown() override { eBayFileTransferAPI_Finalize(); }
};

// Keeps the registry's own order, which the start-up test compares as a whole sequence. Classes of
// other units are skipped, and the eight characters of the prefix are cut, so TeBayFT_string
// becomes "string".
std::vector<std::string> Registered() {
  std::vector<std::string> out;
  for (const ClassInfo* c : ClassRegistry::All())
    if (std::string_view(c->name).starts_with("TeBayFT_")) out.emplace_back(std::string(c->name).substr(8));
  return out;
}

// Drops the XML declaration by keeping what follows the first "?>", so the expected text holds
// only the elements. It relies on SaveToStream writing a declaration.
std::string Xml(const TXWSDLClass& obj, std::string_view root) {
  TMemoryStream out;
  obj.SaveToStream(out, root, "");
  std::string s = out.ToString();
  return s.substr(s.find("?>") + 2);
}

// The unit's class lists apply one of these macros to each type, and the trailing comma turns the
// result into an array initializer. The second pastes a suffix: TeBayFT_ErrorData gives
// &TeBayFT_ErrorData_Array::kClassInfo.
#define ORVO_FT_TYPE(T) &T::kClassInfo,
#define ORVO_FT_LIST(T) &T##_Array::kClassInfo,
const ClassInfo* const kTypes[] = {ORVO_EBAYFILETRANSFERAPI_CLASSES(ORVO_FT_TYPE)};
const ClassInfo* const kLists[] = {ORVO_EBAYFILETRANSFERAPI_LISTS(ORVO_FT_LIST)};

TEST_F(FileTransferSchemaTest, TypesAndTheirListsAreNumberedTwoApart) {
  std::map<std::string, int> families;
  for (const ClassInfo* c : kTypes) {
    // The direct parent decides the family, so a type derived from another type of the schema
    // counts as "derived" even though its line ends at TXWSDLClass too. The three counts add up to
    // 28, the number of lists.
    if (c->parent == &TXWSDLClass::kClassInfo)
      ++families["complex"];
    else if (std::string_view(c->parent->name).starts_with("TeBayFT_"))
      ++families["derived"];
    else
      ++families["value"];
  }
  EXPECT_EQ(families, (std::map<std::string, int>{{"complex", 5}, {"derived", 8}, {"value", 15}}));
  ASSERT_EQ(std::size(kLists), 28u);  // and as many enumerators
  std::vector<uint16_t> ids;
  for (const ClassInfo* c : kTypes) ids.push_back(c->rttiId);
  std::sort(ids.begin(), ids.end());
  // After sorting, a gap or a duplicate shifts a number off its place. The 28 types run from 13500
  // to 13554, which leaves each odd number to a list.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], 13500 + 2 * i);
  for (const ClassInfo* l : kLists) {
    // The element type is looked up in the registry by the list's elementClass, so this works for
    // lists that are not registered themselves.
    const ClassInfo& element = ClassRegistry::Get(l->elementClass);
    EXPECT_EQ(l->rttiId, element.rttiId + 1) << l->name;
  }
  // Fixed pairs are needed because the checks above would still pass if two types swapped numbers
  // together with their lists.
  const std::pair<const ClassInfo*, uint16_t> kAnchors[] = {
      {&TeBayFT_string::kClassInfo, 13500},
      {&TeBayFT_ErrorData_Array::kClassInfo, 13543},
      {&TeBayFT_UploadFileResponse::kClassInfo, 13554},
      {&TeBayFT_UploadFileResponse_Array::kClassInfo, 13555},
  };
  for (auto [c, id] : kAnchors) EXPECT_EQ(c->rttiId, id) << c->name;
}

TEST_F(FileTransferSchemaTest, StartUpRegistersTheTypesThenTheTwoUsedLists) {
  EXPECT_EQ(Registered(), (std::vector<std::string>{
                              "string", "double", "float", "int", "decimal", "boolean", "long", "dateTime", "time",
                              "date", "duration", "anyURI", "token", "base64Binary", "positiveInteger", "AckValue",
                              "BaseServiceRequest", "BaseServiceResponse", "DownloadFileRequest",
                              "DownloadFileResponse", "ErrorCategory", "ErrorData", "ErrorMessage", "ErrorParameter",
                              "ErrorSeverity", "FileAttachment", "UploadFileRequest", "UploadFileResponse",
                              "ErrorParameter_Array", "ErrorData_Array"}));
  EXPECT_NE(ClassRegistry::Find("TeBayFT_FileAttachment"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayFT_string_Array"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TeBayFT_ErrorData_Enumerator"), nullptr);
  // A list that is not registered still makes its items: it looks up the element class.
  EXPECT_EQ(TeBayFT_string_Array::Make()->New()->getRTTIID(), 13500);
}

TEST_F(FileTransferSchemaTest, ListsAndObjects) {
  auto errors = TeBayFT_ErrorData_Array::Make();
  TeBayFT_ErrorData* first = errors->New();
  EXPECT_EQ(errors->Count(), 1);
  EXPECT_EQ(errors->Get(0), first);
  errors->New();
  TeBayFT_ErrorData* third = TeBayFT_ErrorData::Create();
  // Index 5 lies past the end of a list of two, so the object is appended and found at index 2.
  errors->Insert(5, third);
  EXPECT_EQ(errors->Get(2), third);

  auto upload = TeBayFT_UploadFileRequest::Make();
  // No property was assigned, so these pointers show that the object supplies its parts by itself.
  ASSERT_NE(upload->fileAttachment(), nullptr);
  EXPECT_NE(upload->fileAttachment()->Size(), nullptr);
  EXPECT_NE(upload->fileAttachment()->Data(), nullptr);
  EXPECT_EQ(schema_walk::ReachableObjects(*upload), 7);  // itself, 4 values, the attachment and its 2

  auto ack = TeBayFT_AckValue::Make();  // free text: no table
  ack->SetValue("success");
  EXPECT_EQ(ack->GetValue(), "success");
}

TEST_F(FileTransferSchemaTest, TheErrorParameterWritesItsNameAsAnAttribute) {
  auto data = TeBayFT_ErrorData::Make();
  EXPECT_EQ(data->parameter()->New()->AttributeList(), std::vector<std::string>{"_name"});
  TeBayFT_ErrorParameter* p = data->parameter()->Get(0);
  p->SetValue("12345");
  p->name_()->SetValue("ItemID");
  data->errorId()->SetValue(9);
  // The id is written first although it was set last: the order of the elements does not follow
  // the order of the assignments. The attribute appears as "name", while the property is listed as
  // "_name".
  EXPECT_EQ(Xml(*data, "error"), "<error><errorId>9</errorId><parameter name=\"ItemID\">12345</parameter></error>");
  auto back = TeBayFT_ErrorData::Make();
  back->FromUnicodeString(data->ToUnicodeString("error"));
  EXPECT_EQ(back->parameter()->Get(0)->name_()->GetValue(), "ItemID");
}

}  // namespace
}  // namespace orvo
