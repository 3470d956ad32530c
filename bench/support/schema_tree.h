// Building a whole schema tree: a child is only built when something that may write it first asks
// for it, so the creation benchmarks time a tree's creation as its root's creation and a walk that
// reaches every child through its non-const accessor; the same walk through const access reads
// the tree and builds nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/xwsdl.h>

namespace orvo::bench {

// A schema-typed property of a class (one whose accessor answers a schema object) and whether its
// declared class is a leaf (no list, no schema-typed property of its own: its objects have
// nothing to walk into), in one word as the walks read it.
class PropEntry {
 public:
  PropEntry(const PropInfo* p, bool leaf) : bits_(reinterpret_cast<uintptr_t>(p) | (leaf ? 1 : 0)) {}
  const PropInfo& prop() const noexcept { return *reinterpret_cast<const PropInfo*>(bits_ & ~uintptr_t{1}); }
  bool leaf() const noexcept { return (bits_ & 1) != 0; }

 private:
  uintptr_t bits_;  // property tables are aligned beyond one byte
};
struct PropList {
  const PropEntry* first = nullptr;
  const PropEntry* last = nullptr;
  const PropEntry* begin() const noexcept { return first; }
  const PropEntry* end() const noexcept { return last; }
};

namespace detail {
// Per class id, the list PropsOf answers, held in the table itself: a table without a guard in
// front of it, one load from the class's id to the list.
inline PropList gPropsById[kNoRTTIID] = {};

inline bool HasSchemaTyped(const ClassInfo& cls) {
  for (const PropInfo* p : CollectObjectProps(cls))
    if (p->type->Has(kClassSchema)) return true;
  return false;
}

inline PropList PropsOfSlow(const ClassInfo& cls) {
  static std::unordered_map<const ClassInfo*, std::vector<PropEntry>> props;
  auto it = props.find(&cls);
  if (it == props.end()) {
    std::vector<PropEntry> schemaTyped;
    for (const PropInfo* p : CollectObjectProps(cls))
      if (p->type->Has(kClassSchema))
        schemaTyped.emplace_back(p, !p->type->Has(kClassArray) && !HasSchemaTyped(*p->type));
    it = props.emplace(&cls, std::move(schemaTyped)).first;
  }
  // A class without schema-typed properties gets a list that is empty but not null.
  static const PropEntry kNone[1] = {PropEntry(nullptr, false)};
  const PropList list = it->second.empty() ? PropList{kNone, kNone}
                                           : PropList{it->second.data(), it->second.data() + it->second.size()};
  if (cls.rttiId != kNoRTTIID) gPropsById[cls.rttiId] = list;
  return list;
}
}  // namespace detail

// The schema-typed properties of a class, listed once per class and found by the class's id: the
// walk costs about what calls of the typed accessors would, not a look-up per object.
inline PropList PropsOf(const ClassInfo& cls) {
  if (cls.rttiId != kNoRTTIID)
    if (const PropList props = detail::gPropsById[cls.rttiId]; props.first) return props;
  return detail::PropsOfSlow(cls);
}

// Reaches every child of `obj` through its accessor (building it) and every list item, calling
// `visit` for each object, parents before children. `cls` is the object's class: that of a child
// the accessor built (now or before, left as built) is the property's, known without asking the
// object, as a program calling the typed accessors knows the classes it reads.
template <class Visit>
void BuildEveryChild(TXWSDLClass& obj, const ClassInfo& cls, Visit&& visit) {
  visit(obj);
  if (cls.Has(kClassArray)) {
    auto& list = static_cast<TXWSDLArray&>(obj);
    for (int32_t k = 0; k < list.Count(); ++k) {
      TXWSDLClass& item = *list.Get(k);
      BuildEveryChild(item, item.ClassType(), visit);
    }
  }
  // As a typed accessor of a non-const object asks (every property listed is schema-typed). A
  // child of the property's class when that class is a leaf is visited here: it has no accessor
  // to ask and no items.
  for (const PropEntry& e : PropsOf(cls)) {
    const PropInfo& p = e.prop();
    auto* slot = reinterpret_cast<TObject**>(reinterpret_cast<char*>(&obj) + p.offset);
    const bool held = TXWSDLClass::BuiltChild(&obj, p) != nullptr;
    if (TXWSDLClass* child = obj.ChildOnDemand(slot, p)) {
      const ClassInfo& type = held ? child->ClassType() : *p.type;
      if (e.leaf() && &type == p.type)
        visit(*child);
      else
        BuildEveryChild(*child, type, visit);
    }
  }
}
template <class Visit>
void BuildEveryChild(TXWSDLClass& obj, Visit&& visit) {
  BuildEveryChild(obj, obj.ClassType(), visit);
}
inline void BuildEveryChild(TXWSDLClass& obj) {
  BuildEveryChild(obj, [](const TXWSDLClass&) {});
}

// The same walk through const access: every accessor is asked once and every object it answers
// is visited (a child never built as its class's absent stand-in), and nothing is built. `cls`
// is the object's class: a stand-in's is the property's, known without asking the object, as a
// program calling the typed accessors knows the classes it reads.
template <class Visit>
void ReadEveryChild(const TXWSDLClass& obj, const ClassInfo& cls, Visit&& visit) {
  visit(obj);
  if (cls.Has(kClassArray)) {
    const auto& list = static_cast<const TXWSDLArray&>(obj);
    for (int32_t k = 0; k < list.Count(); ++k) {
      const TXWSDLClass& item = *list.Get(k);
      ReadEveryChild(item, item.ClassType(), visit);
    }
  }
  // As a typed accessor of a const object asks (every property listed is schema-typed). A child
  // of the property's class when that class is a leaf is visited here: it has no accessor to ask
  // and no items.
  for (const PropEntry& e : PropsOf(cls)) {
    const PropInfo& p = e.prop();
    auto* slot = reinterpret_cast<TObject* const*>(reinterpret_cast<const char*>(&obj) + p.offset);
    if (const TXWSDLClass* child = obj.ChildOrAbsent(slot, p)) {
      const ClassInfo& type = child->IsAbsent() ? *p.type : child->ClassType();
      if (e.leaf() && &type == p.type)
        visit(*child);
      else
        ReadEveryChild(*child, type, visit);
    }
  }
}
template <class Visit>
void ReadEveryChild(const TXWSDLClass& obj, Visit&& visit) {
  ReadEveryChild(obj, obj.ClassType(), visit);
}
inline void ReadEveryChild(const TXWSDLClass& obj) {
  ReadEveryChild(obj, [](const TXWSDLClass&) {});
}

// A program reading its answer: every accessor of every object the tree held before the walk is
// asked once and its answer looked at (null or not), and the walk goes on into the children the
// tree held, not into those the accessors answer for absent elements (built ones through a
// non-const tree, the classes' stand-ins through a const one).
template <class Obj, class Visit>
void AskEveryAccessorOfTheTree(Obj& obj, Visit&& visit) {
  visit(obj);
  const ClassInfo& cls = obj.ClassType();
  if (cls.Has(kClassArray)) {
    auto& list = static_cast<std::conditional_t<std::is_const_v<Obj>, const TXWSDLArray, TXWSDLArray>&>(obj);
    for (int32_t k = 0; k < list.Count(); ++k) AskEveryAccessorOfTheTree(*list.Get(k), visit);
  }
  for (const PropEntry& e : PropsOf(cls)) {
    const bool held = TXWSDLClass::BuiltChild(&obj, e.prop()) != nullptr;
    auto* child = obj.GetProp(e.prop());
    if (!child) continue;
    if (held)
      AskEveryAccessorOfTheTree(*child, visit);
    else
      benchmark::DoNotOptimize(child->IsNull());
  }
}
template <class Obj>
void AskEveryAccessorOfTheTree(Obj& obj) {
  AskEveryAccessorOfTheTree(obj, [](const TXWSDLClass&) {});
}

}  // namespace orvo::bench
