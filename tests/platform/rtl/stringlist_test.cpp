/*
 * Puts TStringList and the free function ExtractStrings through joining and splitting text,
 * positional edits, lookup, attached objects and index errors. Each test builds its own lists, so
 * no state passes from one to the next. The tests of splitting flatten the result with Lines and
 * compare whole vectors. Tables of cases run in one loop that prints the input or the call on a
 * mismatch, so one bad row does not hide the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <orvo/platform/rtl/stringlist.h>

namespace orvo {
namespace {

// Attached objects are dropped here, so equal results say nothing about them.
std::vector<std::string> Lines(const TStringList& l) {
  std::vector<std::string> v;
  for (const auto& [s, o] : l) v.push_back(s);
  return v;
}

TEST(StringList, TextEndsEveryLineWithCrLf) {
  TStringList l;
  EXPECT_EQ(l.Text(), "");
  l.Add("Content-Type: text/xml");
  EXPECT_EQ(l.Text(), "Content-Type: text/xml\r\n");
  l.Add("");
  l.Add("X: 1");
  EXPECT_EQ(l.Text(), "Content-Type: text/xml\r\n\r\nX: 1\r\n");
}

TEST(StringList, InsertAtZeroPutsTheLineFirst) {
  TStringList l;
  l.Add("b");
  l.Add("c");
  l.Insert(0, "Accept-Encoding: gzip");
  // Three lines are held by now, so 3 equals the count and is still a valid place to insert.
  l.Insert(3, "d");  // at the end
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Strings(0), "Accept-Encoding: gzip");
  EXPECT_EQ(l.Strings(3), "d");
  EXPECT_EQ(l.Text(), "Accept-Encoding: gzip\r\nb\r\nc\r\nd\r\n");
}

TEST(StringList, AddReturnsTheIndexAndKeepsTheObject) {
  TStringList l;
  // The list stores only this local's address, so the test relies on Delete and Clear not freeing
  // attached objects.
  TStringList attached;
  EXPECT_EQ(l.Add("a"), 0);
  EXPECT_EQ(l.Add("a", &attached), 1);  // duplicates allowed
  EXPECT_EQ(l.Objects(0), nullptr);
  EXPECT_EQ(l.Objects(1), &attached);
  EXPECT_EQ(l.IndexOf("a"), 0);
  EXPECT_EQ(l.IndexOf("A"), -1);
  // With the first "a" overwritten, the search reaches the duplicate at 1.
  l.SetStrings(0, "z");
  EXPECT_EQ(l.IndexOf("a"), 1);
  // Later entries move down together with their objects: &attached goes from index 1 to 0.
  l.Delete(0);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Objects(0), &attached);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, IndexErrorsNameTheIndex) {
  TStringList l;
  l.Add("only");
  struct Case {
    const char* what;
    int index;
    // Lambdas without captures convert to this plain function pointer, which lets calls with
    // different arguments share one table.
    void (*call)(TStringList&, int);
  } cases[] = {
      {"Strings", 1, [](TStringList& x, int i) { (void)x.Strings(i); }},
      {"Strings", -1, [](TStringList& x, int i) { (void)x.Strings(i); }},
      {"SetStrings", 1, [](TStringList& x, int i) { x.SetStrings(i, "v"); }},
      {"Objects", 5, [](TStringList& x, int i) { (void)x.Objects(i); }},
      {"Delete", 1, [](TStringList& x, int i) { x.Delete(i); }},
      {"Delete", -2, [](TStringList& x, int i) { x.Delete(i); }},
      {"Insert", 2, [](TStringList& x, int i) { x.Insert(i, "v"); }},
      {"Insert", -1, [](TStringList& x, int i) { x.Insert(i, "v"); }},
  };
  for (const Case& c : cases) {
    try {
      c.call(l, c.index);
      ADD_FAILURE() << c.what << " " << c.index;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(c.index) + ")") << c.what;
    }
  }
  // All rows ran on the same list, so this shows that a refused call changes nothing. Insert is
  // refused from 2 rather than 1, because 1 would append.
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Strings(0), "only");
}

// CR LF is one break but LF CR is two, hence the empty line in the last row. A break at the end
// closes its line without opening another.
TEST(StringList, SetTextSplitsAtEveryLineBreakForm) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    TStringList l;
    // This line must be gone afterwards: SetText replaces the content.
    l.Add("old");
    l.SetText(c.text);
    EXPECT_EQ(Lines(l), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(StringList, TextRoundTripsThroughSetText) {
  TStringList l;
  for (const char* s : {"first", "", "  spaced  ", "last"}) l.Add(s);
  TStringList back;
  back.SetText(l.Text());
  EXPECT_EQ(Lines(back), Lines(l));
}

// The splitter the package lists and folder lists go through: separators, CR and LF split;
// leading blanks of a piece are skipped; empty pieces are dropped; quotes group nothing.
TEST(StringList, ExtractStringsSplitsSkipsLeadingBlanksAndDropsEmptyPieces) {
  struct Case {
    const char* separators;
    const char* blanks;
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {";", " ", "a.so,x;b.so,y;c.so,z", {"a.so,x", "b.so,y", "c.so,z"}},
      {",", " ", "a.so,x", {"a.so", "x"}},
      {";", " ", "a; b;  c", {"a", "b", "c"}},
      {";", " ", "a ;b", {"a ", "b"}},                   // trailing blanks stay
      {";", " \t", " \t a", {"a"}},
      {";", " ", ";;a;;;b;", {"a", "b"}},                // empty pieces dropped
      {";", " ", "a;   ;b", {"a", "b"}},                 // a piece of blanks only is empty
      {";", " ", "", {}},
      {";", " ", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},  // CR and LF split as well
      {";", " ", "\"a;b\";'c;d'", {"\"a", "b\"", "'c", "d'"}},
      {";,", "", "a,b;c", {"a", "b", "c"}},
      {"", "", "a b", {"a b"}},
  };
  for (const Case& c : cases) {
    TStringList l;
    // Stays in front of the pieces, because ExtractStrings appends to the list.
    l.Add("kept");
    int added = ExtractStrings(c.separators, c.blanks, c.text, l);
    std::vector<std::string> expect{"kept"};
    expect.insert(expect.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(Lines(l), expect) << testing::PrintToString(c.text);
    // The result counts only the new pieces: "a.so,x" split at the comma gives 2 while the list
    // holds 3.
    EXPECT_EQ(added, static_cast<int>(c.pieces.size())) << c.text;
  }
}

}  // namespace
}  // namespace orvo
