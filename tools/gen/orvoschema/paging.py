"""The paged calls of a unit, found in its schema: a call is paged when its request takes a page
number and its answer says how many pages there are or whether more follow.

Paths are name-value paths (base/pnv/orvo_pnv_paths.h): property names joined by ".", a list
entered through its first item as "(0)". A page input is an integer property named PageNumber
(any case) at most three steps below the request: on the request itself (Shopping's FindProducts),
in its pagination object (Pagination, paginationInput), or in a container holding one
(GetMyeBaySelling's ActiveList.Pagination, the first search of Product's productSearch). What
stands before the pagination object is the input's lane: "" for the request itself, "ActiveList"
for a container. The answer's end signals (TotalNumberOfPages or totalPages; a boolean HasMore...
or MoreResults) have lanes by the same rule. A page input and the signals of its lane make one
row; a call with one page input and signals in one lane of another name (productSearch(0) and
productSearchResult(0)) makes one row too. A page input whose lane the answer holds with a list
of items but no signal makes a row without signals (the walk ends at a short page); one whose
answer lane holds neither is no paged call and is noted.

The items of a page are a list of objects on the answer's lane: one of the lane itself first, then
one that a holder keeps alone (ItemArray.Item, Messages.Message), then the one list of a holder
with other values (searchResult.item); the first in declaration order. The answer's errors and
the schemas' extension lists are never items, nor are the properties of the family's base."""
from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Optional

from .model import ABSTRACT, COMPLEX, ELEMENT, SCALAR, Property, SchemaClass, Unit

INTEGERS = ("int", "integer", "long", "positiveInteger")
RX_PAGE = re.compile(r"(?i)^pagenumber$")
RX_TOTAL = re.compile(r"(?i)^(totalpages|totalnumberofpages)$")
RX_MORE = re.compile(r"(?i)^(hasmore\w*|moreresults)$")
RX_NOT_ITEMS = re.compile(r"(?i)^(errors?|errormessage|extension)$")
DEPTH = 3
OBJECTS = (COMPLEX, ELEMENT, ABSTRACT)


@dataclass
class PagedCall:
    call: str
    lane: str                  # "" for the call itself, else the container ("ActiveList")
    page: str                  # request path of the page number
    total: Optional[str]       # answer path of the number of pages
    more: Optional[str]        # answer path of the flag saying more pages follow
    items: Optional[str]       # answer path of the list a page holds
    item_class: Optional[SchemaClass]  # the element class of that list
    limit: Optional[int]       # the highest page the service answers


@dataclass
class _Found:
    steps: list[Property]       # from the root class down to the property found
    holders: list[SchemaClass]  # the class holding each step


def _scalar(c: Optional[SchemaClass]) -> str:
    while c is not None and c.family != SCALAR:
        c = c.base
    return c.name if c is not None else ""


def _is_object(c: Optional[SchemaClass]) -> bool:
    return c is not None and c.root_family() in OBJECTS


def _value(p: Property, rx: re.Pattern, kinds: tuple[str, ...]) -> bool:
    return not p.is_list and not p.attr and rx.match(p.name) is not None and _scalar(p.type) in kinds


def _join(steps: list[Property], last_is_list_item: bool = False) -> str:
    """Steps as a path; every list but the last step is entered through its first item."""
    n = len(steps)
    return ".".join(p.name + ("(0)" if p.is_list and (i + 1 < n or last_is_list_item) else "")
                    for i, p in enumerate(steps))


def _walk(cls: SchemaClass, want) -> list[_Found]:
    """Every property `want` accepts at most DEPTH steps below `cls`, in declaration order."""
    out: list[_Found] = []

    def go(c: SchemaClass, steps: list[Property], holders: list[SchemaClass], seen: tuple[int, ...]) -> None:
        for p in c.all_props():
            if p.type is None:
                continue
            if want(p):
                out.append(_Found(steps + [p], holders + [c]))
            target = p.type.element if p.is_list else p.type
            if len(steps) + 1 < DEPTH and _is_object(target) and id(target) not in seen:
                go(target, steps + [p], holders + [c], seen + (id(target),))

    go(cls, [], [], (id(cls),))
    return out


def _lane(f: _Found) -> list[Property]:
    """The steps before the pagination object of a page input or end signal."""
    steps = f.steps[:-1]
    if steps and "pagination" in f.holders[-1].name.lower():
        steps = steps[:-1]
    return steps


def _class_of(root: SchemaClass, lane: list[Property]) -> SchemaClass:
    if not lane:
        return root
    last = lane[-1]
    return last.type.element if last.is_list else last.type


def _items(holder: SchemaClass, bases: set[int]) -> tuple[Optional[str], Optional[SchemaClass]]:
    own, alone, held = [], [], []
    for p in holder.all_props():
        if p.type is None or id(p) in bases or RX_NOT_ITEMS.match(p.name) or "pagination" in p.name.lower():
            continue
        if p.is_list:
            if _is_object(p.type.element):
                own.append((p.name, p.type.element))
            continue
        if not _is_object(p.type):
            continue
        inner = [q for q in p.type.all_props() if q.type is not None and not RX_NOT_ITEMS.match(q.name)]
        lists = [q for q in inner if q.is_list and _is_object(q.type.element)]
        if len(lists) == 1 and sum(q.is_list for q in inner) == 1:
            (alone if len(inner) == 1 else held).append((f"{p.name}.{lists[0].name}", lists[0].type.element))
    pick = own or alone or held
    return pick[0] if pick else (None, None)


def paged_calls(unit: Unit) -> tuple[list[PagedCall], list[str]]:
    """The unit's paged calls, one row per lane, the calls in character-code order of their names
    and the lanes in request order; and notes on page inputs that are no paged call, or whose
    answer gives no count of the pages."""
    rows: list[PagedCall] = []
    notes: list[str] = []

    def is_page(p):
        return _value(p, RX_PAGE, INTEGERS)

    def is_total(p):
        return _value(p, RX_TOTAL, INTEGERS)

    def is_more(p):
        return _value(p, RX_MORE, ("boolean",))

    for call in sorted(unit.calls, key=lambda c: c.name.encode()):
        req, resp = call.request_class, call.response_class
        inputs: dict[str, tuple[_Found, list[Property]]] = {}
        for f in _walk(req, is_page):
            inputs.setdefault(_join(_lane(f), True), (f, _lane(f)))
        if not inputs:
            continue
        signals: dict[str, dict] = {}
        for kind, want in (("total", is_total), ("more", is_more)):
            for f in _walk(resp, want):
                s = signals.setdefault(_join(_lane(f), True), {"lane": _lane(f)})
                s.setdefault(kind, _join(f.steps))
        root = resp.chain()[-1]
        bases = {id(p) for p in root.props} if root is not resp else set()
        for lane, (f, steps) in inputs.items():
            out = lane if lane in signals else (next(iter(signals)) if len(inputs) == 1 and len(signals) == 1 else None)
            page = _join(f.steps)
            if out is not None:
                s = signals[out]
                prefix = out + "." if out else ""
                items, cls = _items(_class_of(resp, s["lane"]), bases)
                rows.append(PagedCall(call.name, lane, page, s.get("total"), s.get("more"),
                                      prefix + items if items else None, cls, unit.page_limit))
                continue
            holder = _answer_lane(resp, lane)
            items, cls = _items(holder, bases) if holder is not None else (None, None)
            if items is None:
                notes.append(f"{call.name}: {page}: the answer holds no page count, more-flag or list for it: "
                             f"not a paged call")
                continue
            items = (lane + "." if lane else "") + items
            notes.append(f"{call.name}: {page}: the answer says nothing of the pages: a walk ends at the "
                         f"first page with fewer items in {items} than asked for, or none")
            rows.append(PagedCall(call.name, lane, page, None, None, items, cls, unit.page_limit))
    return rows, notes


def _answer_lane(resp: SchemaClass, lane: str) -> Optional[SchemaClass]:
    """The class at `lane` of the answer (property names as in the request), or None."""
    c = resp
    for step in filter(None, lane.split(".")):
        name = step[:-3] if step.endswith("(0)") else step
        p = next((p for p in c.all_props() if p.name == name and p.type is not None), None)
        if p is None:
            return None
        c = p.type.element if p.is_list else p.type
        if not _is_object(c):
            return None
    return c
