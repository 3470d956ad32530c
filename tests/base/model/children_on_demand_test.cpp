// Children built on first use: a fresh object behaves, through every public operation, as one
// that holds every single-valued child (all null); trees own their memory; several threads may
// read one tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <orvo/base/xml/orvo_xml.h>
#include "tests/base/model/model_env.h"
#include "tests/base/model/text_io.h"
#include "tests/support/schema_walk.h"

namespace orvo {
namespace {

using namespace fixture;
using schema_walk::ReachableObjects;

using modeltest::Read;
using modeltest::Write;

// An item as a creation that builds every single-valued child at once would leave it: every
// child reached through its accessor before anything else happens.
std::unique_ptr<TFix_ItemType> EveryChildBuilt() {
  auto item = TFix_ItemType::Make();
  ReachableObjects(*item);
  return item;
}

struct Case {
  const char* name;
  std::function<void(TFix_ItemType&)> change;
  bool isNull;
  const char* written;              // below the root element <I>
  const char* readBack = nullptr;   // written after a read of `written`, when it differs
  const char* cleared = "<I/>";     // written after Clear
};

TEST(ChildrenOnDemand, AFreshObjectActsAsOneHoldingEveryChild) {
  const Case cases[] = {
      {"nothing set", [](TFix_ItemType&) {}, true, "<I/>"},
      {"only the attribute of a null value", [](TFix_ItemType& i) { i.Price()->currencyID()->set_USD(); }, true,
       "<I/>"},
      {"a value with its attribute",
       [](TFix_ItemType& i) {
         i.Price()->SetValue(2.5);
         i.Price()->currencyID()->set_USD();
       },
       false, "<I><Price currencyID=\"USD\">2.5</Price></I>"},
      {"only an attribute two levels down", [](TFix_ItemType& i) { i.Shipping()->Cost()->currencyID()->set_EUR(); },
       true, "<I/>"},
      {"a value inside a child object", [](TFix_ItemType& i) { i.Shipping()->Service()->SetValue("Air"); }, false,
       "<I><Shipping><Service>Air</Service></Shipping></I>"},
      // The flag outlives Clear; read back, the element is an item.
      {"a list marked empty", [](TFix_ItemType& i) { i.Tags()->SetIsEmpty(true); }, true, "<I><Tags/></I>", nullptr,
       "<I><Tags/></I>"},
      {"a list item with only an attribute", [](TFix_ItemType& i) { i.Parameters()->New()->ParamID()->SetValue("p"); },
       false, "<I><Parameters ParamID=\"p\"/></I>"},
      // An empty element leaves a value null.
      {"a present empty value", [](TFix_ItemType& i) { i.Title()->SetValue(""); }, false, "<I><Title/></I>", "<I/>"},
      {"a property set to null", [](TFix_ItemType& i) { i.SetTitle(nullptr); }, true, "<I/>"},
      {"binary content", [](TFix_ItemType& i) { i.Picture()->LoadFromString("abc"); }, false,
       "<I><Picture>YWJj</Picture></I>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string readBack = c.readBack ? c.readBack : c.written;
    auto fresh = TFix_ItemType::Make();
    auto built = EveryChildBuilt();
    for (TFix_ItemType* item : {fresh.get(), built.get()}) {
      c.change(*item);
      EXPECT_EQ(item->IsNull(), c.isNull);
      EXPECT_EQ(Write(*item, "I"), c.written);
      // Read into a fresh object and into one with every child, and copied: written alike.
      for (auto make : {&TFix_ItemType::Make<>, &EveryChildBuilt}) {
        auto target = make();
        Read(*target, Write(*item, "I"));
        EXPECT_EQ(Write(*target, "I"), readBack);
      }
      auto copy = TFix_ItemType::Make();
      copy->CopyFrom(*item);
      EXPECT_EQ(Write(*copy, "I"), readBack);
      item->Clear();
      EXPECT_TRUE(item->IsNull());
      EXPECT_EQ(Write(*item, "I"), c.cleared);
    }
    EXPECT_EQ(ReachableObjects(*fresh), ReachableObjects(*built));
  }
}

// The walkers that only look pass over a child left as its accessor built it (everything below
// it too); each change below such a child, whatever its kind, makes them see it again.
TEST(ChildrenOnDemand, AChangeBelowChildrenLeftAsBuiltIsSeen) {
  struct Change {
    const char* name;
    std::function<void(TFix_ItemType&)> change;
    const char* written;
    const char* cleared = "<I/>";
    bool isNull = false;
  };
  const Change changes[] = {
      {"a text two levels down", [](TFix_ItemType& i) { i.Shipping()->Cost()->SetValue(2.5); },
       "<I><Shipping><Cost>2.5</Cost></Shipping></I>"},
      {"an object assigned one level down, given its text after",
       [](TFix_ItemType& i) {
         i.Shipping()->SetCost(i.Price());
         i.Price()->SetValue(2.5);
       },
       "<I><Price>2.5</Price><Shipping><Cost>2.5</Cost></Shipping></I>"},
      {"an item of a list one level down",
       [](TFix_ItemType& i) { i.Specifics()->New()->Name_()->SetValue("n"); },
       "<I><Specifics><Name>n</Name></Specifics></I>"},
      // The flag outlives Clear.
      {"a list one level down marked empty", [](TFix_ItemType& i) { i.Specifics()->SetIsEmpty(true); },
       "<I><Specifics/></I>", "<I><Specifics/></I>", true},
      {"a value given the XML flag, then a fragment", [](TFix_ItemType& i) {
         i.Shipping()->Service()->SetValueIsXML(true);
         i.Shipping()->Service()->SetValue("<b/>");
       },
       "<I><Shipping><Service><b/></Service></Shipping></I>"},
      {"a document read into the child", [](TFix_ItemType& i) { Read(*i.Shipping(), "<S><Service>Air</Service></S>"); },
       "<I><Shipping><Service>Air</Service></Shipping></I>"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    auto item = EveryChildBuilt();
    ASSERT_TRUE(item->IsNull());
    ASSERT_EQ(Write(*item, "I"), "<I/>");
    c.change(*item);
    EXPECT_EQ(item->IsNull(), c.isNull);
    EXPECT_EQ(Write(*item, "I"), c.written);
    item->Clear();
    EXPECT_TRUE(item->IsNull());
    EXPECT_EQ(Write(*item, "I"), c.cleared);
  }
  // What Clear resets on a child left as built and then changed: the XML flag of a value and a
  // namespace.
  auto item = EveryChildBuilt();
  item->Title()->SetValueIsXML(true);
  item->Shipping()->SetXmlns("urn:w");
  item->Clear();
  item->Title()->SetValue("<b/>");
  EXPECT_EQ(Write(*item, "I"), "<I><Title>&lt;b/&gt;</Title></I>");
  EXPECT_EQ(item->Shipping()->Xmlns(), "");
}

// A child left as built that is then given something living outside it (a name, a link to a
// watcher) is freed one by one with its tree, as any other such object.
TEST(ChildrenOnDemand, AChildLeftAsBuiltWithAWatcherIsFreedAsOne) {
  struct Watcher : TComponent {
    Watcher() : TComponent(nullptr) {}
    std::vector<TComponent*> gone;
    void Notification(TComponent* c, TOperation op) override {
      TComponent::Notification(c, op);
      if (op == TOperation::opRemove) gone.push_back(c);
    }
  };
  Watcher watcher;
  TComponent* watched;
  {
    auto item = EveryChildBuilt();
    watched = item->Shipping()->Cost()->currencyID();
    watcher.FreeNotification(watched);
    item->Shipping()->Weight()->SetName("weight");
    EXPECT_TRUE(item->IsNull());
    EXPECT_EQ(Write(*item, "I"), "<I/>");
  }
  EXPECT_EQ(watcher.gone, std::vector<TComponent*>{watched});
}

TEST(ChildrenOnDemand, WalkersThatOnlyLookBuildNothing) {
  auto item = TFix_ItemType::Make();
  EXPECT_TRUE(item->IsNull());
  item->Clear();
  Write(*item, "I");
  auto copy = TFix_ItemType::Make();
  copy->CopyFrom(*item);
  for (const TFix_ItemType* obj : {item.get(), copy.get()})
    for (const PropInfo& p : TFix_ItemType::kProps) EXPECT_EQ(TXWSDLClass::BuiltChild(obj, p), nullptr) << p.name;
  // The reader builds what it meets, and only that.
  Read(*item, "<I><Title>t</Title><Price currencyID=\"EUR\">1</Price></I>");
  for (const PropInfo& p : TFix_ItemType::kProps) {
    const bool met = std::string_view(p.name) == "Title" || std::string_view(p.name) == "Price";
    EXPECT_EQ(TXWSDLClass::BuiltChild(item.get(), p) != nullptr, met) << p.name;
  }
  EXPECT_EQ(ReachableObjects(*item), 1 + 15 + 1 + 3 + 1);
}

TEST(ChildrenOnDemand, AssignedObjectsAndNullPropertiesAsBefore) {
  // An own child given a value, then replaced: it comes back, with its value, when the
  // replacement goes.
  auto item = TFix_ItemType::Make();
  TFix_string* own = item->Title();
  own->SetValue("own");
  {
    auto mine = TFix_string::Make();
    item->SetTitle(mine.get());
    EXPECT_EQ(item->Title(), mine.get());
    item->SetTitle(nullptr);
    EXPECT_EQ(item->Title(), nullptr);
    item->SetTitle(mine.get());
  }
  EXPECT_EQ(item->Title(), own);
  EXPECT_EQ(item->Title()->Value(), "own");
  // A property set to null before its child was ever built stays null, and the reader refuses
  // an element for it as it refuses one for any property that holds no object.
  auto other = TFix_ItemType::Make();
  other->SetItemID(nullptr);
  EXPECT_EQ(other->ItemID(), nullptr);
  EXPECT_THROW(Read(*other, "<I><ItemID>1</ItemID></I>"), Exception);
  // An own child taken away by another owner leaves its property null, as it would leave it.
  TComponent keeper(nullptr);
  TFix_AmountType* price = item->Price();
  keeper.InsertComponent(price);
  EXPECT_EQ(price->Owner(), &keeper);
  EXPECT_EQ(item->Price(), nullptr);
}

TEST(ChildrenOnDemand, ObjectsAcrossTrees) {
  // An object that leaves its tree keeps the tree's memory alive until it goes itself, and still
  // builds its own children.
  TComponent keeper(nullptr);
  TFix_ShippingType* ship;
  {
    auto a = TFix_ItemType::Make();
    ship = a->Shipping();
    ship->Service()->SetValue("Air");
    keeper.InsertComponent(ship);
  }
  ship->Cost()->SetValue(4.5);
  EXPECT_EQ(ship->Service()->Value(), "Air");
  EXPECT_EQ(Write(*ship, "S"), "<S><Cost>4.5</Cost><Service>Air</Service></S>");

  // A list item of one tree cannot go into a list of another; one made on its own can, and
  // then goes with that tree.
  auto a = TFix_AddThingsRequest::Make();
  auto b = TFix_AddThingsRequest::Make();
  TFix_ItemType* ofA = a->Item()->New();
  EXPECT_THROW(b->Item()->Insert(0, ofA), EArgumentError);
  TFix_ItemType* loose = TFix_ItemType::Create(nullptr);
  loose->Title()->SetValue("loose");
  b->Item()->Insert(0, loose);
  a.reset();
  EXPECT_EQ(b->Item()->Get(0)->Title()->Value(), "loose");
  // A list never holds what holds it.
  auto req = TFix_AddThingsRequest::Make();
  EXPECT_THROW(static_cast<TXWSDLArray*>(req->Item())->Insert(0, req.get()), EArgumentError);

  // A child of one tree referenced by another: freeing its tree leaves the other on its own child.
  auto owner = TFix_ItemType::Make();
  auto user = TFix_ItemType::Make();
  owner->Shipping()->Weight()->SetValue(1);
  user->SetShipping(owner->Shipping());
  owner.reset();
  ASSERT_NE(user->Shipping(), nullptr);
  EXPECT_EQ(user->Shipping()->Owner(), user.get());
  EXPECT_TRUE(user->IsNull());
}

#ifndef ORVO_REGION_SEPARATE_BLOCKS
// A response object used for call after call is cleared and read again each time: the items it
// frees must make room for the next ones, or its memory would grow with every call.
TEST(ChildrenOnDemand, ATreeReadAgainAndAgainReusesItsMemory) {
  std::string doc = "<R>";
  for (int i = 0; i < 50; ++i)
    doc += "<Item><Title>lot " + std::to_string(i) + " of a long title that needs memory of its own</Title>"
           "<Specifics><Name>n</Name><Value>v</Value></Specifics></Item>";
  doc += "</R>";
  auto req = TFix_AddThingsRequest::Make();
  Read(*req, doc);
  Read(*req, doc);
  const size_t reserved = req->TreeRegion().ReservedBytes();
  for (int k = 0; k < 20; ++k) Read(*req, doc);
  EXPECT_EQ(req->TreeRegion().ReservedBytes(), reserved);
  EXPECT_EQ(req->Item()->Count(), 50);
}

// The same with answers of different sizes in turn (texts over 1 KB, of changing lengths, and
// more or fewer items): a freed text makes room for a later, shorter one without shrinking for
// good, so once every answer was read the region takes nothing more.
TEST(ChildrenOnDemand, ATreeReadWithAnswersOfDifferentSizesStopsGrowing) {
  auto doc = [](std::initializer_list<size_t> titles) {
    std::string d = "<R>";
    for (size_t n : titles) d += "<Item><ItemID>1</ItemID><Title>" + std::string(n, 't') + "</Title></Item>";
    return d + "</R>";
  };
  const std::string docs[] = {doc({8000}), doc({5000}), doc({1100, 1500, 2100, 7000, 300}),
                              doc({3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 30000}), doc({1200})};
  auto req = TFix_AddThingsRequest::Make();
  size_t reserved = 0;
  for (int pass = 0; pass < 40; ++pass) {
    if (pass == 2) reserved = req->TreeRegion().ReservedBytes();
    for (const std::string& d : docs) Read(*req, d);
  }
  EXPECT_EQ(req->TreeRegion().ReservedBytes(), reserved);
  EXPECT_EQ(req->Item()->Get(0)->Title()->Value(), std::string(1200, 't'));
}

// A kept object read again and again, the sizes of its texts changing from read to read: its
// region stays within twice the largest region a fresh object takes for one of the documents,
// whatever the mix (every text of a document of one size, or each of its own; small texts or
// texts of several KB).
TEST(ChildrenOnDemand, AKeptObjectStaysNearItsLargestReadWhateverTheTextSizes) {
  struct Mix {
    const char* name;
    size_t smallest, largest;
    bool onePerDocument;
  } mixes[] = {
      {"9 to 961 bytes, one size per document", 9, 961, true},
      {"9 to 961 bytes, mixed", 9, 961, false},
      {"1,000 to 16,000 bytes, one size per document", 1000, 16000, true},
      {"9 to 30,000 bytes, mixed", 9, 30000, false},
  };
  for (const Mix& m : mixes) {
    SCOPED_TRACE(m.name);
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> size(m.smallest, m.largest);
    auto doc = [&] {
      const size_t one = size(rng);
      std::string d = "<R>";
      for (int i = 0; i < 40; ++i)
        d += "<Item><ItemID>" + std::to_string(i) + "</ItemID><Title>" +
             std::string(m.onePerDocument ? one : size(rng), static_cast<char>('a' + i % 26)) +
             "</Title><Specifics><Name>n</Name><Value>" + std::to_string(size(rng)) + "</Value></Specifics></Item>";
      return d + "<Note>" + std::string(size(rng) % 200 + 1, 'n') + "</Note></R>";
    };
    std::vector<std::string> docs;
    for (int k = 0; k < 60; ++k) docs.push_back(doc());
    size_t largest = 0;
    for (const std::string& d : docs) {
      auto fresh = TFix_AddThingsRequest::Make();
      Read(*fresh, d);
      largest = std::max(largest, fresh->TreeRegion().ReservedBytes());
    }
    auto kept = TFix_AddThingsRequest::Make();
    std::uniform_int_distribution<size_t> pick(0, docs.size() - 1);
    size_t most = 0;
    for (int k = 0; k < 1500; ++k) {
      const std::string& d = docs[pick(rng)];
      Read(*kept, d);
      most = std::max(most, kept->TreeRegion().ReservedBytes());
      if (k % 500 == 0) {
        ASSERT_TRUE(Write(*kept, "R") == d) << "read " << k << " does not write back as it was read";
      }
    }
    EXPECT_LE(most, 2 * largest) << "the largest read takes " << largest << " bytes";
  }
}
#endif

// A string whose constructor, while a tree builds it on first use, asks that tree for another
// child (a program's class reaching its tree from its constructor) or refuses to be made, as the
// hook says.
struct ConstructorHook {
  TXWSDLClass* ask = nullptr;
  const PropInfo* prop = nullptr;
  bool refuse = false;
};
ConstructorHook gHook;

class TOnDemand_Hooked : public TXWSDLString {
  ORVO_SCHEMA_CLASS_BASE(TOnDemand_Hooked)
 protected:
  explicit TOnDemand_Hooked(TComponent* owner) : TXWSDLString(owner) {
    if (gHook.refuse) throw Exception("not made now");
    if (TXWSDLClass* ask = std::exchange(gHook.ask, nullptr)) ask->GetProp(*gHook.prop);
  }
};
class TOnDemand_Holder : public TXWSDLClass {
  ORVO_SCHEMA_CLASS(TOnDemand_Holder, TXWSDLClass)
 public:
  static const PropInfo kProps[2];
  TObject* s_[2] = {};
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constinit const ClassInfo TOnDemand_Hooked::kClassInfo{.name = "TOnDemand_Hooked",
                                                       .parent = &TXWSDLString::kClassInfo,
                                                       .create = &TOnDemand_Hooked::CreateInstance,
                                                       .flags = kFlagsValue,
                                                       .rttiId = 19026};
constinit const PropInfo TOnDemand_Holder::kProps[2] = {
    {"Hooked", &TOnDemand_Hooked::kClassInfo, offsetof(TOnDemand_Holder, s_)},
    {"Plain", &TFix_string::kClassInfo, offsetof(TOnDemand_Holder, s_) + sizeof(TObject*)}};
#pragma GCC diagnostic pop
constinit const ClassInfo TOnDemand_Holder::kClassInfo{.name = "TOnDemand_Holder",
                                                       .parent = &TXWSDLClass::kClassInfo,
                                                       .create = &TOnDemand_Holder::CreateInstance,
                                                       .flags = kFlagsComplex,
                                                       .rttiId = 19027,
                                                       .props = TOnDemand_Holder::kProps,
                                                       .propCount = 2};

// A child is built and put in its place as one step that other threads wait for: a constructor
// that builds in the same tree meanwhile, or one that fails, leaves the tree usable (no thread
// waits for itself, the failure releases the others).
TEST(ChildrenOnDemand, AConstructorBuildingInItsTreeOrFailingLeavesTheTreeUsable) {
  const PropInfo& hooked = TOnDemand_Holder::kProps[0];
  const PropInfo& plain = TOnDemand_Holder::kProps[1];
  {
    auto holder = TOnDemand_Holder::Make();
    gHook = {holder.get(), &plain, false};
    TXWSDLClass* made = holder->GetProp(hooked);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(gHook.ask, nullptr) << "the constructor did not run its hook";
    // What the constructor built is in its place, and each child is built once.
    ASSERT_NE(PropSlot(holder.get(), plain), nullptr);
    TXWSDLClass* sibling = holder->GetProp(plain);
    EXPECT_EQ(holder->GetProp(plain), sibling);
    EXPECT_EQ(holder->GetProp(hooked), made);
    EXPECT_EQ(&made->TreeRegion(), &holder->TreeRegion());
    EXPECT_EQ(&holder->GetProp(plain)->TreeRegion(), &holder->TreeRegion());
    EXPECT_TRUE(holder->IsNull());
  }
  {
    auto holder = TOnDemand_Holder::Make();
    gHook = {nullptr, nullptr, true};
    EXPECT_THROW(holder->GetProp(hooked), Exception);
    gHook = {};
    // Another thread builds in the same tree afterwards, and the failed child can be built now.
    TXWSDLClass* other = nullptr;
    std::thread t([&] { other = holder->GetProp(plain); });
    t.join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(holder->GetProp(hooked), nullptr);
    static_cast<TXWSDLString*>(holder->GetProp(hooked))->SetW3CValue("made at last");
    EXPECT_EQ(Write(*holder, "H"), "<H><Hooked>made at last</Hooked></H>");
  }
}

TEST(ChildrenOnDemand, TwoThreadsReadingOneTree) {
  auto req = TFix_AddThingsRequest::Make();
  std::string doc = "<R>";
  for (int i = 0; i < 200; ++i)
    doc += "<Item><ItemID>" + std::to_string(i) + "</ItemID><Price currencyID=\"USD\">1</Price>"
           "<Specifics><Name>n</Name><Value>v</Value></Specifics></Item>";
  doc += "</R>";
  Read(*req, doc);
  const std::string expected = Write(*req, "R");
  // Both walk every accessor (building the children that were never built, at the same time)
  // and write the tree.
  std::string written[2];
  int counts[2] = {};
  std::thread t0([&] {
    counts[0] = ReachableObjects(*req);
    written[0] = Write(*req, "R");
  });
  std::thread t1([&] {
    counts[1] = ReachableObjects(*req);
    written[1] = Write(*req, "R");
  });
  t0.join();
  t1.join();
  EXPECT_EQ(counts[0], counts[1]);
  // The request and its four fields; per item 21 (as a fresh one), and its Specifics item: the
  // object, its name, its list of values and the one value.
  EXPECT_EQ(counts[0], 1 + 4 + 200 * (21 + 4));
  EXPECT_EQ(written[0], expected);
  EXPECT_EQ(written[1], expected);
  EXPECT_FALSE(req->IsNull());
}

}  // namespace
}  // namespace orvo
