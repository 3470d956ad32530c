// The tokenizer scans text many bytes a step (16 with SSE2, a byte a step in the portable build):
// each byte that matters, wherever it stands in a step and however much follows it, is found.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <orvo/platform/xml/sax_reader.h>
#include "tests/platform/xml/event_log.h"

namespace orvo::xml {
namespace {

using namespace std::string_literals;

struct Piece {
  const char* kind;
  std::string markup;
  const char* read;  // what it reads as; null when the document is refused at its first byte
};

// `n` bytes of text that no scan stops at.
std::string Filler(std::size_t n) {
  static const std::string kPlain = "Lamp, brass 1950 (boxed) - as new; #42 = ok! ~`^|{}@$%*+/\\?\x7F";
  std::string s;
  while (s.size() < n) s += kPlain[s.size() % kPlain.size()];
  return s;
}

struct Outcome {
  bool read = false;
  std::string log;
  int column = 0;
};

Outcome Parse(const std::string& doc, ReaderRoad road) {
  Outcome o;
  test::EventLog h;
  try {
    ParseBytes(h, doc, road);
    o.read = true;
    o.log = h.log;
  } catch (const ParseError& e) {
    o.column = e.Column();
  }
  return o;
}

// Runs every piece at every offset from 0 to 47 of a text or value, with tails of several sizes,
// on both roads; `expected` gives the log of a document that is read.
template <class Doc, class Expected>
void EveryOffset(const std::vector<Piece>& pieces, std::size_t openSize, Doc&& doc, Expected&& expected) {
  for (const Piece& p : pieces) {
    for (std::size_t offset = 0; offset < 48; ++offset) {
      for (std::size_t tail : {0, 1, 15, 16, 17, 40}) {
        const std::string before = Filler(offset), after = Filler(tail);
        const std::string d = doc(before + p.markup + after);
        for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
          const Outcome o = Parse(d, road);
          const std::string where = std::string(p.kind) + " at " + std::to_string(offset) + ", " +
                                    std::to_string(tail) + " after, " + (road == ReaderRoad::kOwn ? "own" : "libxml2");
          if (p.read == nullptr) {
            EXPECT_FALSE(o.read) << where;
            // The own tokenizer points at the byte itself.
            if (road == ReaderRoad::kOwn) {
              EXPECT_EQ(o.column, static_cast<int>(openSize + offset + 1)) << where;
            }
          } else {
            EXPECT_TRUE(o.read) << where;
            EXPECT_EQ(o.log, expected(before, p, after)) << where;
          }
        }
      }
    }
  }
}

TEST(ScanOffsets, EachSpecialByteAtEveryOffsetOfAText) {
  const std::vector<Piece> pieces = {
      {"'<' of a child", "<b/>", "<b/>"},
      {"'&' of a reference", "&amp;", "&"},
      {"']'", "]", "]"},
      {"']]'", "]]", "]]"},
      {"']]>'", "]]>", nullptr},
      {"CR LF", "\r\n", "\n"},
      {"lone CR", "\r", "\n"},
      {"TAB", "\t", "\t"},
      {"LF", "\n", "\n"},
      {"blank", " ", " "},
      {"0x1F", "\x1F", nullptr},
      {"0x01", "\x01", nullptr},
      {"NUL", "\0"s, nullptr},
      {"DEL", "\x7F", "\x7F"},
      {"two-byte character", "\xC3\xA9", "\xC3\xA9"},
      {"three-byte character", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"U+FFFE", "\xEF\xBF\xBE", nullptr},
      {"byte 0xFF", "\xFF", nullptr},
      {"continuation byte alone", "\x80", nullptr},
      {"truncated sequence", "\xE2\x82", nullptr},
  };
  EveryOffset(
      pieces, 3, [](const std::string& text) { return "<a>" + text + "</a>"; },
      [](const std::string& before, const Piece& p, const std::string& after) {
        if (std::string_view(p.read) == "<b/>") {
          std::string log = "+a";
          if (!before.empty()) log += " \"" + before + "\"";
          log += " +b -b";
          if (!after.empty()) log += " \"" + after + "\"";
          return log + " -a";
        }
        return "+a \"" + before + p.read + after + "\" -a";
      });
}

TEST(ScanOffsets, EachSpecialByteAtEveryOffsetOfAnAttributeValue) {
  const std::vector<Piece> pieces = {
      {"'&' of a reference", "&amp;", "&"},
      {"'<'", "<", nullptr},
      {"'>'", ">", ">"},
      {"the other quote", "\"", "\""},
      {"CR LF", "\r\n", " "},
      {"lone CR", "\r", " "},
      {"TAB", "\t", " "},
      {"LF", "\n", " "},
      {"0x1F", "\x1F", nullptr},
      {"NUL", "\0"s, nullptr},
      {"DEL", "\x7F", "\x7F"},
      {"two-byte character", "\xC3\xA9", "\xC3\xA9"},
      {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"U+FFFF", "\xEF\xBF\xBF", nullptr},
      {"byte 0xFF", "\xFF", nullptr},
  };
  EveryOffset(
      pieces, 6, [](const std::string& value) { return "<a v='" + value + "'/>"; },
      [](const std::string& before, const Piece& p, const std::string& after) {
        return "+a @v=" + before + p.read + after + " -a";
      });
}

}  // namespace
}  // namespace orvo::xml
