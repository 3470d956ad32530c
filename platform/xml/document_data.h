// The node records behind Document and Node; used by the document and its serialiser only.
#pragma once

#include <string_view>

#include <orvo/platform/xml/arena.h>
#include <orvo/platform/xml/document.h>

namespace orvo::xml::detail {

struct AttrData {
  std::string_view name;  // qualified
  std::string_view value;
  AttrData* next;
};

struct NsDeclData {
  std::string_view prefix;
  std::string_view uri;
  NsDeclData* next;
};

// The document itself is a node of type kDocumentNode, the parent of the top-level nodes.
inline constexpr NodeType kDocumentNode = static_cast<NodeType>(9);

struct NodeData {
  DocumentImpl* owner;
  NodeType type;
  uint32_t prefixLength;   // elements: length of the prefix in `name`, 0 for none
  std::string_view name;   // element: qualified name; processing instruction: target
  std::string_view value;  // text, comment or processing-instruction data
  std::string_view ns;     // element namespace URI
  NodeData* parent;
  NodeData* firstChild;
  NodeData* lastChild;
  NodeData* next;
  NodeData* prev;
  AttrData* firstAttr;
  AttrData* lastAttr;
  NsDeclData* firstNs;
  NsDeclData* lastNs;
};

class DocumentImpl {
 public:
  DocumentImpl();

  NodeData* NewNode(NodeType type);
  NodeData* NewElement(std::string_view qName, uint32_t prefixLength, std::string_view ns);
  NodeData* NewLeaf(NodeType type, std::string_view name, std::string_view value);
  void AddAttribute(NodeData* element, std::string_view name, std::string_view value);
  void AddNamespaceDeclaration(NodeData* element, std::string_view prefix, std::string_view uri);
  // Copies `source` and its subtree (from any document) into this arena, unattached.
  NodeData* CopyTree(const NodeData* source);

  std::string_view InternNamespace(std::string_view ns);

  Arena arena;
  NodeData* root;  // the document node
  std::string_view lastNs;
};

// Links `child` as the last child of `parent`; `child` must be unattached.
void LinkLast(NodeData* parent, NodeData* child) noexcept;
void Unlink(NodeData* node) noexcept;

}  // namespace orvo::xml::detail

namespace orvo::xml {

// Access to the records behind handles, for this layer's own code.
struct NodeAccess {
  static detail::NodeData* Data(Node n) noexcept { return n.d_; }
  static Node Make(detail::NodeData* d) noexcept { return Node(d); }
  static const detail::DocumentImpl& Impl(const Document& doc) noexcept { return *doc.impl_; }
};

}  // namespace orvo::xml
