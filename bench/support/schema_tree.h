// Building a whole schema tree: a child is only built when something first asks for it, so the
// creation benchmarks time a tree's creation as its root's creation and a walk that reaches every
// child through its accessor.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/xwsdl.h>

namespace orvo::bench {

// The schema-typed properties of a class (those whose accessor answers a schema object), listed
// once per class and found by the class's id: the walk costs about what calls of the typed
// accessors would, not a look-up per object.
inline const std::vector<const PropInfo*>& PropsOf(const ClassInfo& cls) {
  static std::unordered_map<const ClassInfo*, std::vector<const PropInfo*>> props;
  static std::vector<const std::vector<const PropInfo*>*> byId(kNoRTTIID);
  const bool hasId = cls.rttiId != kNoRTTIID;
  if (hasId && byId[cls.rttiId]) return *byId[cls.rttiId];
  auto it = props.find(&cls);
  if (it == props.end()) {
    std::vector<const PropInfo*> schemaTyped;
    for (const PropInfo* p : CollectObjectProps(cls))
      if (p->type->Has(kClassSchema)) schemaTyped.push_back(p);
    it = props.emplace(&cls, std::move(schemaTyped)).first;
  }
  if (hasId) byId[cls.rttiId] = &it->second;
  return it->second;
}

// Reaches every child of `obj` through its accessor (building it) and every list item, calling
// `visit` for each object, parents before children.
template <class Visit>
void BuildEveryChild(const TXWSDLClass& obj, Visit&& visit) {
  visit(obj);
  const ClassInfo& cls = obj.ClassType();
  if (cls.Has(kClassArray)) {
    const auto& list = static_cast<const TXWSDLArray&>(obj);
    for (int32_t k = 0; k < list.Count(); ++k) BuildEveryChild(*list.Get(k), visit);
  }
  for (const PropInfo* p : PropsOf(cls))
    if (TXWSDLClass* child = obj.GetProp(*p)) BuildEveryChild(*child, visit);
}
inline void BuildEveryChild(const TXWSDLClass& obj) {
  BuildEveryChild(obj, [](const TXWSDLClass&) {});
}

}  // namespace orvo::bench
