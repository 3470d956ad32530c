#!/usr/bin/env python3
"""Doxygen's input filter for the project's headers (docs/Doxyfile.in).

The headers document their declarations with `//` lines, which Doxygen reads as plain
comments. This filter hands Doxygen the same text as its own comments: a file's leading block
becomes the file's description, a block right before a declaration that declaration's, and a
comment after a member on its line that member's (`///<`). A block right before a line that only
calls a macro (an X-macro declaring one member per entry, as the call views) documents each member
that line declares: the line becomes a member group, whose description Doxygen gives every member
(DISTRIBUTE_GROUP_DOC). Doxygen's command and markup characters in that text are escaped (code
spans in backquotes are left as written), so a comment says exactly what it says in the header.
Lines are kept one for one, but for the line a file's description starts with and the two lines
that open and close such a group.
"""
import re
import sys

LINE = re.compile(r"^(\s*)//(?![/!])\s?(.*)$")
TRAILING = re.compile(r"^(.*?[;,{])(\s+)//(?![/!<])\s?(.*)$")
SPECIAL = "\\@<>&#%$"
NOT_A_DECLARATION = re.compile(r"^\s*(#|}|$|public:|private:|protected:|namespace\b|//)")
MACRO_CALL = re.compile(r"^(\s*)[A-Z][A-Z0-9_]*\([A-Za-z0-9_, ]*\)\s*$")


def escape(text: str) -> str:
    parts = text.split("`")
    for i in range(0, len(parts), 2):
        for ch in SPECIAL:
            parts[i] = parts[i].replace(ch, "\\" + ch)
    return "`".join(parts)


def outside_strings(code: str) -> bool:
    return code.count('"') % 2 == 0 and code.count("'") % 2 == 0


def main() -> None:
    with open(sys.argv[1], encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    out = list(lines)
    i, leading = 0, True
    while i < len(lines):
        m = LINE.match(lines[i])
        if not m:
            t = TRAILING.match(lines[i])
            if t and outside_strings(t.group(1)) and not lines[i].lstrip().startswith("#"):
                out[i] = f"{t.group(1)}{t.group(2)}///< {escape(t.group(3))}"
            if lines[i].strip():
                leading = False
            i += 1
            continue
        start = i
        while i < len(lines) and LINE.match(lines[i]):
            i += 1
        block = [LINE.match(lines[k]) for k in range(start, i)]
        following = lines[i] if i < len(lines) else ""
        if leading:
            # The file's description (the generator's banner and a unit's summary among them).
            out[start] = f"{block[0].group(1)}/// @file\n{block[0].group(1)}/// {escape(block[0].group(2))}"
            for k in range(1, len(block)):
                out[start + k] = f"{block[k].group(1)}/// {escape(block[k].group(2))}"
            leading = False
        elif not NOT_A_DECLARATION.match(following):
            for k, b in enumerate(block):
                out[start + k] = f"{b.group(1)}/// {escape(b.group(2))}"
            call = MACRO_CALL.match(following)
            if call:
                out[i] = f"{call.group(1)}///@{{\n{following}\n{call.group(1)}///@}}"
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
