"""C++ spellings of property accessors.

A property's accessor is its name and its setter "Set" and the name. A name that cannot be used as it
stands gets one trailing "_": an escaped schema name moves its "_" to the end (`_Name` -> `Name_()`,
since a leading underscore and a capital are reserved in C++), and a name whose accessor or setter
would meet a C++ keyword, a macro of the standard headers or a member inherited from the object
model (or another generated member of the class) becomes `<name>_()` / `Set<name>_()`. The
registered property name never changes.
"""
from __future__ import annotations

from .model import LIST, SchemaClass, SchemaError

KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
default delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline
int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch template
this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t
while xor xor_eq final override import module
""".split())

# Macros that the standard and platform headers define and a schema name could spell.
MACROS = set("""
EOF NULL BUFSIZ FILENAME_MAX FOPEN_MAX L_tmpnam TMP_MAX SEEK_SET SEEK_CUR SEEK_END EXIT_SUCCESS EXIT_FAILURE
RAND_MAX MB_CUR_MAX CHAR_BIT CHAR_MAX CHAR_MIN INT_MAX INT_MIN LONG_MAX LONG_MIN SHRT_MAX UINT_MAX ULONG_MAX
errno assert offsetof setjmp va_arg va_copy va_end va_start stdin stdout stderr EDOM ERANGE EILSEQ EINVAL
ENOENT EACCES EAGAIN EEXIST ENOMEM EPERM EINTR EIO EBADF EBUSY EFAULT ENOSPC EPIPE ETIMEDOUT SIGABRT SIGFPE
SIGILL SIGINT SIGSEGV SIGTERM SIG_DFL SIG_ERR SIG_IGN HUGE_VAL INFINITY NAN FP_NAN FP_INFINITE FP_ZERO
FP_NORMAL FP_SUBNORMAL CLOCKS_PER_SEC LC_ALL LC_COLLATE LC_CTYPE LC_MONETARY LC_NUMERIC LC_TIME WEOF
major minor makedev linux unix i386 BIG_ENDIAN LITTLE_ENDIAN BYTE_ORDER PAGE_SIZE PATH_MAX NAME_MAX
TRUE FALSE MIN MAX DEBUG NDEBUG
""".split())

# Members of the object model's classes (public and protected), by class, with the class each derives
# from. Kept by hand from base/ and platform/rtl/; a hidden member there would change the meaning of
# code that calls it on a generated class. The generated <unit>_names.cpp checks at compile time that
# no accessor meets a member of the object model, so a member added there fails the build until it
# is listed here.
_MEMBERS = {
    "TObject": (None, "kClassInfo ClassType ClassName InheritsFrom Is"),
    "TComponent": ("TObject", "Owner Name SetName Tag SetTag ComponentCount Components InsertComponent "
                   "RemoveComponent FreeNotification RemoveFreeNotification SetHolder Holder IsDesigning "
                   "SetDesigning IsDestroying Notification Destroying UserFlags OwnerSlot SetOwnerSlot "
                   "Extension ForEachOwned kDesigning kDestroying kHeldNotOwned State BeforeDestruction "
                   "SetWantsBeforeDestruction kWantsBeforeDestruction AdoptSlotChild ReleaseSlotChild IsPlainComponent"),
    "TXWSDLClass": ("TComponent", "getRTTIID Clear IsNull PropertyIsAttribute SetPropertyAsAttribute "
                    "SetAttributeAsProperty AttributeList Xmlns SetXmlns "
                    "RegisterClass GetProp SetProp CopyFrom ToUnicodeString FromUnicodeString LoadFromStream "
                    "LoadFromFile LoadFromZipFile SaveToStream SaveToFile SaveToZipFile Construct CreateByClass "
                    "kFlagIsNull kFlagValueIsXML kFlagEmptyList kFlagOwnEnumTable kFlagEncode "
                    "kFlagHoldsRegion kFlagOwnAttrs Discard TreeRegion ChildOnDemand ChildForWriting BuiltChild "
                    "ChildOrAbsent Absent IsAbsent RefuseIfAbsent kFlagAbsent NoteTakenIn OwnEnumTable SetOwnEnumTable "
                    "IsAttributeProp HasOwnAttributeList HasBaseNullTest kFlagBaseNullTest kFlagStoredText NewMember Create Make CreateInstance"),
    "TXWSDLType": ("TXWSDLClass", "GetW3CValue SetW3CValue W3CStringValue ValueIsXML SetValueIsXML RaiseIsNull "
                   "RawText StoreText TextFormIsStored"),
    "TXWSDLString": ("TXWSDLType", "GetValue SetValue Value TryGetValue"),
    "TXWSDLAnyURI": ("TXWSDLString", ""),
    "TXWSDLToken": ("TXWSDLString", ""),
    "TXWSDLDate": ("TXWSDLString", ""),
    "TXWSDLTime": ("TXWSDLString", ""),
    "TXWSDLDuration": ("TXWSDLString", "Decode Encode AddToDateTime FromDateTimeDiff CrackDurationParts "
                       "BuildDurationString"),
    "TXWSDLEnum": ("TXWSDLString", "SetEnumArray EnumCount EnumValue IsCustomValueAllowed SetEnumIndex IsEnumIndex "
                   "EnumTable EnumTableSlow ClassEnumTable"),
    "TXWSDLBoolean": ("TXWSDLType", "GetValue SetValue Value TryGetValue"),
    "TXWSDLInt": ("TXWSDLType", "GetValue SetValue Value TryGetValue"),
    "TXWSDLInteger": ("TXWSDLInt", ""),
    "TXWSDLPositiveInt": ("TXWSDLInt", ""),
    "TXWSDLPositiveInteger": ("TXWSDLInt", ""),
    "TXWSDLLong": ("TXWSDLType", "GetValue SetValue Value TryGetValue"),
    "TXWSDLSingle": ("TXWSDLType", "GetValue SetValue Value TryGetValue"),
    "TXWSDLFloat": ("TXWSDLSingle", ""),
    "TXWSDLDouble": ("TXWSDLType", "GetValue SetValue Value TryGetValue"),
    "TXWSDLDecimal": ("TXWSDLDouble", ""),
    "TXWSDLDateTime": ("TXWSDLType", "GetGMTValue SetGMTValue GetLocalValue SetLocalValue AsGMTDateTime "
                       "SetAsGMTDateTime AsLocalDateTime SetAsLocalDateTime TryGetGMTValue TryGetLocalValue "
                       "ParseW3CDateTime FormatW3CDateTime"),
    "TXWSDLStream": ("TXWSDLType", "getEncoding Encoding Value MimeType SetMimeType FileName SetFileName "
                     "LoadBinaryFromFile LoadBinaryFromStream SaveBinaryToStream SaveBinaryToFile LoadFromString"),
    "TXWSDLBase64Binary": ("TXWSDLStream", "Encode SetEncode"),
    "TXWSDLArray": ("TXWSDLClass", "Get Put New Insert Delete Last Count GetCount LastIndex Capacity SetCapacity "
                    "IsEmpty SetIsEmpty GetElementClassName ElementClass NewOfClass GetEnumerator Enumerator "
                    "iterator const_iterator basic_iterator begin end"),
}
# Members that generated classes declare themselves.
GENERATED_MEMBERS = {"kProps", "s_"}


def inherited_members(cpp_class: str) -> dict[str, str]:
    """Member name -> the object-model class that declares it, for a class and its ancestors."""
    out: dict[str, str] = {}
    c = cpp_class
    while c is not None:
        parent, names = _MEMBERS[c]
        for n in names.split():
            out.setdefault(n, c)
        c = parent
    return out


def model_base(c: SchemaClass) -> str:
    """The object-model class at the root of a schema class's chain."""
    root = c.chain()[-1]
    if root.family == "scalar":
        return root.base_name
    if root.family == "enum":
        return "TXWSDLEnum"
    if root.family == LIST:
        return "TXWSDLArray"
    return "TXWSDLClass"


def _clash(name: str, taken: dict[str, str]) -> str | None:
    for n in (name, "Set" + name):
        if n in KEYWORDS:
            return f"{n} is a C++ keyword"
        if n in MACROS:
            return f"{n} is a macro of the standard headers"
        if n in taken:
            return f"{n} is a member of {taken[n]}"
    return None


def assign_accessors(classes: list[SchemaClass]) -> list[str]:
    """Gives every property its C++ spelling; returns a note per renamed property. Raises SchemaError
    when no legal spelling is free."""
    notes: list[str] = []
    problems: list[str] = []
    done: set[int] = set()

    def run(c: SchemaClass) -> None:
        if id(c) in done:
            return
        done.add(id(c))
        if c.base is not None:
            run(c.base)
        taken = inherited_members(model_base(c))
        taken.update({n: "the generated class" for n in GENERATED_MEMBERS})
        for a in c.chain()[1:]:
            for p in a.props:
                taken[p.cxx] = a.cxx
                taken["Set" + p.cxx] = a.cxx
        for p in c.props:
            bare = p.name[1:] if p.name.startswith("_") else p.name
            why = _clash(bare, taken)
            if p.name.startswith("_") or why:
                p.cxx = bare + "_"
                again = _clash(p.cxx, taken)
                if again:
                    problems.append(f"{p.loc}: error: property '{p.name}' of {c.cxx} has no free C++ spelling: {again}")
                if why and not p.name.startswith("_"):
                    notes.append(f"{p.loc}: note: {c.cxx}.{p.name} is spelled {p.cxx}() / Set{p.cxx}(): {why}")
            else:
                p.cxx = bare
            taken[p.cxx] = c.cxx
            taken["Set" + p.cxx] = c.cxx

    for c in classes:
        run(c)
    if problems:
        raise SchemaError(problems)
    return notes
