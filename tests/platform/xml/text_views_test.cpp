// The views of Characters events: where the road keeps them (TextViewsHeld), a handler may hold a
// view until the next Characters event, whatever comes between, and join it to the next piece
// then, as the object reader does.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <orvo/platform/xml/sax_reader.h>

namespace orvo::xml {
namespace {

// Joins the pieces of text as the object reader does: a piece is held as its view while the road
// keeps views, and copied only when the next piece arrives or the element ends. Every event checks
// that the held view still reads as it did when it arrived.
class HoldingReader : public ContentHandler {
 public:
  std::string text;    // every piece, joined
  std::string broken;  // where a held view had changed, empty when never

  void StartElement(std::string_view, std::string_view, std::string_view, const Attributes&) override {
    Check("start tag");
  }
  void EndElement(std::string_view, std::string_view, std::string_view) override {
    Check("end tag");
    Release();
  }
  void ProcessingInstruction(std::string_view, std::string_view) override { Check("processing instruction"); }
  void Comment(std::string_view) override { Check("comment"); }
  void EndDocument() override { Check("end of the document"); }
  void Characters(std::string_view piece) override {
    Check("next text");
    Release();
    if (TextViewsHeld()) {
      held_ = piece;
      heldCopy_.assign(piece);
      holding_ = true;
    } else {
      text.append(piece);
    }
  }

 private:
  void Check(const char* at) {
    if (holding_ && broken.empty() && held_ != heldCopy_)
      broken = std::string("at the ") + at + ": \"" + heldCopy_ + "\" reads \"" + std::string(held_) + "\"";
  }
  void Release() {
    if (!holding_) return;
    text.append(held_);
    holding_ = false;
  }
  std::string_view held_;
  std::string heldCopy_;
  bool holding_ = false;
};

struct Piece {
  const char* kind;
  std::string markup;
  std::string text;  // what it adds to the element's text
};

// Every kind of piece a text can be made of, or that can stand between two texts; `size` bytes of
// filler make later pieces longer, so that a text buffer that is rewritten must grow.
std::vector<Piece> Pieces(std::size_t size) {
  const std::string f(size, 'f');
  return {
      {"plain text", "p" + f, "p" + f},
      {"text with LF", "l\n" + f, "l\n" + f},
      {"text with a reference", "d&amp;" + f, "d&" + f},
      {"text with CR LF", "c\r\n" + f, "c\n" + f},
      {"text with a lone CR", "r\r" + f, "r\n" + f},
      {"empty CDATA section", "<![CDATA[]]>", ""},
      {"CDATA section", "<![CDATA[x<" + f + "]]>", "x<" + f},
      {"CDATA section with CR LF", "<![CDATA[y\r\n" + f + "]]>", "y\n" + f},
      {"comment", "<!--k" + f + "-->", ""},
      {"comment with CR LF", "<!--k\r\n" + f + "-->", ""},
      {"processing instruction with CR LF", "<?pi d\r\n" + f + "?>", ""},
  };
}

TEST(TextViews, AHeldViewLastsUntilTheNextPieceWhateverComesBetween) {
  const std::size_t sizes[] = {3, 40, 300};  // beyond the small-string size, then a larger block
  const std::vector<Piece> first = Pieces(sizes[0]), second = Pieces(sizes[1]), third = Pieces(sizes[2]);
  for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
    SCOPED_TRACE(road == ReaderRoad::kOwn ? "own tokenizer" : "libxml2");
    for (const Piece& a : first) {
      for (const Piece& b : second) {
        for (const Piece& c : third) {
          const std::string doc = "<CorrelationID>" + a.markup + b.markup + c.markup + "</CorrelationID>";
          const std::string expected = a.text + b.text + c.text;
          for (bool asText : {false, true}) {
            HoldingReader h;
            if (asText) {
              ParseUtf8Text(h, doc, road);
            } else {
              ParseBytes(h, doc, road);
            }
            EXPECT_EQ(h.text, expected) << a.kind << ", " << b.kind << ", " << c.kind << (asText ? " (text)" : "");
            EXPECT_EQ(h.broken, "") << a.kind << ", " << b.kind << ", " << c.kind << (asText ? " (text)" : "");
          }
        }
      }
    }
  }
}

// The case as it was seen: a reference, an empty CDATA section, a reference.
TEST(TextViews, AnEmptyCDataSectionBetweenTwoDecodedTexts) {
  for (ReaderRoad road : {ReaderRoad::kOwn, ReaderRoad::kLibxml2}) {
    HoldingReader h;
    ParseBytes(h, "<CorrelationID>a&amp;b<![CDATA[]]>&lt;cccc</CorrelationID>", road);
    EXPECT_EQ(h.text, "a&b<cccc");
    EXPECT_EQ(h.broken, "");
  }
}

}  // namespace
}  // namespace orvo::xml
