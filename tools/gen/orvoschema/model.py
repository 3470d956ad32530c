"""The in-memory form of a schema unit description."""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import Optional

# Families of schema classes as the description names them.
SCALAR = "scalar"      # a built-in XML Schema type over one value class of the base run-time
ABSTRACT = "abstract"  # a unit's request/response base (numbered right after the scalars by the Trading rule)
SIMPLE = "simple"      # a value over a scalar, optionally with attribute properties
COMPLEX = "complex"    # an object with child elements (and perhaps attributes)
ELEMENT = "element"    # a global element: derives from its type and adds nothing
ENUM = "enum"          # an enumeration with its value table
LIST = "list"          # the list of an element type (TXWSDLArray)
FAMILIES = (SCALAR, ABSTRACT, SIMPLE, COMPLEX, ELEMENT, ENUM, LIST)

# The built-in types and their value classes, in the fixed declaration order of every unit. A unit
# may also declare value classes of its own over one of these value classes (the Merchant Data
# unit's base64BinaryType): they keep their place after the scalar that precedes them in the
# description.
SCALAR_ORDER = [
    ("string", "TXWSDLString"), ("double", "TXWSDLDouble"), ("float", "TXWSDLFloat"),
    ("int", "TXWSDLInt"), ("integer", "TXWSDLInteger"), ("decimal", "TXWSDLDecimal"),
    ("boolean", "TXWSDLBoolean"), ("long", "TXWSDLLong"), ("dateTime", "TXWSDLDateTime"),
    ("time", "TXWSDLTime"), ("date", "TXWSDLDate"), ("duration", "TXWSDLDuration"),
    ("anyURI", "TXWSDLAnyURI"), ("token", "TXWSDLToken"), ("base64Binary", "TXWSDLBase64Binary"),
    ("positiveInteger", "TXWSDLPositiveInteger"),
]
SCALAR_BASES = dict(SCALAR_ORDER)
VALUE_CLASSES = frozenset(SCALAR_BASES.values())

# Property names that the XML reader escapes with a leading "_" (compared ignoring case).
ESCAPED_WORDS = ("tag", "type", "name", "label", "unit", "in", "program")


@dataclass
class Loc:
    file: str
    line: int

    def __str__(self) -> str:
        return f"{self.file}:{self.line}"


@dataclass
class Property:
    name: str           # registered name, with its "_" where escaped
    type_name: str      # schema name of the item type
    is_list: bool       # declared as <type>[]: the property holds the list of that type
    attr: bool          # written as an XML attribute
    loc: Loc
    type: Optional["SchemaClass"] = None   # resolved class (the list class for list properties)
    cxx: str = ""       # C++ accessor spelling


@dataclass(eq=False)  # identity: classes are compared in membership tests by the thousand
class SchemaClass:
    family: str
    name: str                       # schema name without the unit's prefix
    loc: Loc
    unit: "Unit"
    base_name: Optional[str] = None  # schema name of the base (C++ value class for scalars)
    stated_id: Optional[int] = None
    fixed: bool = False             # id stated, outside the unit's numbering rule
    open: Optional[bool] = None     # enumerations
    props: list[Property] = field(default_factory=list)
    values: list[tuple[str, Loc]] = field(default_factory=list)
    element_name: Optional[str] = None   # lists: schema name of the element type
    element: Optional["SchemaClass"] = None
    base: Optional["SchemaClass"] = None
    implicit: bool = False          # created by the unit's rule, not written in the description
    id: Optional[int] = None        # computed id

    @property
    def cxx(self) -> str:
        return self.unit.prefix + self.name

    def chain(self) -> list["SchemaClass"]:
        """This class and its schema ancestors, the class itself first."""
        out, c = [], self
        while c is not None and c not in out:
            out.append(c)
            c = c.base
        return out

    def root_family(self) -> str:
        return self.chain()[-1].family

    def all_props(self) -> list[Property]:
        """Inherited properties first, then the class's own, each in declaration order."""
        out: list[Property] = []
        for c in reversed(self.chain()):
            out.extend(c.props)
        return out

    def attrs(self) -> list[str]:
        """The full attribute list of the class: every attribute property along the chain, in order."""
        return [p.name for p in self.all_props() if p.attr]


@dataclass
class Call:
    name: str
    request: str
    response: str
    loc: Loc
    request_class: Optional[SchemaClass] = None
    response_class: Optional[SchemaClass] = None


@dataclass(eq=False)
class Unit:
    name: str = ""
    prefix: str = ""
    version: Optional[str] = None
    rule: str = ""
    rule_args: dict[str, str] = field(default_factory=dict)
    file: str = ""
    files: list[str] = field(default_factory=list)          # every description file read
    uses: list[tuple["Unit", str]] = field(default_factory=list)   # (unit, its generated header)
    classes: list[SchemaClass] = field(default_factory=list)    # description order (files, then lines)
    calls: list[Call] = field(default_factory=list)
    loc: Optional[Loc] = None
    # The highest page number the service answers for any paged call (the published schema's
    # maximum of the page input); None where the schema states none.
    page_limit: Optional[int] = None

    def non_lists(self) -> list[SchemaClass]:
        return [c for c in self.classes if c.family != LIST]

    def lists(self) -> list[SchemaClass]:
        return [c for c in self.classes if c.family == LIST]

    def by_id(self) -> list[SchemaClass]:
        return sorted(self.classes, key=lambda c: c.id)


class SchemaError(Exception):
    """Problems found in a description, each with its place."""

    def __init__(self, problems: list[str]):
        super().__init__("\n".join(problems))
        self.problems = problems
