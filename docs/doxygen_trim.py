#!/usr/bin/env python3
"""Shows the schema object model's own members once in the API reference (cmake/OrvoDoc.cmake).

doxygen_trim.py <html folder> <generated headers folder>

Doxygen lists on every class page the members it inherits: on each of the ~4,500 pages of the
generated schema classes, the same hundred rows of the model's hand-written bases (TXWSDLClass,
TComponent, TObject, the value and list classes), which made most of the reference. On the page of
a generated class (one declared in the generated headers) this keeps the members it declares and
those it inherits from other generated classes (its schema base's properties), and names the
hand-written bases instead, each a link to its page, where their members are listed; members
that the class hides with its own (Create, Make) and its bases' constructors, which Doxygen lists
as inherited, go too. The page's list of all members, which repeats the same rows, is dropped with
its link. Pages of hand-written classes are left as Doxygen wrote them.
"""
import glob
import os
import re
import sys
from concurrent.futures import ProcessPoolExecutor

DECLARED = re.compile(r"^class (\w+)\s*(?::[^;{]*)?\{", re.M)
# A row of a member list: its kind, the member's id, and for an inherited member the section and
# the page of the class it comes from.
ROW = re.compile(r'<tr class="(memitem|memdesc|separator):(\w+)(?: inherit ([a-z_]+?)_((?:class|struct)\w+))?">'
                 r'(.*?)</tr>\n?', re.S)
NAME = re.compile(r'class="mem(?:Templ)?ItemRight" valign="bottom">(?:<a class="el"[^>]*>|<b>)(~?\w+)')
INHERITED_HEADER = re.compile(r'<tr class="inherit_header ([a-z_]+?)_((?:class|struct)\w+)">.*?'
                              r'inherited from (<a class="el" href="[^"]*">.*?</a>)</td></tr>\n?', re.S)
DECLARATIONS = re.compile(r'<table class="memberdecls">\n(.*?)</table>', re.S)
SUMMARY = re.compile(r'(<div class="summary">\n)(.*?)(\s*</div>)', re.S)
ANCHOR = re.compile(r'href="#([^"]+)"')


def page_name(cls: str) -> str:
    """The file name Doxygen gives the page of orvo::<cls> (an underscore is written twice)."""
    return "classorvo_1_1" + cls.replace("_", "__")


def generated_pages(folder: str) -> set[str]:
    pages = set()
    for header in glob.glob(os.path.join(folder, "**", "*.h"), recursive=True):
        with open(header, encoding="utf-8") as f:
            pages.update(page_name(c) for c in DECLARED.findall(f.read()))
    return pages


def join_names(links: list[str]) -> str:
    return links[0] if len(links) == 1 else ", ".join(links[:-1]) + " and " + links[-1]


def trim(path: str, generated: frozenset) -> int:
    """Trims one generated class's page; the bytes it saved."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    before = len(text)
    bases: list[str] = []
    # Members the page lists from a generated base: not those its own members hide (Create,
    # Make), nor the base's constructors.
    own, hidden = set(), set()
    for m in ROW.finditer(text):
        name = NAME.search(m.group(5)) if m.group(1) == "memitem" else None
        if name and not m.group(3):
            own.add(name.group(1))
    for m in ROW.finditer(text):
        name = NAME.search(m.group(5)) if m.group(1) == "memitem" else None
        if name and m.group(3) and m.group(4) in generated:
            if name.group(1) in own or m.group(4) == page_name(name.group(1)):
                hidden.add((m.group(2), m.group(4)))

    def row(m: re.Match) -> str:
        if m.group(3) and (m.group(4) not in generated or (m.group(2), m.group(4)) in hidden):
            return ""
        return m.group(0)

    text = ROW.sub(row, text)
    # The heading of each inherited list: that of a hand-written base goes (the base is named
    # once, below), that of a generated base goes when no member of its list is left.
    remaining = {(m.group(3), m.group(4)) for m in ROW.finditer(text) if m.group(3)}

    sections: dict[str, list[str]] = {}

    def header(m: re.Match) -> str:
        if m.group(2) not in generated:
            sections.setdefault(m.group(1), []).append(m.group(3))
            return ""
        return m.group(0) if (m.group(1), m.group(2)) in remaining else ""

    text = INHERITED_HEADER.sub(header, text)
    # The bases nearest first: each section lists its bases so, but not every base has members in
    # every section; merged keeping each section's order.
    for listed in sections.values():
        for k, link in enumerate(listed):
            if link not in bases:
                later = [bases.index(b) for b in listed[k + 1:] if b in bases]
                bases.insert(min(later) if later else len(bases), link)
    # A section left with its heading alone ("Additional Inherited Members") goes.
    text = DECLARATIONS.sub(lambda m: m.group(0) if m.group(1).count("<tr") > 1 else "", text)
    if bases:
        note = (f'<p>Members inherited from {join_names(bases)} are listed on '
                f'{"its page" if len(bases) == 1 else "their pages"}.</p>\n')
        at = text.find('<table class="memberdecls">')
        if at < 0:
            at = text.find('<a name="details"')
        text = text[:at] + note + text[at:]
    # The summary at the top: links to sections still on the page, none to the list of members.
    base = os.path.basename(path)[:-len(".html")]

    def summary(m: re.Match) -> str:
        kept = []
        for link in m.group(2).split("&#124;"):
            link = link.strip()
            anchor = ANCHOR.search(link)
            if f'href="{base}-members.html"' in link or (anchor and f'id="{anchor.group(1)}"' not in text):
                continue
            kept.append(link)
        return m.group(1) + " &#124;\n".join(kept) + m.group(3)

    text = SUMMARY.sub(summary, text, count=1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    members = os.path.join(os.path.dirname(path), base + "-members.html")
    saved = before - len(text)
    if os.path.exists(members):
        saved += os.path.getsize(members)
        os.remove(members)
    return saved


def main() -> None:
    html, headers = sys.argv[1], sys.argv[2]
    generated = frozenset(generated_pages(headers))
    pages = [p for p in (os.path.join(html, g + ".html") for g in sorted(generated)) if os.path.exists(p)]
    if not pages:
        sys.exit(f"doxygen_trim: no page of a generated class in {html}")
    with ProcessPoolExecutor(max_workers=4) as pool:
        saved = sum(pool.map(trim, pages, [generated] * len(pages), chunksize=64))
    print(f"doxygen_trim: {len(pages)} schema class pages, {saved / 1e6:.0f} MB of repeated members left out")


if __name__ == "__main__":
    main()
