"""The schema generator on small descriptions: the numbering rules, the checks that fail a build,
accessor renaming and the generated files."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.environ.get("ORVO_SCHEMAGEN") or os.path.join(HERE, "..", "..", "..", "tools", "gen", "schemagen.py")
sys.dont_write_bytecode = True  # the modules live in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(GEN)))

from orvoschema.model import SchemaError  # noqa: E402
from orvoschema.pipeline import build_unit  # noqa: E402

SOA_HEAD = "unit T\nprefix TT_\nrule soa base=100\n"
TRADING_HEAD = "unit T\nprefix TT_\nrule trading\n"
D = textwrap.dedent


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Workspace(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run_gen(self, unit, *args):
        return subprocess.run([sys.executable, GEN, unit, *args], capture_output=True, text=True)

    def build(self, text, name="t.unit"):
        return build_unit(self.write(name, text))

    def problems(self, text):
        with self.assertRaises(SchemaError) as cm:
            self.build(text)
        return "\n".join(cm.exception.problems)


class StatedIdsFailTheBuild(Workspace):
    def test_a_computed_id_that_differs_from_the_stated_one_fails_and_writes_nothing(self):
        unit = self.write("t.unit", SOA_HEAD + "scalar string : TXWSDLString @100\nscalar double : TXWSDLDouble @103\n")
        out = os.path.join(self.dir, "out")
        r = self.run_gen(unit, "--header", "x/T.h", "--out", out)
        self.assertEqual(r.returncode, 1)
        self.assertIn("t.unit:5: error: computed id 102 of TT_double differs from the stated id 103", r.stderr)
        self.assertFalse(os.path.exists(out))

    def test_stated_ids_that_agree_pass(self):
        unit = self.write("t.unit", SOA_HEAD + "scalar string : TXWSDLString @100\nscalar double : TXWSDLDouble @102\n")
        r = self.run_gen(unit, "--check")
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_a_wrong_list_id_under_the_trading_rule_fails(self):
        p = self.problems(TRADING_HEAD + D("""\
            scalar string : TXWSDLString
            complex A
              Names string[]
            list string @3
            """))
        self.assertIn("computed id 2 of TT_string_Array differs from the stated id 3", p)


class SoaRule(Workspace):
    def test_the_synthetic_unit_is_numbered_and_registered_by_the_walk(self):
        b = build_unit(os.path.join(HERE, "data", "SyntheticAPI.unit"))
        ids = {c.name: c.id for c in b.unit.classes}
        self.assertEqual(ids["string"], 19200)
        self.assertEqual(ids["string_Array"], 19201)
        self.assertEqual(ids["token"], 19208)            # scalars in table order, not description order
        self.assertEqual(ids["SearchItem"], 19218)       # placed before BestSearchItem, which derives from it
        self.assertEqual(ids["BestSearchItem"], 19220)
        self.assertEqual(ids["FindItemsRequestType"], 19232)  # base before its element class
        self.assertEqual(ids["FindItemsRequest"], 19234)
        self.assertEqual(ids["GeteBayTimeRequest"], 19240)    # case ignored
        reg = [c.name for c in b.registration]
        self.assertEqual(len(reg), 26)
        self.assertEqual(reg[22:], ["string_Array", "ErrorType_Array", "SearchItem_Array", "ErrorParameterType_Array"])

    def test_the_trading_rule_orders_the_same_lists_by_first_use_only(self):
        text = read(os.path.join(HERE, "data", "SyntheticAPI.unit"))
        text = text.replace("rule soa base=19200", "rule trading")
        for stated in ("@19200", "@19202", "@19234", "@19218"):
            text = text.replace(" " + stated, "")
        text += "".join(f"list {t}\n" for t in ("string", "ErrorType", "ErrorParameterType", "SearchItem"))
        b = self.build(text)
        reg = [c.name for c in b.registration]
        # Under the Trading rule the classes keep their own (different) ids and the walk has no own-list step.
        self.assertEqual(reg[-4:], ["ErrorType_Array", "ErrorParameterType_Array", "string_Array", "SearchItem_Array"])

    def test_under_soa_lists_are_implied(self):
        self.assertIn("every type has its list", self.problems(SOA_HEAD + "scalar string : TXWSDLString\nlist string\n"))

    def test_the_base_argument_is_required(self):
        self.assertIn("rule soa needs base=", self.problems("unit T\nprefix TT_\nrule soa\n"))


class TradingRule(Workspace):
    UNIT = TRADING_HEAD + D("""\
        scalar int : TXWSDLInt
        scalar string : TXWSDLString
        abstract Req
          Detail Code[]
        abstract Resp
          Errors Err[]
        complex zeta
          Names string[]
        complex Alpha
          Errs Err[]
        complex DoThingRequestType : Req
          Things Thing[]
        element DoThingRequest : DoThingRequestType
        complex DoThingRequestContainerType
        complex Err
          Params Param[]
        complex Param
        complex Thing
        element Creds : HeaderType
        complex HeaderType
        enum Code closed
          A
          B
        list Thing
        list string
        list Param
        list Code
        list Err
        complex Late : Req @900 fixed
        """)

    def test_ids_follow_the_sort_with_types_before_their_element_classes(self):
        b = self.build(self.UNIT)
        order = [c.name for c in sorted(b.unit.classes, key=lambda c: c.id) if c.family != "list"]
        self.assertEqual(order, ["string", "int", "Req", "Resp", "Alpha", "Code", "Creds", "DoThingRequestType",
                                 "DoThingRequest", "DoThingRequestContainerType", "Err", "HeaderType", "Param",
                                 "Thing", "zeta", "Late"])

    def test_list_ids_walk_per_call_types_then_pinned_then_the_rest_in_ordinal_order(self):
        b = self.build(self.UNIT)
        lists = [c.name for c in sorted(b.unit.lists(), key=lambda c: c.id)]
        # DoThingRequestType first; then Req and Resp (the default pins); then Alpha, Err, ..., zeta.
        self.assertEqual(lists, ["Thing_Array", "Code_Array", "Err_Array", "Param_Array", "string_Array"])
        self.assertEqual(b.unit.lists()[0].id, 15)

    def test_registration_is_id_order_then_lists_by_first_use_then_fixed_classes(self):
        b = self.build(self.UNIT)
        reg = [c.name for c in b.registration]
        self.assertEqual(reg[:15], [c.name for c in sorted(b.unit.non_lists(), key=lambda c: c.id)][:15])
        self.assertEqual(reg[15:], ["Code_Array", "Err_Array", "Thing_Array", "Param_Array", "string_Array", "Late"])

    def test_pinned_classes_change_the_list_order(self):
        b = self.build(self.UNIT.replace("rule trading", "rule trading list-order-pinned=Err,Req,Resp"))
        lists = [c.name for c in sorted(b.unit.lists(), key=lambda c: c.id)]
        self.assertEqual(lists, ["Thing_Array", "Param_Array", "Code_Array", "Err_Array", "string_Array"])

    def test_an_unused_list_is_refused(self):
        self.assertIn("is the type of no property", self.problems(self.UNIT + "list int\n"))


class ListBlockRule(Workspace):
    # Types get base + i; the lists take the ids after them, numbered by a walk that starts with the
    # stated head and goes on in ordinal name order; registration walks the types in id order.
    UNIT = D("""\
        unit T
        prefix TT_
        rule listblock base=500 list-walk-head=Root,Req
        scalar string : TXWSDLString
        scalar base64Binary : TXWSDLBase64Binary
        scalar base64BinaryType : TXWSDLBase64Binary
        scalar int : TXWSDLInt
        abstract Req
          Notes string[]
        complex Root
          Items Item[]
          Codes Code[]
        complex Item
          Ints int[]
          Notes string[]
        complex apple
          Codes Code[]
        element RootElement : Root
        enum Code open
          A
        list Item
        list Code
        list string
        list int
        """)

    def test_types_are_numbered_one_apart_with_own_value_classes_in_place_and_lists_after_them(self):
        b = self.build(self.UNIT)
        order = [c.name for c in sorted(b.unit.non_lists(), key=lambda c: c.id)]
        # Built-in scalars in table order (int before base64Binary); the unit's own value class stays
        # after the scalar it follows in the description; then the rest ignoring case.
        self.assertEqual(order, ["string", "int", "base64Binary", "base64BinaryType", "apple", "Code", "Item",
                                 "Req", "Root", "RootElement"])
        self.assertEqual([c.id for c in sorted(b.unit.non_lists(), key=lambda c: c.id)], list(range(500, 510)))
        lists = [(c.name, c.id) for c in sorted(b.unit.lists(), key=lambda c: c.id)]
        # Root and Req first, then Item, apple, ... in ordinal order (capitals first).
        self.assertEqual(lists, [("Item_Array", 510), ("Code_Array", 511), ("string_Array", 512), ("int_Array", 513)])

    def test_registration_is_the_types_in_id_order_then_the_lists_by_first_use_in_that_order(self):
        b = self.build(self.UNIT)
        reg = [c.name for c in b.registration]
        self.assertEqual(reg[:10], [c.name for c in sorted(b.unit.non_lists(), key=lambda c: c.id)])
        self.assertEqual(reg[10:], ["Code_Array", "int_Array", "string_Array", "Item_Array"])

    def test_an_unused_list_and_an_unknown_head_class_are_refused(self):
        self.assertIn("is the type of no property", self.problems(self.UNIT + "list Req\n"))
        self.assertIn("list-walk-head names the unknown class 'Nope'",
                      self.problems(self.UNIT.replace("list-walk-head=Root,Req", "list-walk-head=Root,Nope")))
        self.assertIn("rule listblock needs base=", self.problems("unit T\nprefix TT_\nrule listblock\n"))


class StatedRule(Workspace):
    def test_registration_follows_the_description_and_every_id_is_stated(self):
        b = self.build("unit T\nprefix TT_\nrule stated\nscalar string : TXWSDLString @7\n"
                       "complex B @5\n  S string\ncomplex A @6\n")
        self.assertEqual([(c.name, c.id) for c in b.registration], [("string", 7), ("B", 5), ("A", 6)])
        self.assertIn("every class states its id", self.problems("unit T\nprefix TT_\nrule stated\ncomplex A\n"))

    def test_ids_clash_with_a_used_unit(self):
        self.write("base.unit", "unit Base\nprefix TB_\nrule stated\nscalar string : TXWSDLString @10\n")
        p = self.problems("unit T\nprefix TT_\nrule stated\nuses base.unit as x/Base.h\ncomplex A @10\n  S string\n")
        self.assertIn("id 10 of TT_A is already held by TB_string", p)

    def test_types_resolve_across_used_units(self):
        self.write("base.unit", "unit Base\nprefix TB_\nrule stated\nscalar string : TXWSDLString @10\n"
                   "abstract Req @11\n  M string\n")
        b = self.build("unit T\nprefix TT_\nrule stated\nuses base.unit as x/Base.h\n"
                       "complex EReq : Req @20\n  P string\n")
        c = b.unit.classes[0]
        self.assertEqual(c.base.cxx, "TB_Req")
        self.assertEqual(c.props[0].type.cxx, "TB_string")
        self.assertEqual([p.name for p in c.all_props()], ["M", "P"])


class Checks(Workspace):
    CASES = [
        ("unknown property type", "complex A\n  X Nope\n", "unknown type 'Nope'"),
        ("unknown base", "complex A : Nope\n", "unknown base type 'Nope'"),
        ("list of an unknown type", "complex A\n  X Nope[]\n", "unknown type 'Nope'"),
        ("class repeated ignoring case", "complex Foo\ncomplex foo\n", "repeats TT_Foo"),
        ("property repeated ignoring case", "complex A\n  X string\n  x string\n", "repeats 'X'"),
        ("inherited property repeated", "complex A\n  X string\ncomplex B : A\n  X string\n", "repeats 'X'"),
        ("endless creation", "complex A\n  B B\ncomplex B\n  A A\n", "would never end"),
        ("endless through a base", "complex A : B\ncomplex B\n  A A\n", "would never end"),
        ("derives from itself", "complex A : B\ncomplex B : A\n", "derives from itself"),
        ("escape missing", "complex A\n  Name string\n", "is written '_Name'"),
        ("escape not restored", "complex A\n  _Foo string\n", "cannot keep its '_'"),
        ("simple type child element", "simple S : string\n  X string\n", "must be an attribute"),
        ("simple over complex", "complex C\nsimple S : C\n", "derives from a scalar or simple type"),
        ("repeated value", "enum E open\n  A\n  A\n", "value 'A' of TT_E repeats"),
        ("enumeration without values", "enum E open\n", "at least one value"),
        ("enumeration without flag", "enum E\n  A\n", "is 'open' or 'closed'"),
        ("bad value", "enum E open\n  A-B\n", "one identifier"),
        ("list type spelled as a class", "complex A\n  L string_Array\n", "written 'string[]'"),
        ("element with fields", "complex C\nelement E : C\n  X string\n", "adds no properties"),
        ("scalar with the wrong value class", "scalar double : TXWSDLString\n", "derives from TXWSDLDouble"),
        ("unknown value class", "scalar money : TXWSDLMoney\n", "TXWSDLMoney is not a value class"),
        ("fixed without id", "complex A fixed\n", "states its id"),
        ("id beyond the cache", "complex A @20000 fixed\n", "outside 0 to 19999"),
        ("unknown directive", "struct A\n", "unknown directive 'struct'"),
        ("bad property line", "complex A\n  X\n", "a property line is"),
        ("member without entry", "call Go A B\n  X string\n", "belongs to a class entry"),
        ("unknown call root", "call Go GoRequest GoResponse\n", "unknown call root 'GoRequest'"),
    ]

    def test_each_problem_is_reported_with_its_place(self):
        for what, body, expected in self.CASES:
            with self.subTest(what):
                p = self.problems(SOA_HEAD + "scalar string : TXWSDLString\n" + body)
                self.assertIn(expected, p)
                self.assertRegex(p, r"t\.unit:\d+: error: ")

    def test_unknown_rule_and_argument(self):
        self.assertIn("unknown rule 'alpha'", self.problems("unit T\nprefix TT_\nrule alpha\n"))
        self.assertIn("takes no argument 'x'", self.problems("unit T\nprefix TT_\nrule trading x=1\n"))

    def test_missing_include(self):
        self.assertIn("cannot read", self.problems("unit T\nprefix TT_\nrule stated\ninclude nope.schema\n"))


class Accessors(Workspace):
    def test_clashing_names_are_renamed_and_noted(self):
        unit = self.write("t.unit", SOA_HEAD + D("""\
            scalar string : TXWSDLString
            complex A
              Clear string
              Prop string
              Count string
              _Name string
            simple S : string
              Value string attr
            """))
        r = self.run_gen(unit, "--check")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("TT_A.Clear is spelled Clear_() / SetClear_(): Clear is a member of TXWSDLClass", r.stdout)
        self.assertIn("TT_A.Prop is spelled Prop_() / SetProp_(): SetProp is a member of TXWSDLClass", r.stdout)
        self.assertIn("TT_S.Value is spelled Value_() / SetValue_(): Value is a member of TXWSDLString", r.stdout)
        self.assertNotIn("TT_A.Count", r.stdout)
        self.assertNotIn("_Name", r.stdout)  # escaped names move their "_" by rule, without a note
        b = build_unit(unit)
        self.assertEqual([p.cxx for p in b.unit.classes[1].props], ["Clear_", "Prop_", "Count", "Name_"])

    def test_an_inherited_accessor_is_not_hidden(self):
        b = self.build(SOA_HEAD + "scalar string : TXWSDLString\ncomplex A\n  Foo string\n"
                                  "complex B : A\n  SetFoo string\n")
        self.assertEqual(b.unit.classes[2].props[0].cxx, "SetFoo_")


class GeneratedFiles(Workspace):
    def test_every_file_says_it_is_generated_and_the_depfile_lists_the_inputs(self):
        self.write("more.schema", "complex B\n  S string\n")
        unit = self.write("t.unit", SOA_HEAD + "include more.schema\nscalar string : TXWSDLString\n")
        out = os.path.join(self.dir, "gen")
        dep = os.path.join(self.dir, "t.d")
        r = self.run_gen(unit, "--header", "x/T.h", "--out", out, "--shards", "3", "--depfile", dep,
                         "--source-root", self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        names = sorted(os.listdir(os.path.join(out, "x")))
        self.assertEqual(names, ["T.h", "T_names.cpp", "T_register.cpp", "T_shard00.cpp", "T_shard01.cpp", "T_shard02.cpp"])
        for n in names:
            with open(os.path.join(out, "x", n), encoding="utf-8") as f:
                first = f.readline()
            self.assertTrue(first.startswith("// Generated by tools/gen/schemagen.py from t.unit; do not edit"), first)
        deps = read(dep)
        self.assertIn(os.path.join(self.dir, "more.schema"), deps)
        self.assertIn("schemagen.py", deps)

    def test_the_header_documents_every_class_and_property_for_the_api_reference(self):
        unit = self.write("t.unit", SOA_HEAD + D("""\
            scalar string : TXWSDLString
            enum Mode open
              Fast
              Slow
            complex Box
              Title string
              Tags string[]
              Kind Mode attr
            """))
        out = os.path.join(self.dir, "gen")
        r = self.run_gen(unit, "--header", "x/T.h", "--out", out, "--shards", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        header = read(os.path.join(out, "x", "T.h"))
        for line in (
                '/// Schema enumeration Mode (id ',
                '/// "Fast" "Slow"',
                '  /// Property Title (element): TT_string; built on first use, null until set or read.',
                '  /// Property Tags (element): list TT_string_Array of TT_string;',
                '  /// Property Kind (attribute): TT_Mode (enumeration);',
                ': the items of TT_string.'):
            with self.subTest(line):
                self.assertIn(line, header)
        # Each comment line stands right above its declaration.
        self.assertRegex(header, r"/// Schema complex type Box \(id \d+\)\.\nclass TT_Box ")
        self.assertRegex(header, r"/// Property Title [^\n]*\n  const TT_string\* Title\(\) const;\n  TT_string\* Title\(\);")
        self.assertRegex(header, r"\n  /// Sets property Title to v: [^\n]*\n  void SetTitle\(TT_string\* v\);")


ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(GEN)), "..", ".."))
PAGED_HEAD = SOA_HEAD + D("""\
    scalar string : TXWSDLString
    scalar int : TXWSDLInt
    scalar boolean : TXWSDLBoolean
    complex Pagination
      EntriesPerPage int
      PageNumber int
    complex PaginationResult
      TotalNumberOfPages int
    complex Thing
      Id string
    complex ThingArray
      Thing Thing[]
    """)


def rows_of(unit_path):
    from orvoschema.paging import paged_calls
    rows, notes = paged_calls(build_unit(unit_path).unit)
    return rows, notes


class PagedCalls(Workspace):
    def rows(self, text):
        return rows_of(self.write("t.unit", PAGED_HEAD + D(text)))

    def test_a_page_input_with_a_count_in_the_answer_makes_a_row_with_its_items(self):
        rows, notes = self.rows("""\
            complex ListReq
              Pagination Pagination
            complex ListResp
              PaginationResult PaginationResult
              HasMoreThings boolean
              ThingArray ThingArray
            call List ListReq ListResp
            """)
        self.assertEqual([(r.call, r.lane, r.page, r.total, r.more, r.items, r.item_class.cxx) for r in rows],
                         [("List", "", "Pagination.PageNumber", "PaginationResult.TotalNumberOfPages",
                           "HasMoreThings", "ThingArray.Thing", "TT_Thing")])
        self.assertEqual(notes, [])

    def test_containers_make_one_row_each_and_a_lane_the_answer_cannot_end_is_noted(self):
        rows, notes = self.rows("""\
            complex Lane
              Include boolean
              Pagination Pagination
            complex PagedThings
              ThingArray ThingArray
              PaginationResult PaginationResult
            complex Summary
              Count int
            complex MineReq
              Active Lane
              Sold Lane
              Totals Lane
            complex MineResp
              Totals Summary
              Active PagedThings
              Sold PagedThings
            call Mine MineReq MineResp
            """)
        self.assertEqual([(r.lane, r.page, r.total, r.items) for r in rows], [
            ("Active", "Active.Pagination.PageNumber", "Active.PaginationResult.TotalNumberOfPages",
             "Active.ThingArray.Thing"),
            ("Sold", "Sold.Pagination.PageNumber", "Sold.PaginationResult.TotalNumberOfPages", "Sold.ThingArray.Thing")])
        self.assertEqual(notes, ["Mine: Totals.Pagination.PageNumber: the answer holds no page count, more-flag or "
                                 "list for it: not a paged call"])

    def test_a_page_input_in_a_list_is_entered_through_its_first_item(self):
        rows, _ = self.rows("""\
            complex Search
              Pagination Pagination
            complex Found
              PaginationResult PaginationResult
              Thing Thing[]
            complex FindReq
              Search Search[]
            complex FindResp
              Found Found[]
            call Find FindReq FindResp
            """)
        self.assertEqual([(r.lane, r.page, r.total, r.items) for r in rows],
                         [("Search(0)", "Search(0).Pagination.PageNumber", "Found(0).PaginationResult.TotalNumberOfPages",
                           "Found(0).Thing")])

    def test_an_answer_without_a_count_but_with_items_makes_a_row_the_walk_ends_at_a_short_page(self):
        rows, notes = self.rows("""\
            complex MsgReq
              Pagination Pagination
            complex MsgResp
              ThingArray ThingArray
            call Msg MsgReq MsgResp
            """)
        self.assertEqual([(r.total, r.more, r.items) for r in rows], [(None, None, "ThingArray.Thing")])
        self.assertIn("a walk ends at the first page with fewer items", notes[0])

    def test_no_page_input_or_a_page_input_of_another_kind_is_no_paged_call(self):
        rows, _ = self.rows("""\
            complex AReq
              PageNumber string
            complex BReq
              Count int
            complex Resp
              PaginationResult PaginationResult
            call A AReq Resp
            call B BReq Resp
            """)
        self.assertEqual(rows, [])

    def test_page_limit_is_stated_once_and_goes_into_every_row(self):
        rows, _ = rows_of(self.write("t.unit", PAGED_HEAD.replace("rule soa base=100\n",
                                                                  "rule soa base=100\npage-limit 100\n") + D("""\
            complex ListReq
              Pagination Pagination
            complex ListResp
              PaginationResult PaginationResult
            call List ListReq ListResp
            """)))
        self.assertEqual([r.limit for r in rows], [100])
        self.assertIn("'page-limit' stands once", self.problems(SOA_HEAD + "page-limit 5\npage-limit 6\n"))
        self.assertIn("expected 'page-limit <n>'", self.problems(SOA_HEAD + "page-limit 0\n"))

    def test_the_header_gives_each_paged_request_its_rows_and_the_registration_the_table(self):
        unit = self.write("t.unit", PAGED_HEAD + D("""\
            complex ListReq
              Pagination Pagination
            complex ListResp
              PaginationResult PaginationResult
              ThingArray ThingArray
            call List ListReq ListResp
            """))
        out = os.path.join(self.dir, "gen")
        r = self.run_gen(unit, "--header", "x/T.h", "--out", out, "--shards", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        header = read(os.path.join(out, "x", "T.h"))
        self.assertIn("#include <orvo/base/model/orvo_paged_calls.h>", header)
        self.assertIn("extern const TPagedCallInfo T_PagedCalls[1];", header)
        self.assertIn("struct TPagedCallOf<TT_ListReq> {\n  static constexpr TPagedCalls kRows{&T_PagedCalls[0], 1};\n"
                      "  using Item = TT_Thing;\n};", header)
        reg = read(os.path.join(out, "x", "T_register.cpp"))
        self.assertIn('{"List", "", "Pagination.PageNumber", "PaginationResult.TotalNumberOfPages", nullptr,\n'
                      '     "ThingArray.Thing", &TT_Thing::kClassInfo, 0},', reg)


class PagedCallsOfTheServices(unittest.TestCase):
    """The table of every unit of the build: how many calls each pages, and a few known rows."""

    @classmethod
    def setUpClass(cls):
        import glob
        cls.rows = {}
        for path in sorted(glob.glob(os.path.join(ROOT, "apis", "*", "schema", "*.unit"))):
            rows, notes = rows_of(path)
            cls.rows[os.path.basename(path)[:-5]] = (rows, notes)

    def test_the_paged_calls_of_each_unit(self):
        counts = {name: (len({r.call for r in rows}), len(rows)) for name, (rows, _) in self.rows.items()}
        self.assertEqual(counts, {
            "ORVOAPI": (0, 0), "eBayBestMatchAPI": (1, 1), "eBayBulkDataAPI": (0, 0),
            "eBayBusinessPoliciesMgtAPI": (0, 0), "eBayClientAlertAPI": (0, 0), "eBayFeedbackAPI": (0, 0),
            "eBayFileTransferAPI": (0, 0), "eBayFindingAPI": (6, 6), "eBayMerchandisingAPI": (0, 0),
            "eBayMerchantDataAPI": (0, 0), "eBayProductAPI": (3, 3), "eBayProductMetaAPI": (0, 0),
            "eBayRelatedItemsMgtAPI": (0, 0), "eBayResolutionCaseMgtAPI": (1, 1), "eBayReturnMgtAPI": (1, 1),
            "eBayShoppingAPI": (1, 1), "eBayTradingAPI": (13, 22)})

    def row(self, unit, call, lane=""):
        return next(r for r in self.rows[unit][0] if r.call == call and r.lane == lane)

    def test_known_rows(self):
        def fields(r):
            return (r.page, r.total, r.more, r.items, r.item_class.cxx, r.limit)
        cases = [
            ("eBayTradingAPI", "GetSellerList", "", ("Pagination.PageNumber", "PaginationResult.TotalNumberOfPages",
                                                     "HasMoreItems", "ItemArray.Item", "TeBayT_ItemType", None)),
            ("eBayTradingAPI", "GetOrders", "", ("Pagination.PageNumber", "PaginationResult.TotalNumberOfPages",
                                                 "HasMoreOrders", "OrderArray.Order", "TeBayT_OrderType", None)),
            ("eBayTradingAPI", "GetMyeBaySelling", "ActiveList",
             ("ActiveList.Pagination.PageNumber", "ActiveList.PaginationResult.TotalNumberOfPages", None,
              "ActiveList.ItemArray.Item", "TeBayT_ItemType", None)),
            ("eBayTradingAPI", "GetMyMessages", "", ("Pagination.PageNumber", None, None, "Messages.Message",
                                                     "TeBayT_MyMessagesMessageType", None)),
            ("eBayFindingAPI", "findItemsAdvanced", "", ("paginationInput.pageNumber", "paginationOutput.totalPages",
                                                         None, "searchResult.item", "TeBayF_SearchItem", 100)),
            ("eBayProductAPI", "findProducts", "productSearch(0)",
             ("productSearch(0).paginationInput.pageNumber", "productSearchResult(0).paginationOutput.totalPages", None,
              "productSearchResult(0).products", "TeBayP_Product", 100)),
            ("eBayShoppingAPI", "FindProducts", "", ("PageNumber", None, "MoreResults", "Product",
                                                     "TeBayS_CatalogProductType", None)),
            ("eBayResolutionCaseMgtAPI", "getUserCases", "", ("paginationInput.pageNumber", "paginationOutput.totalPages",
                                                              None, "cases.caseSummary", "TeBayRCM_CaseSummaryType", None)),
            ("eBayReturnMgtAPI", "getUserReturns", "", ("paginationInput.pageNumber", "paginationOutput.totalPages",
                                                        None, "returns", "TeBayRM_ReturnSummaryType", None)),
        ]
        for unit, call, lane, want in cases:
            with self.subTest(call=call, lane=lane):
                self.assertEqual(fields(self.row(unit, call, lane)), want)
        self.assertEqual([r.lane for r in self.rows["eBayTradingAPI"][0] if r.call == "GetMyeBaySelling"],
                         ["ScheduledList", "ActiveList", "SoldList", "UnsoldList"])

    def test_page_inputs_no_answer_can_end_are_noted(self):
        notes = self.rows["eBayTradingAPI"][1]
        self.assertEqual([n.split(":")[0] + ":" + n.split(":")[1] for n in notes],
                         ["GetMyMessages: Pagination.PageNumber", "GetMyeBayBuying: BuyingSummary.Pagination.PageNumber",
                          "GetMyeBaySelling: SellingSummary.Pagination.PageNumber"])


if __name__ == "__main__":
    unittest.main()
