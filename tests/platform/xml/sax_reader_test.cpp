/*
 * Checks the XML reader through its two roads, the own tokenizer and libxml2: which events it
 * reports, what it refuses, where its limits lie and how it ends early. EventLog turns the events
 * into one line of text, which is compared whole, and a helper feeds documents to the stream entry
 * in small pieces. Many tests run their body through OnBothRoads, which changes a shared setting
 * used by parse calls that name no road, and sets it back to the own tokenizer at the end. Others
 * pass the road with the call, to compare the two or to pin down where they differ. A fixture with
 * a marked file and a listening socket shows that a document cannot make the reader open either.
 */
#include <orvo/platform/xml/sax_reader.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>
#include <algorithm>
#include <gtest/gtest.h>

#include <orvo/platform/xml/document.h>
#include <orvo/platform/xml/utf.h>
#include "tests/platform/xml/event_log.h"

namespace orvo::xml {
namespace {

using test::EventLog;

// Runs `body` with each reader road chosen in turn.
template <class F>
void OnBothRoads(F&& body) {
  for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
    // The body does not know which road it runs on, so the trace adds it to failures reported from
    // inside.
    SCOPED_TRACE(road == ReaderRoad::kOwn ? "own tokenizer" : "libxml2");
    // Takes effect for calls that leave the road out. A body that passes a road itself would test
    // that one twice.
    SetReaderRoad(road);
    body();
  }
  // The setting outlives the call, so the tests that follow would otherwise run on libxml2.
  SetReaderRoad(ReaderRoad::kOwn);
}

// Writes the low byte of a unit first: U+00E9 becomes E9 00. It works on UTF-16 units, so the two
// halves of U+1F600 go out one after the other, and a U+FEFF in front becomes the mark FF FE.
std::string Le(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// The high byte comes first: U+00E9 becomes 00 E9, and U+FEFF the mark FE FF.
std::string Be(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  }
  return out;
}

// Reads `bytes` at most `chunk` bytes per call.
ReadFunction Reader(const std::string& bytes, std::size_t chunk) {
  // The position is on the heap, so copies of the returned function go on from one common place
  // and do not start over.
  auto pos = std::make_shared<std::size_t>(0);
  // The document is held by reference and must outlive the parse. A temporary string must not be
  // passed here.
  return [&bytes, chunk, pos](char* buffer, std::size_t size) -> std::ptrdiff_t {
    // The least of the three keeps the copy within the caller's buffer and the document. With 5
    // bytes left and a chunk of 3 the calls give 3, 2 and then 0, which ends the input.
    const std::size_t n = std::min({chunk, size, bytes.size() - *pos});
    std::copy_n(bytes.data() + *pos, n, buffer);
    *pos += n;
    return static_cast<std::ptrdiff_t>(n);
  };
}

struct EventCase {
  const char* name;
  std::string input;
  // The log in EventLog's notation: + and - for start and end tags, @ for attributes, quotes
  // around text, ? and ! for instructions and comments. The local name in brackets appears where
  // it differs from the qualified one, and the namespace in braces where there is one.
  std::string expected;
  bool utf8 = true;  // the input is UTF-8, so it can also be given as text
};

// The expected log is UTF-8 whatever the input's encoding. Two rules are easily confused: a
// literal tab or line feed in an attribute value becomes a blank, while &#9; and &#10; keep their
// characters. In text, CR LF and a lone CR both become one line feed.
const EventCase kEventCases[] = {
    {"empty element", "<a/>", "+a -a"},
    {"text", "<a>hi</a>", "+a \"hi\" -a"},
    {"prefixes give local and qualified names",
     R"(<p:a xmlns:p="urn:p"><p:b x="1" p:y="2"/></p:a>)",
     "+p:a(a){urn:p} xmlns:p=urn:p +p:b(b){urn:p} @x=1 @p:y(y){urn:p}=2 -p:b(b){urn:p} -p:a(a){urn:p}"},
    {"namespace declarations are no attributes",
     R"(<a xmlns="urn:d" xmlns:q="urn:q" c="1" q:d="2"><b/></a>)",
     "+a{urn:d} xmlns=urn:d xmlns:q=urn:q @c=1 @q:d(d){urn:q}=2 +b{urn:d} -b{urn:d} -a{urn:d}"},
    {"several prefixed attributes",
     R"(<a xmlns:p="urn:p" xmlns:q="urn:q" p:x="1" y="2" q:z="3" xml:lang="en"/>)",
     "+a xmlns:p=urn:p xmlns:q=urn:q @p:x(x){urn:p}=1 @y=2 @q:z(z){urn:q}=3 "
     "@xml:lang(lang){http://www.w3.org/XML/1998/namespace}=en -a"},
    {"undeclared default namespace", R"(<a xmlns="urn:d"><b xmlns=""/></a>)",
     "+a{urn:d} xmlns=urn:d +b xmlns= -b -a{urn:d}"},
    {"CDATA arrives as characters", "<a>x<![CDATA[<y>&amp;]]>z</a>", "+a \"x<y>&amp;z\" -a"},
    {"references are expanded",
     "<a b=\"&lt;&amp;&#65;&#x42;&quot;&apos;&gt;\">&lt;&gt;&amp;&apos;&quot;&#233;&#x1F600;</a>",
     "+a @b=<&AB\"'> \"<>&'\"\xC3\xA9\xF0\x9F\x98\x80\" -a"},
    {"whitespace is character data", "<a>\n  <b> </b>\n</a>", "+a \"\n  \" +b \" \" -b \"\n\" -a"},
    {"attribute values are normalised", "<a b=\"x\ty\nz\" c=\"x&#9;y&#10;\"/>", "+a @b=x y z @c=x\ty\n -a"},
    {"line ends are normalised", "<a>x\r\ny\rz</a>", "+a \"x\ny\nz\" -a"},
    {"processing instructions and comments, no declaration",
     "<?xml version=\"1.0\"?><?pi data?><!--c--><a><?t?><!--d--></a><!--e-->", "?pi data !c +a ?t !d -a !e"},
    {"text around a child", "<a>x<b/>y</a>", "+a \"x\" +b -b \"y\" -a"},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "+a \"\xC3\xA9\" -a"},
    {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xE9</a>",
     "+a @b=\xC3\xA9 \"\xC3\xA9\" -a", false},
    {"windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80</a>",
     "+a \"\xE2\x82\xAC\" -a", false},
    {"UTF-16LE with BOM", Le(u"\uFEFF<a b=\"\u00E9\">\u00E9\U0001F600</a>"),
     "+a @b=\xC3\xA9 \"\xC3\xA9\xF0\x9F\x98\x80\" -a", false},
    {"UTF-16LE without BOM, declared", Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00E9</a>"),
     "+a \"\xC3\xA9\" -a", false},
    {"UTF-16BE with BOM", Be(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00E9</a>"),
     "+a \"\xC3\xA9\" -a", false},
};

// Sends one case through the three entries, bytes, stream and text, which must all give the same
// log.
void CheckEvents(const EventCase& c) {
  EventLog bytes;
  EXPECT_EQ(ParseBytes(bytes, c.input), ParseResult::kCompleted);
  EXPECT_EQ(bytes.log, c.expected);
  // The log shows no sign of the document's start and end, so they are counted separately.
  EXPECT_EQ(bytes.startDocuments, 1);
  EXPECT_EQ(bytes.endDocuments, 1);
  // One byte a call splits marks, UTF-16 units, multi-byte characters and tags at every place.
  // Seven is odd and so also splits UTF-16 units, and the last size offers any of these inputs
  // whole.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    EventLog stream;
    EXPECT_EQ(ParseStream(stream, Reader(c.input, chunk)), ParseResult::kCompleted);
    EXPECT_EQ(stream.log, c.expected) << "read by " << chunk;
  }
  // Cases in other encodings are left out, because the conversion to UTF-16 takes UTF-8.
  if (c.utf8) {
    EventLog text;
    EXPECT_EQ(ParseText(text, Utf8ToUtf16(c.input)), ParseResult::kCompleted);
    EXPECT_EQ(text.log, c.expected) << "as text";
  }
}

TEST(SaxReader, EventsInDocumentOrder) {
  OnBothRoads([&] {
    for (const EventCase& c : kEventCases) {
      SCOPED_TRACE(c.name);
      // Caught case by case, so that one refused document is reported and the rest of the table
      // still runs.
      try {
        CheckEvents(c);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  });
}

// libxml2 interns names: within one parse a name is one pointer. The own tokenizer hands out
// views into the input instead, so readers key their look-ups on the bytes.
TEST(SaxReader, NamesAreInternedByLibxml2AndViewsOfTheInputOtherwise) {
  struct Names : ContentHandler {
    // A copy of the name beside the address it was handed over at. The copy stays valid after the
    // parse, when libxml2's own storage may be gone, and from then on that address is merely
    // compared.
    std::vector<std::pair<std::string, const char*>> seen;
    void StartElement(std::string_view, std::string_view local, std::string_view, const Attributes& a) override {
      seen.emplace_back(std::string(local), local.data());
      for (int i = 0; i < a.Count(); ++i) seen.emplace_back(std::string(a.LocalName(i)), a.LocalName(i).data());
    }
    void EndElement(std::string_view, std::string_view local, std::string_view) override {
      seen.emplace_back(std::string(local), local.data());
    }
  };
  const std::string doc = "<r><Item Item=\"1\"><ID>1</ID></Item><Item><ID x=\"2\">2</ID><x/></Item></r>";
  // The first way reads from memory and the second from a stream, three bytes at a time, so that
  // names are split between reads and must still come out as one pointer.
  for (int way = 0; way < 2; ++way) {
    Names h;
    if (way == 0)
      ParseBytes(h, doc, ReaderRoad::kLibxml2);
    else
      ParseStream(
          h,
          [&, at = size_t{0}](char* buf, size_t n) mutable -> std::ptrdiff_t {
            n = std::min<size_t>(n, std::min<size_t>(3, doc.size() - at));  // a few bytes at a time
            std::copy_n(doc.data() + at, n, buf);
            at += n;
            return static_cast<std::ptrdiff_t>(n);
          },
          ReaderRoad::kLibxml2);
    std::map<std::string, const char*> first;
    for (const auto& [name, ptr] : h.seen) {
      // emplace leaves an existing entry alone and returns it, so later sightings are compared
      // with the first address seen for that name.
      auto [it, fresh] = first.emplace(name, ptr);
      EXPECT_EQ(it->second, ptr) << name << (way ? " (stream)" : " (bytes)");
    }
    EXPECT_EQ(first.size(), 4u);  // r, Item, ID, x
  }
  Names own;
  ParseBytes(own, doc, ReaderRoad::kOwn);
  // Eight names come from start tags and their attributes (r, Item, Item, ID, Item, ID, x, x) and
  // six from end tags. Asserted first, because the loop below would pass on an empty list.
  ASSERT_EQ(own.seen.size(), 14u);
  for (const auto& [name, ptr] : own.seen) {
    // The address must lie inside the document itself, which is still alive, so the bytes there
    // may be read and compared with the copy.
    EXPECT_GE(ptr, doc.data()) << name;
    EXPECT_LT(ptr, doc.data() + doc.size()) << name;
    EXPECT_EQ(std::string_view(ptr, name.size()), name);
  }
}

TEST(SaxReader, TextIgnoresTheDeclaredEncoding) {
  OnBothRoads([&] {
    // The text is already Unicode, so a declared encoding says nothing about it. The euro sign
    // shows this, as ISO-8859-1 has no such character. A leading U+FEFF is taken as a mark and not
    // as content.
    const std::u16string cases[] = {
        u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00E9\u20AC</a>",
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00E9\u20AC</a>",
        u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><a>\u00E9\u20AC</a>",
        u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00E9\u20AC</a>",
        u"\uFEFF<a>\u00E9\u20AC</a>",
    };
    for (const std::u16string& text : cases) {
      EventLog log;
      ParseText(log, text);
      EXPECT_EQ(log.log, "+a \"\xC3\xA9\xE2\x82\xAC\" -a") << Utf16ToUtf8(text);
    }
    EventLog log;
    // A high surrogate without its partner is no character at all, so the text is refused with
    // EncodingError and not as malformed XML.
    EXPECT_THROW(ParseText(log, std::u16string(u"<a>") + u'\xD800' + u"</a>"), EncodingError);
  });
}

// libxml2 hands a long text over in pieces as it reads the stream; the own tokenizer reads the
// whole input first and hands over one piece.
TEST(SaxReader, LongTextMayArriveInPieces) {
  // The document has 100,007 bytes and arrives at most 4096 at a time, so at least 25 reads are
  // needed.
  const std::string text(100000, 'x');
  const std::string doc = "<a>" + text + "</a>";
  for (ReaderRoad road : {ReaderRoad::kLibxml2, ReaderRoad::kOwn}) {
    EventLog log;
    ParseStream(log, Reader(doc, 4096), road);
    // EventLog joins neighbouring pieces into one quoted text, so the log is the same however the
    // text was cut. The count of pieces tells the roads apart.
    EXPECT_EQ(log.log, "+a \"" + text + "\" -a");
    if (road == ReaderRoad::kLibxml2) {
      EXPECT_GT(log.characterPieces, 1);
    } else {
      EXPECT_EQ(log.characterPieces, 1);
    }
  }
}

// Stops at the start or the text of the element named `at`.
class Stopper : public EventLog {
 public:
  Stopper(std::string at, bool inText) : at_(std::move(at)), inText_(inText) {}
  void StartElement(std::string_view uri, std::string_view local, std::string_view qName,
                    const Attributes& a) override {
    // Logged before the stop is requested, so the element or text at which the parse stops is
    // still seen in the log.
    EventLog::StartElement(uri, local, qName, a);
    current_ = std::string(local);
    if (!inText_ && local == at_) StopParsing();
  }
  void Characters(std::string_view text) override {
    EventLog::Characters(text);
    if (inText_ && current_ == at_) StopParsing();
  }

 private:
  std::string at_;
  bool inText_;
  // The element started last. It is not set back at an end tag, so text after a child's end would
  // count as the child's.
  std::string current_;
};

TEST(SaxReader, HandlerStopsTheParse) {
  OnBothRoads([&] {
    const std::string doc = "<r><a>1</a><stop>2</stop><c>3</c></r>";
    {
      Stopper h("stop", false);
      EXPECT_EQ(ParseBytes(h, doc), ParseResult::kStopped);
      EXPECT_EQ(h.log, "+r +a \"1\" -a +stop");
      // A stopped parse reports no end of the document, and no end tags for the elements still
      // open.
      EXPECT_EQ(h.endDocuments, 0);
    }
    {
      Stopper h("stop", true);
      // Three bytes a call, so the stop request comes while the stream still has input to give.
      EXPECT_EQ(ParseStream(h, Reader(doc, 3)), ParseResult::kStopped);
      EXPECT_EQ(h.log, "+r +a \"1\" -a +stop \"2\"");
    }
    {
      // A stop request does not outlive its parse.
      Stopper h("stop", false);
      EXPECT_EQ(ParseBytes(h, doc), ParseResult::kStopped);
      // The same handler is used again, and its second document has no element named "stop". A
      // request left over from the first parse would give kStopped here.
      EXPECT_EQ(ParseBytes(h, "<x/>"), ParseResult::kCompleted);
    }
    {
      // Stopped before the first element: nothing more arrives.
      struct AtStart : EventLog {
        void StartDocument() override {
          EventLog::StartDocument();
          StopParsing();
        }
      } h;
      EXPECT_EQ(ParseStream(h, Reader(doc, 4)), ParseResult::kStopped);
      EXPECT_EQ(h.log, "");
    }
    {
      // Stopping hides a fault further on.
      Stopper h("stop", false);
      // </bad> does not match <r>, and read to the end this would be a ParseError.
      EXPECT_EQ(ParseBytes(h, "<r><stop/></bad>"), ParseResult::kStopped);
    }
  });
}

// Not derived from std::exception, so the test shows that a handler may throw any type and the
// caller gets it unchanged.
struct Abort {
  std::string what;
};

class Thrower : public EventLog {
 public:
  void StartElement(std::string_view uri, std::string_view local, std::string_view qName,
                    const Attributes& a) override {
    // Logged before the throw, so b is in the log and everything after it must be missing.
    EventLog::StartElement(uri, local, qName, a);
    if (local == "b") throw Abort{"Sax Abort"};
  }
};

TEST(SaxReader, HandlerExceptionEndsTheParseAndReachesTheCaller) {
  OnBothRoads([&] {
    Thrower h;
    try {
      ParseBytes(h, "<a><b/><c/></a>");
      FAIL() << "no exception";
    } catch (const Abort& e) {
      EXPECT_EQ(e.what, "Sax Abort");
    }
    // After the throw there is no further event, not even the end of b.
    EXPECT_EQ(h.log, "+a +b");
  });
}

TEST(SaxReader, NotWellFormedRaisesWithTheParserMessage) {
  OnBothRoads([&] {
    const char* cases[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a/>text",
        "text<a/>",
        "<a b=\"<\"/>",
        "<a b=\"1\" b=\"2\"/>",
        "<a>&undefined;</a>",
        "<a b=\"&undefined;\"/>",
        "<a>&#1;</a>",
        "<a>\xC3</a>",
        "<a>\xFF</a>",
        "<p:a/>",
        "<?xml version=\"1.0\" encoding=\"NO-SUCH-ENCODING\"?><a/>",
        "<!-- comment --><?xml version=\"1.0\"?><a/>",
        "<a><![CDATA[x</a>",
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a>",
    };
    for (const char* c : cases) {
      EventLog h;
      try {
        ParseBytes(h, c);
        ADD_FAILURE() << "accepted: " << c;
      } catch (const ParseError& e) {
        // The wording belongs to the message tests. Here it is enough that a refusal says
        // something.
        EXPECT_FALSE(std::string(e.what()).empty()) << c;
      }
    }
    {
      // libxml2 goes on after some errors; the handler hears nothing more.
      EventLog h;
      // The bytes are not UTF-16 although the declaration says so. The refusal comes before the
      // first element, so the log stays empty.
      EXPECT_THROW(ParseBytes(h, "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a>"), ParseError);
      EXPECT_EQ(h.log, "");
      EventLog ns;
      EXPECT_THROW(ParseBytes(ns, "<a><p:b>x</p:b><c/></a>"), ParseError);
      // The prefix p is not declared. The start of a has been reported by then, and neither p:b
      // nor the later c may follow.
      EXPECT_EQ(ns.log, "+a");
    }
    try {
      EventLog h;
      ParseBytes(h, "");
      FAIL();
    } catch (const ParseError& e) {
      // Compared whole, because this message has no position: there is no line to point at.
      EXPECT_STREQ(e.what(), "The XML input is empty");
    }
    try {
      EventLog h;
      ParseBytes(h, "<a>\n</b>");
      FAIL();
    } catch (const ParseError& e) {
      // The message names the line of the start tag, while Line() gives that of the end tag.
      EXPECT_NE(std::string(e.what()).find("does not match the start tag <a> of line 1"), std::string::npos)
          << e.what();
      EXPECT_EQ(e.Line(), 2);
      // The roads count differently within the line, so the exact column is left open.
      EXPECT_GT(e.Column(), 0);
    }
  });
}

// An end tag's name is compared with its start tag's by words where it fits: one byte off,
// whatever the name's length and wherever the byte lies, is refused.
TEST(SaxReader, AnEndTagOneByteOffItsStartTagIsRefused) {
  OnBothRoads([&] {
    // Lengths from 1 to 40 fall below, on and between multiples of 8, and go past 32, so whole
    // words and every size of remainder are compared.
    for (size_t n = 1; n <= 40; ++n) {
      std::string name;
      // The names hold lower-case letters alone, so the 'Z' put in below differs from the right
      // letter at every position.
      for (size_t k = 0; k < n; ++k) name += static_cast<char>('a' + k % 26);
      EventLog same;
      // The matching pair is read first. It shows that the name itself is accepted and that the
      // refusals below come from the changed byte.
      EXPECT_NO_THROW(ParseBytes(same, "<" + name + ">x</" + name + ">")) << n;
      for (size_t i = 0; i < n; ++i) {
        std::string off = name;
        off[i] = 'Z';
        EventLog h;
        EXPECT_THROW(ParseBytes(h, "<" + name + ">x</" + off + ">"), ParseError) << off;
      }
    }
  });
}

// A NUL character ends no input early: wherever it stands, every path refuses the document.
TEST(SaxReader, ANulCharacterIsRefusedAnywhere) {
  OnBothRoads([&] {
    using namespace std::string_literals;
    // The s suffix keeps the NULs, which would end a plain literal. The NUL stands after the
    // document element, between blanks, in text and in an attribute value, and in the last case it
    // is a whole UTF-16 unit.
    const std::string cases[] = {
        "<GetItemResponse><Ack>Success</Ack></GetItemResponse>\0<junk"s,
        "<a/>\0"s,
        "<a/>\n\0\n"s,
        "<a>x\0y</a>"s,
        "<a b=\"\0\"/>"s,
        Le(u"\uFEFF<a/>"s) + "\0\0"s + Le(u"<junk"),
    };
    for (const std::string& c : cases) {
      EventLog bytes;
      // The size identifies the case in a report, since the text itself would be printed with NULs
      // in it.
      EXPECT_THROW(ParseBytes(bytes, c), ParseError) << c.size();
      for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        EventLog stream;
        EXPECT_THROW(ParseStream(stream, Reader(c, chunk)), ParseError) << c.size() << " read by " << chunk;
      }
    }
    EventLog text;
    EXPECT_THROW(ParseText(text, u"<a/>\0<junk"s), ParseError);
  });
}

TEST(SaxReader, ReadFailures) {
  OnBothRoads([&] {
    {
      EventLog h;
      // The exception of the read function comes out as it was thrown, and is not turned into a
      // ParseError.
      auto read = [](char*, std::size_t) -> std::ptrdiff_t { throw std::runtime_error("disk gone"); };
      try {
        ParseStream(h, read);
        FAIL();
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk gone");
      }
    }
    {
      // A failure in the middle: events up to there, then the exception.
      EventLog h;
      const std::string doc = "<a><b>text</b><c/></a>";
      std::size_t calls = 0;
      // Gives one byte a call whatever room there is. After six calls the reader has "<a><b>", and
      // the seventh throws.
      auto read = [&](char* buffer, std::size_t) -> std::ptrdiff_t {
        if (calls == 6) throw std::runtime_error("late failure");
        buffer[0] = doc[calls++];
        return 1;
      };
      EXPECT_THROW(ParseStream(h, read), std::runtime_error);
      // The log is not compared. The own tokenizer takes in the whole input before it reports, so
      // how many events come before the failure depends on the road.
      EXPECT_EQ(h.endDocuments, 0);
    }
    {
      EventLog h;
      // A negative count is the other way to report a failed read. There is no exception to pass
      // on, so a ParseError is raised.
      auto read = [](char*, std::size_t) -> std::ptrdiff_t { return -1; };
      EXPECT_THROW(ParseStream(h, read), ParseError);
    }
  });
}

// Files and sockets that a safe parse must never touch.
class Untouched : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file holds a word that no test document contains, so finding it in a log proves that the
    // file was read.
    path_ = ::testing::TempDir() + "orvo_xml_secret.txt";
    std::ofstream(path_) << "SECRET";
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address was zeroed and no port set, so the system picks a free one. Tests that run side
    // by side do not collide.
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Connections queue up here without being accepted, so one made during a parse is still found
    // afterwards.
    ASSERT_EQ(listen(listener_, 8), 0);
    socklen_t len = sizeof addr;
    // Asks for the port that was picked, which the URLs in the test documents need.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Without this, accept would wait for ever in the good case, where nobody connects.
    fcntl(listener_, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    close(listener_);
    std::remove(path_.c_str());
  }
  // Takes one waiting connection from the queue and closes it. A failed accept is read as nobody
  // having come.
  bool SomeoneConnected() {
    const int c = accept(listener_, nullptr, nullptr);
    if (c >= 0) close(c);
    return c >= 0;
  }
  std::string FileUrl() const { return "file://" + path_; }
  std::string HttpUrl(const char* file) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
  }

  std::string path_;
  int listener_ = -1;
  int port_ = 0;
};

TEST_F(Untouched, DoctypeIsRefused) {
  OnBothRoads([&] {
    // Inner and external entities, external subsets by file and by URL, a parameter entity and a
    // public identifier. The nested entities would grow to 8 times 8 copies of "lol". All of these
    // must fail at the DOCTYPE, before anything is expanded or fetched.
    const std::string cases[] = {
        "<!DOCTYPE a><a/>",
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + FileUrl() + "\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + path_ + "\">]><a b=\"&e;\">&e;</a>",
        "<!DOCTYPE a SYSTEM \"" + FileUrl() + "\"><a/>",
        "<!DOCTYPE a SYSTEM \"" + HttpUrl("a.dtd") + "\"><a/>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + HttpUrl("p.dtd") + "\"> %p;]><a/>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + HttpUrl("e.xml") + "\">]><a>&e;</a>",
        "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]><lolz>&lol2;</lolz>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a PUBLIC \"-//x//y\" \"" + HttpUrl("pub.dtd") + "\"><a/>",
    };
    for (const std::string& c : cases) {
      EventLog h;
      try {
        ParseBytes(h, c);
        ADD_FAILURE() << "accepted: " << c;
      } catch (const ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("DOCTYPE"), std::string::npos) << e.what();
      }
      EXPECT_EQ(h.log.find("SECRET"), std::string::npos) << c;
      // A plus sign opens an element in the log, so its absence shows that the refusal came before
      // any content.
      EXPECT_EQ(h.log.find("+"), std::string::npos) << "no element before the refusal: " << c;
      EXPECT_THROW(Document::Parse(c), ParseError) << c;
      EventLog stream;
      EXPECT_THROW(ParseStream(stream, Reader(c, 5)), ParseError) << c;
      EXPECT_EQ(stream.log.find("+"), std::string::npos) << c;
      EventLog text;
      EXPECT_THROW(ParseText(text, Utf8ToUtf16(c)), ParseError) << c;
    }
    // Asked once after all cases on a road, as a connection from any of them would still be
    // waiting.
    EXPECT_FALSE(SomeoneConnected());
  });
}

TEST_F(Untouched, NoIncludesOrSchemasAreFetched) {
  OnBothRoads([&] {
    // The include elements and the schema hint have no meaning to the reader. They pass as
    // ordinary elements and attributes, and the document is read to its end.
    const std::string doc = "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xsi:schemaLocation=\"urn:x " + HttpUrl("s.xsd") + "\">"
                            "<xi:include href=\"" + FileUrl() + "\" parse=\"text\"/>"
                            "<xi:include href=\"" + HttpUrl("i.xml") + "\"/></a>";
    EventLog h;
    EXPECT_EQ(ParseBytes(h, doc), ParseResult::kCompleted);
    EXPECT_EQ(h.log.find("SECRET"), std::string::npos);
    EXPECT_NE(h.log.find("+xi:include(include){http://www.w3.org/2001/XInclude}"), std::string::npos);
    Document parsed = Document::Parse(doc);
    // Text from the included file would appear here.
    EXPECT_EQ(parsed.DocumentElement().Text(), "");
    EXPECT_FALSE(SomeoneConnected());
  });
}

TEST(SaxReader, DepthIsBounded) {
  OnBothRoads([&] {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<d>";
    // Closed in full, so that the depth is the one thing wrong. The exact bound is tested with the
    // rules below.
    for (int i = 0; i < 5000; ++i) deep += "</d>";
    EventLog h;
    EXPECT_THROW(ParseBytes(h, deep), ParseError);
  });
}

}  // namespace
}  // namespace orvo::xml

namespace orvo::xml {
namespace {

// The input rules, held alike by the own tokenizer and libxml2: each case is read by both or
// refused by both, and what is read gives the same events.
TEST(SaxReader, BothRoadsHoldTheSameRules) {
  // Nested elements, all closed again. 257 levels are read and 258 refused, which fixes the bound
  // to the level.
  const auto nest = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<d>";
    for (int i = 0; i < depth; ++i) s += "</d>";
    return s;
  };
  // Some literals are split in two because a hex escape takes in all hex digits that follow:
  // "\xB7a" would be one escape, so "\xB7" "a" is written. The last rows show that a prefix does
  // not count towards the 50,000 characters of a name.
  const struct {
    std::string doc;
    // The verdict holds for both roads, from bytes and from text alike.
    bool read;
  } cases[] = {
      // Namespaces.
      {R"(<a xmlns:p="urn:u"><p:b xmlns:p="urn:u"/></a>)", true},
      {R"(<a xml:lang="en"><xml:b/></a>)", true},
      {R"(<a xmlns:xml="http://www.w3.org/XML/1998/namespace"/>)", true},
      {R"(<a xmlns="urn:d"><b xmlns="" c="1"/></a>)", true},
      {R"(<a xmlns="urn:x&amp;y"><b xmlns:p="urn:&#x41;" p:c="1"/></a>)", true},
      {R"(<a xmlns:p="urn:u" xmlns:q="urn:v" p:x="1" q:x="2" x="3"/>)", true},
      {R"(<a:b:c xmlns:a="urn:a"/>)", false},
      {R"(<:a/>)", false},
      {R"(<a: xmlns:a="urn:a"/>)", false},
      {R"(<a xmlns:p=""/>)", false},
      {R"(<a xmlns="http://www.w3.org/XML/1998/namespace"/>)", false},
      {R"(<a xmlns="http://www.w3.org/2000/xmlns/"/>)", false},
      {R"(<a xmlns:xml="urn:x"/>)", false},
      {R"(<a xmlns:p="http://www.w3.org/XML/1998/namespace"/>)", false},
      {R"(<a xmlns:xmlns="urn:x"/>)", false},
      {R"(<a xmlns:p="http://www.w3.org/2000/xmlns/"/>)", false},
      {R"(<a xmlns:p="urn:u" xmlns:q="urn:u" p:x="1" q:x="2"/>)", false},
      {R"(<a xmlns:p="urn:u" xmlns:p="urn:v"/>)", false},
      {R"(<a xmlns="urn:u" xmlns="urn:u"/>)", false},
      {R"(<a p:x="1"/>)", false},
      {R"(<xmlns:a/>)", false},
      // Attributes and their values.
      {"<a b='x\"y' c=\"x'y\" d = \"1\"/>", true},
      {"<a b=\"&#60;&#13;&#9;x\r\ny\rz\tw\"/>", true},
      {"<a b=\"1\"c=\"2\"/>", false},
      {"<a b/>", false},
      {"<a b=1/>", false},
      {"<a b=\"1/>", false},
      // Character data, references and characters.
      {"<a>]]</a>", true},
      {"<a>]>x]</a>", true},
      {"<a>]]></a>", false},
      {"<a>&#x10FFFF;&#1114111;&#x0041;</a>", true},
      {"<a>&#0;</a>", false},
      {"<a>&#xD800;</a>", false},
      {"<a>&#x110000;</a>", false},
      {"<a>&#99999999999999999999;</a>", false},
      {"<a>&#X41;</a>", false},
      {"<a>&#x;</a>", false},
      {"<a>&lt</a>", false},
      {"<a>& x;</a>", false},
      {"<a>\x01</a>", false},
      {"<a>\x7F\xC2\x80</a>", true},
      {"<a>\xEF\xBF\xBE</a>", false},
      {"<a>\xEF\xBF\xBF</a>", false},
      {"<a>\xC0\x80</a>", false},
      {"<a>\xED\xA0\x80</a>", false},
      {"<a>\xF4\x90\x80\x80</a>", false},
      {"<a>x\r\n\r\ry</a>", true},
      {"<\xC3\xA9l\xC3\xA9ment \xC3\xA9=\"1\"/>", true},
      {"<a\xC2\xB7" "/>", true},
      {"<\xC2\xB7" "a/>", false},
      // Markup.
      {"<a><!----><!-- a - b --></a>", true},
      {"<a><!-- a -- b --></a>", false},
      {"<a><!-- a ---></a>", false},
      {"<a><!--\r\n--></a>", true},
      {"<a><?pi?><?pi  data ?><?xml-stylesheet x?></a>", true},
      {"<a><?p:i?></a>", false},
      {"<a><?pi\x01?></a>", false},
      {"<a><?piX?></a>", true},
      {"<a><?xml x?></a>", false},
      {"<a><?XmL x?></a>", false},
      {"<a><?pi\r\ndata\r?></a>", true},
      {"<a><![CDATA[]]><![CDATA[x\r\ny]]]]></a>", true},
      {"<a></a  >", true},
      {"<a></a b>", false},
      {"<a></ a>", false},
      {"<a></ab>", false},
      {"<ab></a>", false},
      {"<a/ >", false},
      {"<a><!DOCTYPE a></a>", false},
      {"<a><!ELEMENT a></a>", false},
      // Prolog and epilog.
      {"<?xml version=\"1.1\"?><a/>", true},
      {"<?xml version='1.0' encoding='utf-8' standalone='no' ?><a/>", true},
      {"<?xml version=\"1.0\" standalone=\"yes\"?><a/>", true},
      {"<?xml version=\"2.0\"?><a/>", false},
      {"<?xml version=\"1.\"?><a/>", false},
      {"<?xml version='1.'?><a/>", false},
      {"<?xml version=\"1.10\"?><a/>", true},
      {"<?xml version=\"1.0.\"?><a/>", false},
      {"<?xml version=\"10.0\"?><a/>", false},
      {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", false},
      {"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", false},
      {"<?xml encoding=\"UTF-8\"?><a/>", false},
      {"<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>", false},
      {"<?XML version=\"1.0\"?><a/>", false},
      {" <?xml version=\"1.0\"?><a/>", false},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", true},
      {"<!--x--> <?pi?>\n<a/><!--y--> <?pi?>\n", true},
      {"<a/><![CDATA[x]]>", false},
      {"<![CDATA[x]]><a/>", false},
      {"<a/>&amp;", false},
      {"&amp;<a/>", false},
      // Limits.
      {nest(257), true},
      {nest(258), false},
      {"<" + std::string(50000, 'n') + "/>", true},
      {"<" + std::string(50001, 'n') + "/>", false},
      {"<p:" + std::string(50000, 'n') + " xmlns:p=\"urn:p\"/>", true},
  };
  for (const auto& c : cases) {
    // Cut short for the reports, since some documents have tens of thousands of bytes.
    const std::string shown = c.doc.substr(0, 80);
    std::string logs[2];
    for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
      const char* roadName = road == ReaderRoad::kOwn ? "own" : "libxml2";
      // As text, the same UTF-8 goes in through another entry, where the rules must not differ.
      for (bool asText : {false, true}) {
        EventLog h;
        bool read = true;
        try {
          if (asText) {
            ParseUtf8Text(h, c.doc, road);
          } else {
            ParseBytes(h, c.doc, road);
          }
        } catch (const ParseError&) {
          // A refusal has to be a ParseError. Any other exception leaves the loop and fails the
          // test.
          read = false;
        }
        EXPECT_EQ(read, c.read) << roadName << (asText ? " text " : " bytes ") << shown;
        // The logs come from the byte runs. From the text runs the verdict alone is checked.
        if (read && !asText) logs[road == ReaderRoad::kOwn ? 0 : 1] = h.log;
      }
    }
    if (c.read) {
      // A refused document is not compared this way, as the roads may have reported different
      // amounts before they gave up.
      EXPECT_EQ(logs[0], logs[1]) << shown;
    }
  }
}

// Names are scanned many bytes a step: whatever byte ends a name, and wherever it stands, both
// roads find the same name (or refuse alike).
TEST(SaxReader, NamesEndAtTheirLastByteWherever) {
  // Letters from both ends of the alphabet mixed with digits and marks that are allowed inside a
  // name. Some of them may not begin one, which is why the name starts with n. Length 3 gives
  // "nZz".
  const std::string alphabet = "aZz_A-9.0bY";
  // Several are the direct neighbours of name characters in ASCII: '/' and ':' around the digits,
  // '@' and '[' around the capitals, '`' and '{' around the small letters. A range check that is
  // off by one would take them in. 0x7F and 0x80 lie on either side of the end of ASCII.
  const char enders[] = {' ', '/', '>', '=', ',', '@', '[', '`', '{', ':', '\x7F', '\x80', '\xC3', '\t', '\0'};
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string name = "n";
    while (name.size() < length) name += alphabet[name.size() % alphabet.size()];
    for (char ender : enders) {
      // Built with a count of one, so that the NUL goes into the document like the other bytes.
      const std::string doc = "<" + name + std::string(1, ender) + " a=\"1\"/>";
      std::string logs[2];
      bool read[2] = {true, true};
      for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
        const int k = road == ReaderRoad::kOwn ? 0 : 1;
        EventLog h;
        try {
          ParseBytes(h, doc, road);
        } catch (const ParseError&) {
          read[k] = false;
        }
        logs[k] = h.log;
      }
      // No verdict is written down, only that it is the same. After a blank or a tab the document
      // can be read, and then the logs must match too.
      EXPECT_EQ(read[0], read[1]) << doc;
      if (read[0] && read[1]) {
        EXPECT_EQ(logs[0], logs[1]) << doc;
      }
    }
  }
}

// A namespace name is taken as it is written: XML makes no rule of its form. libxml2 refuses one it
// cannot parse as a URI reference; the own tokenizer reads it (the one difference the
// differential fuzz target allows in this direction).
TEST(SaxReader, NamespaceNamesNeedNotBeUris) {
  const std::string doc = "<a xmlns=\"urn:a b\" xmlns:p=\"\xC3\xA9&lt;\"><p:b/></a>";
  EventLog own;
  ParseBytes(own, doc, ReaderRoad::kOwn);
  // The reference is expanded before the name is bound, so the namespace of p is the accented
  // letter followed by '<'.
  EXPECT_EQ(own.log, "+a{urn:a b} xmlns=urn:a b xmlns:p=\xC3\xA9< +p:b(b){\xC3\xA9<} -p:b(b){\xC3\xA9<} -a{urn:a b}");
  EventLog lib;
  // The test expects this difference. Should libxml2 come to accept such names, it fails and shows
  // that the exception is no longer needed.
  EXPECT_THROW(ParseBytes(lib, doc, ReaderRoad::kLibxml2), ParseError);
}

// Where libxml2 lets pass what XML forbids, the own tokenizer holds the rule (the differences the
// differential fuzz target allows in this direction).
TEST(SaxReader, TheOwnTokenizerHoldsRulesLibxml2Relaxes) {
  const std::string cases[] = {
      // No blank between the encoding and standalone declarations.
      "<?xml version=\"1.0\" encoding=\"UTF-8\"standalone=\"yes\"?><a/>",
      // The fixed xml prefix declared twice in one start tag.
      "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>",
  };
  for (const std::string& doc : cases) {
    EventLog own;
    EXPECT_THROW(ParseBytes(own, doc, ReaderRoad::kOwn), ParseError) << doc;
    EventLog lib;
    // The relaxed reading is asserted as well, so a change in libxml2 is noticed here.
    EXPECT_NO_THROW(ParseBytes(lib, doc, ReaderRoad::kLibxml2)) << doc;
  }
}

// A byte-order mark and the declared encoding must agree; where they do not, both roads refuse,
// naming the mark and the declared encoding, rather than read the text as another encoding.
TEST(SaxReader, AByteOrderMarkMustAgreeWithTheDeclaredEncoding) {
  const std::string utf8Mark = "\xEF\xBB\xBF";
  const auto decl = [](const char* encoding) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
  };
  // UTF-16 without a byte order agrees with either mark, while UTF-16LE does not agree with the
  // big-endian one. The case of the letters does not matter. Without a mark the declaration alone
  // decides, as in the ISO-8859-1 case that is read.
  const struct {
    std::string doc;
    const char* contradiction;  // the mark and the declared encoding, null when they agree
  } cases[] = {
      {utf8Mark + decl("ISO-8859-1") + "<d>\xC3\xA9</d>", "UTF-8 contradicts the declared encoding 'ISO-8859-1'"},
      {utf8Mark + decl("windows-1252") + "<d>\xC3\xA9</d>",
       "UTF-8 contradicts the declared encoding 'windows-1252'"},
      {utf8Mark + "<?xml version='1.0' encoding = 'US-ASCII' ?><d>\xC3\xA9</d>",
       "UTF-8 contradicts the declared encoding 'US-ASCII'"},
      {utf8Mark + decl("UTF-16") + "<d>\xC3\xA9</d>", "UTF-8 contradicts the declared encoding 'UTF-16'"},
      {Le(u"\uFEFF<?xml version=\"1.0\" encoding=\"utf-8\"?><d>\u00E9</d>"),
       "UTF-16 (little-endian) contradicts the declared encoding 'utf-8'"},
      {Be(u"\uFEFF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><d>\u00E9</d>"),
       "UTF-16 (big-endian) contradicts the declared encoding 'ISO-8859-1'"},
      {Be(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><d>\u00E9</d>"),
       "UTF-16 (big-endian) contradicts the declared encoding 'UTF-16LE'"},
      {utf8Mark + decl("utf-8") + "<d>\xC3\xA9</d>", nullptr},
      {utf8Mark + decl("UTF8") + "<d>\xC3\xA9</d>", nullptr},
      {utf8Mark + "<?xml version=\"1.0\"?><d>\xC3\xA9</d>", nullptr},
      {utf8Mark + "<d>\xC3\xA9</d>", nullptr},
      {decl("ISO-8859-1") + "<d>\xE9</d>", nullptr},
      {Le(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><d>\u00E9</d>"), nullptr},
      {Le(u"\uFEFF<?xml version=\"1.0\" encoding=\"utf-16le\"?><d>\u00E9</d>"), nullptr},
      {Be(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><d>\u00E9</d>"), nullptr},
      {Be(u"\uFEFF<?xml version=\"1.0\" encoding=\"ISO-10646-UCS-2\"?><d>\u00E9</d>"), nullptr},
      {Le(u"\uFEFF<d>\u00E9</d>"), nullptr},
  };
  for (const auto& c : cases) {
    OnBothRoads([&] {
      // A chunk of 0 stands for reading from memory. It must not reach Reader, where it would end
      // the input at once.
      for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
        const std::string how = chunk == 0 ? "in memory" : "read by " + std::to_string(chunk);
        EventLog h;
        try {
          if (chunk == 0) {
            ParseBytes(h, c.doc);
          } else {
            ParseStream(h, Reader(c.doc, chunk));
          }
          // Getting here means that the document was read, which is right when no contradiction is
          // listed.
          EXPECT_EQ(c.contradiction, nullptr) << ::testing::PrintToString(c.doc) << " read, " << how;
          EXPECT_EQ(h.log, "+d \"\xC3\xA9\" -d") << ::testing::PrintToString(c.doc) << ", " << how;
        } catch (const ParseError& e) {
          // Ends the body when the pointer is null, as the next line builds a string from it.
          ASSERT_NE(c.contradiction, nullptr) << ::testing::PrintToString(c.doc) << ": " << e.what() << ", " << how;
          EXPECT_NE(std::string(e.what()).find(std::string("The byte-order mark of ") + c.contradiction),
                    std::string::npos)
              << e.what() << ", " << how;
          EXPECT_EQ(e.Line(), 1);
          // The refusal comes before the first event, so no text decoded in the wrong encoding
          // reaches the handler.
          EXPECT_EQ(h.log, "");
        }
      }
    });
  }
}

// Values, comments and processing instructions longer than 10,000,000 bytes are refused. (libxml2
// bounds a whole start tag to about that size, so the attribute value within is a little shorter.)
TEST(SaxReader, LongValuesAreBounded) {
  const std::size_t limit = 10000000;
  const struct {
    const char* head;
    const char* tail;
    // The longest value that both roads are expected to read in this shape. The attribute stays
    // 1000 bytes below the limit to leave room for the rest of its start tag.
    std::size_t within;
  } shapes[] = {{"<a b=\"", "\"/>", limit - 1000},
                {"<a><!--", "--></a>", limit},
                {"<a><![CDATA[", "]]></a>", limit},
                {"<a><?pi ", "?></a>", limit}};
  for (const auto& s : shapes) {
    for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
      EventLog within;
      EXPECT_NO_THROW(ParseBytes(within, s.head + std::string(s.within, 'x') + s.tail, road)) << s.head;
      EventLog beyond;
      // One byte past the limit is refused in all four shapes, the attribute value included.
      EXPECT_THROW(ParseBytes(beyond, s.head + std::string(limit + 1, 'x') + s.tail, road), ParseError) << s.head;
    }
  }
  // Comments, CDATA sections and processing instructions are measured as they are read, line ends
  // normalised: a CR LF counts one byte.
  const auto crlf = [](std::size_t pairs, std::size_t more) {
    std::string s;
    // A pair takes two bytes in the document but counts as one once it is normalised.
    s.reserve(2 * pairs + more);
    for (std::size_t i = 0; i < pairs; ++i) s += "\r\n";
    return s + std::string(more, 'x');
  };
  // With the limit at 10,000,000, 5,000,001 pairs take 10,000,002 bytes but count as half of that,
  // and are read. 5,000,000 pairs and as many x count exactly 10,000,000 and are read, and one
  // more x is refused. In the last row the x in the head is the byte too many, and it also keeps
  // the line ends after it from being skipped as blanks before the data.
  const struct {
    const char* head;
    const char* tail;
    std::string body;
    bool read;
  } normalised[] = {
      {"<a><!--", "--></a>", crlf(limit / 2 + 1, 0), true},
      {"<a><!--", "--></a>", crlf(limit / 2, limit / 2), true},
      {"<a><!--", "--></a>", crlf(limit / 2, limit / 2 + 1), false},
      {"<a><![CDATA[", "]]></a>", crlf(limit / 2 + 1, 0), true},
      {"<a><![CDATA[", "]]></a>", crlf(2, limit - 1), false},
      {"<a><?pi ", "?></a>", crlf(limit / 2 + 1, 0), true},
      {"<a><?pi x", "?></a>", crlf(limit / 2, limit / 2), false},
  };
  for (const auto& n : normalised) {
    for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
      EventLog h;
      bool read = true;
      try {
        ParseBytes(h, n.head + n.body + n.tail, road);
      } catch (const ParseError&) {
        read = false;
      }
      // Names the shape and the raw size, as the body itself has millions of bytes.
      EXPECT_EQ(read, n.read) << n.head << " of " << n.body.size() << " bytes, "
                              << (road == ReaderRoad::kOwn ? "own" : "libxml2");
    }
  }
}

}  // namespace
}  // namespace orvo::xml
