// GUIDs, the tick source, debug output, load counters and the exception texts.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <orvo/platform/rtl/debuglog.h>
#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/guid.h>
#include <orvo/platform/rtl/tick.h>
#include <orvo/platform/rtl/units.h>

namespace orvo {
namespace {

// Lower case digits are refused here, which isxdigit would accept.
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

TEST(Guid, DashedFormIsUpperCase8_4_4_4_12) {
  std::string g = CreateGuidText(false);
  // 32 digits and 4 dashes.
  ASSERT_EQ(g.size(), 36u) << g;
  for (size_t i = 0; i < g.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(g[i], '-') << g;  // the 9th, 14th, 19th and 24th characters
    else
      EXPECT_TRUE(IsUpperHex(g[i])) << g;
  }
  EXPECT_EQ(g[14], '4') << g;  // random version
  // In a random GUID this digit starts with the bits 10, which leaves 8, 9, A or B.
  EXPECT_NE(std::string("89AB").find(g[19]), std::string::npos) << g;
  EXPECT_EQ(g.find('{'), std::string::npos);
}

TEST(Guid, UndashedFormIs32HexDigits) {
  std::string g = CreateGuidText(true);
  ASSERT_EQ(g.size(), 32u) << g;
  for (char c : g) EXPECT_TRUE(IsUpperHex(c)) << g;
}

TEST(Guid, EveryCallGivesANewOne) {
  std::set<std::string> seen;
  // The two forms alternate, 500 of each. A set drops duplicates, so a size of 1000 means that no
  // text came twice.
  for (int i = 0; i < 1000; ++i) seen.insert(CreateGuidText(i % 2 == 0));
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_NE(CreateGuidText(false), CreateGuidText(false));
}

// The tick source is a plain function pointer and cannot capture, so the fake time has to live in
// a global.
uint32_t gFakeTick = 0;
uint32_t FakeTick() { return gFakeTick; }

TEST(Tick, SourceCanBeReplacedAndRestored) {
  SetTickSource(&FakeTick);
  gFakeTick = 0xFFFFFFF0u;
  uint32_t start = GetTickCount();
  EXPECT_EQ(start, 0xFFFFFFF0u);
  gFakeTick = 0x20;  // wrapped
  // Unsigned subtraction carries across the wrap: 0x10 ticks from 0xFFFFFFF0 up to zero plus 0x20
  // after it give 0x30.
  EXPECT_EQ(TicksSince(start, GetTickCount()), 0x30u);
  // A null source brings the real clock back; without this, later tests would see frozen time.
  SetTickSource(nullptr);
  uint32_t a = GetTickCount();
  SleepMs(5);
  uint32_t b = GetTickCount();
  // The lower bound is one below the 5 ms slept, which leaves room for rounding at the tick edges;
  // the upper one only rules out a nonsensical difference.
  EXPECT_GE(TicksSince(a, b), 4u);
  EXPECT_LT(TicksSince(a, b), 60000u);
}

class DebugLog : public ::testing::Test {
 protected:
  // The hooks capture vectors local to a test and would outlive them, so the hook must be gone
  // before another test sends output.
  void TearDown() override { SetDebugHook({}); }
};

TEST_F(DebugLog, NothingIsSentWithoutAHook) {
  // Off by default, and after removal: must not crash or go anywhere.
  DebugOutput("ORVO: XML TAG Invalid : x");
  std::vector<std::string> got;
  SetDebugHook([&](std::string_view l) { got.emplace_back(l); });
  // An empty function removes the hook, so the next line must not reach the vector.
  SetDebugHook({});
  DebugOutput("dropped");
  EXPECT_TRUE(got.empty());
}

TEST_F(DebugLog, LinesReachTheHookWithControlCharactersEscaped) {
  std::vector<std::string> got;
  SetDebugHook([&](std::string_view l) { got.emplace_back(l); });
  DebugOutput("ORVO: XML TAG Invalid : Item");
  // The length of 11 is given because the text holds a NUL, at which a plain literal would end.
  DebugOutput(std::string("a\nb\r\x1B[2J\x7F\0z", 11));
  DebugOutput("caf\xC3\xA9");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "ORVO: XML TAG Invalid : Item");
  // Each control byte becomes \x and two upper case digits, so the "b" after \x0A is the original
  // letter and not a third digit.
  EXPECT_EQ(got[1], "a\\x0Ab\\x0D\\x1B[2J\\x7F\\x00z");
  EXPECT_EQ(got[2], "caf\xC3\xA9");  // UTF-8 text is kept
}

TEST(DebugEscape, Table) {
  // 0x1F is escaped and the space after it is not, which marks the lower limit. A backslash
  // already in the text passes unchanged.
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""}, {"plain text", "plain text"}, {"\t", "\\x09"}, {std::string(1, '\0'), "\\x00"},
               {"\x1F\x20", "\\x1F "}, {"\\x41", "\\x41"}};
  for (const Case& c : cases) EXPECT_EQ(EscapeControlChars(c.in), c.out);
}

TEST(LoadCounter, InitOnceFiniOnTheBalancingLeave) {
  LoadCounter counter;
  int inits = 0, finis = 0;
  auto init = [&] { ++inits; };
  auto fini = [&] { ++finis; };
  // Only the step from 0 to 1 runs init, and only the step from 1 to 0 runs fini.
  counter.Enter(init);
  counter.Enter(init);
  counter.Enter(init);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(counter.Count(), 3);
  counter.Leave(fini);
  counter.Leave(fini);
  EXPECT_EQ(finis, 0);
  counter.Leave(fini);
  EXPECT_EQ(finis, 1);
  EXPECT_EQ(counter.Count(), 0);
  // Extra leaves do nothing.
  counter.Leave(fini);
  // The count stops at 0. If it went negative, the next Enter would not be seen as the first one.
  counter.Leave(fini);
  EXPECT_EQ(finis, 1);
  EXPECT_EQ(counter.Count(), 0);
  // A unit can load again after unloading.
  counter.Enter(init);
  EXPECT_EQ(inits, 2);
  counter.Leave(fini);
  EXPECT_EQ(finis, 2);
}

TEST(LoadCounter, FailedInitIsNotCounted) {
  LoadCounter counter;
  int inits = 0;
  EXPECT_THROW(counter.Enter([&] {
    ++inits;
    throw std::runtime_error("no");
  }),
               std::runtime_error);
  // An Enter whose init throws leaves the count at 0, so the next Enter runs init again.
  EXPECT_EQ(counter.Count(), 0);
  counter.Enter([&] { ++inits; });
  EXPECT_EQ(inits, 2);
  EXPECT_EQ(counter.Count(), 1);
}

TEST(LoadCounter, UnitsInitialiseWhatTheyNeedFirstAndUnloadInReverse) {
  LoadCounter low, high;
  std::vector<std::string> order;
  auto enterLow = [&] { low.Enter([&] { order.push_back("init low"); }); };
  auto leaveLow = [&] { low.Leave([&] { order.push_back("fini low"); }); };
  // A unit enters what it needs before itself and leaves it after itself, which gives the reverse
  // order on unload.
  auto enterHigh = [&] {
    enterLow();
    high.Enter([&] { order.push_back("init high"); });
  };
  auto leaveHigh = [&] {
    high.Leave([&] { order.push_back("fini high"); });
    leaveLow();
  };
  enterHigh();
  enterLow();  // a second user of the low unit
  // The low count goes from 2 to 1 here, so only "fini high" runs; the last leaveLow brings it to
  // 0.
  leaveHigh();
  leaveLow();
  EXPECT_EQ(order, (std::vector<std::string>{"init low", "init high", "fini high", "fini low"}));
}

// Units of a start-up table that record what runs; the middle one throws while armed.
namespace table_units {
// The log and the flag are shared by the table tests, so each test resets both before it starts.
std::vector<std::string> log;
bool failArmed = false;
void StartA() { log.push_back("start a"); }
void StopA() { log.push_back("stop a"); }
void StartB() {
  // Thrown before the log entry, so a failed start leaves no trace in the log.
  if (failArmed) throw std::runtime_error("clash");
  log.push_back("start b");
}
void StopB() { log.push_back("stop b"); }
void StartC() { log.push_back("start c"); }
void StopC() { log.push_back("stop c"); }
constexpr UnitRoutines kUnits[] = {{"a", StartA, StopA}, {"b", StartB, StopB}, {"c", StartC, StopC}};
}  // namespace table_units

TEST(UnitTable, StartsInOrderOnceAndUnloadsInReverseOnTheBalancingFinish) {
  using namespace table_units;
  log.clear();
  failArmed = false;
  UnitTable table(kUnits);
  table.Start();
  // The second Start runs nothing and only has to be balanced: the first Finish below unloads
  // nothing either.
  table.Start();
  table.Finish();
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "start b", "start c"}));
  table.Finish();
  table.Finish();  // an extra finish does nothing
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "start b", "start c", "stop c", "stop b", "stop a"}));
}

TEST(UnitTable, AFailingStartStopsThereAndTheNextStartGoesOnFromIt) {
  using namespace table_units;
  log.clear();
  failArmed = true;
  UnitTable table(kUnits);
  EXPECT_THROW(table.Start(), std::runtime_error);
  EXPECT_EQ(log, std::vector<std::string>{"start a"});
  table.Finish();  // not counted as started: nothing unloads
  EXPECT_EQ(log, std::vector<std::string>{"start a"});
  failArmed = false;
  // Goes on at "b", since "a" is already up and must not start twice. The failed attempt was not
  // counted, so a single Finish balances this one.
  table.Start();
  table.Finish();
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "start b", "start c", "stop c", "stop b", "stop a"}));
}

TEST(Exceptions, FamilyAndFixedTexts) {
  EXPECT_EQ(EListError::IndexOutOfBounds(7).Message(), "List index out of bounds (7)");
  EXPECT_EQ(EListError::IndexOutOfBounds(-1).Message(), "List index out of bounds (-1)");
  try {
    // Thrown as the specific type and caught as a base, which checks the derivation as well as the
    // text.
    throw EFOpenError("Cannot open file \"x\". No such file or directory");
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file \"x\". No such file or directory");
  }
  try {
    throw EReadError("Stream read error");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
  // The family descends from std::runtime_error, so handlers for standard exceptions catch it too.
  EXPECT_THROW(throw EConvertError("x"), std::runtime_error);
  EXPECT_THROW(throw EClassNotFound("x"), Exception);
  EXPECT_THROW(throw EFilerError("x"), Exception);
  EXPECT_THROW(throw EInvalidCast("x"), Exception);
  EXPECT_THROW(throw EAbstractError("x"), Exception);
  EXPECT_THROW(throw EArgumentError("x"), Exception);
  EXPECT_THROW(throw EZLibError("x"), Exception);
  EXPECT_THROW(throw EFCreateError("x"), EStreamError);
}

}  // namespace
}  // namespace orvo
