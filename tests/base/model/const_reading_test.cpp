// Reading through const access builds nothing: a child never built is its class's absent
// stand-in (shared, null all the way down, never changed), a child that exists is itself, and
// writing through a non-const object afterwards works as before. Freeing a tree runs exactly the
// destructors below its root that have work to do.
#include <gtest/gtest.h>

#include <functional>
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

const char* const kItem =
    "<I><ItemID>7</ItemID><Price currencyID=\"EUR\">2.5</Price><Shipping><Service>Air</Service></Shipping>"
    "<Specifics><Name>n</Name><Value>a</Value><Value>b</Value></Specifics><Tags>x</Tags><Tags>y</Tags></I>";

// The children of `obj` that exist, for walkers that only look.
int BuiltChildren(const TXWSDLClass& obj) {
  int n = 0;
  for (const PropInfo* p : CollectObjectProps(obj.ClassType()))
    if (p->type->Has(kClassSchema) && TXWSDLClass::BuiltChild(&obj, *p)) ++n;
  return n;
}

TEST(ConstReading, AFreshObjectReadThroughConstAccessBuildsNothing) {
  auto item = TFix_ItemType::Make();
  const TFix_ItemType& c = *item;
  const size_t reserved = item->TreeRegion().ReservedBytes();
  // A fresh object holds every single-valued child, all null; its lists are empty.
  EXPECT_TRUE(c.Title()->IsNull());
  EXPECT_THROW(c.Title()->GetW3CValue(), Exception);
  EXPECT_EQ(c.Title()->TryGetValue("none"), "none");
  EXPECT_TRUE(c.Price()->IsNull());
  EXPECT_THROW(c.Price()->currencyID()->is_USD(), Exception);
  EXPECT_TRUE(c.Shipping()->IsNull());
  EXPECT_TRUE(c.Shipping()->Cost()->currencyID()->IsNull());
  EXPECT_EQ(c.Tags()->Count(), 0);
  EXPECT_THROW(c.Tags()->Get(0), EListError);
  int items = 0;
  for (const TFix_string* t : *c.Tags()) items += t != nullptr;
  EXPECT_EQ(items, 0);
  EXPECT_TRUE(c.Picture()->IsNull());
  EXPECT_EQ(c.Picture()->Value().Size(), 0);
  EXPECT_EQ(Write(*c.Shipping(), "S"), "<S/>");
  // A walk through every accessor meets as many objects as one that builds them.
  EXPECT_EQ(ReachableObjects(c), ReachableObjects(*TFix_ItemType::Make()));
  EXPECT_EQ(BuiltChildren(c), 0);
  EXPECT_EQ(item->TreeRegion().ReservedBytes(), reserved);
  EXPECT_TRUE(c.IsNull());
  EXPECT_EQ(Write(c, "I"), "<I/>");
}

TEST(ConstReading, AReadTreeAnswersItsOwnChildrenAndItems) {
  auto item = TFix_ItemType::Make();
  Read(*item, kItem);
  const TFix_ItemType& c = *item;
  const size_t reserved = item->TreeRegion().ReservedBytes();
  const int built = BuiltChildren(c);
  EXPECT_EQ(c.ItemID()->Value(), "7");
  EXPECT_EQ(c.Price()->Value(), 2.5);
  EXPECT_TRUE(c.Price()->currencyID()->is_EUR());
  EXPECT_EQ(c.Shipping()->Service()->Value(), "Air");
  EXPECT_TRUE(c.Shipping()->Cost()->IsNull());
  std::vector<std::string> tags;
  for (const TFix_string* t : *c.Tags()) tags.push_back(t->Value());
  EXPECT_EQ(tags, (std::vector<std::string>{"x", "y"}));
  const TFix_NameValueType* spec = (*c.Specifics())[0];
  EXPECT_EQ(spec->Value()->Last()->Value(), "b");
  ReachableObjects(c);
  EXPECT_EQ(item->TreeRegion().ReservedBytes(), reserved);
  EXPECT_EQ(BuiltChildren(c), built);
  // The const views of what exists are the objects themselves.
  TFix_ItemType& w = *item;
  EXPECT_EQ(c.ItemID(), w.ItemID());
  EXPECT_EQ(c.Shipping()->Service(), w.Shipping()->Service());
  EXPECT_EQ(c.Tags()->Get(1), w.Tags()->Get(1));
  EXPECT_EQ(c.GetProp(TFix_ItemType::kProps[0]), w.GetProp(TFix_ItemType::kProps[0]));
  EXPECT_EQ(Write(c, "I"), kItem);
}

// What a const walk through every accessor of a tree met: the objects the tree holds, and the
// stand-ins it was answered with for everything else (each of them null, its lists empty).
struct ConstWalk {
  int held = 0;
  int standIns = 0;
};

ConstWalk WalkThroughConstAccess(const TXWSDLClass& root) {
  ConstWalk w;
  schema_walk::Walk(root, [&](const TXWSDLClass& obj) {
    if (!obj.IsAbsent()) {
      ++w.held;
      return;
    }
    ++w.standIns;
    EXPECT_TRUE(obj.IsNull()) << obj.ClassName();
    EXPECT_EQ(obj.Owner(), nullptr) << obj.ClassName();
    if (auto* list = DynCast<TXWSDLArray>(&obj)) {
      EXPECT_EQ(list->Count(), 0) << obj.ClassName();
    }
    if (auto* text = DynCast<TXWSDLString>(&obj)) {
      EXPECT_EQ(text->TryGetValue("d"), "d") << obj.ClassName();
    }
  });
  return w;
}

// Reading every accessor of a tree through const access, fresh or read, allocates nothing: not
// in the tree's region, not in any region of the process once the stand-ins of its classes exist,
// and no further stand-in; the objects it meets that the tree does not hold are null stand-ins.
TEST(ConstReading, EveryAccessorOfATreeReadsWithoutAllocating) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TXWSDLClass>()> make;
    int held;  // objects the tree holds, its root included
  };
  const Case cases[] = {
      {"a fresh item", [] { return std::unique_ptr<TXWSDLClass>(TFix_ItemType::Make()); }, 1},
      {"a fresh request", [] { return std::unique_ptr<TXWSDLClass>(TFix_AddThingsRequest::Make()); }, 1},
      // The item; ItemID, Price and its currency, Shipping and its Service, the Specifics list,
      // its item, its Name, its Value list and the two values; the Tags list and its two items.
      {"a read item",
       [] {
         auto item = TFix_ItemType::Make();
         Read(*item, kItem);
         return std::unique_ptr<TXWSDLClass>(std::move(item));
       },
       15},
      {"a read item with a property set to null",
       [] {
         auto item = TFix_ItemType::Make();
         Read(*item, kItem);
         item->SetShipping(nullptr);
         return std::unique_ptr<TXWSDLClass>(std::move(item));
       },
       13},
      // The request, its Note and the list; per item the item, its Title or its Shipping and
      // Service.
      {"a read request",
       [] {
         auto req = TFix_AddThingsRequest::Make();
         Read(*req, "<R><Note>n</Note><Item><Title>a</Title></Item><Item><Shipping><Service>Air</Service></Shipping>"
                    "</Item></R>");
         return std::unique_ptr<TXWSDLClass>(std::move(req));
       },
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TXWSDLClass> tree = c.make();
    const TXWSDLClass& ct = *tree;
    const size_t reserved = tree->TreeRegion().ReservedBytes();
    // The first walk may make the stand-ins of classes never read before, in their own region.
    const ConstWalk first = WalkThroughConstAccess(ct);
    EXPECT_EQ(first.held, c.held);
    EXPECT_GT(first.standIns, 0);
    EXPECT_EQ(tree->TreeRegion().ReservedBytes(), reserved);
    const size_t live = MemoryRegion::LiveBytes();
    const size_t standIns = TXWSDLClass::AbsentCount();
    const ConstWalk again = WalkThroughConstAccess(ct);
    EXPECT_EQ(again.held, first.held);
    EXPECT_EQ(again.standIns, first.standIns);
    EXPECT_EQ(tree->TreeRegion().ReservedBytes(), reserved);
    EXPECT_EQ(MemoryRegion::LiveBytes(), live);
    EXPECT_EQ(TXWSDLClass::AbsentCount(), standIns);
    // A walk that builds meets as many objects, and every one of them is then the tree's own.
    const int reachable = ReachableObjects(*tree);
    EXPECT_EQ(reachable, first.held + first.standIns);
    const ConstWalk built = WalkThroughConstAccess(ct);
    EXPECT_EQ(built.held, reachable);
    EXPECT_EQ(built.standIns, 0);
  }
}

TEST(ConstReading, StandInsAreOnePerClassAndStandForNullAllTheWayDown) {
  auto a = TFix_ItemType::Make();
  auto b = TFix_AddThingsRequest::Make();
  const TFix_ItemType& ca = *a;
  const TFix_AddThingsRequest& cb = *b;
  const TXWSDLClass& string = TXWSDLClass::Absent(TFix_string::kClassInfo);
  EXPECT_TRUE(string.IsAbsent());
  EXPECT_EQ(ca.Title(), &string);
  EXPECT_EQ(ca.ItemID(), &string);
  EXPECT_EQ(cb.Note(), &string);
  EXPECT_EQ(ca.Shipping()->Service()->ClassType().name, std::string_view("TFix_token"));
  EXPECT_EQ(ca.Shipping()->Cost(), ca.Price());
  EXPECT_EQ(ca.Shipping()->Cost()->currencyID(), ca.Price()->currencyID());
  EXPECT_EQ(ca.Shipping()->Cost()->Owner(), nullptr);
  // The stand-in of a class reads as a fresh object of it does.
  const TFix_ItemType& item = static_cast<const TFix_ItemType&>(TXWSDLClass::Absent(TFix_ItemType::kClassInfo));
  EXPECT_TRUE(item.IsNull());
  EXPECT_EQ(ReachableObjects(item), ReachableObjects(*TFix_ItemType::Make()));
  EXPECT_EQ(Write(item, "I"), "<I/>");
  EXPECT_FALSE(a->Title()->IsAbsent());
  // A class that cannot be instantiated has no stand-in, as it has no children built on demand.
  EXPECT_THROW(TXWSDLClass::Absent(TXWSDLClass::kClassInfo), EAbstractError);
}

TEST(ConstReading, WritingAfterConstReadsWorksAsBefore) {
  auto item = TFix_ItemType::Make();
  const TFix_ItemType& c = *item;
  const TFix_string* before = c.Title();
  EXPECT_TRUE(before->IsAbsent());
  item->Title()->SetValue("t");
  EXPECT_EQ(c.Title(), item->Title());
  EXPECT_EQ(c.Title()->Value(), "t");
  EXPECT_TRUE(before->IsNull());  // the stand-in stays as it was
  // A child built by a non-const accessor and left as built reads as itself.
  TFix_ShippingType* ship = item->Shipping();
  EXPECT_EQ(c.Shipping(), ship);
  EXPECT_TRUE(c.Shipping()->Weight()->IsAbsent());
  EXPECT_EQ(Write(c, "I"), "<I><Title>t</Title></I>");
  // A property set to null reads as null; one given another object reads as that object.
  item->SetItemID(nullptr);
  EXPECT_EQ(c.ItemID(), nullptr);
  EXPECT_EQ(c.GetProp(TFix_ItemType::kProps[0]), nullptr);
  auto mine = TFix_string::Make();
  mine->SetValue("mine");
  item->SetItemID(mine.get());
  EXPECT_EQ(c.ItemID(), mine.get());
  item->Tags()->New()->SetValue("x");
  EXPECT_EQ(c.Tags()->Count(), 1);
  EXPECT_EQ(Write(c, "I"), "<I><ItemID>mine</ItemID><Title>t</Title><Tags>x</Tags></I>");
}

// A program can reach a stand-in as a non-const object only by casting the const away; every
// change the object model offers is refused then, and the stand-in stays null.
TEST(ConstReading, StandInsRefuseEveryChange) {
  auto fresh = TFix_ItemType::Make();
  const TFix_ItemType& c = *fresh;
  auto* item = const_cast<TFix_ItemType*>(static_cast<const TFix_ItemType*>(
      &TXWSDLClass::Absent(TFix_ItemType::kClassInfo)));
  auto* title = const_cast<TFix_string*>(c.Title());
  auto* tags = const_cast<TFix_string_Array*>(c.Tags());
  auto* picture = const_cast<TFix_base64Binary*>(c.Picture());
  auto loose = TFix_string::Make();
  // Read through const access first: the stand-in then keeps its children's stand-ins in its
  // slots, which its non-const accessors must still refuse to hand out.
  ReachableObjects(std::as_const(*item));
  EXPECT_EQ(std::as_const(*item).Shipping(), &TXWSDLClass::Absent(TFix_ShippingType::kClassInfo));
  struct Change {
    const char* name;
    std::function<void()> change;
  };
  const Change changes[] = {
      {"a value's text", [&] { title->SetValue("x"); }},
      {"a value's XML flag", [&] { title->SetValueIsXML(true); }},
      {"an enumeration", [&] { const_cast<TFix_CurrencyCodeType*>(c.Price()->currencyID())->set_USD(); }},
      {"a child built by its accessor", [&] { item->Shipping(); }},
      {"a child through GetProp", [&] { item->GetProp(TFix_ItemType::kProps[1]); }},
      {"a property set", [&] { item->SetTitle(loose.get()); }},
      {"a property set to null", [&] { item->SetTitle(nullptr); }},
      {"the namespace", [&] { item->SetXmlns("urn:x"); }},
      {"the attribute list", [&] { item->SetPropertyAsAttribute("Title"); }},
      {"a list item made", [&] { tags->New(); }},
      {"a list item inserted", [&] { tags->Insert(0, loose.get()); }},
      {"a list's empty flag", [&] { tags->SetIsEmpty(true); }},
      {"a list's capacity", [&] { tags->SetCapacity(8); }},
      {"binary content", [&] { picture->LoadFromString("abc"); }},
      {"binary text", [&] { picture->SetW3CValue("YWJj"); }},
      {"a document read into it", [&] { Read(*item, "<I><Title>t</Title></I>"); }},
  };
  for (const Change& ch : changes) {
    SCOPED_TRACE(ch.name);
    EXPECT_THROW(ch.change(), Exception);
  }
  try {
    title->SetValue("x");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "TFix_string read through a const object stands for an absent child and cannot be changed: change "
                 "the child through a non-const object");
  }
  EXPECT_TRUE(item->IsNull());
  EXPECT_TRUE(title->IsNull());
  EXPECT_EQ(tags->Count(), 0);
  EXPECT_EQ(tags->Capacity(), 0);
  EXPECT_FALSE(tags->IsEmpty());
  EXPECT_TRUE(picture->IsNull());
  EXPECT_EQ(item->Xmlns(), "");
  EXPECT_FALSE(item->PropertyIsAttribute("Title"));
  EXPECT_EQ(BuiltChildren(*item), 0);
  EXPECT_EQ(Write(*item, "I"), "<I/>");
}

TEST(ConstReading, ThePropertyCacheReadsAsTheAccessorsDo) {
  auto req = TFix_AddThingsRequest::Make();
  const TFix_AddThingsRequest& c = *req;
  RTTIEntry e(req.get(), req->getRTTIID());
  const int note = TORVORTTICache::ByName(e.get(), "Note");
  ASSERT_GE(note, 0);
  EXPECT_EQ(TORVORTTICache::AsObject(e.get(), note, &c), c.Note());
  EXPECT_TRUE(static_cast<const TXWSDLClass*>(TORVORTTICache::AsObject(e.get(), note, &c))->IsAbsent());
  EXPECT_EQ(BuiltChildren(c), 0);
  // Through a non-const object the child is built, as before.
  TObject* built = TORVORTTICache::AsObject(e.get(), note, req.get());
  EXPECT_EQ(built, req->Note());
  EXPECT_EQ(TORVORTTICache::AsObject(e.get(), note, &c), built);
}

// Several threads read one tree through const access at once, the stand-ins of classes never
// read before included: each sees the same, and nothing is built.
TEST(ConstReading, ThreadsReadingOneTreeThroughConstAccess) {
  auto req = TFix_AddThingsRequest::Make();
  std::string doc = "<R>";
  for (int i = 0; i < 200; ++i)
    doc += "<Item><ItemID>" + std::to_string(i) + "</ItemID><Price currencyID=\"USD\">1</Price>"
           "<Specifics><Name>n</Name><Value>v</Value></Specifics></Item>";
  doc += "</R>";
  Read(*req, doc);
  const TFix_AddThingsRequest& c = *req;
  const std::string expected = Write(c, "R");
  const size_t reserved = req->TreeRegion().ReservedBytes();
  constexpr int kThreads = 4;
  std::string written[kThreads];
  int counts[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      counts[t] = ReachableObjects(c);
      written[t] = Write(c, "R");
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    // The request and its four fields; per item 21 (as a fresh one), and its Specifics item: the
    // object, its name, its list of values and the one value.
    EXPECT_EQ(counts[t], 1 + 4 + 200 * (21 + 4));
    EXPECT_EQ(written[t], expected);
  }
  EXPECT_EQ(req->TreeRegion().ReservedBytes(), reserved);
}

// A tree of plain objects goes with its region; whatever below its root has work to do when it
// goes (a link to a watcher, a name, binary content, an object with storage of its own, an own
// child referenced again) is still freed one by one, exactly once (the sanitizer builds see a
// leak or a second free).
TEST(ConstReading, FreeingATreeReachesWhatHasWorkToDo) {
  struct Case {
    const char* name;
    std::function<void(TFix_AddThingsRequest&)> give;
  };
  const Case cases[] = {
      {"nothing", [](TFix_AddThingsRequest&) {}},
      {"a named item", [](TFix_AddThingsRequest& r) { r.Item()->Get(0)->Price()->SetName("price"); }},
      {"binary content read into an item",
       [](TFix_AddThingsRequest& r) { Read(*r.Item()->Get(1), "<I><Picture>YWJj</Picture></I>"); }},
      {"an item made on its own",
       [](TFix_AddThingsRequest& r) {
         TFix_ItemType* loose = TFix_ItemType::Create(nullptr);
         loose->Title()->SetValue("loose");
         r.Item()->Insert(1, loose);
       }},
      {"an own child set into another property",
       [](TFix_AddThingsRequest& r) {
         TFix_ItemType* i = r.Item()->Get(0);
         i->SetItemID(i->Title());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto once = [&] {
      auto req = TFix_AddThingsRequest::Make();
      Read(*req, "<R><Item><Title>a</Title></Item><Item><Shipping><Service>Air</Service></Shipping></Item></R>");
      c.give(*req);
    };
    once();
    const size_t live = MemoryRegion::LiveBytes();
    once();
    EXPECT_EQ(MemoryRegion::LiveBytes(), live);
  }
  // A watcher of an object deep in a read tree is told when the tree goes.
  struct Watcher : TComponent {
    Watcher() : TComponent(nullptr) {}
    std::vector<TComponent*> gone;
    void Notification(TComponent* cmp, TOperation op) override {
      TComponent::Notification(cmp, op);
      if (op == TOperation::opRemove) gone.push_back(cmp);
    }
  };
  Watcher watcher;
  TComponent* watched;
  {
    auto req = TFix_AddThingsRequest::Make();
    Read(*req, "<R><Item><Title>a</Title></Item><Item><Shipping><Service>Air</Service></Shipping></Item></R>");
    watched = req->Item()->Get(1)->Shipping()->Service();
    watcher.FreeNotification(watched);
  }
  EXPECT_EQ(watcher.gone, std::vector<TComponent*>{watched});
}

}  // namespace
}  // namespace orvo
