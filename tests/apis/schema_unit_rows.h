// Checks shared by the tests of the schema units numbered by the SOA rule: a unit's counts, its
// id block and its registration order, each read from the class registry after the unit is
// loaded, against a row of expected figures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/xwsdl.h"

namespace orvo::schema_rows {

// A type class of a unit and its list class, as the unit's header declares them.
struct TypeAndList {
  const ClassInfo* type;
  const ClassInfo* list;
};
#define ORVO_TYPE_AND_LIST(T) ::orvo::schema_rows::TypeAndList{&T::kClassInfo, &T##_Array::kClassInfo},

inline bool InUnit(const ClassInfo* c, std::string_view prefix) {
  return c != nullptr && std::string_view(c->name).starts_with(prefix);
}

// The registered classes whose names carry the unit's prefix, in registration order.
inline std::vector<const ClassInfo*> Registered(std::string_view prefix) {
  std::vector<const ClassInfo*> out;
  for (const ClassInfo* c : ClassRegistry::All())
    if (InUnit(c, prefix)) out.push_back(c);
  return out;
}

inline std::vector<std::string> Names(const std::vector<const ClassInfo*>& classes, size_t from = 0,
                                      size_t to = SIZE_MAX) {
  std::vector<std::string> out;
  for (size_t i = from; i < std::min(to, classes.size()); ++i) out.emplace_back(classes[i]->name);
  return out;
}

inline std::unique_ptr<TXWSDLClass> New(const ClassInfo& cls) {
  return std::unique_ptr<TXWSDLClass>(TXWSDLClass::CreateByClass(cls, nullptr));
}

// The children of an object, each reached through its property's accessor.
inline std::vector<TXWSDLClass*> Children(const TXWSDLClass& obj) {
  std::vector<TXWSDLClass*> out;
  for (const PropInfo* p : CollectObjectProps(obj.ClassType())) out.push_back(obj.GetProp(*p));
  return out;
}

// The figures of one unit.
struct UnitCounts {
  const char* prefix;
  uint16_t base;
  int types;
  int scalars;
  int simple, simpleWithAttributes;
  int enumerations, enumerationValues;
  bool enumerationsOpen;
  int complex, elementClasses;  // element classes: a class of the unit as base, nothing added
  int properties, attributeProperties;
  int registeredLists;
  int registrations;
};

inline void CheckCounts(const UnitCounts& u) {
  SCOPED_TRACE(u.prefix);
  const std::vector<const ClassInfo*> classes = Registered(u.prefix);
  int types = 0, scalars = 0, simple = 0, simpleAttrs = 0, enums = 0, values = 0, complex = 0, elements = 0,
      props = 0, attrs = 0, lists = 0;
  for (const ClassInfo* c : classes) {
    if (c->Has(kClassArray)) {
      ++lists;
      continue;
    }
    ++types;
    const bool baseInUnit = InUnit(c->parent, u.prefix);
    auto obj = New(*c);
    props += c->propCount;
    for (uint16_t k = 0; k < c->propCount; ++k) attrs += obj->PropertyIsAttribute(c->props[k].name) ? 1 : 0;
    if (c->Has(kClassEnum)) {
      ++enums;
      auto* e = static_cast<TXWSDLEnum*>(obj.get());
      values += e->EnumCount();
      EXPECT_EQ(e->IsCustomValueAllowed(), u.enumerationsOpen) << c->name;
    } else if (c->Has(kClassValue)) {
      if (!baseInUnit) {
        ++scalars;
      } else {
        ++simple;
        simpleAttrs += c->propCount > 0 ? 1 : 0;
      }
    } else {
      ++complex;
      elements += baseInUnit && c->propCount == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(types, u.types);
  EXPECT_EQ(scalars, u.scalars);
  EXPECT_EQ(simple, u.simple);
  EXPECT_EQ(simpleAttrs, u.simpleWithAttributes);
  EXPECT_EQ(enums, u.enumerations);
  EXPECT_EQ(values, u.enumerationValues);
  EXPECT_EQ(complex, u.complex);
  EXPECT_EQ(elements, u.elementClasses);
  EXPECT_EQ(props, u.properties);
  EXPECT_EQ(attrs, u.attributeProperties);
  EXPECT_EQ(lists, u.registeredLists);
  EXPECT_EQ(static_cast<int>(classes.size()), u.registrations);
}

// Every type has its list at its id + 1, naming the type as its element class; the ids of the
// types and lists fill base to base + 2n - 1 without a gap.
inline void CheckBlock(const UnitCounts& u, const std::vector<TypeAndList>& declared) {
  SCOPED_TRACE(u.prefix);
  ASSERT_EQ(static_cast<int>(declared.size()), u.types);
  std::vector<int> ids;
  for (const TypeAndList& t : declared) {
    EXPECT_EQ(t.list->rttiId, t.type->rttiId + 1) << t.list->name;
    EXPECT_EQ(std::string(t.list->name), std::string(t.type->name) + "_Array");
    EXPECT_STREQ(t.list->elementClass, t.type->name);
    EXPECT_EQ(New(*t.list)->getRTTIID(), t.list->rttiId);
    EXPECT_EQ(New(*t.type)->getRTTIID(), t.type->rttiId);
    ids.push_back(t.type->rttiId);
    ids.push_back(t.list->rttiId);
  }
  std::sort(ids.begin(), ids.end());
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], u.base + static_cast<int>(i));
}

// The unit's registrations: the types in id order from `<prefix>string` to `lastType`, then
// exactly `lists` (names without the prefix). Every other list and every enumerator stays
// unknown to the registry.
inline void CheckRegistration(const UnitCounts& u, std::string_view lastType, const std::vector<std::string>& lists,
                              const std::vector<TypeAndList>& declared) {
  SCOPED_TRACE(u.prefix);
  const std::vector<const ClassInfo*> reg = Registered(u.prefix);
  ASSERT_EQ(static_cast<int>(reg.size()), u.types + static_cast<int>(lists.size()));
  for (int i = 0; i < u.types; ++i) ASSERT_EQ(reg[i]->rttiId, u.base + 2 * i) << reg[i]->name;
  EXPECT_EQ(std::string(reg[0]->name), std::string(u.prefix) + "string");
  EXPECT_EQ(std::string(reg[u.types - 1]->name), std::string(u.prefix) + std::string(lastType));
  std::vector<std::string> expected;
  for (const std::string& l : lists) expected.push_back(u.prefix + l);
  EXPECT_EQ(Names(reg, u.types), expected);
  const std::set<std::string> registered(expected.begin(), expected.end());
  for (const TypeAndList& t : declared) {
    EXPECT_EQ(ClassRegistry::Find(t.list->name) != nullptr, registered.count(t.list->name) == 1) << t.list->name;
    EXPECT_EQ(ClassRegistry::Find(std::string(t.type->name) + "_Enumerator"), nullptr) << t.type->name;
  }
}

// A unit's initialisation is counted: a second one registers nothing, a finalisation
// unregisters nothing, and after the last balancing finalisation the classes stay registered.
inline void CheckInitialisationIsCounted(const UnitCounts& u, void (*init)(), void (*fini)()) {
  SCOPED_TRACE(u.prefix);
  const size_t before = ClassRegistry::All().size();
  init();
  EXPECT_EQ(ClassRegistry::All().size(), before);
  fini();
  fini();  // the test's own load: the last one
  EXPECT_EQ(ClassRegistry::All().size(), before);
  EXPECT_EQ(static_cast<int>(Registered(u.prefix).size()), u.registrations);
  init();  // loaded again for the rest of the test: still nothing registered twice
  EXPECT_EQ(ClassRegistry::All().size(), before);
}

// The unit's call table: names, request and response roots, in the order given.
struct CallRow {
  const char* name;
  const ClassInfo* request;
  const ClassInfo* response;
};

template <class CallInfo, size_t N>
void CheckCalls(const CallInfo (&calls)[N], const std::vector<CallRow>& expected) {
  ASSERT_EQ(N, expected.size());
  for (size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(calls[i].name, expected[i].name);
    EXPECT_EQ(calls[i].request, expected[i].request);
    EXPECT_EQ(calls[i].response, expected[i].response);
  }
}

// The text of the exception that `f` raises, or "(nothing raised)".
template <class F>
std::string Raised(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// A closed enumeration: its table in order, null until set, every listed text stored and every
// refused text raising " Enum Value Undefined - <class> : <text>" with the value kept.
inline void CheckClosedEnumeration(const ClassInfo& cls, const std::vector<std::string>& values,
                                   const std::vector<std::string>& refused) {
  SCOPED_TRACE(cls.name);
  auto obj = New(cls);
  auto* e = static_cast<TXWSDLEnum*>(obj.get());
  EXPECT_FALSE(e->IsCustomValueAllowed());
  ASSERT_EQ(e->EnumCount(), static_cast<int>(values.size()));
  for (int i = 0; i < e->EnumCount(); ++i) EXPECT_EQ(e->EnumValue(i), values[i]);
  EXPECT_EQ(Raised([&] { e->GetW3CValue(); }), std::string(cls.name) + " is Null");
  for (const std::string& v : values) {
    e->SetW3CValue(v);
    EXPECT_EQ(e->GetW3CValue(), v);
  }
  for (const std::string& r : refused) {
    EXPECT_EQ(Raised([&] { e->SetW3CValue(r); }), " Enum Value Undefined - " + std::string(cls.name) + " : " + r);
    EXPECT_EQ(e->GetW3CValue(), values.back());
  }
  e->Clear();
  EXPECT_THROW(e->SetW3CValue(refused.at(0)), Exception);
  EXPECT_TRUE(e->IsNull());
}

// XML text of an object under `root`, without a namespace.
inline std::string Write(const TXWSDLClass& obj, std::string_view root) {
  TMemoryStream out;
  obj.SaveToStream(out, root);
  return out.ToString();
}

inline constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// A new object of T read from `text`.
template <class T>
std::unique_ptr<T> Read(std::string_view text) {
  auto obj = T::Make();
  TMemoryStream in;
  in.Assign(text);
  obj->LoadFromStream(in);
  return obj;
}

}  // namespace orvo::schema_rows
