// A SAX reader on libxml2: events in document order to a ContentHandler.
//
// Input is taken as untrusted. The reader never loads a DTD, never substitutes an external
// entity, never touches the network and does no XInclude; a document with a DOCTYPE is refused
// as a ParseError, so no entity other than the five predefined ones can exist. Predefined
// entities and character references are expanded; CDATA sections arrive as Characters.
// libxml2's own limits stay in force (nesting depth of about 256, names of 50,000 bytes, 10 MB for one
// attribute value, comment or CDATA section).
//
// All text is UTF-8. Names, text and attribute views point into the parser's buffers and are
// valid only during the call that receives them. Local names of elements and attributes are the
// parser's interned strings: within one parse, equal names come as one and the same pointer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <orvo/platform/xml/errors.h>

namespace orvo::xml {

namespace detail {
class SaxSession;
}

// The attributes of one start tag, a view valid only during StartElement.
//
// Namespace declarations (xmlns="..." and xmlns:p="...") are NOT attributes here: Count()
// leaves them out. They are listed apart, by NamespaceCount() and friends.
class Attributes {
 public:
  int Count() const noexcept { return count_; }
  std::string_view LocalName(int i) const noexcept { return Str(attrs_[5 * i]); }
  std::string_view Prefix(int i) const noexcept { return Str(attrs_[5 * i + 1]); }
  std::string_view NamespaceUri(int i) const noexcept { return Str(attrs_[5 * i + 2]); }
  // "prefix:local", or the local name when the attribute has no prefix.
  std::string_view QName(int i) const noexcept {
    return attrs_[5 * i + 1] == nullptr ? LocalName(i) : qNames_[i];
  }
  std::string_view Value(int i) const noexcept {
    const char* b = attrs_[5 * i + 3];
    return {b, static_cast<std::size_t>(attrs_[5 * i + 4] - b)};
  }

  // Namespace declarations of this start tag, in source order.
  int NamespaceCount() const noexcept { return nsCount_; }
  std::string_view DeclaredPrefix(int i) const noexcept { return Str(ns_[2 * i]); }  // "" = default
  std::string_view DeclaredUri(int i) const noexcept { return Str(ns_[2 * i + 1]); }

 private:
  friend class detail::SaxSession;
  static std::string_view Str(const char* s) noexcept { return s ? std::string_view(s) : std::string_view(); }
  const char* const* attrs_ = nullptr;  // libxml2's array: local, prefix, URI, value, value end
  int count_ = 0;
  const char* const* ns_ = nullptr;     // prefix, URI pairs
  int nsCount_ = 0;
  const std::string_view* qNames_ = nullptr;  // set for every attribute when any has a prefix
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

 private:
  friend class detail::SaxSession;
  bool stopRequested_ = false;
};

enum class ParseResult {
  kCompleted,  // the whole document was read
  kStopped,    // the handler called StopParsing()
};

// Fills `buffer` with up to `size` bytes of input and returns how many, 0 at the end. A
// negative result ends the parse with a ParseError; an exception thrown here ends it too and
// reaches the caller unchanged.
using ReadFunction = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// Bytes, pulled from `read` as the parse goes. The encoding comes from a byte-order mark or the
// XML declaration; UTF-8 when neither says.
ParseResult ParseStream(ContentHandler& handler, const ReadFunction& read);
// Bytes held in memory, with the same encoding rules.
ParseResult ParseBytes(ContentHandler& handler, std::string_view bytes);
// Text already decoded: a declared encoding is ignored. A leading U+FEFF is skipped.
ParseResult ParseText(ContentHandler& handler, std::u16string_view text);
ParseResult ParseUtf8Text(ContentHandler& handler, std::string_view text);

}  // namespace orvo::xml
