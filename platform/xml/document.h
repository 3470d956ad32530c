// A light DOM: an owning Document whose nodes live in its arena, reached through Node handles.
//
// A Node is a non-owning handle (one pointer), cheap to copy and valid while its Document
// lives; a default-constructed Node is null. Nodes are never freed one by one: a node removed
// from the tree (its content replaced by SetText, say) stays in the arena until the Document
// goes. Mutating a null handle, mixing nodes of two documents or building a cycle raises
// xml::Error.
//
// Elements created here have a local name without prefix and a namespace URI (empty for none);
// the serialiser declares the namespaces. Elements imported from parsed text keep their
// prefixes and their namespace declarations as written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::xml {

namespace detail {
struct NodeData;
struct AttrData;
struct NsDeclData;
class DocumentImpl;
}  // namespace detail

enum class NodeType : uint8_t {
  kElement = 1,
  kText = 3,
  kProcessingInstruction = 7,
  kComment = 8,
};

// An attribute of an element, in the order the attributes were first set.
class Attribute {
 public:
  Attribute() = default;
  explicit operator bool() const noexcept { return d_ != nullptr; }
  std::string_view Name() const noexcept;  // qualified name as written
  std::string_view Value() const noexcept;
  Attribute Next() const noexcept;

 private:
  friend class Node;
  explicit Attribute(const detail::AttrData* d) : d_(d) {}
  const detail::AttrData* d_ = nullptr;
};

// A namespace declaration carried by an imported element (xmlns="..." or xmlns:p="...").
class NamespaceDeclaration {
 public:
  NamespaceDeclaration() = default;
  explicit operator bool() const noexcept { return d_ != nullptr; }
  std::string_view Prefix() const noexcept;  // empty for the default namespace
  std::string_view Uri() const noexcept;
  NamespaceDeclaration Next() const noexcept;

 private:
  friend class Node;
  explicit NamespaceDeclaration(const detail::NsDeclData* d) : d_(d) {}
  const detail::NsDeclData* d_ = nullptr;
};

class Node {
 public:
  Node() = default;
  explicit operator bool() const noexcept { return d_ != nullptr; }
  friend bool operator==(const Node& a, const Node& b) noexcept { return a.d_ == b.d_; }

  NodeType Type() const;
  bool IsElement() const noexcept;
  // Element: qualified name; processing instruction: target; text and comment: empty.
  std::string_view Name() const noexcept;
  std::string_view LocalName() const noexcept;
  std::string_view Prefix() const noexcept;
  std::string_view NamespaceUri() const noexcept;
  // Text, comment or processing-instruction data; empty for elements.
  std::string_view Value() const noexcept;

  // Navigation; a top-level node has no parent.
  Node Parent() const noexcept;
  Node FirstChild() const noexcept;
  Node LastChild() const noexcept;
  Node NextSibling() const noexcept;
  Node PreviousSibling() const noexcept;

  Attribute FirstAttribute() const noexcept;
  std::optional<std::string_view> GetAttribute(std::string_view name) const noexcept;
  NamespaceDeclaration FirstNamespaceDeclaration() const noexcept;

  // Sets an attribute without namespace; an attribute of that name gets the new value in place.
  // The name must be an XML name without colon, other than "xmlns".
  void SetAttribute(std::string_view name, std::string_view value);
  // Replaces the element's content with one text node; empty text leaves the element empty.
  void SetText(std::string_view text);
  // The text of the node and all its descendants, in document order.
  std::string Text() const;
  // Appends `child` (of the same document) as the last child of this element, moving it from
  // where it was. Returns `child`.
  Node AppendChild(Node child);
  // Takes `child`, a child of this element, out of the tree; it stays in the document's arena,
  // unattached, and can be appended again.
  void RemoveChild(Node child);

 private:
  friend class Document;
  friend class detail::DocumentImpl;
  friend struct NodeAccess;
  explicit Node(detail::NodeData* d) : d_(d) {}
  detail::NodeData* d_ = nullptr;
};

class Document {
 public:
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Parses XML text that is already decoded (so a declared encoding is ignored). Refuses what
  // the SAX reader refuses (a DOCTYPE, say) and raises ParseError for text that is not
  // well-formed. Comments and processing instructions are kept.
  static Document Parse(std::string_view utf8Text);

  // A new element, not yet in the tree. The local name must be an XML name without colon.
  Node CreateElement(std::string_view localName, std::string_view namespaceUri = {});

  Node DocumentElement() const noexcept;
  // Makes `element` the document element, in place of the current one if there is one.
  void SetDocumentElement(Node element);
  // Top-level nodes: comments and processing instructions around the document element.
  Node FirstChild() const noexcept;
  // Appends a top-level node: a comment, a processing instruction or, when there is none yet,
  // the document element.
  Node AppendChild(Node node);

  // A deep copy of `node` (from any document) owned by this one, not yet in the tree.
  Node ImportNode(Node node);
  // Parses `utf8Text` as Parse does, imports its first top-level node (an element, a comment
  // or a processing instruction) and appends it under `parent`. Returns the appended node.
  Node AppendFragment(Node parent, std::string_view utf8Text);

 private:
  friend struct NodeAccess;
  std::unique_ptr<detail::DocumentImpl> impl_;
};

}  // namespace orvo::xml
