// The own tokenizer and libxml2 read the same bytes (as bytes and as text whose declared encoding
// is ignored) and must agree: both refuse, or both read the same events. Where libxml2 refuses
// what XML allows, or allows what XML refuses, the rule decides (see Tolerated). And the own
// tokenizer reading the bytes as a stream, window by window, with reads cut where the input's own
// bytes say and windows of a few bytes, must give exactly what it gives for them whole: the same
// events and the same refusal, word for word.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>

#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/sax_reader.h>
#include <orvo/platform/xml/utf8_parser.h>

namespace {

using namespace orvo::xml;

// Every event with every field, text pieces joined; fields end with a byte 0x01. Where the road
// keeps text views (TextViewsHeld), each piece is held as its view and read only when the next
// piece arrives or the document ends, as the object reader does: a view the parser rewrote or
// freed in between shows as a difference, or as a fault of the sanitizers.
class Recorder : public ContentHandler {
 public:
  std::string events;

  void StartDocument() override { events += "D\1"; }
  void EndDocument() override {
    Release();  // the last event: the views die with the parse
    events += "d\1";
  }
  void StartElement(std::string_view uri, std::string_view local, std::string_view qName,
                    const Attributes& a) override {
    Event('S');
    Field(uri), Field(local), Field(qName);
    for (int i = 0; i < a.NamespaceCount(); ++i) {
      events += 'n';
      Field(a.DeclaredPrefix(i)), Field(a.DeclaredUri(i));
    }
    for (int i = 0; i < a.Count(); ++i) {
      events += 'a';
      Field(a.LocalName(i)), Field(a.Prefix(i)), Field(a.NamespaceUri(i)), Field(a.QName(i)), Field(a.Value(i));
    }
  }
  void EndElement(std::string_view uri, std::string_view local, std::string_view qName) override {
    Event('E');
    Field(uri), Field(local), Field(qName);
  }
  void Characters(std::string_view text) override {
    Release();
    if (!inText_) {
      Event('T');
      inText_ = true;
    }
    if (TextViewsHeld()) {
      held_ = text;
      heldAt_ = events.size();
      holding_ = true;
    } else {
      events += text;
    }
  }
  void ProcessingInstruction(std::string_view target, std::string_view data) override {
    Event('P');
    Field(target), Field(data);
  }
  void Comment(std::string_view text) override {
    Event('C');
    Field(text);
  }

 private:
  void Event(char c) {
    if (inText_) events += '\1';
    inText_ = false;
    events += c;
  }
  void Field(std::string_view s) {
    events += s;
    events += '\1';
  }
  // The held piece, put where it arrived.
  void Release() {
    if (!holding_) return;
    events.insert(heldAt_, held_);
    holding_ = false;
  }
  bool inText_ = false;
  std::string_view held_;
  std::size_t heldAt_ = 0;
  bool holding_ = false;
};

struct Outcome {
  bool read = false;
  std::string message;  // the refusal's
  std::string events;
};

template <class Parse>
Outcome Run(Parse&& parse) {
  Outcome o;
  Recorder r;
  try {
    parse(r);
    o.read = true;
    o.events = std::move(r.events);
  } catch (const ParseError& e) {
    o.message = e.what();
  } catch (const EncodingError& e) {
    o.message = e.what();
  }
  return o;
}

bool Has(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// Differences where the rule, not libxml2, decides.
bool Tolerated(std::string_view bytes, const Outcome& own, const Outcome& lib) {
  // libxml2 refuses a namespace name it cannot parse as a URI reference; XML namespaces make no
  // such rule a matter of well-formedness, and the own reader accepts it.
  if (own.read && !lib.read && Has(lib.message, "is not a URI reference")) return true;
  // libxml2 lets a repeated namespace declaration pass when the same binding is already in scope;
  // an attribute may appear only once in a start tag.
  if (!own.read && lib.read && Has(own.message, "The attribute xmlns") && Has(own.message, "appears twice")) return true;
  // libxml2 reads a declaration whose standalone follows the encoding's quote with no blank; the
  // declaration needs one there.
  if (!own.read && lib.read && Has(own.message, "A blank expected between the parts of the XML declaration")) {
    const std::string_view decl = bytes.substr(0, bytes.find("?>"));
    if (decl.find("\"standalone") != std::string_view::npos || decl.find("'standalone") != std::string_view::npos)
      return true;
  }
  return false;
}

void Printable(const char* label, const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 1) out += " | ";
    else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else out += static_cast<char>(c);
  }
  std::fprintf(stderr, "%s: %s\n", label, out.c_str());
}

void Compare(const char* how, std::string_view bytes, const Outcome& own, const Outcome& lib) {
  if (own.read == lib.read && (!own.read || own.events == lib.events)) return;
  if (own.read != lib.read && Tolerated(bytes, own, lib)) return;
  std::fprintf(stderr, "The readers disagree (%s)\n", how);
  std::fprintf(stderr, "own: %s %s\n", own.read ? "read" : "refused", own.message.c_str());
  std::fprintf(stderr, "libxml2: %s %s\n", lib.read ? "read" : "refused", lib.message.c_str());
  if (own.read && lib.read) {
    std::size_t i = 0;
    while (i < own.events.size() && i < lib.events.size() && own.events[i] == lib.events[i]) ++i;
    const std::size_t from = i > 200 ? i - 200 : 0;
    Printable("own from the difference", own.events.substr(from, 400));
    Printable("libxml2 from the difference", lib.events.substr(from, 400));
  }
  std::abort();
}

// Reads of `bytes` whose sizes the bytes choose: each read as long as the byte where it starts
// says (1 to 64), so that a mutation of the input moves the cuts too.
ReadFunction CutReads(std::string_view bytes) {
  return [bytes, pos = std::size_t{0}](char* buffer, std::size_t size) mutable -> std::ptrdiff_t {
    if (pos == bytes.size()) return 0;
    const std::size_t want = 1 + static_cast<unsigned char>(bytes[pos]) % 64;
    const std::size_t n = std::min({size, want, bytes.size() - pos});
    std::memcpy(buffer, bytes.data() + pos, n);
    pos += n;
    return static_cast<std::ptrdiff_t>(n);
  };
}

void ComparePieces(const char* how, const Outcome& whole, const Outcome& pieces) {
  if (whole.read == pieces.read && whole.message == pieces.message && whole.events == pieces.events) return;
  std::fprintf(stderr, "The stream read differs from the whole read (%s)\n", how);
  std::fprintf(stderr, "whole: %s %s\n", whole.read ? "read" : "refused", whole.message.c_str());
  std::fprintf(stderr, "pieces: %s %s\n", pieces.read ? "read" : "refused", pieces.message.c_str());
  Printable("whole", whole.events.substr(0, 400));
  Printable("pieces", pieces.events.substr(0, 400));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Compare("bytes", bytes, Run([&](ContentHandler& h) { ParseBytes(h, bytes, ReaderRoad::kOwn); }),
          Run([&](ContentHandler& h) { ParseBytes(h, bytes, ReaderRoad::kLibxml2); }));
  Compare("text", bytes, Run([&](ContentHandler& h) { ParseUtf8Text(h, bytes, ReaderRoad::kOwn); }),
          Run([&](ContentHandler& h) { ParseUtf8Text(h, bytes, ReaderRoad::kLibxml2); }));

  const Outcome whole = Run([&](ContentHandler& h) { ParseBytes(h, bytes, ReaderRoad::kOwn); });
  ComparePieces("stream", whole, Run([&](ContentHandler& h) { ParseStream(h, CutReads(bytes), ReaderRoad::kOwn); }));
  // Windows of 1 to 32 bytes, as the first byte says: they move on at nearly every read.
  const std::size_t window = size > 0 ? 1 + data[0] % 32 : 1;
  const auto inPlace = [&](ContentHandler& h) {
    if (!orvo::xml::detail::ParseUtf8InPlace(h, bytes, false)) throw ParseError("other encoding");
  };
  const auto pieced = [&](ContentHandler& h) {
    std::string readSoFar;
    bool readAll = false;
    if (!orvo::xml::detail::ParseUtf8Pieces(h, {}, false, CutReads(bytes), readSoFar, readAll, window))
      throw ParseError("other encoding");
  };
  ComparePieces("small windows", Run(inPlace), Run(pieced));
  return 0;
}
