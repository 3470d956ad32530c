// Misuse: exit status 2 and one line on stderr that names the option, value or path at fault.
#include "tests/tools/cli/cli_test.h"

namespace orvo::cli_test {
namespace {

// Turns a table of bad command lines into one test each: the row's arguments and standard input go
// to the program in a fresh scratch home, and its exit status, stderr and stdout are checked. The
// rows share no state, so their order does not affect results. A new kind of mistake needs only a
// new row in the table, as the test body is the same for them all.
struct MisuseRow {
  std::vector<std::string> args;
  // Looked for as a substring, so a row can stop before a long tail such as the list of allowed
  // values. An empty string would match any output and check nothing.
  const char* message;  // what the one line says (a part of it)
  // Rows that read no document leave this out and get the empty string. It must not be null,
  // because Run takes a std::string, which cannot be built from a null pointer.
  const char* input = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MisuseRow. With it a failing row is shown as its command line; without it GoogleTest would dump
// the bytes of the struct.
void PrintTo(const MisuseRow& r, std::ostream* os) {
  for (const auto& a : r.args) *os << a << " ";
}

// A row should hold one mistake, or rely on which is reported first, since one line is all the
// program may print. The two feed.xml rows do the latter: the test never creates that file, so
// they also hold the program to checking --type and --poll before it looks for the feed. Positions
// in JSON messages count from 1: in {"ItemID":"1",} the comma is character 14 and the brace after
// it 15, hence "column 15".
const MisuseRow kMisuse[] = {
    {{}, "A subcommand is required"},
    {{"call"}, "service is required (see orvo call --help)"},
    {{"call", "shopping", "GetSingleItem", "--bogus"}, "--bogus (see orvo call --help)"},
    {{"call", "nosuch", "X", "--loopback"}, "no service nosuch (orvo services lists them)"},
    {{"call", "shopping", "Nope", "--loopback"}, "no operation Nope in shopping"},
    {{"call", "shopping", "GetSingleItem", "Bogus=1", "--loopback"},
     "Bogus: GetSingleItemRequest has no property Bogus"},
    {{"call", "shopping", "GetSingleItem", "ItemID", "--loopback"}, "ItemID: give PATH=VALUE"},
    {{"call", "finding", "findItemsByKeywords", "paginationInput.entriesPerPage=abc", "--loopback"},
     "paginationInput.entriesPerPage: not an int: abc"},
    {{"call", "bestmatch", "findBestMatchItemDetailsByCategory", "ignoreFeatured=maybe", "--loopback"},
     "ignoreFeatured: not a boolean"},
    {{"call", "merchantdata", "EndFixedPriceItem", "WarningLevel=Medium", "--loopback"},
     "WarningLevel: not a value of WarningLevelCodeType: Medium (one of Low, High)"},
    {{"call", "finding", "findItemsByKeywords", "itemFilter(1).name=MaxPrice", "--loopback"},
     "itemFilter(1).name: index 1 of itemFilter is beyond the next item (the list has 0 items)"},
    {{"call", "finding", "findItemsByKeywords", "itemFilter(x).name=MaxPrice", "--loopback"},
     "itemFilter(x).name: bad index \"x\" of itemFilter"},
    {{"call", "finding", "findItemsByKeywords", "itemFilter.name=MaxPrice", "--loopback"},
     "itemFilter.name: itemFilter is a list: give an index, as itemFilter(0)"},
    {{"call", "finding", "findItemsByKeywords", "keywords(0)=x", "--loopback"},
     "keywords(0): keywords is not a list"},
    {{"call", "finding", "findItemsByKeywords", "paginationInput=3", "--loopback"},
     "paginationInput: an object of type PaginationInput, not a value"},
    {{"call", "shopping", "GeteBayTime", "-o", "yaml", "--loopback"}, "--output: yaml not in {xml,json,pnv}"},
    {{"call", "shopping", "GeteBayTime", "--xml", "missing.xml", "--loopback"},
     "--xml missing.xml: cannot read the file"},
    {{"call", "shopping", "GeteBayTime", "--xml", "-", "--loopback"}, "--xml -: ", "<GeteBayTimeRequest"},
    {{"call", "shopping", "GeteBayTime", "--json", "-", "--loopback"}, "--json -: not a JSON object", "[1, 2]"},
    {{"call", "shopping", "GeteBayTime", "--xml", "-", "--json", "-", "--loopback"}, "give one request document"},
    {{"call", "shopping", "GeteBayTime", "--select", "Nope", "--loopback"},
     "--select Nope: GeteBayTimeResponse has no property Nope"},
    {{"call", "shopping", "GeteBayTime", "--set", "Nope=1", "--loopback"}, "--set Nope: no such session key"},
    {{"call", "shopping", "GeteBayTime", "--set", "SiteID=x", "--loopback"}, "--set SiteID=x: not a number"},
    {{"call", "shopping", "GeteBayTime", "--transport", "pigeon", "--loopback"}, "--transport pigeon: no such transport"},
    {{"call", "shopping", "GeteBayTime", "--timeout", "0", "--loopback"}, "--timeout: seconds from 1 to 65535"},
    {{"call", "shopping", "GeteBayTime"}, "no session file"},
    {{"call", "shopping", "GeteBayTime", "--session", "sessions.ini", "--section", "Missing"},
     "has no section [Missing]"},
    {{"describe", "shopping", "NoClass"}, "no class NoClass in shopping"},
    {{"operations", "nosuch"}, "no service nosuch"},
    {{"session", "check", "--session", "missing.ini"}, "no session file missing.ini"},
    {{"session", "check", "Missing", "--session", "sessions.ini"}, "has no section [Missing]"},
    {{"bulk", "run", "missing.xml", "--type", "AddFixedPriceItem", "--loopback"}, "bulk run: no feed file missing.xml"},
    {{"bulk", "run", "feed.xml"}, "--type is required (see orvo bulk run --help)"},
    {{"bulk", "run", "feed.xml", "--type", "X", "--poll", "0"}, "--poll: Value 0 not in range 1 to 3600"},
    // Request documents are checked as pairs are: the path and the problem.
    {{"call", "trading", "GetSellerList", "--json", "-", "--loopback"},
     "--json -: Pagination.EntriesPerPage: not an int: abc", R"({"Pagination":{"EntriesPerPage":"abc"}})"},
    {{"call", "trading", "GetSellerList", "--json", "-", "--dry-run"},
     "--json -: IncludeWatchCount: not a boolean (true or false): maybe", R"({"IncludeWatchCount":"maybe"})"},
    {{"call", "trading", "GetSellerList", "--xml", "-", "--loopback"}, "--xml -: StartTimeFrom: not a date and time",
     "<GetSellerListRequest><StartTimeFrom>now</StartTimeFrom></GetSellerListRequest>"},
    {{"call", "trading", "GetItem", "--json", "-", "--loopback"}, "--json -: NoSuch: GetItemRequest has no property NoSuch",
     R"({"NoSuch":"1"})"},
    {{"call", "trading", "GetItem", "--json", "-", "--loopback"},
     "--json -: the document holds a GetUserRequest: give a GetItemRequest or its content",
     R"({"GetUserRequest":{"UserID":"u"}})"},
    {{"call", "trading", "GetItem", "--xml", "-", "--loopback"},
     "--xml -: the root element is GetUserRequest: give GetItemRequest", "<GetUserRequest/>"},
    {{"call", "trading", "GetItem", "--json", "-", "--loopback"},
     "--json -: DetailLevel(0): not a value of DetailLevelCodeType: ReturnAlll (one of ReturnAll, ",
     R"({"DetailLevel":["ReturnAlll"]})"},
    {{"call", "trading", "GetItem", "--json", "-", "--loopback"},
     "--json -: not JSON: a comma with nothing after it before \"}\" at line 1, column 15", R"({"ItemID":"1",})"},
    // --select is checked against the answer's class before anything is sent.
    {{"call", "trading", "AddItem", "Item.Title=Lamp", "--select", "ItemIDD", "--loopback"},
     "--select ItemIDD: AddItemResponse has no property ItemIDD (did you mean ItemID?)"},
    {{"call", "finding", "findItemsByKeywords", "--select", "searchResult.item.title", "--loopback"},
     "--select searchResult.item.title: item is a list: give an index, as item(0)"},
    // A name that is no property: the nearest ones, not every property.
    {{"call", "shopping", "GetSingleItem", "ItemId2=1", "--loopback"},
     "ItemId2: GetSingleItemRequest has no property ItemId2 (did you mean ItemID?)"},
    {{"call", "trading", "AddItem", "Item.Titel=x", "--loopback"},
     "Item.Titel: ItemType has no property Titel (did you mean Title?)"},
    // Commands that are none are named.
    {{"bogus"}, "no command bogus in orvo (its commands: services, operations, describe, call, session, bulk, help;"},
    {{"bulk", "bogus", "1"}, "no command bogus in orvo bulk (its commands: run, status, download, abort, summary;"},
    {{"help", "call", "bogus"}, "no command bogus in orvo call"},
};

class Misuse : public ::testing::TestWithParam<MisuseRow> {};

TEST_P(Misuse, ExitsWithTwoAndOneLineNamingTheFault) {
  const MisuseRow& r = GetParam();
  Home home;
  // Written for every row, though only those passing --session sessions.ini name it. It has no
  // section Missing, so those rows get past opening the file and fail at the section. The row with
  // neither --session nor --loopback must still say "no session file" with this file present.
  orvo::testing::WriteFile(home / "sessions.ini", "[EBAYSESSION]\nAppID=a\nShoppingUrl=http://127.0.0.1:9/\n");
  Outcome o = home.Run(r.args, r.input);
  // These are EXPECT checks, not ASSERT, so a wrong status does not hide what is wrong with the
  // message.
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
  EXPECT_TRUE(o.err.starts_with("orvo: ")) << o.err;
  // Lines counts newline characters, so the message must end with one: text without it counts as 0
  // and fails, as does a second line of usage hints, which makes 2.
  EXPECT_EQ(Lines(o.err), 1u) << o.err;
  // The size is in bytes and includes the "orvo: " prefix and the newline, leaving 313 for the
  // message. This keeps a suggestion or a list of values from growing into every property of a
  // class.
  EXPECT_LE(o.err.size(), 320u) << "a line a person reads at once";
  // Errors belong on stderr alone, so a script reading stdout gets nothing. This holds for the row
  // with no arguments too: it may not print the help there.
  EXPECT_EQ(o.out, "");
}

// Without this line the TEST_P body would never run. Tests are numbered from 0 in table order, so
// Table/Misuse.ExitsWithTwoAndOneLineNamingTheFault/0 is the row with no arguments, and a row
// inserted in the middle renumbers those after it, which matters to a filter that picks one by
// number.
INSTANTIATE_TEST_SUITE_P(Table, Misuse, ::testing::ValuesIn(kMisuse));

}  // namespace
}  // namespace orvo::cli_test
