// Walks of a schema tree as its user reaches it: from an object through every object-typed
// property (what the typed accessors answer) to each child, and through every list to each item.
// Counting objects this way does not depend on when the object model builds a child. A walk of a
// non-const object asks the accessors that build what was never built; a walk of a const object
// asks those that build nothing (a child never built is its class's absent stand-in).
#pragma once

#include <functional>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/xwsdl.h>

namespace orvo::schema_walk {

namespace detail {

template <class Obj>
void Walk(Obj& obj, const std::function<void(const TXWSDLClass&)>& visit) {
  visit(obj);
  if (auto* list = DynCast<TXWSDLArray>(&obj))
    for (int32_t k = 0; k < list->Count(); ++k) Walk(*list->Get(k), visit);
  // Only schema-typed properties hold schema objects (a binary value's content stream does not).
  for (const PropInfo* p : CollectObjectProps(obj.ClassType()))
    if (p->type->Has(kClassSchema))
      if (auto* child = obj.GetProp(*p)) Walk(*child, visit);
}

}  // namespace detail

// Calls `visit` for the object and everything reachable from it, parents before children.
inline void Walk(TXWSDLClass& obj, const std::function<void(const TXWSDLClass&)>& visit) { detail::Walk(obj, visit); }
inline void Walk(const TXWSDLClass& obj, const std::function<void(const TXWSDLClass&)>& visit) {
  detail::Walk(obj, visit);
}

// The objects reachable from `obj`, the object itself included.
template <class Obj>
int ReachableObjects(Obj& obj) {
  int n = 0;
  Walk(obj, [&](const TXWSDLClass&) { ++n; });
  return n;
}

}  // namespace orvo::schema_walk
