// A stream read by the own tokenizer window by window gives the events and the refusals of the
// same bytes read whole, wherever its reads are cut and however small its windows are: every
// item cut at a window's end (a tag, a text, a section, a reference, a character of several
// bytes, a CR LF) is read again whole; names, namespaces and start lines of open elements outlive
// the window they came in; a text's view stays valid until the next text, across windows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/sax_reader.h>
#include <orvo/platform/xml/utf8_parser.h>

namespace orvo::xml {
namespace {

// Every event with every field, text pieces joined. A text's view is held, as the object reader
// holds it, until the next text or the end of the document, and every event checks that it still
// reads as it did when it came.
class Recorder : public ContentHandler {
 public:
  explicit Recorder(int stopAfter = -1) : stopAfter_(stopAfter) {}
  std::string events;
  std::string broken;  // where a held view had changed

  void StartDocument() override { Event("D"); }
  void EndDocument() override {
    Event("d");
    Release();
  }
  void StartElement(std::string_view uri, std::string_view local, std::string_view qName,
                    const Attributes& a) override {
    Event("S");
    Field(uri), Field(local), Field(qName);
    for (int i = 0; i < a.NamespaceCount(); ++i) events += "n", Field(a.DeclaredPrefix(i)), Field(a.DeclaredUri(i));
    for (int i = 0; i < a.Count(); ++i) {
      events += "a";
      Field(a.LocalName(i)), Field(a.Prefix(i)), Field(a.NamespaceUri(i)), Field(a.QName(i)), Field(a.Value(i));
    }
  }
  void EndElement(std::string_view uri, std::string_view local, std::string_view qName) override {
    Event("E");
    Field(uri), Field(local), Field(qName);
  }
  void Characters(std::string_view text) override {
    Check("next text");
    Release();
    if (!inText_) {
      Event("T");
      inText_ = true;
    }
    if (TextViewsHeld()) {
      held_ = text;
      heldCopy_.assign(text);
      heldAt_ = events.size();
      holding_ = true;
    } else {
      events += text;
    }
    Count();
  }
  void ProcessingInstruction(std::string_view target, std::string_view data) override {
    Event("P");
    Field(target), Field(data);
  }
  void Comment(std::string_view text) override {
    Event("C");
    Field(text);
  }

 private:
  void Event(const char* kind) {
    Check(kind);
    if (inText_) events += '|';
    inText_ = false;
    events += kind;
    if (kind[0] != 'd') Count();
  }
  void Count() {
    if (stopAfter_ >= 0 && ++seen_ == stopAfter_) StopParsing();
  }
  void Field(std::string_view s) {
    events += s;
    events += '|';
  }
  void Check(const char* at) {
    if (holding_ && broken.empty() && held_ != heldCopy_)
      broken = std::string("at ") + at + ": \"" + heldCopy_ + "\" reads \"" + std::string(held_) + "\"";
  }
  void Release() {
    if (!holding_) return;
    events.insert(heldAt_, held_);
    holding_ = false;
  }
  int stopAfter_;
  int seen_ = 0;
  bool inText_ = false;
  std::string_view held_;
  std::string heldCopy_;
  std::size_t heldAt_ = 0;
  bool holding_ = false;
};

// What a parse gave: its events, and how it ended.
struct Outcome {
  std::string events;
  std::string end;  // "completed", "stopped", "other encoding" or the refusal's message
  std::string broken;
  bool operator==(const Outcome& o) const { return events == o.events && end == o.end && broken == o.broken; }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  const auto shown = [](const std::string& s) { return s.size() > 400 ? s.substr(0, 400) + "..." : s; };
  return os << shown(o.end) << " after " << shown(o.events)
            << (o.broken.empty() ? "" : " with a view broken " + shown(o.broken));
}

template <class Parse>
Outcome Record(int stopAfter, Parse&& parse) {
  Recorder r(stopAfter);
  Outcome o;
  try {
    const std::optional<ParseResult> result = parse(r);
    o.end = !result ? "other encoding" : *result == ParseResult::kCompleted ? "completed" : "stopped";
  } catch (const ParseError& e) {
    o.end = e.what();
  } catch (const EncodingError& e) {
    o.end = e.what();
  }
  o.events = r.events;
  o.broken = r.broken;
  return o;
}

// Reads of `doc` cut at `cuts` (offsets, rising), then of at most `chunk` bytes each.
ReadFunction Cut(const std::string& doc, std::vector<std::size_t> cuts, std::size_t chunk) {
  auto pos = std::make_shared<std::size_t>(0);
  auto next = std::make_shared<std::size_t>(0);
  return [&doc, cuts = std::move(cuts), chunk, pos, next](char* buffer, std::size_t size) -> std::ptrdiff_t {
    std::size_t upTo = doc.size();
    while (*next < cuts.size() && cuts[*next] <= *pos) ++*next;
    if (*next < cuts.size()) upTo = std::min(cuts[*next], doc.size());
    const std::size_t n = std::min({size, chunk, upTo - *pos});
    std::memcpy(buffer, doc.data() + *pos, n);
    *pos += n;
    return static_cast<std::ptrdiff_t>(n);
  };
}

Outcome Whole(const std::string& doc, int stopAfter = -1) {
  return Record(stopAfter, [&](ContentHandler& h) { return detail::ParseUtf8InPlace(h, doc, false); });
}

Outcome Pieces(const std::string& doc, const ReadFunction& read, std::size_t window, int stopAfter = -1) {
  return Record(stopAfter, [&](ContentHandler& h) {
    std::string readSoFar;
    bool readAll = false;
    std::optional<ParseResult> r = detail::ParseUtf8Pieces(h, {}, false, read, readSoFar, readAll, window);
    if (!r) {
      EXPECT_EQ(readSoFar, doc.substr(0, readSoFar.size()));
    }
    return r;
  });
}

std::string Repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Doc {
  const char* name;
  std::string bytes;
};

// Documents read and refused, with every kind of item, namespaces in and out of scope, texts that
// are held while markup comes between, and refusals whose place lies lines after where the
// elements they name were opened.
std::vector<Doc> Documents() {
  return {
      {"declaration, prolog, epilog",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!--c-->\n<?pi data?>\n"
       "<r a=\"1\" b='2'>t</r>\n<!--after--> <?end?>\n"},
      {"namespaces, decoded and plain",
       "<p:r xmlns:p=\"urn:a\" xmlns=\"urn:d&amp;x\"><p:a p:x=\"1\" y=\"2\"><b xmlns:q=\"urn:q\"><q:c/></b>"
       "</p:a><d xmlns=\"\">x</d><e/></p:r>"},
      {"texts around markup",
       "<r>a<!--c-->b<?p?>c<![CDATA[]]>d<![CDATA[<e>]]>f&amp;g&#x41;&#66;\r\nh\ri<x/>j\xC3\xA9k\xE2\x82\xAC"
       "l\xF0\x9F\x98\x80m]n]]o</r>"},
      {"attribute values decoded", "<r a=\"x&lt;y&#9;z\r\nw\" b='\"q\"' c=\"\xC3\xA9\"\n  d = \"4\" ><e f=\"\"/></r>"},
      {"deep and long names",
       "<" + std::string(300, 'n') + ">" + Repeat("<a:b xmlns:a=\"urn:long-long-long-name\"><c>", 20) + "v" +
           Repeat("</c></a:b>", 20) + "</" + std::string(300, 'n') + ">"},
      {"end tag with blanks, empty tags", "<r>\n  <a></a >\n  <b/>\n  <c  />\n</r\n>"},
      {"mismatched end tag lines after its start", "<r>\n<a>\n<b>\n\n\n</c>\n</a>\n</r>"},
      {"document ends inside elements", "<r>\n<a>\n<b>text"},
      {"document ends inside a tag", "<r>\n<a b=\"1\" c"},
      {"end tag without name", "<r>\n<a>\n</ >"},
      {"end tag not closed", "<r><a></a"},
      {"comment not closed", "<r><!-- and then nothing"},
      {"hyphens in a comment", "<r><!-- a -- b --></r>"},
      {"CDATA not closed", "<r><![CDATA[ x ]] "},
      {"CDATA end in text", "<r>a]]>b</r>"},
      {"bad character reference", "<r>&#xZZ;</r>"},
      {"character reference beyond", "<r>&#x110000;</r>"},
      {"undefined entity", "<r>&nbsp;</r>"},
      {"unclosed entity reference", "<r>&amp</r>"},
      {"bytes that are not UTF-8", "<r>ab\xC3(</r>"},
      {"character cut at the end", "<r>ab\xE2\x82"},
      {"NUL after the element", std::string("<r/>\0", 5)},
      {"content after the element", "<r/>\n<s/>"},
      {"attribute twice", "<r a=\"1\" a=\"2\"/>"},
      {"attribute twice in a namespace", "<r xmlns:p=\"u\" xmlns:q=\"u\" p:a=\"1\" q:a=\"2\"/>"},
      {"undeclared prefix", "<r>\n<p:a/></r>"},
      {"undeclared attribute prefix", "<r q:x=\"1\"/>"},
      {"value with '<'", "<r a=\"x<y\"/>"},
      {"value not closed", "<r a=\"xy/>"},
      {"no blank between attributes", "<r a=\"1\"b=\"2\"/>"},
      {"DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"},
      {"no element", "<?xml version=\"1.0\"?>\n<!-- only -->\n"},
      {"bad version", "<?xml version=\"2.0\"?><r/>"},
      {"declaration not closed", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?<r/>"},
      {"declaration not at the start", "<r><?xml version=\"1.0\"?></r>"},
      {"other encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>"},
      {"processing instruction not closed", "<r><?pi data"},
      {"control character", "<r>a\x01</r>"},
      {"prefix xmlns declared", "<r xmlns:xmlns=\"u\"/>"},
      {"name that is no qualified name", "<r><a:b:c/></r>"},
  };
}

// Every cut of the stream's reads at one offset, and reads of one and of three bytes.
TEST(PiecedRead, EveryCutGivesTheEventsAndRefusalsOfTheWholeRead) {
  for (const Doc& d : Documents()) {
    const Outcome whole = Whole(d.bytes);
    for (std::size_t k = 0; k <= d.bytes.size(); ++k)
      ASSERT_EQ(Pieces(d.bytes, Cut(d.bytes, {k}, SIZE_MAX), 0), whole) << d.name << ", cut at " << k;
    for (const std::size_t chunk : {1, 3})
      ASSERT_EQ(Pieces(d.bytes, Cut(d.bytes, {}, chunk), 0), whole) << d.name << ", reads of " << chunk;
  }
}

// Windows of a few bytes move on with nearly every read: names, namespaces and lines of the open
// elements, and held texts, come from windows long gone.
TEST(PiecedRead, WindowsThatMoveOnAtEveryReadGiveTheSame) {
  for (const Doc& d : Documents()) {
    const Outcome whole = Whole(d.bytes);
    for (const std::size_t window : {1, 2, 7, 16, 64})
      for (const std::size_t chunk : {1, 5, 64}) {
        ASSERT_EQ(Pieces(d.bytes, Cut(d.bytes, {}, chunk), window), whole)
            << d.name << ", window " << window << ", reads of " << chunk;
      }
    for (std::size_t k = 0; k <= d.bytes.size(); ++k)
      ASSERT_EQ(Pieces(d.bytes, Cut(d.bytes, {k, k + 3, k + 11}, SIZE_MAX), 4), whole) << d.name << ", cut at " << k;
  }
}

// A handler that stops the parse stops it after the same event.
TEST(PiecedRead, AStopEndsTheParseAfterTheSameEvent) {
  const std::string doc = "<r><a x=\"1\">t<!--c--></a><b/>u<![CDATA[v]]><c>w</c></r>";
  for (int stop = 1; stop <= 14; ++stop) {
    const Outcome whole = Whole(doc, stop);
    for (std::size_t k = 0; k <= doc.size(); ++k)
      ASSERT_EQ(Pieces(doc, Cut(doc, {k}, SIZE_MAX), 3, stop), whole) << "stop " << stop << ", cut at " << k;
  }
}

// The limits on names, values and sections count an item read over many windows as the whole
// read counts it.
TEST(PiecedRead, LimitsCountTheSameOverManyWindows) {
  const std::size_t kName = 50000, kValue = 10000000;
  const std::vector<Doc> docs = {
      {"name at the limit", "<" + std::string(kName, 'n') + "/>"},
      {"name beyond the limit", "<" + std::string(kName + 1, 'n') + "/>"},
      {"comment at the limit", "<r><!--" + std::string(kValue, 'c') + "--></r>"},
      {"comment beyond the limit", "<r><!--" + std::string(kValue + 1, 'c') + "--></r>"},
      {"CDATA beyond the limit once its CRs count as one", "<r><![CDATA[" + Repeat("\r\n", kValue) + "x]]></r>"},
      {"value beyond the limit", "<r a=\"" + std::string(kValue + 1, 'v') + "\"/>"},
      {"long text", "<r>" + Repeat("t&amp;", kValue / 5) + "</r>"},
  };
  for (const Doc& d : docs) {
    const Outcome whole = Whole(d.bytes);
    EXPECT_EQ(Pieces(d.bytes, Cut(d.bytes, {}, 65536), 0), whole) << d.name;
    EXPECT_EQ(Pieces(d.bytes, Cut(d.bytes, {d.bytes.size() / 2}, 4096), 1024), whole) << d.name;
  }
}

// Through ParseStream, the byte-order mark and the declaration are checked as for bytes in memory,
// and a declared other encoding goes to libxml2 with the bytes already read.
TEST(PiecedRead, ParseStreamOnTheOwnRoadMatchesParseBytes) {
  std::vector<Doc> docs = Documents();
  docs.push_back({"UTF-16 mark with a UTF-8 declaration",
                  std::string("\xFF\xFE<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0'\0\x31\0.\0\x30\0'\0 \0e\0n\0c\0o\0d\0"
                              "i\0n\0g\0=\0'\0U\0T\0F\0-\0\x38\0'\0?\0>\0<\0r\0/\0>\0", 86)});
  docs.push_back({"UTF-8 mark with another encoding declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>"});
  docs.push_back({"long document in another encoding",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + Repeat("<e>\xE9</e>", 100000) + "</r>"});
  for (const Doc& d : docs) {
    const Outcome whole = Record(-1, [&](ContentHandler& h) {
      return std::optional<ParseResult>(ParseBytes(h, d.bytes, ReaderRoad::kOwn));
    });
    for (const std::size_t k : {std::size_t{0}, std::size_t{5}, d.bytes.size() / 2, d.bytes.size()})
      EXPECT_EQ(Record(-1,
                    [&](ContentHandler& h) {
                      return std::optional<ParseResult>(ParseStream(h, Cut(d.bytes, {k}, 70000), ReaderRoad::kOwn));
                    }),
                whole)
          << d.name << ", cut at " << k;
  }
}

}  // namespace
}  // namespace orvo::xml
