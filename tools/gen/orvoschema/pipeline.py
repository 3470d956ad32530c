"""From a unit file to a numbered, checked unit with its registration order."""
from __future__ import annotations

from dataclasses import dataclass

from .cxxnames import assign_accessors
from .model import SchemaClass, Unit
from .parser import load_unit
from .rules import make_rule, number_unit
from .validate import resolve_and_check


@dataclass
class BuiltUnit:
    unit: Unit
    registration: list[SchemaClass]
    notes: list[str]


def _process(unit: Unit, done: dict[int, list[SchemaClass]]) -> list[SchemaClass]:
    if id(unit) in done:
        return done[id(unit)]
    for used, _ in unit.uses:
        _process(used, done)
    rule = make_rule(unit)
    rule.prepare()
    resolve_and_check(unit)
    number_unit(unit, rule)
    done[id(unit)] = rule.registration()
    return done[id(unit)]


def build_unit(path: str) -> BuiltUnit:
    """Reads, checks and numbers the unit of `path` (and the units it uses). Raises SchemaError."""
    unit = load_unit(path)
    registration = _process(unit, {})
    notes = assign_accessors(unit.classes)
    return BuiltUnit(unit, registration, notes)
