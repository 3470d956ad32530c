// Name-value paths: pairs read into typed objects (the reverse of the writers), the refusals
// naming the path, the object at a path, and every value of a tree written as a pair.
#include <gtest/gtest.h>

#include <filesystem>

#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchantdata/merchantdata_client.h>
#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/pnv/orvo_pnv.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tests/support/files.h"

namespace orvo {
namespace {

class PnvPaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FindingUnits_Initialize();
    TradingUnits_Initialize();
    MerchantDataUnits_Initialize();
  }
  static void TearDownTestSuite() {
    MerchantDataUnits_Finalize();
    TradingUnits_Finalize();
    FindingUnits_Finalize();
  }
};

// Pair lines as XWSDLObjectToPNVLines writes them, read back one by one.
void ReadLines(TXWSDLClass& obj, std::string_view lines) {
  while (!lines.empty()) {
    std::string_view line = lines.substr(0, lines.find('\n'));
    lines.remove_prefix(line.size() + 1);
    size_t eq = line.find('=');
    PNVPairToXWSDLObject(obj, line.substr(0, eq), PNVLineValue(line.substr(eq + 1)));
  }
}

TEST_F(PnvPaths, PairsOfEveryShapeAreStored) {
  auto r = TeBayF_FindItemsByKeywordsRequest::Make();
  PNVPairToXWSDLObject(*r, "keywords", "phone case");
  PNVPairToXWSDLObject(*r, "paginationInput.entriesPerPage", "2");
  PNVPairToXWSDLObject(*r, "itemFilter(0).name", "MaxPrice");
  PNVPairToXWSDLObject(*r, "itemFilter(0).value(0)", "25");
  PNVPairToXWSDLObject(*r, "itemFilter(0).value(1)", "30");
  PNVPairToXWSDLObject(*r, "ITEMFILTER(0).VALUE(1)", "35");  // names ignore case; an index there replaces
  PNVPairToXWSDLObject(*r, "itemFilter(1).name", "Condition");
  EXPECT_EQ(r->keywords()->Value(), "phone case");
  EXPECT_EQ(r->paginationInput()->entriesPerPage()->Value(), 2);
  ASSERT_EQ(r->itemFilter()->Count(), 2);
  EXPECT_EQ(r->itemFilter()->Get(0)->value()->Count(), 2);
  EXPECT_EQ(r->itemFilter()->Get(0)->value()->Get(1)->Value(), "35");
  EXPECT_EQ(r->itemFilter()->Get(1)->name_()->Value(), "Condition");

  // Attributes of values, and names with the property's leading "_".
  auto add = TeBayT_AddItemRequest::Make();
  PNVPairToXWSDLObject(*add, "Item.StartPrice", "1.5");
  PNVPairToXWSDLObject(*add, "Item.StartPrice.currencyID", "USD");
  EXPECT_EQ(XWSDLObjectToPNVLines(*add), "Item.StartPrice=1.5\nItem.StartPrice.currencyID=USD\n");
}

TEST_F(PnvPaths, RefusalsNameThePath) {
  struct {
    const char* path;
    const char* value;
    const char* message;
  } cases[] = {
      {"", "x", ": empty path"},
      {"nope", "x", "nope: FindItemsByKeywordsRequest has no property nope"},
      {"paginationInput.nope", "1", "paginationInput.nope: PaginationInput has no property nope"},
      {"paginationInput.entriesPerPag", "1",
       "paginationInput.entriesPerPag: PaginationInput has no property entriesPerPag (did you mean entriesPerPage?)"},
      {"keyword", "1", "keyword: FindItemsByKeywordsRequest has no property keyword (did you mean keywords?)"},
      {"paginationInput.entriesPerPage", "two", "paginationInput.entriesPerPage: not an int: two"},
      {"paginationInput", "1",
       "paginationInput: an object of type PaginationInput, not a value: give one of its properties, as "
       "paginationInput.pageNumber"},
      {"itemFilter", "1", "itemFilter: itemFilter is a list: give an index, as itemFilter(0)"},
      {"itemFilter.name", "1", "itemFilter.name: itemFilter is a list"},
      {"itemFilter(1).name", "1", "itemFilter(1).name: index 1 of itemFilter is beyond the next item (the list has 0 items)"},
      {"itemFilter(-1).name", "1", "itemFilter(-1).name: bad index \"-1\" of itemFilter"},
      {"itemFilter(99999999999).name", "1", "bad index \"99999999999\""},
      {"itemFilter(0.name", "1", "itemFilter(0.name: index of itemFilter not closed with \")\""},
      {"itemFilter().name", "1", "bad index \"\" of itemFilter"},
      {"keywords(0)", "1", "keywords(0): keywords is not a list and takes no index"},
      {"keywords..x", "1", "keywords..x: empty name in the path"},
      // Refused below an item the pair appended: the item goes again.
      {"itemFilter(0).nope", "1", "itemFilter(0).nope: ItemFilter has no property nope"},
      {"itemFilter(0)", "1", "itemFilter(0): an object of type ItemFilter, not a value"},
      {"itemFilter(0).paramName(0)", "1", "itemFilter(0).paramName(0): paramName is not a list"},
  };
  for (const auto& c : cases) {
    auto r = TeBayF_FindItemsByKeywordsRequest::Make();
    try {
      PNVPairToXWSDLObject(*r, c.path, c.value);
      ADD_FAILURE() << c.path << " was stored";
    } catch (const EPnvReadError& e) {
      EXPECT_EQ(std::string(e.what()).find(c.message) != std::string::npos, true) << e.what();
      EXPECT_EQ(e.Path(), c.path);
    }
    EXPECT_EQ(XWSDLObjectToPNVLines(*r), "") << c.path << ": nothing is stored";
  }
  // Values of each kind that do not fit.
  auto md = TeBayMD_ReviseInventoryStatusRequest::Make();
  for (const char* bad : {"InventoryStatus(0).Quantity=1.5", "InventoryStatus(0).StartPrice=cheap",
                          "EndUserIP=", "WarningLevel=low"}) {
    std::string_view pair = bad;
    size_t eq = pair.find('=');
    if (pair.substr(0, eq) == "EndUserIP") {  // a string takes any text, the empty one too
      EXPECT_NO_THROW(PNVPairToXWSDLObject(*md, pair.substr(0, eq), pair.substr(eq + 1)));
      continue;
    }
    EXPECT_THROW(PNVPairToXWSDLObject(*md, pair.substr(0, eq), pair.substr(eq + 1)), EPnvReadError) << bad;
  }
  EXPECT_EQ(md->InventoryStatus()->Count(), 0);
  try {
    PNVPairToXWSDLObject(*md, "WarningLevel", "low");
  } catch (const EPnvReadError& e) {
    EXPECT_STREQ(e.what(), "WarningLevel: not a value of WarningLevelCodeType: low (one of Low, High)");
  }
}

// The library's writer of requests, read back: the same pairs.
TEST_F(PnvPaths, TheRequestWritersPairsReadBack) {
  auto r = TeBayF_FindItemsByKeywordsRequest::Make();
  r->keywords()->SetValue("a&b=c %");
  auto* f = r->itemFilter()->New();
  f->name_()->SetValue("MaxPrice");
  f->value()->New()->SetValue("25");
  f->value()->New()->SetValue("30");
  const std::string pairs = XWSDLObjectToPNV(*r, "&", nullptr);
  auto back = TeBayF_FindItemsByKeywordsRequest::Make();
  PNVToXWSDLObject(*back, pairs);
  EXPECT_EQ(XWSDLObjectToPNV(*back, "&", nullptr), pairs);
  EXPECT_EQ(back->keywords()->Value(), "a&b=c %");
  EXPECT_THROW(PNVToXWSDLObject(*back, "keywords"), EPnvReadError);
}

// Every value of a recorded answer as lines, read back line by line into a new object: the
// same lines, values with line breaks and percent signs included.
TEST_F(PnvPaths, LinesOfARecordedAnswerReadBack) {
  namespace fs = std::filesystem;
  const fs::path doc = fs::path(ORVO_SOURCE_DIR) / "../shared/corpus/finding/findItemsByKeywordsResponse-sandbox-3items.xml";
  std::string xml = orvo::testing::ReadFile(doc);
  if (xml.empty()) GTEST_SKIP() << "no corpus beside the source tree";
  auto answer = TeBayF_FindItemsByKeywordsResponse::Make();
  TMemoryStream ms;
  ms.Write(xml.data(), static_cast<int64_t>(xml.size()));
  ms.SetPosition(0);
  TORVOXml().XMLStreamToXWSDLObject(answer.get(), ms, nullptr);
  answer->searchResult()->item()->Get(0)->title()->SetValue("two\nlines 100%");
  const std::string lines = XWSDLObjectToPNVLines(*answer);
  EXPECT_NE(lines.find("searchResult.item(0).title=two%0Alines 100%\n"), std::string::npos);
  EXPECT_NE(lines.find("searchResult.count=3\n"), std::string::npos);
  EXPECT_NE(lines.find("searchResult.item(2).sellingStatus.currentPrice.currencyId=USD\n"), std::string::npos);

  auto back = TeBayF_FindItemsByKeywordsResponse::Make();
  ReadLines(*back, lines);
  EXPECT_EQ(XWSDLObjectToPNVLines(*back), lines);

  // The object at a path; nothing is built on the way.
  auto* id = DynCast<TXWSDLType>(PNVFindPath(*answer, "searchResult.item(1).itemId"));
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->GetW3CValue(), answer->searchResult()->item()->Get(1)->itemId()->Value());
  EXPECT_EQ(PNVFindPath(*answer, ""), answer.get());
  EXPECT_EQ(PNVFindPath(*answer, "searchResult.item(3).itemId"), nullptr);
  EXPECT_EQ(PNVFindPath(*answer, "errorMessage.error(0)"), nullptr);
  auto fresh = TeBayF_FindItemsByKeywordsResponse::Make();
  EXPECT_EQ(PNVFindPath(*fresh, "searchResult.count"), nullptr);
  for (const PropInfo* p : CollectObjectProps(fresh->ClassType()))
    EXPECT_EQ(TXWSDLClass::BuiltChild(fresh.get(), *p), nullptr) << p->name;
  EXPECT_THROW(PNVFindPath(*answer, "searchResult.nope"), EPnvReadError);
}

// A list item with nothing set (an empty object, a null value) is a line of its own, so that the
// items after it keep their indexes when the lines are read back.
TEST_F(PnvPaths, ItemsWithNothingSetKeepTheirPlace) {
  auto md = TeBayMD_ReviseInventoryStatusRequest::Make();
  md->InventoryStatus()->New();
  PNVPairToXWSDLObject(*md, "InventoryStatus(1).ItemID", "1100");
  auto get = TeBayT_GetItemRequest::Make();
  get->DetailLevel()->New();  // a closed enumeration: no empty text
  PNVPairToXWSDLObject(*get, "DetailLevel(1)", "ReturnAll");
  auto find = TeBayF_FindItemsByKeywordsRequest::Make();
  find->itemFilter()->New()->value()->New();  // a string: the empty text reads back
  PNVPairToXWSDLObject(*find, "itemFilter(0).value(1)", "x");
  struct {
    TXWSDLClass* obj;
    const char* lines;
  } cases[] = {
      {md.get(), "InventoryStatus(0)=\nInventoryStatus(1).ItemID=1100\n"},
      {get.get(), "DetailLevel(0)=\nDetailLevel(1)=ReturnAll\n"},
      {find.get(), "itemFilter(0).value(0)=\nitemFilter(0).value(1)=x\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XWSDLObjectToPNVLines(*c.obj), c.lines);
    std::unique_ptr<TXWSDLClass> back(TXWSDLClass::CreateByClass(c.obj->ClassType(), nullptr));
    ReadLines(*back, c.lines);
    EXPECT_EQ(XWSDLObjectToPNVLines(*back), c.lines);
  }

  // The empty value makes a new item only; an item already there takes it as any value.
  EXPECT_EQ(md->InventoryStatus()->Get(0)->ItemID()->IsNull(), true);
  EXPECT_THROW(PNVPairToXWSDLObject(*md, "InventoryStatus(1)", ""), EPnvReadError);
  EXPECT_THROW(PNVPairToXWSDLObject(*get, "DetailLevel(0)", ""), EPnvReadError);
  EXPECT_THROW(PNVPairToXWSDLObject(*md, "InventoryStatus(3)", ""), EPnvReadError);
  PNVPairToXWSDLObject(*md, "InventoryStatus(2)", "");
  EXPECT_EQ(md->InventoryStatus()->Count(), 3);
  EXPECT_THROW(PNVPairToXWSDLObject(*find, "paginationInput", ""), EPnvReadError);  // no list: no item
}

// A path checked against a class before any object of it exists: what PNVFindPath would refuse
// on a full answer, and the class it reaches.
TEST_F(PnvPaths, PathsAreCheckedAgainstTheClass) {
  const ClassInfo& answer = TeBayF_FindItemsByKeywordsResponse::kClassInfo;
  struct {
    const char* path;
    const char* reaches;  // the class reached; null when refused
    const char* message;
  } cases[] = {
      {"", "TeBayF_FindItemsByKeywordsResponse", ""},
      {"searchResult.item(0).itemId", "TeBayF_string", ""},
      {"searchResult.item(5).sellingStatus.currentPrice.currencyId", "TeBayF_string", ""},
      {"searchResult.item", "TeBayF_SearchItem_Array", ""},  // a list selected whole
      {"SEARCHRESULT.ITEM(0)", "TeBayF_SearchItem", ""},
      {"searchResult.itemm(0)", nullptr,
       "searchResult.itemm(0): SearchResult has no property itemm (did you mean item?)"},
      {"searchResult.item.itemId", nullptr, "searchResult.item.itemId: item is a list: give an index, as item(0)"},
      {"searchResult(0)", nullptr, "searchResult(0): searchResult is not a list and takes no index"},
      {"searchResult.item(x)", nullptr, "bad index \"x\" of item"},
  };
  for (const auto& c : cases) {
    try {
      const ClassInfo& reached = PNVCheckPath(answer, c.path);
      EXPECT_NE(c.reaches, nullptr) << c.path << " was not refused";
      if (c.reaches) {
        EXPECT_STREQ(reached.name, c.reaches) << c.path;
      }
    } catch (const EPnvReadError& e) {
      EXPECT_EQ(c.reaches, nullptr) << c.path << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // PNVFindPath refuses the same list without index on an answer that holds items.
  auto r = TeBayF_FindItemsByKeywordsResponse::Make();
  r->searchResult()->item()->New()->itemId()->SetValue("1");
  EXPECT_THROW(PNVFindPath(*r, "searchResult.item.itemId"), EPnvReadError);
  EXPECT_EQ(PNVFindPath(*r, "searchResult.item"), r->searchResult()->item());
}

// The values of pair lines: written as they are but for CR, LF and a "%" that would read as an
// escape; read back the same.
TEST_F(PnvPaths, LineValuesReadBackAsWritten) {
  struct {
    const char* value;
    const char* line;
  } cases[] = {
      {"100%", "100%"},          {"50% off", "50% off"},  {"%41 stays", "%41 stays"},
      {"a\nb", "a%0Ab"},          {"a\r\nb", "a%0D%0Ab"}, {"%0A typed", "%250A typed"},
      {"%25", "%2525"},          {"%0d", "%250d"},        {"%%0A", "%%250A"},
      {"ends with %", "ends with %"}, {"%2", "%2"},
  };
  for (const auto& c : cases) {
    auto r = TeBayF_FindItemsByKeywordsRequest::Make();
    r->keywords()->SetValue(c.value);
    EXPECT_EQ(XWSDLObjectToPNVLines(*r), std::string("keywords=") + c.line + "\n") << c.value;
    EXPECT_EQ(PNVLineValue(c.line), c.value) << c.line;
  }
  EXPECT_EQ(PNVLineValue("%0a%0d"), "\n\r");  // either letter case reads
}

}  // namespace
}  // namespace orvo
