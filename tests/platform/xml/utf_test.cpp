/*
 * Checks that valid text survives conversion between UTF-8 and UTF-16 in both directions, and that
 * malformed input raises EncodingError instead of yielding replacement characters.
 */
#include <orvo/platform/xml/utf.h>

#include <gtest/gtest.h>

#include <orvo/platform/xml/errors.h>

namespace orvo::xml {
namespace {

struct RoundTrip {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf, ConvertsBothWays) {
  // A byte-order mark is kept as U+FEFF, not stripped. The literal before "1" is split because a
  // hex escape would swallow that digit.
  const RoundTrip cases[] = {
      {"empty", "", u""},
      {"ascii", "abc<>&", u"abc<>&"},
      {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
      {"three bytes", "\xE2\x82\xAC" "1", u"\u20AC" u"1"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"BOM", "\xEF\xBB\xBFx", u"\uFEFFx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
  }
}

TEST(Utf, RefusesInvalidUtf8) {
  const char* cases[] = {
      "\x80",                  // lone continuation byte
      "\xC0\x80",              // overlong NUL
      "\xC1\xBF",              // overlong
      "\xE0\x80\xAF",          // overlong three-byte
      "\xED\xA0\x80",          // encoded surrogate
      "\xF4\x90\x80\x80",      // past U+10FFFF
      "\xF0\x8F\xBF\xBF",      // overlong four-byte
      "a\xE2\x82",             // truncated at the end
      "\xE2\x28\xA1",          // bad continuation
      "\xFF",                  // never valid
  };
  for (const char* c : cases) {
    EXPECT_THROW(Utf8ToUtf16(c), EncodingError) << ::testing::PrintToString(std::string(c));
  }
}

TEST(Utf, RefusesUnpairedSurrogates) {
  const std::u16string cases[] = {
      std::u16string(1, u'\xD800'),
      std::u16string(u"a") + u'\xDC00',
      std::u16string(1, u'\xD800') + u"a",
      std::u16string(1, u'\xDBFF') + std::u16string(1, u'\xDBFF'),
  };
  for (const auto& c : cases) EXPECT_THROW(Utf16ToUtf8(c), EncodingError);
}

TEST(Utf, ReadsLittleEndianBytes) {
  // The length 6 keeps the embedded zero byte; low byte first, AC 20 reads as U+20AC.
  EXPECT_EQ(Utf16LeBytesToString(std::string("\xFF\xFE" "a\0\xAC\x20", 6)), u"\uFEFFa\u20AC");
  EXPECT_EQ(Utf16LeBytesToString(""), u"");
  // Three bytes leave half a code unit over.
  EXPECT_THROW(Utf16LeBytesToString("abc"), EncodingError);
}

}  // namespace
}  // namespace orvo::xml
