// A SAX reader: events in document order to a ContentHandler.
//
// Two parsers stand behind it. UTF-8 input (no byte-order mark of another encoding, no declared
// encoding other than UTF-8) is read by the reader's own tokenizer, in place over the input
// bytes; any other input (UTF-16, a declared ISO-8859-1 or windows-1252, ...) goes to libxml2,
// which also stays selectable for UTF-8 input (SetReaderRoad) so that both can be compared.
//
// Input is taken as untrusted. Neither parser loads a DTD, substitutes an external entity,
// touches the network or does XInclude; a document with a DOCTYPE is refused as a ParseError,
// so no entity other than the five predefined ones can exist. Predefined entities and character
// references are expanded; CDATA sections arrive as Characters. Limits: a nesting depth of 257
// elements, names (each part of a qualified name) of 50,000 bytes, 10,000,000 bytes for one
// attribute value (as written), comment, CDATA section or processing instruction (line ends
// normalised), and INT_MAX bytes of input. A byte-order mark must agree with the encoding the XML
// declaration names. A refusal is a ParseError whose text says what is wrong, in the same words
// on both parsers, with the line and column.
//
// All text is UTF-8. Names, text and attribute views are valid during the call that receives
// them; readers key look-ups on the bytes of a name, not on its address.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <orvo/platform/xml/errors.h>

namespace orvo::xml {

namespace detail {
class SaxSession;
template <bool kPieced>
class Utf8Parser;
}

// One attribute of a start tag. Prefix and NamespaceUri are empty for an attribute without
// prefix; QName is "prefix:local", or the local name.
struct AttributeView {
  std::string_view localName;
  std::string_view prefix;
  std::string_view uri;
  std::string_view value;
  std::string_view qName;
};

// A namespace declaration of a start tag; the prefix is empty for the default namespace.
struct DeclaredNamespace {
  std::string_view prefix;
  std::string_view uri;
};

// The attributes of one start tag, a view valid only during StartElement.
//
// Namespace declarations (xmlns="..." and xmlns:p="...") are NOT attributes here: Count()
// leaves them out. They are listed apart, by NamespaceCount() and friends.
class Attributes {
 public:
  int Count() const noexcept { return count_; }
  std::string_view LocalName(int i) const noexcept { return attrs_[i].localName; }
  std::string_view Prefix(int i) const noexcept { return attrs_[i].prefix; }
  std::string_view NamespaceUri(int i) const noexcept { return attrs_[i].uri; }
  // "prefix:local", or the local name when the attribute has no prefix.
  std::string_view QName(int i) const noexcept { return attrs_[i].qName; }
  std::string_view Value(int i) const noexcept { return attrs_[i].value; }

  // Namespace declarations of this start tag, in source order (xmlns:xml, fixed, left out).
  int NamespaceCount() const noexcept { return nsCount_; }
  std::string_view DeclaredPrefix(int i) const noexcept { return ns_[i].prefix; }  // "" = default
  std::string_view DeclaredUri(int i) const noexcept { return ns_[i].uri; }

 private:
  friend class detail::SaxSession;
  template <bool>
  friend class detail::Utf8Parser;
  const AttributeView* attrs_ = nullptr;
  int count_ = 0;
  const DeclaredNamespace* ns_ = nullptr;
  int nsCount_ = 0;
};

// Receives the events of a parse. Every operation does nothing by default.
//
// To end a parse early, call StopParsing() from any event: the parse ends right after that
// event, no further event arrives and the parse function returns ParseResult::kStopped. An
// exception thrown from an event also ends the parse at once; it reaches the caller of the
// parse function unchanged.
class ContentHandler {
 public:
  virtual ~ContentHandler() = default;

  virtual void StartDocument() {}
  virtual void EndDocument() {}
  virtual void StartElement(std::string_view /*namespaceUri*/, std::string_view /*localName*/,
                            std::string_view /*qName*/, const Attributes& /*attributes*/) {}
  virtual void EndElement(std::string_view /*namespaceUri*/, std::string_view /*localName*/,
                          std::string_view /*qName*/) {}
  // Character data, possibly split into several calls; whitespace included.
  virtual void Characters(std::string_view /*text*/) {}
  // The XML declaration is not a processing instruction and is not reported.
  virtual void ProcessingInstruction(std::string_view /*target*/, std::string_view /*data*/) {}
  virtual void Comment(std::string_view /*text*/) {}

 protected:
  void StopParsing() noexcept { stopRequested_ = true; }
  // True when the parse keeps each Characters view valid until the next Characters event,
  // whatever events come between, and through that event (the own tokenizer does: its views point
  // into the input, or into the window of a stream, kept until the next text when the window moves
  // on, or into one of two buffers, the one the last view does not use), so that a handler may keep
  // the view rather than copy it, and join it to the next piece.
  bool TextViewsHeld() const noexcept { return textViewsHeld_; }

 private:
  friend class detail::SaxSession;
  template <bool>
  friend class detail::Utf8Parser;
  bool stopRequested_ = false;
  bool textViewsHeld_ = false;
};

enum class ParseResult {
  kCompleted,  // the whole document was read
  kStopped,    // the handler called StopParsing()
};

// Fills `buffer` with up to `size` bytes of input and returns how many, 0 at the end. A
// negative result ends the parse with a ParseError; an exception thrown here ends it too and
// reaches the caller unchanged.
using ReadFunction = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// Which parser reads UTF-8 input: the own tokenizer (the default) or libxml2. Input in another
// encoding always goes to libxml2.
enum class ReaderRoad { kOwn, kLibxml2 };
// The road of the parse functions below that take none; process-wide, for measurements. It starts
// as libxml2 when the environment variable ORVO_XML_READER is "libxml2", as the own otherwise.
void SetReaderRoad(ReaderRoad road) noexcept;
ReaderRoad GetReaderRoad() noexcept;

// Bytes pulled from `read`. The encoding comes from a byte-order mark or the XML declaration;
// UTF-8 when neither says. Both roads parse as the bytes arrive: the own one reads what each read
// completes before the next read, in a window of a few hundred KB (larger only for a longer tag,
// text or section), with the same events and refusals as for the whole input in memory. Names and
// namespaces stay valid as above; a text's view stays valid until the next Characters event.
ParseResult ParseStream(ContentHandler& handler, const ReadFunction& read);
ParseResult ParseStream(ContentHandler& handler, const ReadFunction& read, ReaderRoad road);
// Bytes held in memory, with the same encoding rules; the own road reads them in place.
ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes);
ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes, ReaderRoad road);
// Told now and then, during a parse in place, how many of the input's first bytes the parser has
// passed, for a holder that can let their pages go (a mapped file); views handed to the handler
// may still point before that, and are read again.
using PassedFunction = std::function<void(std::size_t passed)>;
ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes, ReaderRoad road, const PassedFunction& passed);
// Text already decoded: a declared encoding is ignored. A leading U+FEFF is skipped.
ParseResult ParseText(ContentHandler& handler, std::u16string_view text);
ParseResult ParseUtf8Text(ContentHandler& handler, std::string_view text);
ParseResult ParseUtf8Text(ContentHandler& handler, std::string_view text, ReaderRoad road);

}  // namespace orvo::xml
