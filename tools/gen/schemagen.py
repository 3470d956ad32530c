#!/usr/bin/env python3
"""Generates the C++ of a schema unit from its description (format: tools/gen/README.md).

    schemagen.py UNIT_FILE --header apis/trading/eBayTradingAPI.h --out GENERATED_ROOT
                 [--shards N] [--depfile FILE] [--source-root DIR] [--check] [--summary]

Checks the description, numbers the classes by the unit's rule and fails (exit status 1, messages
"file:line: error: ...") on any problem, among them a computed id that differs from a stated one.
Writes <out>/<header>, <out>/<stem>_shardNN.cpp and <out>/<stem>_register.cpp.
"""
from __future__ import annotations

import argparse
import collections
import glob
import os
import sys

# Runs from the source tree at build time: leave no byte-code caches there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from orvoschema.emit_cpp import emit_unit, output_names  # noqa: E402
from orvoschema.model import LIST, SchemaError  # noqa: E402
from orvoschema.pipeline import build_unit  # noqa: E402
from orvoschema.validate import all_units  # noqa: E402


def summary(built) -> str:
    u = built.unit
    fam = collections.Counter(c.family for c in u.classes)
    props = sum(len(c.props) for c in u.classes)
    with_props = sum(1 for c in u.classes if c.props)
    enums = [c for c in u.classes if c.family == "enum"]
    values = sum(len(c.values) for c in enums)
    closed = sum(1 for c in enums if not c.open)
    regs = len(built.registration)
    fams = ", ".join(f"{n} {k}" for k, n in sorted(fam.items()))
    return (f"{u.name}: {len(u.classes)} classes with ids ({fams}), {fam.get(LIST, 0)} enumerators; "
            f"{props} properties in {with_props} classes; {len(enums)} enumerations with {values} values "
            f"({closed} closed); {regs} registrations")


def main(argv: list[str]) -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("unit")
    ap.add_argument("--header", help="include path of the generated header, e.g. apis/trading/eBayTradingAPI.h")
    ap.add_argument("--out", help="root of the generated tree")
    ap.add_argument("--shards", type=int, default=16)
    ap.add_argument("--depfile")
    ap.add_argument("--source-root", help="paths in the generated banners are shown relative to it")
    ap.add_argument("--check", action="store_true", help="check and number only; write nothing")
    ap.add_argument("--summary", action="store_true", help="print the unit's counts")
    a = ap.parse_args(argv)
    if not a.check and (not a.header or not a.out):
        ap.error("--header and --out are needed unless --check is given")
    if a.shards < 1:
        ap.error("--shards must be at least 1")
    try:
        built = build_unit(a.unit)
    except SchemaError as e:
        for p in e.problems:
            print(p, file=sys.stderr)
        print(f"schemagen: {a.unit}: {len(e.problems)} problem(s); nothing generated", file=sys.stderr)
        return 1
    for n in built.notes:
        print(n)
    if a.summary:
        print(summary(built))
    if a.check:
        return 0
    root = os.path.abspath(a.source_root) if a.source_root else os.getcwd()
    source = os.path.relpath(os.path.abspath(a.unit), root)
    files = emit_unit(built.unit, built.registration, source, a.header, a.shards, built.notes)
    for rel, text in files.items():
        path = os.path.join(a.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    if a.depfile:
        here = os.path.dirname(os.path.abspath(__file__))
        inputs = [f for u in all_units(built.unit) for f in u.files]
        inputs += sorted(glob.glob(os.path.join(here, "*.py")) + glob.glob(os.path.join(here, "orvoschema", "*.py")))
        target = os.path.abspath(os.path.join(a.out, output_names(a.header, a.shards)[0]))
        os.makedirs(os.path.dirname(os.path.abspath(a.depfile)), exist_ok=True)
        with open(a.depfile, "w", encoding="utf-8") as f:
            f.write(target.replace(" ", "\\ ") + ":")
            for i in inputs:
                f.write(" \\\n  " + os.path.abspath(i).replace(" ", "\\ "))
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
