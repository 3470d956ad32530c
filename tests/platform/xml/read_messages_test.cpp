// What the reader says of input it refuses: its own words on both roads, what is wrong, where
// (line and column), and the name when there is one.
#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <orvo/platform/xml/sax_reader.h>

namespace orvo::xml {
namespace {

using namespace std::string_literals;

// The message of refusing `doc` on `road`, or "read" when it was read.
std::string Refusal(const std::string& doc, ReaderRoad road) {
  // A bare ContentHandler is enough here, because the outcome of the parse is compared and not its
  // events.
  ContentHandler h;
  try {
    // The road is passed with the call, so the result does not depend on the road last chosen with
    // SetReaderRoad. An exception that is not a ParseError passes through and fails the calling
    // test.
    ParseBytes(h, doc, road);
  } catch (const ParseError& e) {
    return e.what();
  }
  // No refusal has this text, so a document that is read by mistake shows up in the comparison as
  // "read" against the expected message.
  return "read";
}

// The two roads mostly share their words but not their columns. The own tokenizer tends to point
// at the start of the faulty construct, libxml2 at the place it had reached: for "<a>&nbsp;</a>"
// the '&' is column 4 and the character after ';' is column 10, and both numbers stand in the
// table.
TEST(ReadMessages, SayWhatIsWrongWhereAndWhatItNames) {
  const struct {
    // A std::string and not a char pointer, because "<a>x\0y</a>"s holds a NUL at which a C string
    // would end.
    std::string doc;
    std::string own;
    std::string libxml2;  // empty: as the own
  } cases[] = {
      {"<a>\n</>",
       "An end tag without a valid name where </a> was expected for the start tag of line 1 (line 2, column 1)",
       "An end tag without a valid name where </a> was expected for the start tag of line 1 (line 2, column 4)"},
      {"<doc></.x>",
       "An end tag without a valid name where </doc> was expected for the start tag of line 1 (line 1, column 6)",
       "'>' expected (line 1, column 8)"},
      {"<a>\n<b>\n</a>", "The end tag </a> does not match the start tag <b> of line 2 (line 3, column 1)",
       "The end tag </a> does not match the start tag <b> of line 2 (line 3, column 5)"},
      {"<a></a b>", "The end tag </a is not closed by '>' (line 1, column 4)", "'>' expected (line 1, column 8)"},
      {"<a>\n  <b>", "The input ends inside element b, whose start tag is on line 2 (line 2, column 6)", ""},
      {"<a>&.entity;</a>", "An entity reference without a valid name (line 1, column 4)",
       "An entity reference without a valid name (line 1, column 5)"},
      {"<a>&nbsp;</a>", "The entity &nbsp; is not defined (line 1, column 4)",
       "The entity &nbsp; is not defined (line 1, column 10)"},
      {"<a>&p:x;</a>", "The entity &p:x; is not defined (line 1, column 4)",
       "The entity &p:x; is not defined (line 1, column 9)"},
      {"<a>&lt</a>", "The entity reference &lt is not closed by ';' (line 1, column 4)",
       "An entity reference not closed by ';' (line 1, column 7)"},
      {"<a>&#1;</a>", "The character reference refers to U+0001, which is not allowed in XML (line 1, column 4)",
       "The character reference refers to U+0001, which is not allowed in XML (line 1, column 8)"},
      {"<a>&#x110000;</a>", "The character reference is beyond U+10FFFF (line 1, column 4)",
       "The character reference is beyond U+10FFFF (line 1, column 14)"},
      {"<a>&#xZ;</a>", "A character reference must be &#digits; or &#xhex digits; (line 1, column 4)",
       "A character reference must be &#digits; or &#xhex digits; (line 1, column 7)"},
      {"<a>\x01</a>", "The character U+0001 is not allowed in XML (line 1, column 4)", ""},
      {"<a>\xC3</a>", "The XML input is not valid UTF-8 (line 1, column 4)", ""},
      {"<a>x\0y</a>"s, "The XML input holds a NUL character (line 1, column 5)", ""},
      {"<a><?1?></a>", "A processing instruction needs a target name (line 1, column 6)", ""},
      {"<a><?pi\"x\"?></a>", "A blank expected after the processing instruction target pi (line 1, column 8)", ""},
      {"<a><?pi x", "The processing instruction pi is not closed by '?>' (line 1, column 4)",
       "The processing instruction pi is not closed by '?>' (line 1, column 10)"},
      {"<a><?p:i?></a>", "The processing instruction target p:i holds a colon (line 1, column 4)",
       "The processing instruction target p:i holds a colon (line 1, column 9)"},
      {"<p:a/>", "The prefix p of element p:a is not declared (line 1, column 1)",
       "The prefix p of element p:a is not declared (line 1, column 5)"},
      {"<a p:x=\"1\"/>", "The prefix p of attribute p:x on element a is not declared (line 1, column 1)",
       "The prefix p of attribute p:x on element a is not declared (line 1, column 11)"},
      {"<a:b:c xmlns:a=\"u\"/>", "'a:b:c' is not a valid qualified name (line 1, column 2)",
       "'a:b' is not a valid qualified name (line 1, column 5)"},
      {"<a b=\"1\" b=\"2\"/>", "The attribute b appears twice in one start tag (line 1, column 1)",
       "The attribute b appears twice in one start tag (line 1, column 15)"},
      {"<a b/>", "The attribute b has no value (line 1, column 5)", ""},
      {"<a b=\"1/>", "The attribute value is not closed by its quote (line 1, column 6)",
       "The attribute value is not closed by its quote (line 1, column 10)"},
      {"<a xmlns:p=\"\"/>", "The prefix p cannot be bound to an empty namespace name (line 1, column 1)",
       "The prefix p cannot be bound to an empty namespace name (line 1, column 14)"},
      {"<a><!-- a -- b --></a>", "'--' is not allowed within a comment (line 1, column 11)", ""},
      {"<a><![CDATA[x</a>", "The CDATA section is not closed by ']]>' (line 1, column 4)",
       "The CDATA section is not closed by ']]>' (line 1, column 18)"},
      {"<a/><b/>",
       "Only comments, processing instructions and blanks may follow the document element (line 1, column 5)", ""},
      {"  \n ", "A start tag of the document element was expected (line 2, column 2)", ""},
      {"<?xml version=\"1.0\" encoding=\"NO-SUCH\"?><a/>",
       "The encoding 'NO-SUCH' is not supported (line 1, column 39)", ""},
      {"<?xml version=\"2.0\"?><a/>", "XML version '2.0' is not supported (line 1, column 16)",
       "XML version '2.0' is not supported (line 1, column 20)"},
      {"<a><?xml version=\"1.0\"?></a>",
       "The XML declaration may stand only at the very start of the input (line 1, column 4)",
       "The XML declaration may stand only at the very start of the input (line 1, column 9)"},
  };
  // Both roads get the same document, and the whole text is compared, so a shifted column fails as
  // surely as a changed word.
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal(c.doc, ReaderRoad::kOwn), c.own) << c.doc;
    // An empty third entry falls back to the own message. A row therefore spells out libxml2's
    // text where the words or the position differ.
    EXPECT_EQ(Refusal(c.doc, ReaderRoad::kLibxml2), c.libxml2.empty() ? c.own : c.libxml2) << c.doc;
  }
}

// Bytes that do not decode in the document's encoding end libxml2's input early; the message
// names the encoding rather than the early end, from memory and from a stream.
TEST(ReadMessages, BytesNotOfTheEncodingAreNamedAsSuch) {
  // In the first case 0x81 is a byte that windows-1252 leaves unassigned. In the second the bytes
  // 00 D8 form the high surrogate U+D800, and the unit after it is '<' and not a low surrogate, so
  // the UTF-16LE is broken.
  const struct {
    std::string doc;
    // One message serves both roads and both ways of reading. It gives a line but no column.
    const char* message;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x81</a>",
       "The XML input holds bytes that are not valid windows-1252 (line 1)"},
      {"\xFF\xFE<\0a\0>\0\0\xD8<\0/\0a\0>\0"s, "The XML input holds bytes that are not valid UTF-16LE (line 1)"},
  };
  for (const auto& c : cases) {
    // A document is refused twice on a road, first from memory through Refusal and then from a
    // stream.
    for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
      EXPECT_EQ(Refusal(c.doc, road), c.message);
      ContentHandler h;
      // Declared inside the loop, so that the second road reads the document from its first byte
      // again.
      std::size_t at = 0;
      try {
        ParseStream(
            h,
            [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
              // Once the document is used up this is 0, which tells the reader that the input has
              // ended.
              const std::size_t n = std::min(size, c.doc.size() - at);
              std::copy_n(c.doc.data() + at, n, buffer);
              at += n;
              return static_cast<std::ptrdiff_t>(n);
            },
            road);
        // Reached when ParseStream returns without throwing. Without this line a document that was
        // read would pass unnoticed, since the comparison below stands in the handler.
        ADD_FAILURE() << "read";
      } catch (const ParseError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
}

// The words of libxml2's own messages, its function names among them: none reaches a user.
TEST(ReadMessages, NoneIsLibxml2s) {
  // Many kinds of refusal, so that many of libxml2's messages are provoked. The exact wording is
  // not compared here. An empty document would not fit the list: its message, "The XML input is
  // empty", has no position, and a position is demanded below.
  const std::string docs[] = {
      "<a>",
      "<a></b>",
      "<a></ a>",
      "<a/>x",
      "x<a/>",
      "<a b=\"<\"/>",
      "<a b=\"1\" b=\"2\"/>",
      "<a b=1/>",
      "<a b=\"1\"c=\"2\"/>",
      "<a/ >",
      "<a",
      "<a>&x;</a>",
      "<a>&;</a>",
      "<a>&lt</a>",
      "<a>&#1;</a>",
      "<a>&#x;</a>",
      "<a>&#X41;</a>",
      "<a>&#99999999999;</a>",
      "<a>\xC3</a>",
      "<a>\xEF\xBF\xBE</a>",
      "<a>]]></a>",
      "<a><p:b/></a>",
      "<:a/>",
      "<a: xmlns:a=\"u\"/>",
      "<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>",
      "<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>",
      "<a xmlns:xml=\"urn:x\"/>",
      "<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>",
      "<a xmlns:xmlns=\"urn:x\"/>",
      "<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>",
      "<a><!-- x",
      "<a><!-- a -- b --></a>",
      "<a><?pi",
      "<a><?1?></a>",
      "<a><?XmL x?></a>",
      "<a><![CDATA[x",
      "<a><!DOCTYPE a></a>",
      "<!DOCTYPE a><a/>",
      "<?xml encoding=\"x\"?><a/>",
      "<?xml version=1.0?><a/>",
      "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
      "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>",
      "<?xml version='1.0'",
      "<?xml version=\"1.0\" encoding=\"\"?><a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a>",
      "<?xml version=\"1.0\" encoding=\"NO-SUCH\"?><a/>",
      "<?xml version=\"2.0\"?><a/>",
      "<?xml version=\"1.\"?><a/>",
      "<" + std::string(50001, 'n') + "/>",
      [] {
        // A lambda called on the spot, because the list needs an expression. The 300 open elements
        // are past the depth that is still read (257), and none of them is closed.
        std::string s;
        for (int i = 0; i < 300; ++i) s += "<d>";
        return s;
      }(),
  };
  // Fragments are searched for with case and punctuation as they stand, so they must not occur in
  // the reader's own wording. The quote in "' not defined" keeps it from matching "The entity
  // &nbsp; is not defined", and "expecting" does not match "expected".
  const char* libxml2Words[] = {"xmlParse", "ParsePI", "AttValue", "EntityRef", "CharRef", "QName", "StartTag",
                                "Couldn't", "construct error", "Premature", "Opening and ending", "' not defined",
                                "redefined", "XML_PARSE", "indicate encoding", "too big found", "Excessive",
                                "Char 0x", "Extra content", "Document is empty", "mandates",
                                "Blank needed", "expecting", "Malformed", "PCDATA", "mapped to wrong",
                                "is forbidden", "labelled", "Unsupported"};
  for (const std::string& doc : docs) {
    for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
      const std::string m = Refusal(doc, road);
      // Cut to 60 bytes, because one document has a name of 50,001 characters that would flood the
      // report.
      const std::string shown = doc.substr(0, 60) + (road == ReaderRoad::kOwn ? " (own)" : " (libxml2)");
      EXPECT_NE(m, "read") << shown;
      EXPECT_NE(m.find(" (line "), std::string::npos) << shown << ": " << m;
      // The road for libxml2 is the one at risk, but the own tokenizer is held to the same list,
      // so that both speak alike.
      for (const char* w : libxml2Words) EXPECT_EQ(m.find(w), std::string::npos) << shown << ": " << m;
    }
  }
}

}  // namespace
}  // namespace orvo::xml
