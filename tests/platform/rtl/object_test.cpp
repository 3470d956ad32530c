/*
 * Checks the runtime's own class information: constant ClassInfo objects linked by parent
 * pointers, the registry that finds them by name, and the casts and property look-ups that follow
 * those links. A small class family with hand-written tables supplies known names, offsets and
 * getters to compare with. The registry is shared by the whole process, so its tests register what
 * they need and the fixture removes it afterwards. The tests at the end cover the text forms of
 * Variant values and the ASCII case folding of names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <orvo/platform/rtl/component.h>
#include <orvo/platform/rtl/object.h>

namespace orvo {
namespace {

// A small class family of the tests' own: Base <- Derived, and an unrelated Other.
class TRtlBase : public TComponent {
  // Declares the kClassInfo that is defined further down; a class using the macro needs such a
  // definition as well.
  ORVO_DECLARE_CLASS(TRtlBase)
 public:
  using TComponent::TComponent;
  // A static function, so that its address fits the create field of the class object and a class
  // can be made from its name alone.
  static TComponent* Create(TComponent* owner) { return new TRtlBase(owner); }
  int32_t count = 7;
  std::string label = "base";
};

class TRtlDerived : public TRtlBase {
  ORVO_DECLARE_CLASS(TRtlDerived)
 public:
  using TRtlBase::TRtlBase;
  static TComponent* Create(TComponent* owner) { return new TRtlDerived(owner); }
  double ratio = 2.5;
  // Must stay a TObject pointer: PropSlot reaches it by offset and not by name, so the compiler
  // would not notice a change of type.
  TObject* child = nullptr;
};

class TRtlOther : public TComponent {
  ORVO_DECLARE_CLASS(TRtlOther)
 public:
  using TComponent::TComponent;
};

// The getters cast without a check, so an entry may be used only on objects of its class or a
// descendant. "Label" has to stay at index 1, where a test looks for it.
const ScalarPropInfo kBaseScalars[] = {
    {"Count", [](const TObject& o) -> Variant { return static_cast<const TRtlBase&>(o).count; }},
    {"Label", [](const TObject& o) -> Variant { return static_cast<const TRtlBase&>(o).label; }},
};
// "label" again: the ancestor's property is found first.
const ScalarPropInfo kDerivedScalars[] = {
    {"Ratio", [](const TObject& o) -> Variant { return static_cast<const TRtlDerived&>(o).ratio; }},
    {"label", [](const TObject&) -> Variant { return std::string("shadow"); }},
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// offsetof on a class that is not standard layout is only conditionally supported, hence the
// silenced warning around this table.
const PropInfo kDerivedProps[] = {
    {"Child", &TRtlBase::kClassInfo, static_cast<uint32_t>(offsetof(TRtlDerived, child))},
};
#pragma GCC diagnostic pop
// The test expects "lang" at index 1, and attrCount below must match the number of entries.
const char* const kBaseAttrs[] = {"id", "lang"};

}  // namespace

// constinit has this object ready before any code runs, so its use does not depend on the order of
// static initialisation. The counts are written by hand and must follow the tables; a larger one
// would let look-ups read past the end.
constinit const ClassInfo TRtlBase::kClassInfo{.name = "TRtlBase",
                                                .parent = &TComponent::kClassInfo,
                                                .create = &TRtlBase::Create,
                                                .flags = kClassComponent,
                                                .scalarCount = 2,
                                                .scalars = kBaseScalars,
                                                .attrs = kBaseAttrs,
                                                .attrCount = 2,
                                                .apiVersion = "1.0"};
// States no attributes of its own, so that the test can see them come from TRtlBase, but overrides
// the version.
constinit const ClassInfo TRtlDerived::kClassInfo{.name = "TRtlDerived",
                                                   .parent = &TRtlBase::kClassInfo,
                                                   .create = &TRtlDerived::Create,
                                                   .flags = kClassComponent,
                                                   .props = kDerivedProps,
                                                   .propCount = 1,
                                                   .scalarCount = 2,
                                                   .scalars = kDerivedScalars,
                                                   .apiVersion = "2.0"};
// Has no create function: the class can be registered and found, but not made by name.
constinit const ClassInfo TRtlOther::kClassInfo{
    .name = "TRtlOther", .parent = &TComponent::kClassInfo, .create = nullptr, .flags = kClassComponent};

namespace {

// A second class object under a taken name (in other letter case too).
constinit const ClassInfo kImpostor{.name = "TRtlBase", .parent = &TComponent::kClassInfo, .create = nullptr};
// Differs from the taken name in case only, which must count as the same name.
constinit const ClassInfo kImpostorLower{.name = "trtlbase", .parent = &TComponent::kClassInfo, .create = nullptr};
// A class with a name longer than the look-up's stack buffer.
const std::string kLongName = "TRtlLong" + std::string(300, 'x');
// The name points into kLongName, which therefore has to be defined above it and stay unchanged.
// It is 308 characters long.
const ClassInfo kLong{.name = kLongName.c_str(), .parent = &TObject::kClassInfo, .create = nullptr};

// Tests in this group change the global registry. TearDown removes every class they may have
// added, whether or not the test did, so it relies on Unregister accepting classes that are not
// registered.
class Registry : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const ClassInfo* c : {&TRtlBase::kClassInfo, &TRtlDerived::kClassInfo, &TRtlOther::kClassInfo, &kImpostor,
                               &kImpostorLower, &kLong})
      ClassRegistry::Unregister(*c);
  }
  // Gives the size of the list when the class is absent, so a caller must check the result against
  // that size before relying on it.
  static size_t IndexOf(const ClassInfo& c) {
    auto all = ClassRegistry::All();
    return static_cast<size_t>(std::find(all.begin(), all.end(), &c) - all.begin());
  }
};

TEST_F(Registry, LookUpIgnoresAsciiLetterCase) {
  ClassRegistry::Register(TRtlBase::kClassInfo);
  for (const char* name : {"TRtlBase", "trtlbase", "TRTLBASE", "tRtLbAsE"}) {
    EXPECT_EQ(ClassRegistry::Find(name), &TRtlBase::kClassInfo) << name;
    EXPECT_EQ(&ClassRegistry::Get(name), &TRtlBase::kClassInfo) << name;
  }
  // The whole name has to match: neither a prefix nor a trailing blank is forgiven.
  EXPECT_EQ(ClassRegistry::Find("TRtlBas"), nullptr);
  EXPECT_EQ(ClassRegistry::Find("TRtlBase "), nullptr);
  EXPECT_EQ(ClassRegistry::Find(""), nullptr);
}

TEST_F(Registry, LongNamesAreFoundToo) {
  ClassRegistry::Register(kLong);
  // Searching in upper case makes sure that a long name is folded too, and not merely compared as
  // it stands.
  EXPECT_EQ(ClassRegistry::Find(UpperAscii(kLongName)), &kLong);
}

TEST_F(Registry, RegisteringTheSameClassAgainChangesNothing) {
  ClassRegistry::Register(TRtlBase::kClassInfo);
  size_t before = ClassRegistry::All().size();
  size_t at = IndexOf(TRtlBase::kClassInfo);
  // Identity is judged by the class object: the same one again is accepted and keeps its place in
  // the order.
  EXPECT_NO_THROW(ClassRegistry::Register(TRtlBase::kClassInfo));
  EXPECT_EQ(ClassRegistry::All().size(), before);
  EXPECT_EQ(IndexOf(TRtlBase::kClassInfo), at);
}

TEST_F(Registry, AnotherClassUnderATakenNameIsRefused) {
  ClassRegistry::Register(TRtlBase::kClassInfo);
  size_t before = ClassRegistry::All().size();
  // Each impostor is a different object under a taken name. Accepting one would make the result of
  // Find depend on the order of registration.
  for (const ClassInfo* c : {&kImpostor, &kImpostorLower}) {
    try {
      ClassRegistry::Register(*c);
      ADD_FAILURE() << "registered " << c->name;
    } catch (const EFilerError& e) {
      EXPECT_NE(std::string(e.what()).find(c->name), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ClassRegistry::All().size(), before);
  EXPECT_EQ(ClassRegistry::Find("TRtlBase"), &TRtlBase::kClassInfo);
  // Unregistering the impostor leaves the registered class alone.
  ClassRegistry::Unregister(kImpostor);
  // Removal goes by object and not by name, or the impostor would have taken the real class with
  // it.
  EXPECT_EQ(ClassRegistry::Find("TRtlBase"), &TRtlBase::kClassInfo);
}

TEST_F(Registry, RegistrationOrderIsKept) {
  ClassRegistry::Register(TRtlOther::kClassInfo);
  ClassRegistry::Register(TRtlDerived::kClassInfo);
  ClassRegistry::Register(TRtlBase::kClassInfo);
  size_t o = IndexOf(TRtlOther::kClassInfo), d = IndexOf(TRtlDerived::kClassInfo), b = IndexOf(TRtlBase::kClassInfo);
  // b is the largest of the three if the order is right, so this also shows, with the two checks
  // below, that none of them is the "absent" value.
  ASSERT_LT(b, ClassRegistry::All().size());
  EXPECT_LT(o, d);
  EXPECT_LT(d, b);
  // A class registered again after removal goes to the end.
  ClassRegistry::Unregister(TRtlOther::kClassInfo);
  EXPECT_EQ(ClassRegistry::Find("TRtlOther"), nullptr);
  ClassRegistry::Register(TRtlOther::kClassInfo);
  EXPECT_GT(IndexOf(TRtlOther::kClassInfo), IndexOf(TRtlBase::kClassInfo));
}

TEST_F(Registry, UnknownNameRaisesClassNotFoundFromGet) {
  EXPECT_EQ(ClassRegistry::Find("TRtlNoSuchClass"), nullptr);
  try {
    // Get throws where Find returns null, so callers of Get need no check of their own.
    ClassRegistry::Get("TRtlNoSuchClass");
    ADD_FAILURE() << "no exception";
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TRtlNoSuchClass not found");
  }
}

TEST_F(Registry, ClassesAreCreatedThroughTheirClassObject) {
  ClassRegistry::Register(TRtlDerived::kClassInfo);
  TComponent owner(nullptr);
  // The object is handed to the owner and not deleted here; the component count of 1 shows that
  // the owner has it on its list.
  TComponent* c = ClassRegistry::Get("trtlderived").create(&owner);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(&c->ClassType(), &TRtlDerived::kClassInfo);
  EXPECT_EQ(c->Owner(), &owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
}

// A class inherits from itself, the walk goes only upwards, and a null argument gives false
// instead of matching the end of the chain.
TEST(ClassObjects, InheritsFromFollowsTheParentChain) {
  struct Case {
    const ClassInfo* cls;
    const ClassInfo* other;
    bool inherits;
  } cases[] = {
      {&TRtlDerived::kClassInfo, &TRtlDerived::kClassInfo, true},
      {&TRtlDerived::kClassInfo, &TRtlBase::kClassInfo, true},
      {&TRtlDerived::kClassInfo, &TComponent::kClassInfo, true},
      {&TRtlDerived::kClassInfo, &TObject::kClassInfo, true},
      {&TRtlBase::kClassInfo, &TRtlDerived::kClassInfo, false},
      {&TRtlOther::kClassInfo, &TRtlBase::kClassInfo, false},
      {&TObject::kClassInfo, &TComponent::kClassInfo, false},
      {&TRtlBase::kClassInfo, nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.cls->InheritsFrom(c.other), c.inherits) << c.cls->name << " / " << (c.other ? c.other->name : "null");
}

TEST(ClassObjects, ObjectsAnswerWithTheirOwnClass) {
  TRtlDerived d(nullptr);
  EXPECT_EQ(d.ClassName(), "TRtlDerived");
  EXPECT_EQ(&d.ClassType(), &TRtlDerived::kClassInfo);
  EXPECT_TRUE(d.Is<TRtlBase>());
  EXPECT_TRUE(d.Is<TComponent>());
  EXPECT_FALSE(d.Is<TRtlOther>());
  EXPECT_TRUE(TRtlDerived::kClassInfo.Has(kClassComponent));
  // Shows that Has tests the flag asked for, not merely whether the class has flags.
  EXPECT_FALSE(TRtlDerived::kClassInfo.Has(kClassSchema));
}

TEST(ClassObjects, ClassLevelValuesAreInherited) {
  // The nearest class that states a version wins. TComponent finds none on its way up and gives
  // null, not an empty text.
  EXPECT_STREQ(TRtlDerived::kClassInfo.InheritedApiVersion(), "2.0");
  EXPECT_STREQ(TRtlBase::kClassInfo.InheritedApiVersion(), "1.0");
  EXPECT_EQ(TComponent::kClassInfo.InheritedApiVersion(), nullptr);
  // Starts at 99 so that a call which leaves the count alone would show.
  uint16_t n = 99;
  const char* const* attrs = TRtlDerived::kClassInfo.InheritedAttrs(&n);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(attrs[1], "lang");
  // The count is set to 0 together with the null result, so a loop over the attributes needs no
  // separate null check.
  EXPECT_EQ(TRtlOther::kClassInfo.InheritedAttrs(&n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(Casts, DynCastAndAs) {
  TRtlDerived derived(nullptr);
  TRtlBase base(nullptr);
  TObject* d = &derived;
  TObject* b = &base;
  EXPECT_EQ(DynCast<TRtlBase>(d), &derived);
  EXPECT_EQ(DynCast<TRtlDerived>(d), &derived);
  // The object is only a TRtlBase. DynCast reports the mismatch as null, while As below throws for
  // the same pair.
  EXPECT_EQ(DynCast<TRtlDerived>(b), nullptr);
  EXPECT_EQ(DynCast<TRtlOther>(d), nullptr);
  EXPECT_EQ(DynCast<TRtlBase>(static_cast<TObject*>(nullptr)), nullptr);
  EXPECT_EQ(DynCast<TRtlBase>(static_cast<const TObject*>(d)), &derived);

  EXPECT_EQ(As<TRtlBase>(d), &derived);
  // Null is no mismatch: As passes it through, so a result from As can still be null.
  EXPECT_EQ(As<TRtlBase>(nullptr), nullptr);
  try {
    As<TRtlDerived>(b);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidCast& e) {
    EXPECT_STREQ(e.what(), "Invalid class typecast: TRtlBase is not TRtlDerived");
  }
}

TEST(Properties, ObjectSlotsAreReadAndWrittenByOffset) {
  TRtlDerived d(nullptr);
  TRtlBase other(nullptr);
  const PropInfo& p = TRtlDerived::kClassInfo.props[0];
  EXPECT_EQ(PropSlot(static_cast<const TObject*>(&d), p), nullptr);
  // For an object that is not const, PropSlot gives the slot itself, so the assignment lands in
  // d.child.
  PropSlot(&d, p) = &other;
  EXPECT_EQ(d.child, &other);
  EXPECT_EQ(PropSlot(static_cast<const TObject*>(&d), p), &other);
}

TEST(Properties, ScalarsAreFoundByNameAncestorsFirst) {
  TRtlDerived d(nullptr);
  // Values other than the defaults, so the getters must read this object.
  d.count = 42;
  d.label = "mine";
  EXPECT_EQ(GetScalarProp(d, "count"), Variant(int32_t{42}));
  EXPECT_EQ(GetScalarProp(d, "RATIO"), Variant(2.5));
  // Both classes state "Label": the ancestor's comes first.
  EXPECT_EQ(GetScalarProp(d, "Label"), Variant(std::string("mine")));
  // Comparing addresses shows which table the entry came from: index 1 of the base table, not the
  // "shadow" entry of the derived one.
  EXPECT_EQ(FindScalarProp(TRtlDerived::kClassInfo, "label"), &kBaseScalars[1]);
  // The search never goes down to descendants.
  EXPECT_EQ(FindScalarProp(TRtlBase::kClassInfo, "Ratio"), nullptr);
  try {
    GetScalarProp(d, "Missing");
    ADD_FAILURE() << "no exception";
  } catch (const EArgumentError& e) {
    EXPECT_STREQ(e.what(), "Property Missing does not exist in TRtlDerived");
  }
}

// A chain deeper than any fixed-size walk: the most distant ancestor's property is still found.
TEST(Properties, ScalarsAreFoundThroughDeepClassChains) {
  constexpr int kDepth = 40;
  static const ScalarPropInfo rootProp[] = {{"Deep", [](const TObject&) -> Variant { return true; }}};
  // Sized in advance, because the parent links point at elements of this vector; growing it later
  // could move them and leave the links dangling.
  std::vector<ClassInfo> chain(kDepth);
  for (int i = 0; i < kDepth; ++i) {
    // The shared name does no harm, since these classes are never registered.
    chain[i].name = "TRtlDeep";
    chain[i].parent = i == 0 ? &TObject::kClassInfo : &chain[i - 1];
  }
  // Only the root has a table, so the search from the last element, index 39, has to reach index 0
  // through 39 parent links.
  chain[0].scalars = rootProp;
  chain[0].scalarCount = 1;
  EXPECT_EQ(FindScalarProp(chain.back(), "deep"), &rootProp[0]);
}

TEST(Variants, TextForms) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the int64_t case fails if the
  // value passes through one. Whole doubles print without a decimal point, and a date prints as
  // its number.
  struct Case {
    Variant v;
    const char* text;
  } cases[] = {
      {Variant{}, ""},
      {true, "True"},
      {false, "False"},
      {int32_t{-12}, "-12"},
      {int64_t{9007199254740993}, "9007199254740993"},
      {2.0, "2"},
      {19.99, "19.99"},
      {1e20, "1E20"},
      {VarDateTime{45296.5}, "45296.5"},
      {std::string("text"), "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(VarToStr(c.v), c.text) << c.text;
  EXPECT_TRUE(VarIsNull(Variant{}));
  // Only the empty Variant is null; an empty string and a zero are values.
  EXPECT_FALSE(VarIsNull(Variant{std::string()}));
  EXPECT_FALSE(VarIsNull(Variant{int32_t{0}}));
}

TEST(AsciiCase, OnlyAsciiLettersFold) {
  // '@' and '`', like '[' and '{', sit just outside the letter ranges and are 0x20 apart, as 'A'
  // and 'a' are. Folding by that bit alone, without a range check, would make them equal.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"", "", true},           {"abc", "ABC", true},       {"Abc", "aBC", true},  {"abc", "abd", false},
      {"abc", "abcd", false},   {"a-z", "A-Z", true},       {"@[`{", "@[`{", true}, {"@", "`", false},
      {"[", "{", false},        {"\xC3\xA4", "\xC3\x84", false},  // "ä" and "Ä" are not folded
  };
  for (const Case& c : cases) EXPECT_EQ(SameTextAscii(c.a, c.b), c.same) << c.a << " / " << c.b;
  // Digits, punctuation and the bytes of UTF-8 characters come through unchanged, so folding
  // cannot break a multi-byte character.
  EXPECT_EQ(LowerAscii("MiXeD-09_\xC3\x84"), "mixed-09_\xC3\x84");
  EXPECT_EQ(UpperAscii("MiXeD-09_\xC3\xA4"), "MIXED-09_\xC3\xA4");
}

}  // namespace
}  // namespace orvo
