"""Numbering and registration rules of schema units, chosen by the unit's 'rule' line.

A rule decides which list classes a unit has, the id of every class and the order in which the
unit's initialisation registers its classes. Classes marked 'fixed' keep their stated id under
every rule and are registered after the rule's own sequence.
"""
from __future__ import annotations

from .model import ABSTRACT, LIST, SCALAR, SCALAR_ORDER, Loc, SchemaClass, SchemaError, Unit

ID_LIMIT = 20000  # slots of the property cache
SCALAR_RANK = {n: i for i, (n, _) in enumerate(SCALAR_ORDER)}


def scalar_order(classes: list[SchemaClass]) -> list[SchemaClass]:
    """The scalars among `classes`: the built-in types in table order, each of the unit's own value
    classes right after the scalar that precedes it in the description."""
    keyed, after = [], -1
    for n, c in enumerate(x for x in classes if x.family == SCALAR):
        if c.name in SCALAR_RANK:
            after = SCALAR_RANK[c.name]
            keyed.append(((after, 0, n), c))
        else:
            keyed.append(((after, 1, n), c))
    return [c for _, c in sorted(keyed, key=lambda kc: kc[0])]


def declaration_order(rule: "Rule") -> list[SchemaClass]:
    """The unit's numbered non-list classes: the scalars (scalar_order), then the others by name ignoring
    case, each class's missing base of the unit placed (recursively) right before it."""
    types = [c for c in rule.numbered() if c.family != LIST]
    others = sorted((c for c in types if c.family != SCALAR), key=lambda c: c.name.lower())
    placed: list[SchemaClass] = scalar_order(types)
    seen = {id(c) for c in placed}

    def place(c: SchemaClass) -> None:
        if id(c) in seen or c.unit is not rule.unit or c.fixed:
            return
        seen.add(id(c))
        if c.base is not None:
            place(c.base)
        placed.append(c)

    for c in others:
        place(c)
    return placed


class Rule:
    name = ""
    args: dict[str, str] = {}   # accepted arguments and their meaning

    def __init__(self, unit: Unit):
        self.unit = unit
        bad = [k for k in unit.rule_args if k not in self.args]
        if bad:
            raise SchemaError([f"{unit.loc}: error: rule {self.name} takes no argument '{bad[0]}'"
                               + (f" (it takes {', '.join(self.args)})" if self.args else "")])

    def prepare(self) -> None:
        """Adds the classes that the rule implies (before names are resolved)."""

    def number(self, problems: list[str]) -> None:
        """Sets the id of every class of the unit."""
        raise NotImplementedError

    def registration(self) -> list[SchemaClass]:
        """Every class that the unit's initialisation registers, in order."""
        raise NotImplementedError

    # helpers
    def base_arg(self) -> int:
        """The argument base=<n>: the id of the first class."""
        b = self.unit.rule_args.get("base")
        if b is None or not b.isdigit():
            raise SchemaError([f"{self.unit.loc}: error: rule {self.name} needs base=<first id>"])
        return int(b)

    def numbered(self) -> list[SchemaClass]:
        return [c for c in self.unit.classes if not c.fixed]

    def fixed(self) -> list[SchemaClass]:
        return [c for c in self.unit.classes if c.fixed]

    def own_lists(self, c: SchemaClass) -> list[SchemaClass]:
        """The list classes of this unit that c's own properties use, in property order."""
        return [p.type for p in c.props if p.type is not None and p.type.family == LIST and p.type.unit is self.unit]

    def used_lists(self) -> set[int]:
        return {id(l) for c in self.unit.classes for l in self.own_lists(c)}


class TradingRule(Rule):
    """Scalars in table order, then the abstract bases, then every other non-list class sorted ignoring
    case (a type <X>Type whose element class <X> exists takes the key <X> and stands right before it);
    then the lists in the order of first use over a walk of the classes: the per-call types (direct
    descendants of an abstract base) in ordinal name order, the pinned classes, the rest in ordinal name
    order. Registration: the non-list classes in id order, then the lists as first met when the non-list
    classes are walked in id order."""

    name = "trading"
    args = {"list-order-pinned": "comma-separated classes walked after the per-call types "
                                 "(default: the abstract bases)"}

    def _key(self, c: SchemaClass, elements: dict[str, SchemaClass]) -> tuple[str, int]:
        if c.family == "element":
            return (c.name.lower(), 1)
        if c.name.endswith("Type"):
            e = elements.get(c.name[:-4])
            if e is not None and e.base is c:
                return (e.name.lower(), 0)
        return (c.name.lower(), 0)

    def number(self, problems: list[str]) -> None:
        nl = [c for c in self.numbered() if c.family != LIST]
        scalars = scalar_order(nl)
        abstract = [c for c in nl if c.family == ABSTRACT]
        rest = [c for c in nl if c.family not in (SCALAR, ABSTRACT)]
        elements = {c.name: c for c in rest if c.family == "element"}
        rest.sort(key=lambda c: self._key(c, elements))
        order = scalars + abstract + rest
        for i, c in enumerate(order):
            c.id = i

        pinned_names = self.unit.rule_args.get("list-order-pinned")
        if pinned_names is None:
            pinned = abstract
        else:
            pinned = []
            for n in pinned_names.split(","):
                k = next((c for c in self.unit.classes if c.name == n), None)
                if k is None:
                    problems.append(f"{self.unit.loc}: error: list-order-pinned names the unknown class '{n}'")
                else:
                    pinned.append(k)
        nonlists = [c for c in self.unit.classes if c.family != LIST]
        percall = sorted((c for c in nonlists if c.base is not None and c.base.family == ABSTRACT
                          and c not in pinned and not c.fixed), key=lambda c: c.name)
        others = sorted((c for c in nonlists if c not in pinned and c not in percall and not c.fixed),
                        key=lambda c: c.name)
        walk: list[SchemaClass] = []
        for c in percall + pinned + others + self.fixed():
            for l in self.own_lists(c):
                if l not in walk:
                    walk.append(l)
        for k, l in enumerate(walk):
            l.id = len(order) + k
        for l in self.unit.lists():
            if l not in walk and not l.fixed:
                problems.append(f"{l.loc}: error: the list {l.cxx} is the type of no property of the unit")

    def registration(self) -> list[SchemaClass]:
        nonlists = sorted((c for c in self.numbered() if c.family != LIST), key=lambda c: c.id)
        lists: list[SchemaClass] = []
        for c in nonlists + [c for c in self.fixed() if c.family != LIST]:
            for l in self.own_lists(c):
                if l not in lists:
                    lists.append(l)
        rest = [c for c in self.fixed() if c not in lists]
        return nonlists + lists + rest


class SoaRule(Rule):
    """Every type class has a list class. Types in declaration order: the scalars (scalar_order), then
    the others by name ignoring case, each class's missing base placed (recursively) right before it.
    Type i has the id base + 2i, its list base + 2i + 1. Registration: the types in id order, then a walk
    over the types in id order, each contributing the lists its own properties use (property order) and
    then its own list when some property of the unit uses it; each list once."""

    name = "soa"
    args = {"base": "id of the first scalar wrapper"}

    def __init__(self, unit: Unit):
        super().__init__(unit)
        self.base = self.base_arg()

    def prepare(self) -> None:
        problems = [f"{c.loc}: error: under rule soa every type has its list; no 'list' entries"
                    for c in self.unit.classes if c.family == LIST]
        if problems:
            raise SchemaError(problems)
        for c in list(self.unit.classes):
            if not c.fixed:
                self.unit.classes.append(SchemaClass(LIST, c.name + "_Array", c.loc, self.unit,
                                                     element_name=c.name, implicit=True))

    def number(self, problems: list[str]) -> None:
        self.order = declaration_order(self)
        lists = {id(l.element): l for l in self.unit.lists()}
        for i, c in enumerate(self.order):
            c.id = self.base + 2 * i
            lists[id(c)].id = c.id + 1

    def registration(self) -> list[SchemaClass]:
        used = self.used_lists()
        own = {id(l.element): l for l in self.unit.lists()}
        lists: list[SchemaClass] = []
        for c in self.order:
            for l in self.own_lists(c):
                if l not in lists:
                    lists.append(l)
            mine = own[id(c)]
            if id(mine) in used and mine not in lists:
                lists.append(mine)
        return self.order + self.fixed() + lists


class ListBlockRule(Rule):
    """Types in the declaration order of the soa rule; type i has the id base + i. The lists ('list'
    entries) take the ids after the types, in the order of first use over a walk of the classes' own
    properties: the classes of list-walk-head in the order given, then every type in ordinal name order.
    Registration: the types in id order, then the lists as first used when the types are walked in id
    order, then the fixed classes."""

    name = "listblock"
    args = {"base": "id of the first type",
            "list-walk-head": "comma-separated classes walked first when the lists are numbered"}

    def __init__(self, unit: Unit):
        super().__init__(unit)
        self.base = self.base_arg()

    def number(self, problems: list[str]) -> None:
        self.order = declaration_order(self)
        for i, c in enumerate(self.order):
            c.id = self.base + i
        by_name = {c.name: c for c in self.unit.classes}
        head: list[SchemaClass] = []
        for n in filter(None, self.unit.rule_args.get("list-walk-head", "").split(",")):
            if n not in by_name:
                problems.append(f"{self.unit.loc}: error: list-walk-head names the unknown class '{n}'")
            else:
                head.append(by_name[n])
        walk: list[SchemaClass] = []
        for c in head + sorted(self.order, key=lambda c: c.name) + self.fixed():
            for l in self.own_lists(c):
                if l not in walk:
                    walk.append(l)
        for k, l in enumerate(walk):
            l.id = self.base + len(self.order) + k
        for l in self.unit.lists():
            if l not in walk and not l.fixed:
                problems.append(f"{l.loc}: error: the list {l.cxx} is the type of no property of the unit")

    def registration(self) -> list[SchemaClass]:
        lists: list[SchemaClass] = []
        for c in self.order + [c for c in self.fixed() if c.family != LIST]:
            for l in self.own_lists(c):
                if l not in lists:
                    lists.append(l)
        return self.order + lists + [c for c in self.fixed() if c not in lists]


class StatedRule(Rule):
    """Every class states its id; registration follows the description's order."""

    name = "stated"

    def number(self, problems: list[str]) -> None:
        for c in self.unit.classes:
            if c.stated_id is None:
                problems.append(f"{c.loc}: error: under rule stated every class states its id")
            c.id = c.stated_id

    def registration(self) -> list[SchemaClass]:
        return list(self.unit.classes)


RULES = {r.name: r for r in (TradingRule, SoaRule, ListBlockRule, StatedRule)}


def make_rule(unit: Unit) -> Rule:
    cls = RULES.get(unit.rule)
    if cls is None:
        raise SchemaError([f"{unit.loc}: error: unknown rule '{unit.rule}' (known: {', '.join(RULES)})"])
    return cls(unit)


def number_unit(unit: Unit, rule: Rule) -> None:
    """Numbers the unit by its rule, then checks ids: stated ids agree, all unique and below the limit."""
    problems: list[str] = []
    for c in rule.fixed():
        c.id = c.stated_id
    rule.number(problems)
    if problems:
        raise SchemaError(problems)
    for c in unit.classes:
        if c.id is None:
            problems.append(f"{c.loc}: error: the rule gave {c.cxx} no id")
        elif c.stated_id is not None and c.stated_id != c.id:
            problems.append(f"{c.loc}: error: computed id {c.id} of {c.cxx} differs from the stated id {c.stated_id}")
        elif not 0 <= c.id < ID_LIMIT:
            problems.append(f"{c.loc}: error: id {c.id} of {c.cxx} is outside 0 to {ID_LIMIT - 1}")
    if problems:
        raise SchemaError(problems)
    from .validate import all_units
    holder: dict[int, SchemaClass] = {}
    # Used units first, so that a clash is reported at the class of this unit.
    for u in all_units(unit)[1:] + [unit]:
        for c in u.classes:
            if c.id is None:
                continue
            other = holder.get(c.id)
            if other is not None and (c.unit is unit or other.unit is unit):
                problems.append(f"{c.loc}: error: id {c.id} of {c.cxx} is already held by {other.cxx} ({other.loc})")
            holder.setdefault(c.id, c)
    if problems:
        raise SchemaError(problems)
