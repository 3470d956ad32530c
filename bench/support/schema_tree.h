// Building a whole schema tree: a child is only built when something first asks for it, so the
// creation benchmarks time a tree's creation as its root's creation and a walk that reaches every
// child through its accessor.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <orvo/base/orvo_rtti.h>
#include <orvo/base/xwsdl.h>

namespace orvo::bench {

// The object-typed properties of a class, listed once per class.
inline const std::vector<const PropInfo*>& PropsOf(const ClassInfo& cls) {
  static std::unordered_map<const ClassInfo*, std::vector<const PropInfo*>> props;
  auto it = props.find(&cls);
  if (it == props.end()) it = props.emplace(&cls, CollectObjectProps(cls)).first;
  return it->second;
}

// Reaches every child of `obj` through its accessor (building it) and every list item, calling
// `visit` for each object, parents before children.
template <class Visit>
void BuildEveryChild(const TXWSDLClass& obj, Visit&& visit) {
  visit(obj);
  if (auto* list = DynCast<TXWSDLArray>(&obj))
    for (int32_t k = 0; k < list->Count(); ++k) BuildEveryChild(*list->Get(k), visit);
  for (const PropInfo* p : PropsOf(obj.ClassType()))
    if (TXWSDLClass* child = obj.GetProp(*p)) BuildEveryChild(*child, visit);
}
inline void BuildEveryChild(const TXWSDLClass& obj) {
  BuildEveryChild(obj, [](const TXWSDLClass&) {});
}

}  // namespace orvo::bench
