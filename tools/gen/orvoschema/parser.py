"""Reading a unit description: the unit file, the files it includes and the units it uses.

Line format (the full description is in tools/gen/README.md):

    unit <Name>                      # first directive of a unit file
    prefix <ClassPrefix>
    version <text>
    rule <rule> [key=value ...]
    uses <unit file> as <generated header>
    include <description file>
    <family> <Name> [: <Base>] [open|closed] [@<id>] [fixed]
      <member>                       # indented: a property, or an enumeration value
    list <ElementType> [@<id>]
    call <Name> <RequestRoot> <ResponseRoot>
    page-limit <n>                   # the highest page number the service answers
"""
from __future__ import annotations

import os
import re

from .model import (ENUM, FAMILIES, LIST, Call, Loc, Property, SchemaClass, SchemaError, Unit)

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
RX_CLASS = re.compile(
    rf"^(?P<family>\w+)\s+(?P<name>{IDENT})(?:\s*:\s*(?P<base>{IDENT}))?"
    rf"(?:\s+(?P<oc>open|closed))?(?:\s+@(?P<id>\d+))?(?:\s+(?P<fixed>fixed))?$")
RX_PROP = re.compile(rf"^(?P<name>{IDENT})\s+(?P<type>{IDENT})(?P<list>\[\])?(?:\s+(?P<attr>attr))?$")
RX_VALUE = re.compile(r"^[A-Za-z0-9_]+$")  # set_<value> and is_<value> are identifiers
RX_CALL = re.compile(rf"^call\s+({IDENT})\s+({IDENT})\s+({IDENT})$")


def _display(path: str) -> str:
    try:
        rel = os.path.relpath(path)
        return rel if not rel.startswith("..") else path
    except ValueError:
        return path


def load_unit(path: str, _loading: tuple[str, ...] = ()) -> Unit:
    """Reads the unit whose unit file is `path`, with its includes and used units. Raises SchemaError."""
    path = os.path.abspath(path)
    if path in _loading:
        raise SchemaError([f"{_display(path)}: error: the unit uses itself (through {' -> '.join(map(_display, _loading))})"])
    unit = Unit(file=path)
    problems: list[str] = []
    _read_file(unit, path, problems, _loading + (path,), is_unit_file=True)
    if not unit.name and not problems:
        problems.append(f"{_display(path)}:1: error: a unit file starts with 'unit <Name>'")
    if not unit.prefix and unit.name:
        problems.append(f"{_display(path)}: error: the unit states no 'prefix'")
    if not unit.rule and unit.name:
        problems.append(f"{_display(path)}: error: the unit states no 'rule'")
    if problems:
        raise SchemaError(problems)
    return unit


def _read_file(unit: Unit, path: str, problems: list[str], loading: tuple[str, ...], is_unit_file: bool) -> None:
    shown = _display(path)
    if path in unit.files:
        problems.append(f"{shown}: error: included twice")
        return
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        problems.append(f"{shown}: error: cannot read: {e.strerror}")
        return
    unit.files.append(path)
    here = os.path.dirname(path)
    current: SchemaClass | None = None

    def err(n: int, text: str) -> None:
        problems.append(f"{shown}:{n}: error: {text}")

    for n, raw in enumerate(lines, 1):
        text = raw.split("#", 1)[0].rstrip()
        if not text.strip():
            continue
        loc = Loc(shown, n)
        if text[0] in " \t":
            body = text.strip()
            if current is None:
                err(n, "an indented line belongs to a class entry, and none precedes it")
            elif current.family == ENUM:
                if RX_VALUE.match(body):
                    current.values.append((body, loc))
                else:
                    err(n, f"an enumeration value is one identifier (digits may lead), not '{body}'")
            elif current.family == LIST:
                err(n, "a list entry has no members")
            else:
                m = RX_PROP.match(body)
                if not m:
                    err(n, f"a property line is '<name> <type>[[]] [attr]', not '{body}'")
                else:
                    current.props.append(Property(m["name"], m["type"], bool(m["list"]), bool(m["attr"]), loc))
            continue

        current = None
        words = text.split()
        key = words[0]
        if key == "unit":
            if not is_unit_file or unit.name:
                err(n, "'unit' stands once, at the head of the unit file")
            elif len(words) != 2 or not re.fullmatch(IDENT, words[1]):
                err(n, "expected 'unit <Name>'")
            else:
                unit.name = words[1]
                unit.loc = loc
            continue
        if not unit.name:
            err(n, "a unit file starts with 'unit <Name>'")
            return
        if key in ("prefix", "version"):
            if not is_unit_file:
                err(n, f"'{key}' belongs in the unit file")
            elif len(words) != 2:
                err(n, f"expected '{key} <text>'")
            elif key == "prefix":
                if not re.fullmatch(IDENT, words[1]):
                    err(n, "the prefix must be an identifier")
                unit.prefix = words[1]
            else:
                unit.version = words[1]
        elif key == "rule":
            if not is_unit_file or unit.rule:
                err(n, "'rule' stands once, in the unit file")
            elif len(words) < 2:
                err(n, "expected 'rule <name> [key=value ...]'")
            else:
                unit.rule = words[1]
                for a in words[2:]:
                    if "=" not in a:
                        err(n, f"a rule argument is key=value, not '{a}'")
                    else:
                        k, v = a.split("=", 1)
                        unit.rule_args[k] = v
        elif key == "include":
            if len(words) != 2:
                err(n, "expected 'include <file>'")
            else:
                _read_file(unit, os.path.normpath(os.path.join(here, words[1])), problems, loading, False)
        elif key == "uses":
            if not is_unit_file or len(words) != 4 or words[2] != "as":
                err(n, "expected 'uses <unit file> as <generated header>' in the unit file")
            else:
                try:
                    used = load_unit(os.path.join(here, words[1]), loading)
                    unit.uses.append((used, words[3]))
                except SchemaError as e:
                    problems.extend(e.problems)
        elif key == "page-limit":
            if not is_unit_file or unit.page_limit is not None:
                err(n, "'page-limit' stands once, in the unit file")
            elif len(words) != 2 or not words[1].isdigit() or int(words[1]) < 1:
                err(n, "expected 'page-limit <n>' with n at least 1")
            else:
                unit.page_limit = int(words[1])
        elif key == "call":
            m = RX_CALL.match(text)
            if not m:
                err(n, "expected 'call <Name> <RequestRoot> <ResponseRoot>'")
            else:
                unit.calls.append(Call(m[1], m[2], m[3], loc))
        elif key == "list":
            m = re.fullmatch(rf"list\s+({IDENT})(?:\s+@(\d+))?", text)
            if not m:
                err(n, "expected 'list <ElementType> [@<id>]'")
            else:
                c = SchemaClass(LIST, m[1] + "_Array", loc, unit, element_name=m[1],
                                stated_id=int(m[2]) if m[2] else None)
                unit.classes.append(c)
                current = c
        elif key in FAMILIES:
            m = RX_CLASS.match(text)
            if not m:
                err(n, f"expected '{key} <Name> [: <Base>] [open|closed] [@<id>] [fixed]', not '{text}'")
                continue
            c = SchemaClass(key, m["name"], loc, unit, base_name=m["base"],
                            stated_id=int(m["id"]) if m["id"] else None, fixed=bool(m["fixed"]))
            if key == ENUM:
                if not m["oc"]:
                    err(n, "an enumeration is 'open' or 'closed'")
                c.open = m["oc"] == "open"
            elif m["oc"]:
                err(n, f"'{m['oc']}' applies to enumerations only")
            if c.fixed and c.stated_id is None:
                err(n, "a 'fixed' class states its id")
            unit.classes.append(c)
            current = c
        else:
            err(n, f"unknown directive '{key}'")
