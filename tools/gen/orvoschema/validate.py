"""Resolution of names and the checks a description must pass before anything is numbered."""
from __future__ import annotations

from .model import (ABSTRACT, COMPLEX, ELEMENT, ENUM, ESCAPED_WORDS, LIST, SCALAR, SCALAR_BASES, SIMPLE,
                    VALUE_CLASSES, SchemaClass, SchemaError, Unit)


def all_units(unit: Unit) -> list[Unit]:
    """The unit and every unit it uses, directly or not, the unit itself first."""
    out, todo = [], [unit]
    while todo:
        u = todo.pop(0)
        if u not in out:
            out.append(u)
            todo.extend(v for v, _ in u.uses)
    return out


class Resolver:
    def __init__(self, unit: Unit):
        self.unit = unit
        self.tables = [{c.name: c for c in u.classes} for u in all_units(unit)]

    def find(self, name: str) -> SchemaClass | None:
        for t in self.tables:
            if name in t:
                return t[name]
        return None


def resolve_and_check(unit: Unit) -> None:
    """Resolves bases, property types, list elements and call roots, and checks the unit. Raises SchemaError."""
    problems: list[str] = []

    def err(loc, text):
        problems.append(f"{loc}: error: {text}")

    # Class names: unique, also ignoring case (the registry looks names up that way) and across used units.
    seen: dict[str, SchemaClass] = {}
    for u in all_units(unit):
        for c in u.classes:
            key = c.cxx.lower()
            if key in seen and seen[key] is not c:
                other = seen[key]
                if u is unit or other.unit is unit:
                    first, second = (other, c) if other.unit is unit or u is not unit else (c, other)
                    err(second.loc, f"class {c.cxx} repeats {other.cxx} ({first.loc})"
                        + (" ignoring case" if other.cxx != c.cxx else ""))
            else:
                seen[key] = c
    for c in unit.classes:
        if c.family != LIST and (c.cxx + "_Enumerator").lower() in seen:
            err(c.loc, f"the enumerator of {c.cxx}'s list would be named like the class {seen[(c.cxx + '_Enumerator').lower()].cxx}")

    r = Resolver(unit)
    for c in unit.classes:
        if c.family == SCALAR:
            if c.name not in SCALAR_BASES:
                if c.base_name not in VALUE_CLASSES:
                    err(c.loc, f"the scalar {c.name} is not a built-in type and {c.base_name} is not a value class "
                        f"of the base run-time")
            elif c.base_name != SCALAR_BASES[c.name]:
                err(c.loc, f"the scalar {c.name} derives from {SCALAR_BASES[c.name]}, not {c.base_name}")
            if c.props:
                err(c.loc, "a scalar wrapper has no properties")
            continue
        if c.family == LIST:
            e = r.find(c.element_name)
            if e is None:
                err(c.loc, f"unknown element type '{c.element_name}'")
            elif e.family == LIST:
                err(c.loc, f"the element of a list cannot be the list {e.cxx}")
            else:
                c.element = e
            continue
        if c.base_name is not None:
            b = r.find(c.base_name)
            if b is None:
                err(c.loc, f"unknown base type '{c.base_name}'")
            else:
                c.base = b
        if c.family == ENUM:
            if c.base_name is not None:
                err(c.loc, "an enumeration derives from TXWSDLEnum and names no base")
            if c.props:
                err(c.loc, "an enumeration has values, not properties")
            if not c.values:
                err(c.loc, "an enumeration has at least one value")
            first: dict[str, object] = {}
            for v, loc in c.values:
                if v in first:
                    err(loc, f"value '{v}' of {c.cxx} repeats line {first[v].line}")
                first.setdefault(v, loc)
        elif c.family == SIMPLE:
            if c.base is None and c.base_name is None:
                err(c.loc, "a simple type names its scalar base")
            elif c.base is not None and c.base.family not in (SCALAR, SIMPLE):
                err(c.loc, f"a simple type derives from a scalar or simple type, not the {c.base.family} {c.base.cxx}")
            for p in c.props:
                if not p.attr:
                    err(p.loc, f"a property of the simple type {c.cxx} must be an attribute ('attr')")
        elif c.family in (COMPLEX, ABSTRACT):
            if c.base is not None and c.base.family not in (COMPLEX, ABSTRACT):
                err(c.loc, f"a complex type derives from a complex type, not the {c.base.family} {c.base.cxx}")
        elif c.family == ELEMENT:
            if c.base_name is None:
                err(c.loc, "an element class names its type")
            elif c.base is not None and c.base.family in (ENUM, LIST):
                err(c.loc, f"an element class cannot derive from the {c.base.family} {c.base.cxx}")
            if c.props:
                err(c.loc, "an element class adds no properties")

    # Inheritance must not loop.
    for c in unit.classes:
        walk, x = [], c
        while x is not None and x.unit is unit:
            if x in walk:
                err(c.loc, f"{c.cxx} derives from itself ({' -> '.join(y.cxx for y in walk + [x])})")
                c.base = None
                break
            walk.append(x)
            x = x.base
    if problems:
        raise SchemaError(problems)

    # Properties.
    for c in unit.classes:
        for p in c.props:
            if p.is_list:
                t = r.find(p.type_name + "_Array")
                if t is None or t.family != LIST:
                    el = r.find(p.type_name)
                    err(p.loc, f"no list of '{p.type_name}'" if el else f"unknown type '{p.type_name}'")
                    continue
            else:
                t = r.find(p.type_name)
                if t is None:
                    err(p.loc, f"unknown type '{p.type_name}'")
                    continue
                if t.family == LIST:
                    err(p.loc, f"a list property is written '{t.element_name}[]'")
                    continue
            p.type = t
            low = p.name.lower()
            bare = low[1:] if low.startswith("_") else low
            if not p.name.startswith("_") and low in ESCAPED_WORDS:
                err(p.loc, f"the property '{p.name}' is written '_{p.name}': the reader restores the '_' of this name")
            elif p.name.startswith("_") and bare not in ESCAPED_WORDS:
                err(p.loc, f"the property '{p.name}' cannot keep its '_': the reader restores it only for "
                    + ", ".join(ESCAPED_WORDS))
        names: dict[str, object] = {}
        for p in c.all_props():
            k = p.name.lower()
            if k in names and names[k] is not p:
                where = names[k]
                err(p.loc, f"property '{p.name}' of {c.cxx} repeats '{where.name}' ({where.loc})"
                    + (" ignoring case" if where.name != p.name else ""))
            names.setdefault(k, p)

    # Construction builds every non-list property at once, so the graph of non-list properties and
    # bases must have no cycle.
    state: dict[int, int] = {}

    def visit(c: SchemaClass, path: list[SchemaClass]) -> None:
        s = state.get(id(c), 0)
        if s == 2:
            return
        if s == 1:
            loop = path[path.index(c):] + [c]
            err(c.loc, "creating " + c.cxx + " would never end: " + " -> ".join(x.cxx for x in loop))
            return
        state[id(c)] = 1
        path.append(c)
        nxt = [c.base] if c.base is not None else []
        nxt += [p.type for p in c.props if p.type is not None and p.type.family != LIST]
        for n in nxt:
            visit(n, path)
        path.pop()
        state[id(c)] = 2

    for c in unit.classes:
        visit(c, [])

    for call in unit.calls:
        for attr, name in (("request_class", call.request), ("response_class", call.response)):
            k = r.find(name)
            if k is None:
                err(call.loc, f"unknown call root '{name}'")
            elif k.family not in (COMPLEX, ELEMENT, ABSTRACT):
                err(call.loc, f"the call root {k.cxx} is a {k.family}")
            setattr(call, attr, k)
    seen_calls: dict[str, object] = {}
    for call in unit.calls:
        if call.name.lower() in seen_calls:
            err(call.loc, f"call {call.name} repeats line {seen_calls[call.name.lower()].line}")
        seen_calls.setdefault(call.name.lower(), call.loc)

    if problems:
        raise SchemaError(problems)
