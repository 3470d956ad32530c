/*
 * Checks the Base64 encoder and decoder against fixed texts and against each other. Encoding
 * writes lines of 64 characters and ends each with CR LF, the last one included, while decoding
 * skips white space, even between pads, and raises EConvertError for malformed text. The Encode
 * overloads and ToBytes let the tests give their samples as text or as bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <orvo/platform/rtl/base64.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Encode(const Bytes& b) { return Base64EncodeLines(b.data(), b.size()); }
std::string Encode(const std::string& s) {
  return Base64EncodeLines(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Base64, KnownTexts) {
  struct Case {
    const char* plain;
    const char* coded;
  } cases[] = {
      {"", ""},
      {"f", "Zg==\r\n"},
      {"fo", "Zm8=\r\n"},
      {"foo", "Zm9v\r\n"},
      {"foob", "Zm9vYg==\r\n"},
      {"fooba", "Zm9vYmE=\r\n"},
      {"foobar", "Zm9vYmFy\r\n"},
      {"abc", "YWJj\r\n"},
      {"\xFB\xFF\xBF", "+/+/\r\n"},
  };
  // std::string(c.plain) stops at the first NUL, so this table cannot hold one. The last row
  // covers the two symbols beyond letters and digits: FB FF BF splits into the six-bit values 62,
  // 63, 62, 63, which are written "+/+/".
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(std::string(c.plain)), c.coded) << c.plain;
    EXPECT_EQ(Base64Decode(c.coded), ToBytes(c.plain)) << c.coded;
  }
}

TEST(Base64, LinesOfSixtyFourCharactersEachEndedByCrLf) {
  // 48 bytes are 16 groups of three, so 16 * 4 = 64 characters fill one line exactly; a 49th byte
  // opens a second line with a padded group.
  Bytes b48(48, 0xA5), b49(49, 0xA5), b96(96, 0x11), b97(97, 0x11);
  std::string t48 = Encode(b48);
  ASSERT_EQ(t48.size(), 66u);
  EXPECT_EQ(t48.substr(64), "\r\n");
  EXPECT_EQ(t48.find('\r'), 64u);

  std::string t49 = Encode(b49);
  ASSERT_EQ(t49.size(), 64u + 2 + 4 + 2);
  EXPECT_EQ(t49.substr(0, 64), t48.substr(0, 64));
  EXPECT_EQ(t49.substr(64, 2), "\r\n");
  // Offset 68 skips the 64 characters, the CR LF and the two data characters of the last group.
  EXPECT_EQ(t49.substr(68), "==\r\n");

  EXPECT_EQ(Encode(b96).size(), 2u * 66);
  std::string t97 = Encode(b97);
  EXPECT_EQ(t97.size(), 2u * 66 + 6);
  EXPECT_EQ(t97.substr(64, 2), "\r\n");
  EXPECT_EQ(t97.substr(130, 2), "\r\n");
  for (const std::string* t : {&t48, &t49, &t97}) EXPECT_EQ(t->substr(t->size() - 2), "\r\n");
}

TEST(Base64, WhiteSpaceBetweenCharactersIsAccepted) {
  Bytes want = ToBytes("foobar!");
  for (const char* text : {"Zm9vYmFyIQ==", "Zm9v\r\nYmFy\r\nIQ==\r\n", "Zm9v\nYmFyIQ==", " Zm 9v\tYm\rFy IQ = = ",
                           "\r\n\r\nZm9vYmFyIQ==", "Zm9vYmFyIQ=\r\n="}) {
    EXPECT_EQ(Base64Decode(text), want) << testing::PrintToString(std::string(text));
  }
  EXPECT_TRUE(Base64Decode(" \r\n\t").empty());
}

TEST(Base64, InvalidTextRaisesAConversionError) {
  using namespace std::string_literals;
  // A std::string rather than a char pointer, because the NUL row would otherwise be cut to
  // "Zm9v", which is valid.
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {"Zm9v*mFy", "foreign character"},
      {"Zm9v-_Fy", "URL-safe alphabet"},
      {"Zm9vYmFy\v", "vertical tab"},
      {"Zm9v\0YmFy"s, "NUL"},
      {"Zm9v\xC3\xA9", "non-ASCII"},
      {"Zm9vYmF", "truncated group of 3"},
      {"Zm9vY", "truncated group of 1"},
      {"Z", "a single character"},
      {"Zg=", "one pad short"},
      {"Zg", "no padding"},
      {"Z===", "too much padding"},
      {"====", "padding only"},
      {"=Zg=", "padding first"},
      {"Zg==Zg==", "data after padding"},
      {"Zg==Z", "character after padding"},
      {"Zm8==", "extra pad"},
      {"Zm=8", "data between pads"},
      {"Zm9vYmFy=", "pad after a whole group"},
  };
  for (const Case& c : cases) {
    try {
      Base64Decode(c.text);
      ADD_FAILURE() << c.why << " accepted";
    } catch (const EConvertError& e) {
      EXPECT_STRNE(e.what(), "") << c.why;
    }
  }
}

TEST(Base64, RandomBytesRoundTrip) {
  // The fixed seed repeats the same bytes in each run.
  std::mt19937 rng(49);
  for (size_t n = 0; n < 300; ++n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    std::string t = Encode(b);
    // For n = 49 this is 17 * 4 = 68 characters on (68 + 63) / 64 = 2 lines, so 72 with both line
    // ends; n = 0 gives no line at all.
    size_t chars = (n + 2) / 3 * 4;
    EXPECT_EQ(t.size(), chars + (chars + 63) / 64 * 2) << n;
    ASSERT_EQ(Base64Decode(t), b) << n;
    // The library's form drops the final CR LF; it decodes the same.
    if (n) {
      ASSERT_EQ(Base64Decode(t.substr(0, t.size() - 2)), b) << n;
    }
  }
}

}  // namespace
}  // namespace orvo
