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

namespace detail {
// Per class id, the list PropsOf answers: a table without a guard in front of it.
inline const std::vector<const PropInfo*>* gPropsById[kNoRTTIID] = {};

inline const std::vector<const PropInfo*>& PropsOfSlow(const ClassInfo& cls) {
  static std::unordered_map<const ClassInfo*, std::vector<const PropInfo*>> props;
  auto it = props.find(&cls);
  if (it == props.end()) {
    std::vector<const PropInfo*> schemaTyped;
    for (const PropInfo* p : CollectObjectProps(cls))
      if (p->type->Has(kClassSchema)) schemaTyped.push_back(p);
    it = props.emplace(&cls, std::move(schemaTyped)).first;
  }
  if (cls.rttiId != kNoRTTIID) gPropsById[cls.rttiId] = &it->second;
  return it->second;
}
}  // namespace detail

// The schema-typed properties of a class (those whose accessor answers a schema object), listed
// once per class and found by the class's id: the walk costs about what calls of the typed
// accessors would, not a look-up per object.
inline const std::vector<const PropInfo*>& PropsOf(const ClassInfo& cls) {
  if (cls.rttiId != kNoRTTIID)
    if (const std::vector<const PropInfo*>* props = detail::gPropsById[cls.rttiId]) return *props;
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
  for (const PropInfo* p : PropsOf(cls)) {
    const bool held = TXWSDLClass::BuiltChild(&obj, *p) != nullptr;
    if (TXWSDLClass* child = obj.GetProp(*p)) BuildEveryChild(*child, held ? child->ClassType() : *p->type, visit);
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
  // As a typed accessor of a const object asks (every property listed is schema-typed).
  for (const PropInfo* p : PropsOf(cls)) {
    auto* slot = reinterpret_cast<TObject* const*>(reinterpret_cast<const char*>(&obj) + p->offset);
    if (const TXWSDLClass* child = obj.ChildOrAbsent(slot, *p))
      ReadEveryChild(*child, child->IsAbsent() ? *p->type : child->ClassType(), visit);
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
  for (const PropInfo* p : PropsOf(cls)) {
    const bool held = TXWSDLClass::BuiltChild(&obj, *p) != nullptr;
    auto* child = obj.GetProp(*p);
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
