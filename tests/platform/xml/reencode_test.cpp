/*
 * Checks Reencode, which reads a document and writes it anew with the encoding, declaration,
 * byte-order mark and comments that the options ask for. The options come from a small helper, and
 * a table of sources and results is run with and without a declaration. Further tests write UTF-16
 * and a single-byte encoding, and provoke refusals by the reader and by the writer. The last one
 * streams a document through UTF-16 and back and compares both the bytes and the logged events.
 */
#include <gtest/gtest.h>

#include <orvo/platform/xml/serializer.h>
#include <orvo/platform/xml/utf.h>
#include "tests/platform/xml/event_log.h"

namespace orvo::xml {
namespace {

using test::EventLog;

// Put in front of the expected text when a declaration is asked for. It says standalone="yes" even
// where the source says "no" or has no declaration.
constexpr const char* kDecl8 = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// The comments option keeps its default, under which the table below expects comments to be
// dropped.
WriteOptions Options(bool declaration, const char* encoding = "UTF-8", bool bom = false) {
  WriteOptions o;
  o.xmlDeclaration = declaration;
  o.encoding = encoding;
  o.byteOrderMark = bom;
  return o;
}

struct Case {
  const char* name;
  std::string source;
  std::string expected;  // UTF-8, no declaration
};

// Values are escaped as their place requires. In an attribute the double quote stays a reference
// and the apostrophe does not, and tab, line feed and carriage return stay references because a
// reader would turn the literal characters into blanks. In text both quotes are written plainly.
const Case kCases[] = {
    {"names, prefixes and declarations kept",
     R"(<s:Envelope xmlns:s="http://e/" xmlns="urn:d"><s:Body s:a="1" b="2"><X xmlns=""/></s:Body></s:Envelope>)",
     R"(<s:Envelope xmlns:s="http://e/" xmlns="urn:d"><s:Body s:a="1" b="2"><X xmlns=""/></s:Body></s:Envelope>)"},
    {"declarations come before attributes", R"(<a b="1" xmlns="urn:x" c="2" xmlns:p="urn:p"/>)",
     R"(<a xmlns="urn:x" xmlns:p="urn:p" b="1" c="2"/>)"},
    {"declaration replaced", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?><a>\xE9</a>",
     "<a>\xC3\xA9</a>"},
    {"source whitespace kept, none added", "<a>\n  <b>x</b>\n</a>", "<a>\n  <b>x</b>\n</a>"},
    {"empty elements shortened", "<a><b></b><c/></a>", "<a><b/><c/></a>"},
    {"comments dropped, instructions kept", "<!--x--><?p d?><a><!--y--><?q?></a>", "<?p d?><a><?q?></a>"},
    {"CDATA written as text", "<a><![CDATA[<b>&]]></a>", "<a>&lt;b&gt;&amp;</a>"},
    {"escaping renewed", "<a b=\"&quot;&apos;&#9;&#10;&#13;\">&gt;&apos;&quot;&#13;</a>",
     "<a b=\"&quot;'&#9;&#10;&#13;\">&gt;'\"&#13;</a>"},
    {"the xml prefix needs no declaration", R"(<a xml:lang="en"><b xml:space="preserve"> </b></a>)",
     R"(<a xml:lang="en"><b xml:space="preserve"> </b></a>)"},
    {"literal tabs in attributes were normalised", "<a b=\"x\ty\"/>", "<a b=\"x y\"/>"},
};

TEST(Reencode, WritesTheSameDocumentAnew) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Reencode(c.source, Options(false)), c.expected) << c.name;
    // The same row serves again: a declaration may add its own text in front and change nothing
    // after it.
    EXPECT_EQ(Reencode(c.source, Options(true)), kDecl8 + c.expected) << c.name;
  }
}

TEST(Reencode, CommentsOnRequest) {
  WriteOptions o = Options(false);
  o.comments = true;
  // The comments before and after the document element are kept as well, in their places.
  EXPECT_EQ(Reencode("<!--x--><?p d?><a><!--y--><?q?></a><!--z-->", o), "<!--x--><?p d?><a><!--y--><?q?></a><!--z-->");
}

TEST(Reencode, ToUtf16) {
  const std::string source = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b=\"\xE2\x82\xAC\">\xC3\xA9</a>";
  // The bytes are decoded as little-endian, so "UTF-16" is written in that order. No mark was
  // asked for, and the text starts with the declaration.
  const std::u16string withDecl = Utf16LeBytesToString(Reencode(source, Options(true, "UTF-16")));
  EXPECT_EQ(withDecl, u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><a b=\"\u20AC\">\u00E9</a>");
  // With the mark asked for, the decoded text begins with U+FEFF, since the decoding helper keeps
  // it.
  const std::string withBom = Reencode(source, Options(false, "UTF-16", true));
  EXPECT_EQ(Utf16LeBytesToString(withBom), u"\uFEFF<a b=\"\u20AC\">\u00E9</a>");
}

TEST(Reencode, ToSingleByteWithReferences) {
  const std::string source = "<a b=\"\xE2\x82\xAC\">\xC3\xA9\xE2\x82\xAC</a>";
  // U+00E9 exists in ISO-8859-1 and becomes the byte E9. U+20AC does not, and is written as its
  // decimal number 8364, in the attribute as in the text.
  EXPECT_EQ(Reencode(source, Options(true, "ISO-8859-1")),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><a b=\"&#8364;\">\xE9&#8364;</a>");
}

TEST(Reencode, RefusesWhatTheReaderRefuses) {
  for (const char* bad : {"<a>", "<!DOCTYPE a><a/>", "<a>&x;</a>"}) {
    EXPECT_THROW(Reencode(bad, Options(true)), ParseError) << bad;
  }
  // The source is well-formed here, so the refusal concerns the target encoding and has another
  // exception type.
  EXPECT_THROW(Reencode("<a/>", Options(true, "KOI8-Q")), EncodingError);
}

TEST(Reencode, StreamedEqualsInMemory) {
  std::string source = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r xmlns=\"urn:r\">";
  // At least 26 bytes an element make over 130,000 bytes, with a two-byte character and a
  // reference in all of them.
  for (int i = 0; i < 5000; ++i) source += "<i n=\"" + std::to_string(i) + "\">\xC3\xA9 &amp; text</i>";
  source += "</r>";
  const std::string utf16 = Reencode(source, Options(true, "UTF-16", true));
  std::size_t pos = 0;
  auto read = [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
    const std::size_t n = std::min(size, utf16.size() - pos);
    std::copy_n(utf16.data() + pos, n, buffer);
    pos += n;
    return static_cast<std::ptrdiff_t>(n);
  };
  std::string streamed;
  // The result arrives in pieces through the second function, and they are joined in order.
  Reencode(read, Options(true), [&](std::string_view bytes) { streamed.append(bytes); });
  // UTF-8 to UTF-16 and back must give the same bytes as writing UTF-8 directly.
  EXPECT_EQ(streamed, Reencode(source, Options(true)));

  // And the events survive the trip through UTF-16.
  EventLog original, again;
  ParseBytes(original, source);
  ParseBytes(again, utf16);
  EXPECT_EQ(again.log, original.log);
}

}  // namespace
}  // namespace orvo::xml
