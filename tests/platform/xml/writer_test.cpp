// Golden, byte-exact output of the serialiser and the streaming writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <orvo/platform/xml/document.h>
#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/sax_reader.h>
#include <orvo/platform/xml/serializer.h>
#include <orvo/platform/xml/utf.h>
#include <orvo/platform/xml/xml_writer.h>
#include "tests/platform/xml/event_log.h"

namespace orvo::xml {
namespace {

// Goes before the body in the expected bytes. Being a plain pointer, it can be added to a
// std::string but not to another literal, which is why some expectations wrap it in std::string
// first.
constexpr const char* kDecl8 = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Sets just the three options that most cases vary; the others keep the defaults of WriteOptions.
// The expected bytes depend on those defaults: standalone="yes" in the declaration, comments left
// out and empty elements as one tag. Tests that need something else change the returned value.
WriteOptions Options(bool declaration, const char* encoding = "UTF-8", bool bom = false) {
  WriteOptions o;
  o.xmlDeclaration = declaration;
  o.encoding = encoding;
  o.byteOrderMark = bom;
  return o;
}

// Spells UTF-16 code units out as bytes by shifts and masks, so the result doesn't depend on the
// byte order of the machine running the test. U+FEFF gives FF FE by default and FE FF with
// bigEndian set. A character above U+FFFF is already two units in the literal, and each is split
// on its own.
std::string Le(std::u16string_view s, bool bigEndian = false) {
  std::string out;
  for (char16_t u : s) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

// <a><b x="1">t</b></a>, no namespace.
Document SmallDocument(std::string_view text = "t") {
  // The nodes act as handles into doc: b is changed after it has been appended, and the change
  // shows in the serialised tree.
  Document doc;
  Node a = doc.CreateElement("a");
  doc.SetDocumentElement(a);
  Node b = a.AppendChild(doc.CreateElement("b"));
  b.SetAttribute("x", "1");
  b.SetText(text);
  return doc;
}

// One tree under each pairing of declaration and mark. The mark comes before the declaration, the
// encoding name is written in the caller's spelling ("utf-8" stays lower case), and plain "UTF-16"
// means little-endian whether or not a mark is asked for.
TEST(Serializer, DeclarationAndByteOrderMark) {
  const Document doc = SmallDocument();
  const std::string body = R"(<a><b x="1">t</b></a>)";
  // The expected strings hold raw bytes, zero bytes included for UTF-16. They have to be
  // std::string, since a C string would end at the first zero.
  struct Case {
    WriteOptions options;
    std::string expected;
  } cases[] = {
      {Options(true), kDecl8 + body},
      {Options(false), body},
      {Options(true, "UTF-8", true), "\xEF\xBB\xBF" + std::string(kDecl8) + body},
      {Options(false, "UTF-8", true), "\xEF\xBB\xBF" + body},
      {Options(true, "utf-8"), R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>)" + body},
      {Options(true, "UTF-16", true),
       Le(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><a><b x=\"1\">t</b></a>")},
      {Options(true, "UTF-16"), Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><a><b x=\"1\">t</b></a>")},
      {Options(false, "UTF-16", true), Le(u"\uFEFF<a><b x=\"1\">t</b></a>")},
      {Options(false, "UTF-16BE", true), Le(u"\uFEFF<a><b x=\"1\">t</b></a>", true)},
      // Single-byte encodings have no byte-order mark.
      {Options(true, "ISO-8859-1", true), R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>)" + body},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerializeDocument(doc, c.options), c.expected) << c.options.encoding << " " << c.options.byteOrderMark;
  }
}

// Checks the mark twice: as the raw bytes FF FE, and as the single unit U+FEFF after decoding. The
// text holds U+20AC, which is one unit, and U+1F600, which must come out as a surrogate pair.
TEST(Serializer, Utf16StartsWithTheMarkAsFirstCodeUnit) {
  const std::string bytes = SerializeDocument(SmallDocument("\xE2\x82\xAC\xF0\x9F\x98\x80"), Options(true, "UTF-16", true));
  // Fatal on purpose: the decoding below makes sense just for little-endian output.
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::u16string text = Utf16LeBytesToString(bytes);
  EXPECT_EQ(text.front(), u'\uFEFF');
  EXPECT_NE(text.find(u"<b x=\"1\">\u20AC\U0001F600</b>"), std::u16string::npos);
}

// A default declaration is written where an element's namespace differs from the one in scope, and
// nowhere else. None has to undo urn:r with xmlns="", Back has to set it again, and Deep inherits
// it from Back. After needs nothing, because the declaration on Other ended with Other and that of
// R still holds.
TEST(Serializer, NamespaceDeclaredWhereItChanges) {
  Document doc;
  Node root = doc.CreateElement("R", "urn:r");
  doc.SetDocumentElement(root);
  root.AppendChild(doc.CreateElement("Same", "urn:r"));
  Node none = root.AppendChild(doc.CreateElement("None"));
  none.AppendChild(doc.CreateElement("Back", "urn:r")).AppendChild(doc.CreateElement("Deep", "urn:r"));
  Node other = root.AppendChild(doc.CreateElement("Other", "urn:o"));
  other.AppendChild(doc.CreateElement("Inner", "urn:o"));
  root.AppendChild(doc.CreateElement("After", "urn:r"));
  EXPECT_EQ(SerializeDocument(doc, Options(false)),
            R"(<R xmlns="urn:r"><Same/><None xmlns=""><Back xmlns="urn:r"><Deep/></Back></None>)"
            R"(<Other xmlns="urn:o"><Inner/></Other><After/></R>)");
}

// The root declares nothing, so no sibling can inherit from it, and a declaration on Title is out
// of scope by the time Seller starts. UserID lies inside Seller and inherits, so it has no xmlns
// of its own.
TEST(Serializer, EveryChildOfAnUnqualifiedRootDeclaresItsNamespace) {
  Document doc;
  Node root = doc.CreateElement("TeBayT_ItemType");
  doc.SetDocumentElement(root);
  const char* ns = "urn:ebay:apis:eBLBaseComponents";
  root.AppendChild(doc.CreateElement("Title", ns)).SetText("x");
  Node seller = root.AppendChild(doc.CreateElement("Seller", ns));
  seller.AppendChild(doc.CreateElement("UserID", ns)).SetText("u");
  root.AppendChild(doc.CreateElement("Quantity", ns)).SetText("1");
  EXPECT_EQ(SerializeDocument(doc, Options(true)),
            std::string(kDecl8) +
                R"(<TeBayT_ItemType><Title xmlns="urn:ebay:apis:eBLBaseComponents">x</Title>)"
                R"(<Seller xmlns="urn:ebay:apis:eBLBaseComponents"><UserID>u</UserID></Seller>)"
                R"(<Quantity xmlns="urn:ebay:apis:eBLBaseComponents">1</Quantity></TeBayT_ItemType>)");
}

// The attributes carry no prefix although the element is in urn:r, as a default namespace doesn't
// apply to attributes. Setting currencyID a second time changes its value but not its position, so
// it still comes before b. The namespace declaration precedes both.
TEST(Serializer, AttributesHaveNoNamespace) {
  Document doc;
  Node root = doc.CreateElement("R", "urn:r");
  doc.SetDocumentElement(root);
  root.SetAttribute("currencyID", "USD");
  root.SetAttribute("b", "2");
  root.SetAttribute("currencyID", "EUR");  // replaced in place
  EXPECT_EQ(SerializeDocument(doc, Options(false)), R"(<R xmlns="urn:r" currencyID="EUR" b="2"/>)");
}

// The same string goes through both sets of rules. Tab, newline and the double quote are escaped
// in the attribute but stay as they are in the text; the carriage return is a reference in both,
// and the apostrophe in neither.
TEST(Serializer, Escaping) {
  Document doc;
  Node a = doc.CreateElement("a");
  doc.SetDocumentElement(a);
  const std::string nasty = "x&y<z>w\"v'u\tt\ns\rr";
  a.SetAttribute("v", nasty);
  a.SetText(nasty);
  EXPECT_EQ(SerializeDocument(doc, Options(false)),
            "<a v=\"x&amp;y&lt;z&gt;w&quot;v'u&#9;t&#10;s&#13;r\">x&amp;y&lt;z&gt;w\"v'u\tt\ns&#13;r</a>");
}

// Each special character at every place of a text long enough to be scanned in pieces, in text
// and in an attribute value: written as the short escaping cases say, wherever it falls.
TEST(Serializer, EscapingHoldsAtEveryPlaceOfALongText) {
  // The columns differ where a reader would change or misread the raw character. It turns a raw
  // tab or newline in an attribute value into a space, and a raw carriage return into a newline
  // anywhere. The double quote would end the attribute value but is harmless in text. In "]]>"
  // just the last character is escaped.
  struct Case {
    std::string in;
    std::string text;
    std::string attribute;
  } cases[] = {
      {"&", "&amp;", "&amp;"},
      {"<", "&lt;", "&lt;"},
      {">", "&gt;", "&gt;"},
      {"\"", "\"", "&quot;"},
      {"'", "'", "'"},
      {"\t", "\t", "&#9;"},
      {"\n", "\n", "&#10;"},
      {"\r", "&#13;", "&#13;"},
      {"]]>", "]]&gt;", "]]&gt;"},
      {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\x7F", "\x7F", "\x7F"},
  };
  const std::string plain(40, 'p');
  for (const Case& c : cases) {
    // Runs to plain.size() inclusive, so the character is tried at 41 places: before the first p,
    // between each pair and after the last.
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::string in = plain.substr(0, at) + c.in + plain.substr(at);
      Document doc;
      Node a = doc.CreateElement("a");
      doc.SetDocumentElement(a);
      a.SetAttribute("v", in);
      a.SetText(in);
      const std::string expected = "<a v=\"" + plain.substr(0, at) + c.attribute + plain.substr(at) + "\">" +
                                   plain.substr(0, at) + c.text + plain.substr(at) + "</a>";
      EXPECT_EQ(SerializeDocument(doc, Options(false)), expected) << ::testing::PrintToString(c.in) << " at " << at;
    }
  }
  // A character the encoding lacks becomes a reference wherever it falls.
  for (size_t at = 0; at <= plain.size(); ++at) {
    // Two characters side by side, of two and four bytes, so that one reference directly follows
    // another. U+00E9 is 233 and U+1F600 is 128512 in decimal.
    const std::string in = plain.substr(0, at) + "\xC3\xA9\xF0\x9F\x98\x80" + plain.substr(at);
    const std::string out = plain.substr(0, at) + "&#233;&#128512;" + plain.substr(at);
    EXPECT_EQ(SerializeDocument(SmallDocument(in), Options(false, "US-ASCII")),
              "<a><b x=\"1\">" + out + "</b></a>")
        << at;
  }
}

// Texts longer than the pieces the writer escapes at a time (4 KB): made of escapes only (the
// output six times the input), and with characters of two, three and four bytes at every place
// around a piece's end, so that some straddle it.
TEST(Serializer, EscapingHoldsAcrossTheWritersPieces) {
  // A byte-by-byte model of the escaping, with no pieces, to compare the writer against. It has no
  // case for tab or carriage return, because no text below contains them; one that did would need
  // them added. Multi-byte characters pass through the default branch unchanged.
  const auto escaped = [](const std::string& in, bool attribute) {
    std::string out;
    for (const char c : in) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        default: out += c;
      }
    }
    return out;
  };
  // As attribute values, 10000 quotes grow to 60000 bytes at six bytes each, 9000 ampersands to
  // 45000 and 8200 newlines to 41000. In text the quotes and newlines stay as they are, so the
  // same input covers both growth and none.
  std::vector<std::string> texts = {std::string(10000, '"'), std::string(9000, '&'), std::string(8200, '\n')};
  for (const std::string ch : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "&"}) {
    // Starting points from 4076 to 4100, each followed by eight copies of the character. With
    // two-byte characters from 4081, the eighth takes bytes 4095 and 4096 and so lies across the
    // boundary. With three-byte ones from 4076, the seventh takes 4094 to 4096. Shifting the start
    // by one at a time moves the split through the character.
    for (size_t at = 4096 - 20; at <= 4096 + 4; ++at) {
      std::string in(at, 'p');
      for (int i = 0; i < 8; ++i) in += ch;
      in += std::string(100, 'q');
      texts.push_back(in);
    }
  }
  for (const std::string& in : texts) {
    Document doc;
    Node a = doc.CreateElement("a");
    doc.SetDocumentElement(a);
    a.SetAttribute("v", in);
    a.SetText(in);
    EXPECT_EQ(SerializeDocument(doc, Options(false)),
              "<a v=\"" + escaped(in, true) + "\">" + escaped(in, false) + "</a>")
        << in.size();
  }
}

// What XML cannot hold raises wherever it falls in a long text or attribute value.
TEST(Serializer, RefusalHoldsAtEveryPlaceOfALongText) {
  // Control characters, the noncharacters U+FFFE and U+FFFF, and malformed UTF-8: a lead byte
  // without its continuation, a lone continuation byte, an encoded surrogate (U+D800), an overlong
  // slash, and U+110000, which is past the last code point. The zero byte is built with a count,
  // since a literal "\0" would convert to an empty string and test nothing.
  const std::string refused[] = {std::string(1, '\0'), "\x01", "\x1F", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xC3",
                                 "\x80", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"};
  const std::string plain(40, 'p');
  for (const std::string& bad : refused) {
    // The last place matters most for the lone lead byte C3: there the text ends where the
    // continuation byte should be, while elsewhere a p follows it.
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::string in = plain.substr(0, at) + bad + plain.substr(at);
      EXPECT_THROW(SerializeDocument(SmallDocument(in), Options(false)), EncodingError)
          << ::testing::PrintToString(bad) << " at " << at;
      // SmallDocument puts its text into element content only, so the attribute value needs a
      // document of its own.
      Document doc;
      Node a = doc.CreateElement("a");
      doc.SetDocumentElement(a);
      a.SetAttribute("v", in);
      EXPECT_THROW(SerializeDocument(doc, Options(false)), EncodingError)
          << ::testing::PrintToString(bad) << " at " << at;
    }
  }
}

// An element is written as one tag if it ends up with no content, whether it was given an empty
// text or had a text that was later emptied. An attribute with an empty value is still written, as
// k="".
TEST(Serializer, EmptyElements) {
  Document doc;
  Node a = doc.CreateElement("a");
  doc.SetDocumentElement(a);
  a.AppendChild(doc.CreateElement("e")).SetText("");
  Node f = a.AppendChild(doc.CreateElement("f"));
  f.SetText("gone");
  f.SetText("");
  Node g = a.AppendChild(doc.CreateElement("g"));
  g.SetAttribute("k", "");
  EXPECT_EQ(SerializeDocument(doc, Options(false)), R"(<a><e/><f/><g k=""/></a>)");
}

TEST(Serializer, CharactersOutsideTheEncodingBecomeReferences) {
  // é U+00E9, € U+20AC, ő U+0151, 😀 U+1F600
  const std::string text = "\xC3\xA9\xE2\x82\xAC\xC5\x91\xF0\x9F\x98\x80";
  // The same four characters against encodings that hold fewer and fewer of them. windows-1252 has
  // the euro sign, as byte 80, while ISO-8859-1 lacks it and writes &#8364;. The name is matched
  // without regard to case. References are always decimal code points, so U+1F600 is one reference
  // and not two surrogates.
  struct Case {
    const char* encoding;
    std::string expected;
  } cases[] = {
      {"UTF-8", "<a v=\"" + text + "\">" + text + "</a>"},
      {"ISO-8859-1", "<a v=\"\xE9&#8364;&#337;&#128512;\">\xE9&#8364;&#337;&#128512;</a>"},
      {"US-ASCII", "<a v=\"&#233;&#8364;&#337;&#128512;\">&#233;&#8364;&#337;&#128512;</a>"},
      {"windows-1252", "<a v=\"\xE9\x80&#337;&#128512;\">\xE9\x80&#337;&#128512;</a>"},
      {"Windows-1252", "<a v=\"\xE9\x80&#337;&#128512;\">\xE9\x80&#337;&#128512;</a>"},
  };
  for (const Case& c : cases) {
    Document doc;
    Node a = doc.CreateElement("a");
    doc.SetDocumentElement(a);
    a.SetAttribute("v", text);
    a.SetText(text);
    EXPECT_EQ(SerializeDocument(doc, Options(false, c.encoding)), c.expected) << c.encoding;
  }
}

// XML has no character references inside names, so the fallback used for text can't help here: a
// name the encoding lacks has to raise. ISO-8859-1 holds é as the byte E9 and writes the same name
// without trouble.
TEST(Serializer, NameOutsideTheEncodingRaises) {
  Document doc;
  doc.SetDocumentElement(doc.CreateElement("caf\xC3\xA9"));
  EXPECT_EQ(SerializeDocument(doc, Options(false, "ISO-8859-1")), "<caf\xE9/>");
  EXPECT_THROW(SerializeDocument(doc, Options(false, "US-ASCII")), EncodingError);
}

// Serialising and IsKnownEncoding must agree on the names refused. The match ignores case but not
// punctuation: "utf-8" is known and "utf_8" is not.
TEST(Serializer, UnknownEncodingRaises) {
  const Document doc = SmallDocument();
  for (const char* name : {"EBCDIC-US", "", "UTF-32", "utf_8", "Shift_JIS"}) {
    EXPECT_THROW(SerializeDocument(doc, Options(true, name)), EncodingError) << name;
    EXPECT_FALSE(IsKnownEncoding(name)) << name;
  }
  for (const char* name : {"utf-8", "Utf-16", "iso-8859-1", "us-ascii", "WINDOWS-1252", "UTF-16LE"}) {
    EXPECT_NO_THROW(SerializeDocument(doc, Options(true, name))) << name;
  }
}

TEST(Serializer, TextXmlCannotHoldRaises) {
  // The length 3 is needed for "a\0b": without it the string would stop at the zero byte and hold
  // just a valid "a".
  const std::string cases[] = {std::string("a\x01"), std::string("a\0b", 3), "\x1F", "\xEF\xBF\xBE",
                               "\xC3", "\xED\xA0\x80"};
  for (const std::string& text : cases) {
    EXPECT_THROW(SerializeDocument(SmallDocument(text), Options(false)), EncodingError)
        << ::testing::PrintToString(text);
    // The same texts have to be refused when the output is UTF-16, where the input is converted
    // and not copied byte for byte.
    EXPECT_THROW(SerializeDocument(SmallDocument(text), Options(false, "UTF-16")), EncodingError);
  }
}

// Fragments keep their own prefixes and declarations: d repeats xmlns="urn:r" although the root
// already declares it, where a created element would leave it out. Elements with no namespace (c,
// plain, decl) get xmlns="" so that they don't fall into urn:r.
TEST(Serializer, ImportedNodesKeepTheirForm) {
  Document doc;
  Node root = doc.CreateElement("R", "urn:r");
  doc.SetDocumentElement(root);
  doc.AppendFragment(root, R"(<p:a xmlns:p="urn:p" p:x="1" y="2"><p:b/><c/></p:a>)");
  doc.AppendFragment(root, R"(<plain>t</plain>)");
  doc.AppendFragment(root, R"(<d xmlns="urn:r"><e/></d>)");
  // The XML declaration isn't a node, so decl is what gets appended. In the next two fragments the
  // first node is the instruction or the comment; that one is appended and the element after it is
  // dropped.
  doc.AppendFragment(root, R"(<?xml version="1.0"?><decl/>)");
  doc.AppendFragment(root, R"(<?pi some data?><ignored/>)");
  doc.AppendFragment(root, R"(<!-- note --><ignored/>)");
  // The %s marks where the comment belongs. It is replaced through find and replace, not by a
  // format function, to give the two expectations from one string.
  const std::string body =
      R"(<R xmlns="urn:r"><p:a xmlns:p="urn:p" p:x="1" y="2"><p:b/><c xmlns=""/></p:a><plain xmlns="">t</plain>)"
      R"(<d xmlns="urn:r"><e/></d><decl xmlns=""/><?pi some data?>%s</R>)";
  std::string withoutComments = body;
  withoutComments.replace(withoutComments.find("%s"), 2, "");
  std::string withComments = body;
  withComments.replace(withComments.find("%s"), 2, "<!-- note -->");
  EXPECT_EQ(SerializeDocument(doc, Options(false)), withoutComments);
  WriteOptions o = Options(false);
  o.comments = true;
  EXPECT_EQ(SerializeDocument(doc, o), withComments);
}

// Nodes outside the document element are written on both sides of it, in document order. The
// comment is missing because comments are off by default.
TEST(Serializer, TopLevelNodesInOrder) {
  Document doc = Document::Parse("<?a x?><!--c--><r/><?b?>");
  EXPECT_EQ(SerializeDocument(doc, Options(false)), "<?a x?><r/><?b?>");
}

// The sink overload must hand over the same bytes as the string overload, however it cuts them.
// The document is large enough that more than one call is required. The text has an ampersand and
// characters of two and four bytes, so escapes, references and UTF-16 pairs fall all through the
// output.
TEST(Serializer, SinkGetsTheSameBytesInPieces) {
  Document doc;
  Node root = doc.CreateElement("R", "urn:r");
  doc.SetDocumentElement(root);
  for (int i = 0; i < 20000; ++i) {
    Node item = root.AppendChild(doc.CreateElement("Item", "urn:r"));
    item.SetAttribute("n", std::to_string(i));
    item.SetText("caf\xC3\xA9 & \xF0\x9F\x98\x80");
  }
  for (const char* encoding : {"UTF-8", "UTF-16", "ISO-8859-1"}) {
    const WriteOptions o = Options(true, encoding, true);
    const std::string whole = SerializeDocument(doc, o);
    std::string joined;
    int pieces = 0;
    SerializeDocument(doc, o, [&](std::string_view bytes) {
      joined.append(bytes);
      ++pieces;
    });
    EXPECT_EQ(joined, whole) << encoding;
    EXPECT_GT(pieces, 1) << encoding;
  }
}

TEST(XmlWriter, RefusesMisuse) {
  {
    XmlWriter w(Options(false));
    w.StartElement("a");
    // Text closes the start tag of a, so an attribute or a namespace declaration after it comes
    // too late and has to raise.
    w.Characters("x");
    EXPECT_THROW(w.Attribute("b", "1"), Error);
    EXPECT_THROW(w.NamespaceDeclaration("", "u"), Error);
  }
  {
    XmlWriter w(Options(false));
    w.StartElement("a");
    // Finish refuses while an element is still open; otherwise the caller would get a document
    // that isn't well formed.
    EXPECT_THROW(w.Finish(), Error);
  }
  {
    XmlWriter w(Options(false));
    // All four run on one writer with no element open: there is nothing to end and no element to
    // hold text. The target xml is reserved for the declaration, and "?>" inside the data would
    // end the instruction early.
    EXPECT_THROW(w.EndElement("a"), Error);
    EXPECT_THROW(w.Characters("top-level text"), Error);
    EXPECT_THROW(w.ProcessingInstruction("xml", "version=\"1.0\""), Error);
    EXPECT_THROW(w.ProcessingInstruction("p", "a?>b"), Error);
  }
  {
    WriteOptions o = Options(false);
    o.comments = true;
    XmlWriter w(o);
    EXPECT_THROW(w.Comment("a--b"), Error);
    // A final hyphen would run into the closing mark and give "--->", which XML doesn't allow.
    EXPECT_THROW(w.Comment("a-"), Error);
  }
}

// Comments and processing instructions are written raw, with no escapes: what a reader would read
// differently is refused, so that what is written reads back the same.
TEST(XmlWriter, CommentsAndProcessingInstructionsReadBackAsWritten) {
  const struct {
    const char* target;  // null: a comment
    std::string text;
    bool written;
  } cases[] = {
      {nullptr, " note ", true},
      {nullptr, "a\nb\tc", true},
      {nullptr, "-a - b", true},
      {nullptr, "", true},
      {nullptr, "a\rb", false},
      {nullptr, "a\r\nb", false},
      {nullptr, "\r", false},
      {nullptr, "a--b", false},
      {nullptr, "a-", false},
      {"pi", "data", true},
      {"pi", "a  b \t", true},
      {"pi", "a\nb", true},
      {"pi", "a?", true},
      {"pi", "", true},
      {"xml-stylesheet", "href=\"s.xsl\"", true},
      {"pi", "a\rb", false},
      {"pi", "a\r\n", false},
      {"pi", " data", false},
      {"pi", "\tdata", false},
      {"pi", "\ndata", false},
      {"pi", "a?>b", false},
      {"xml", "version=\"1.0\"", false},
      {"XmL", "x", false},
      {"", "x", false},
      {"p:i", "x", false},
      {"p i", "x", false},
  };
  for (const auto& c : cases) {
    const std::string shown = std::string(c.target ? c.target : "comment") + " " + ::testing::PrintToString(c.text);
    WriteOptions o = Options(false);
    o.comments = true;
    XmlWriter w(o);
    w.StartElement("r");
    try {
      if (c.target) {
        w.ProcessingInstruction(c.target, c.text);
      } else {
        w.Comment(c.text);
      }
    } catch (const Error&) {
      // A refusal ends the case, since there is no document to read back; it fails the test just
      // when the case was meant to be written.
      EXPECT_FALSE(c.written) << shown << " refused";
      continue;
    }
    EXPECT_TRUE(c.written) << shown << " written";
    w.EndElement("r");
    const std::string doc = w.Finish();
    // Both readers have to report the same event, so the result doesn't rest on the leniency of
    // one of them.
    for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
      test::EventLog log;
      ParseBytes(log, doc, road);
      // Follows the log's notation: "?" for an instruction and "!" for a comment. The space after
      // the target is there only when there is data, so an empty instruction is logged as "?pi".
      const std::string event = c.target ? "?" + std::string(c.target) + (c.text.empty() ? "" : " ") + c.text
                                         : "!" + c.text;
      EXPECT_EQ(log.log, "+r " + event + " -r") << shown;
    }
  }
}

// The writer neither invents nor reorders declarations: they appear in the order of the calls. The
// prefix s is used in the element's name before the call that declares it, which works because
// both end up in the same start tag. A namespace name is escaped like an attribute value, so its
// quote becomes &quot;.
TEST(XmlWriter, WritesPrefixesAndDeclarationsAsGiven) {
  XmlWriter w(Options(false));
  w.StartElement("s:Envelope");
  w.NamespaceDeclaration("s", "http://e/");
  w.NamespaceDeclaration("", "urn:d\"q");
  w.Attribute("s:mustUnderstand", "1");
  w.StartElement("Body");
  w.Characters("");  // nothing to write: the element stays empty
  w.EndElement("Body");
  w.EndElement("s:Envelope");
  EXPECT_EQ(w.Finish(), R"(<s:Envelope xmlns:s="http://e/" xmlns="urn:d&quot;q" s:mustUnderstand="1"><Body/></s:Envelope>)");
}

// With emptyElementTags off, an element without content gets a start and an end tag, with or
// without attributes. Escaping isn't affected, as the carriage return in t shows.
TEST(XmlWriter, DeclarationWithoutStandaloneAndEmptyElementsAsTwoTags) {
  WriteOptions o = Options(true);
  o.standalone = false;
  o.emptyElementTags = false;
  XmlWriter w(o);
  w.StartElement("r");
  w.StartElement("O");
  w.EndElement("O");
  w.StartElement("e");
  w.Attribute("k", "");
  w.EndElement("e");
  w.StartElement("t");
  w.Characters("a\rb");
  w.EndElement("t");
  w.EndElement("r");
  EXPECT_EQ(w.Finish(), R"(<?xml version="1.0" encoding="UTF-8"?><r><O></O><e k=""></e><t>a&#13;b</t></r>)");
}

TEST(XmlWriter, OutputTakenBackLeavesTheWriterAsItWasAtTheMark) {
  std::string sunk;
  XmlWriter w(Options(false), [&](std::string_view bytes) { sunk.append(bytes); });
  w.StartElement("r");
  w.Attribute("a", "1");
  // Taken while the start tag of r is still open: the output so far is <r a="1" without its
  // closing bracket. Starting x then closes that tag.
  XmlWriter::Mark outer = w.Hold();
  w.StartElement("x");
  XmlWriter::Mark inner = w.Hold();
  w.StartElement("y");
  w.Characters(std::string(100000, 'z'));  // more than a piece: held back while a mark stands
  w.EndElement("y");
  // Settles the inner mark only. The outer one still stands, so nothing may reach the sink yet,
  // not even the 100000 characters already written: bytes the sink has received couldn't be taken
  // back.
  w.Keep(inner);
  w.EndElement("x");
  EXPECT_EQ(sunk, "");
  // Takes back x, y and their text, along with the bracket that closed the start tag of r. The
  // writer's state has to return together with the bytes: k must close that tag again, and the
  // next end expected is that of r.
  w.Rollback(outer);  // the start tag of r is open again
  w.StartElement("k");
  w.EndElement("k");
  w.EndElement("r");
  w.Finish();
  EXPECT_EQ(sunk, "<r a=\"1\"><k/></r>");
  XmlWriter empty(Options(false));
  empty.StartElement("r");
  // The same for an element that would otherwise be empty: the text closed the tag, and the
  // rollback must let r end as <r/> and not as <r></r>.
  XmlWriter::Mark m = empty.Hold();
  empty.Characters("gone");
  empty.Rollback(m);
  empty.EndElement("r");
  EXPECT_EQ(empty.Finish(), "<r/>");
}

// The gathered block is handed over as it is, large output included (grown over huge pages where
// the system has them); a writer that does not gather one block refuses.
TEST(XmlWriter, TheGatheredBlockIsHandedOver) {
  // Three bytes, and 9 << 20 = 9437184 bytes, so that one block stays small and the other has to
  // grow a good deal.
  for (const size_t text : {size_t{3}, size_t{9} << 20}) {
    XmlWriter w(Options(false));
    ASSERT_TRUE(w.GathersBlock());
    w.StartElement("r");
    w.Characters(std::string(text, 'z'));
    w.EndElement("r");
    // Ownership passes to the caller, who must release the block with std::free and not with
    // delete. The length is in size, while capacity may be larger.
    const XmlWriter::Block b = w.FinishAndRelease();
    ASSERT_NE(b.bytes, nullptr);
    EXPECT_GE(b.capacity, b.size);
    const std::string_view out(b.bytes, b.size);
    EXPECT_EQ(out, "<r>" + std::string(text, 'z') + "</r>");
    // Has to come after the comparison, since out is a view into this block and not a copy.
    std::free(b.bytes);
  }
  // Neither a UTF-16 writer nor one with a sink gathers its output in one block. Callers have to
  // ask GathersBlock first, or be ready for FinishAndRelease to raise.
  XmlWriter wide(Options(false, "UTF-16"));
  EXPECT_FALSE(wide.GathersBlock());
  wide.StartElement("r");
  wide.EndElement("r");
  EXPECT_THROW(wide.FinishAndRelease(), Error);
  XmlWriter sunk(Options(false), [](std::string_view) {});
  EXPECT_FALSE(sunk.GathersBlock());
}

// The plain forms (names checked once by the caller, or made into tags once) write what the
// general forms write, for texts and attribute values of every length up to past two scanning
// steps with each special character at every place, in an encoding that writes every character
// and in one that lacks some, under names of one character, of the longest a tag's blocks hold
// and of one more; what XML cannot hold raises in them too. Each text lies in a block of its own
// exact size, so that a scan reading past its end shows under the address sanitiser.
TEST(XmlWriter, PlainFormsWriteWhatTheGeneralFormsWrite) {
  const std::string specials[] = {"&", "<", ">", "\"", "'", "\t", "\n", "\r", "\x7F", "\xC3\xA9", "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80"};
  const std::string refused[] = {std::string(1, '\0'), "\x1F", "\xC3", "\xEF\xBF\xBE"};
  // The end tag adds three characters to the name, "</" and ">". A name of kBlock - 3 thus makes
  // an end tag of exactly kBlock bytes, and one of kBlock - 2 goes one byte over.
  const std::string names[] = {"e", std::string(XmlWriter::PlainTag::kBlock - 3, 'n'),
                               std::string(XmlWriter::PlainTag::kBlock - 2, 'n')};
  // The reference for the two lambdas below, which must make the same document call for call. It
  // has three shapes under r: an element with text alone, one with an attribute and text, and an
  // empty one. A change here has to be made in all three.
  const auto general = [](const WriteOptions& o, const std::string& name, std::string_view text) {
    XmlWriter w(o);
    w.StartElement("r");
    w.StartElement(name);
    w.Characters(text);
    w.EndElement(name);
    w.StartElement(name);
    w.Attribute("v", text);
    w.Characters(text);
    w.EndElement(name);
    w.StartElement(name);
    w.EndElement(name);
    w.EndElement("r");
    return w.Finish();
  };
  // PlainTextElement stands for start, text and end together. EndPlainTextElement writes the text
  // and the end of an element whose start tag is still open, so attributes can be added before it.
  const auto plain = [](const WriteOptions& o, const std::string& name, std::string_view text) {
    XmlWriter w(o);
    w.StartPlainElement("r");
    w.PlainTextElement(name, text);
    w.StartPlainElement(name);
    w.PlainAttribute("v", text);
    w.EndPlainTextElement(name, text);
    w.StartPlainElement(name);
    w.EndPlainElement(name);
    w.EndPlainElement("r");
    return w.Finish();
  };
  // The same calls with each name made into a PlainTag beforehand. One tag serves both the start
  // and the end of an element, and is used again for the next one.
  const auto tagged = [](const WriteOptions& o, const std::string& name, std::string_view text) {
    const XmlWriter::PlainTag r("r"), tag(name);
    XmlWriter w(o);
    w.StartPlainElement(r);
    w.PlainTextElement(tag, text);
    w.StartPlainElement(tag);
    w.PlainAttribute("v", text);
    w.EndPlainTextElement(tag, text);
    w.StartPlainElement(tag);
    w.EndPlainElement(tag);
    w.EndPlainElement(r);
    return w.Finish();
  };
  // Copies the text without the terminating zero that a std::string keeps behind it. With that
  // zero in place, a read one byte too far would go unnoticed.
  const auto exact = [](const std::string& s) {
    std::unique_ptr<char[]> block(new char[std::max<size_t>(s.size(), 1)]);
    std::memcpy(block.get(), s.data(), s.size());
    return block;
  };
  for (const char* encoding : {"UTF-8", "US-ASCII"}) {
    WriteOptions o = Options(false, encoding);
    for (const std::string& name : names) {
      // From each length n come the bare filler and one text for every special at each of the n +
      // 1 places: for n = 40 that is 1 + 41 * 12 = 493 texts, each written three ways.
      for (size_t n = 0; n <= 40; ++n) {
        const std::string filler(n, 'p');
        std::vector<std::string> texts = {filler};
        for (size_t at = 0; at <= n; ++at)
          for (const std::string& c : specials) texts.push_back(filler.substr(0, at) + c + filler.substr(at));
        for (const std::string& in : texts) {
          const std::unique_ptr<char[]> text = exact(in);
          const std::string expected = general(o, name, in);
          EXPECT_EQ(plain(o, name, {text.get(), in.size()}), expected)
              << encoding << " " << name.size() << " " << ::testing::PrintToString(in);
          EXPECT_EQ(tagged(o, name, {text.get(), in.size()}), expected)
              << encoding << " " << name.size() << " " << ::testing::PrintToString(in);
        }
        for (size_t at = 0; at <= n; ++at) {
          for (const std::string& bad : refused) {
            // The text is passed below with its length, not as a C string; otherwise the zero byte
            // would end it and the refusal would never be tested.
            const std::string in = filler.substr(0, at) + bad + filler.substr(at);
            const std::unique_ptr<char[]> text = exact(in);
            // Three writers, so that each form is refused by a writer that has done nothing but
            // open r, and no earlier exception can influence the result.
            XmlWriter inText(o), inAttribute(o), inTag(o);
            inText.StartPlainElement("r");
            EXPECT_THROW(inText.PlainTextElement(name, {text.get(), in.size()}), EncodingError);
            inAttribute.StartPlainElement("r");
            EXPECT_THROW(inAttribute.PlainAttribute("v", {text.get(), in.size()}), EncodingError);
            inTag.StartPlainElement("r");
            EXPECT_THROW(inTag.PlainTextElement(XmlWriter::PlainTag(name), {text.get(), in.size()}), EncodingError);
          }
        }
      }
    }
    // Elements without content as two tags.
    o.emptyElementTags = false;
    // With an empty text the forms that take text must also write a start and an end tag, and v is
    // still written with an empty value.
    for (const std::string& name : names) EXPECT_EQ(tagged(o, name, {}), general(o, name, {})) << name.size();
  }
}

}  // namespace
}  // namespace orvo::xml
