/*
 * Builds, walks and edits an XML tree whose nodes and strings live in the arena of one
 * DocumentImpl. Parse feeds the reader's events to Builder, which creates nodes through the
 * DocumentImpl factories and hangs them under a document node with LinkLast. Node, Attribute and
 * NamespaceDeclaration wrap raw pointers into that arena, so they and the views they return are
 * good only while the document's data lives. Edits relink nodes but free nothing, and a node can
 * move only within its own document; ImportNode makes a copy for another one.
 */
#include <orvo/platform/xml/document.h>

#include <orvo/platform/xml/document_data.h>
#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/names.h>
#include <orvo/platform/xml/sax_reader.h>

namespace orvo::xml {
namespace detail {

DocumentImpl::DocumentImpl() { root = NewNode(kDocumentNode); }

// The new node is not linked anywhere. Its owner pointer is what later lets a bare node find its
// arena and lets edits detect a node from another document.
NodeData* DocumentImpl::NewNode(NodeType type) {
  NodeData* n = arena.New<NodeData>();
  n->owner = this;
  n->type = type;
  return n;
}

// The name is stored whole, prefix included; prefixLength marks where to cut it, so the prefix and
// local name need no copies of their own.
NodeData* DocumentImpl::NewElement(std::string_view qName, uint32_t prefixLength, std::string_view ns) {
  NodeData* n = NewNode(NodeType::kElement);
  n->name = arena.Copy(qName);
  n->prefixLength = prefixLength;
  n->ns = InternNamespace(ns);
  return n;
}

NodeData* DocumentImpl::NewLeaf(NodeType type, std::string_view name, std::string_view value) {
  NodeData* n = NewNode(type);
  n->name = arena.Copy(name);
  n->value = arena.Copy(value);
  return n;
}

// Appends at the tail to keep document order. Duplicates are not looked for here; SetAttribute
// searches the list before it calls this.
void DocumentImpl::AddAttribute(NodeData* element, std::string_view name, std::string_view value) {
  AttrData* a = arena.New<AttrData>(arena.Copy(name), arena.Copy(value), nullptr);
  if (element->lastAttr) {
    element->lastAttr->next = a;
  } else {
    element->firstAttr = a;
  }
  element->lastAttr = a;
}

void DocumentImpl::AddNamespaceDeclaration(NodeData* element, std::string_view prefix, std::string_view uri) {
  NsDeclData* d = arena.New<NsDeclData>(arena.Copy(prefix), InternNamespace(uri), nullptr);
  if (element->lastNs) {
    element->lastNs->next = d;
  } else {
    element->firstNs = d;
  }
  element->lastNs = d;
}

std::string_view DocumentImpl::InternNamespace(std::string_view ns) {
  // Documents use one or two namespaces over and over: keeping the last one saves a copy per
  // element.
  if (ns.empty()) return {};
  // The comparison is by content and against the latest namespace only, so the sequence A, A, B, A
  // makes three copies. The returned view points into the arena and so outlives the caller's
  // string.
  if (ns != lastNs) lastNs = arena.Copy(ns);
  return lastNs;
}

namespace {

// Copies one node with its attributes and declarations but without children or links. The strings
// are copied too, so the result does not depend on the source's arena.
NodeData* CopyOne(DocumentImpl& doc, const NodeData* s) {
  if (s->type != NodeType::kElement) return doc.NewLeaf(s->type, s->name, s->value);
  NodeData* e = doc.NewElement(s->name, s->prefixLength, s->ns);
  for (const NsDeclData* d = s->firstNs; d; d = d->next) doc.AddNamespaceDeclaration(e, d->prefix, d->uri);
  for (const AttrData* a = s->firstAttr; a; a = a->next) doc.AddAttribute(e, a->name, a->value);
  return e;
}

}  // namespace

// Copies a subtree without recursion, so deep nesting cannot exhaust the stack. s walks the source
// in document order and d is the copy of s, so both move up and down together. For a with children
// b and e, where b holds c, the order is a, b, c, then up to b and across to e.
NodeData* DocumentImpl::CopyTree(const NodeData* source) {
  NodeData* const top = CopyOne(*this, source);
  const NodeData* s = source;
  NodeData* d = top;
  for (;;) {
    if (s->firstChild) {
      s = s->firstChild;
      NodeData* c = CopyOne(*this, s);
      LinkLast(d, c);
      d = c;
      continue;
    }
    // Climbs until a node with a next sibling is found. Stopping at source keeps the walk from
    // running on into the source's own siblings.
    while (s != source && s->next == nullptr) {
      s = s->parent;
      d = d->parent;
    }
    if (s == source) return top;
    s = s->next;
    NodeData* c = CopyOne(*this, s);
    // d is still the copy of the previous sibling here, so the new copy belongs under d's parent.
    LinkLast(d->parent, c);
    d = c;
  }
}

// The child must be detached already: its old links are overwritten, and its former neighbours
// would go on pointing at it.
void LinkLast(NodeData* parent, NodeData* child) noexcept {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->lastChild;
  if (parent->lastChild) {
    parent->lastChild->next = child;
  } else {
    parent->firstChild = child;
  }
  parent->lastChild = child;
}

// Does nothing for a node without a parent. A detached node keeps its children and its arena
// memory, so it can be linked in again.
void Unlink(NodeData* node) noexcept {
  NodeData* parent = node->parent;
  if (parent == nullptr) return;
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    parent->firstChild = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    parent->lastChild = node->prev;
  }
  node->parent = node->prev = node->next = nullptr;
}

namespace {

// Builds a document from the reader's events; consecutive character pieces make one text node.
class Builder : public ContentHandler {
 public:
  explicit Builder(DocumentImpl& doc) : doc_(doc), current_(doc.root) {}

  void StartElement(std::string_view uri, std::string_view local, std::string_view qName,
                    const Attributes& attributes) override {
    FlushText();
    // For "x:item" with local name "item" this is 6 - 4 - 1 = 1, the 1 being the colon; without a
    // prefix the sizes are equal and the result is 0.
    const auto prefixLength = static_cast<uint32_t>(qName.size() > local.size() ? qName.size() - local.size() - 1 : 0);
    NodeData* e = doc_.NewElement(qName, prefixLength, uri);
    for (int i = 0; i < attributes.NamespaceCount(); ++i) {
      doc_.AddNamespaceDeclaration(e, attributes.DeclaredPrefix(i), attributes.DeclaredUri(i));
    }
    for (int i = 0; i < attributes.Count(); ++i) doc_.AddAttribute(e, attributes.QName(i), attributes.Value(i));
    LinkLast(current_, e);
    current_ = e;
  }

  void EndElement(std::string_view, std::string_view, std::string_view) override {
    // Must come before the step up, or the pending text would land in the parent after the closed
    // element.
    FlushText();
    current_ = current_->parent;
  }

  // Only collects: the reader may deliver one run of text in several pieces, and the next event of
  // another kind turns them into a node.
  void Characters(std::string_view text) override { text_.append(text); }

  void ProcessingInstruction(std::string_view target, std::string_view data) override {
    FlushText();
    LinkLast(current_, doc_.NewLeaf(NodeType::kProcessingInstruction, target, data));
  }

  void Comment(std::string_view text) override {
    FlushText();
    LinkLast(current_, doc_.NewLeaf(NodeType::kComment, {}, text));
  }

 private:
  void FlushText() {
    if (text_.empty()) return;
    // Text outside the document element is dropped, in line with Document::AppendChild, which
    // refuses text at the top level.
    if (current_ != doc_.root) LinkLast(current_, doc_.NewLeaf(NodeType::kText, {}, text_));
    text_.clear();
  }

  DocumentImpl& doc_;
  NodeData* current_;
  std::string text_;
};

}  // namespace
}  // namespace detail

using detail::AttrData;
using detail::NodeData;

namespace {

NodeData* RequireElement(NodeData* d, const char* operation) {
  if (d == nullptr || d->type != NodeType::kElement) {
    throw Error(std::string(operation) + ": the node is not an element");
  }
  return d;
}

bool IsAncestor(const NodeData* ancestor, const NodeData* node) noexcept {
  for (const NodeData* p = node->parent; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

}  // namespace

// --- Attribute, NamespaceDeclaration

std::string_view Attribute::Name() const noexcept { return d_ ? d_->name : std::string_view(); }
std::string_view Attribute::Value() const noexcept { return d_ ? d_->value : std::string_view(); }
// Next on a null handle gives a null handle again, so stepping past the end of the list does not
// fail.
Attribute Attribute::Next() const noexcept { return Attribute(d_ ? d_->next : nullptr); }

std::string_view NamespaceDeclaration::Prefix() const noexcept { return d_ ? d_->prefix : std::string_view(); }
std::string_view NamespaceDeclaration::Uri() const noexcept { return d_ ? d_->uri : std::string_view(); }
NamespaceDeclaration NamespaceDeclaration::Next() const noexcept {
  return NamespaceDeclaration(d_ ? d_->next : nullptr);
}

// --- Node

NodeType Node::Type() const {
  if (d_ == nullptr) throw Error("Type of a null node");
  return d_->type;
}

bool Node::IsElement() const noexcept { return d_ && d_->type == NodeType::kElement; }
std::string_view Node::Name() const noexcept { return d_ ? d_->name : std::string_view(); }

std::string_view Node::LocalName() const noexcept {
  if (!IsElement()) return {};
  // Skips the prefix and its colon: "x:item" with prefixLength 1 is cut at position 2.
  return d_->prefixLength ? d_->name.substr(d_->prefixLength + 1) : d_->name;
}

std::string_view Node::Prefix() const noexcept { return IsElement() ? d_->name.substr(0, d_->prefixLength) : std::string_view(); }
std::string_view Node::NamespaceUri() const noexcept { return d_ ? d_->ns : std::string_view(); }
std::string_view Node::Value() const noexcept { return d_ ? d_->value : std::string_view(); }

Node Node::Parent() const noexcept {
  // The document node is never handed out, so a top-level node reports no parent, just as a
  // detached one does.
  if (d_ == nullptr || d_->parent == nullptr || d_->parent->type == detail::kDocumentNode) return Node();
  return Node(d_->parent);
}
Node Node::FirstChild() const noexcept { return Node(d_ ? d_->firstChild : nullptr); }
Node Node::LastChild() const noexcept { return Node(d_ ? d_->lastChild : nullptr); }
Node Node::NextSibling() const noexcept { return Node(d_ ? d_->next : nullptr); }
Node Node::PreviousSibling() const noexcept { return Node(d_ ? d_->prev : nullptr); }

Attribute Node::FirstAttribute() const noexcept { return Attribute(d_ ? d_->firstAttr : nullptr); }

NamespaceDeclaration Node::FirstNamespaceDeclaration() const noexcept {
  return NamespaceDeclaration(d_ ? d_->firstNs : nullptr);
}

// The name is compared with the stored name as a whole, prefix included. A missing attribute gives
// nullopt, which differs from one that is present but empty.
std::optional<std::string_view> Node::GetAttribute(std::string_view name) const noexcept {
  if (d_ == nullptr) return std::nullopt;
  for (const AttrData* a = d_->firstAttr; a; a = a->next) {
    if (a->name == name) return a->value;
  }
  return std::nullopt;
}

void Node::SetAttribute(std::string_view name, std::string_view value) {
  RequireElement(d_, "SetAttribute");
  // An NCName holds no colon, so prefixed names are refused, and "xmlns" is refused because it
  // declares a namespace and those are kept in a separate list.
  if (!detail::IsNcName(name) || name == "xmlns") {
    throw Error("Invalid attribute name \"" + std::string(name) + "\"");
  }
  for (AttrData* a = d_->firstAttr; a; a = a->next) {
    if (a->name == name) {
      // The old value's bytes stay in the arena, so views of it taken earlier remain readable.
      a->value = d_->owner->arena.Copy(value);
      return;
    }
  }
  d_->owner->AddAttribute(d_, name, value);
}

void Node::SetText(std::string_view text) {
  RequireElement(d_, "SetText");
  while (d_->firstChild) detail::Unlink(d_->firstChild);
  // The copy is made after the old children are unlinked, yet text may be a view of one of them,
  // since unlinking frees nothing. Empty text leaves the element with no children.
  if (!text.empty()) detail::LinkLast(d_, d_->owner->NewLeaf(NodeType::kText, {}, text));
}

// Joins the text of all descendants in document order, skipping comments and processing
// instructions: for a holding "x", then b with "y", then "z", the result is "xyz". The walk climbs
// by parent links instead of recursing and ends on return to the starting node.
std::string Node::Text() const {
  std::string out;
  if (d_ == nullptr) return out;
  if (d_->type != NodeType::kElement) {
    if (d_->type == NodeType::kText) out.assign(d_->value);
    return out;
  }
  const NodeData* n = d_;
  for (;;) {
    if (n->type == NodeType::kText) out.append(n->value);
    if (n->firstChild) {
      n = n->firstChild;
      continue;
    }
    while (n != d_ && n->next == nullptr) n = n->parent;
    if (n == d_) return out;
    n = n->next;
  }
}

Node Node::AppendChild(Node child) {
  RequireElement(d_, "AppendChild");
  NodeData* c = child.d_;
  if (c == nullptr) throw Error("AppendChild: null node");
  // Linking a node from elsewhere would leave this tree pointing into an arena with its own
  // lifetime.
  if (c->owner != d_->owner) throw Error("AppendChild: the node belongs to another document");
  // Only a node with children can be an ancestor of this one.
  if (c == d_ || (c->firstChild != nullptr && IsAncestor(c, d_))) {
    throw Error("AppendChild: a node cannot become its own descendant");
  }
  // All checks come before this point, so a refused call leaves the tree unchanged. A child that
  // is already here moves to the end.
  detail::Unlink(c);
  detail::LinkLast(d_, c);
  return child;
}

void Node::RemoveChild(Node child) {
  RequireElement(d_, "RemoveChild");
  if (child.d_ == nullptr || child.d_->parent != d_) throw Error("RemoveChild: the node is not a child of this element");
  detail::Unlink(child.d_);
}

// --- Document

Document::Document() : impl_(std::make_unique<detail::DocumentImpl>()) {}
Document::~Document() = default;
// A move hands over the DocumentImpl without changing its address, so the owner pointers in its
// nodes stay right and existing Node handles keep working. Assigning over a document destroys the
// one it held, along with that one's nodes.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::Parse(std::string_view utf8Text) {
  Document doc;
  detail::Builder builder(*doc.impl_);
  ParseUtf8Text(builder, utf8Text);
  return doc;
}

// The element is created detached; it appears in the tree only once it is appended or made the
// document element.
Node Document::CreateElement(std::string_view localName, std::string_view namespaceUri) {
  if (!detail::IsNcName(localName)) throw Error("Invalid element name \"" + std::string(localName) + "\"");
  return Node(impl_->NewElement(localName, 0, namespaceUri));
}

// Comments and processing instructions may precede the element at the top level, so the first
// child is not enough.
Node Document::DocumentElement() const noexcept {
  for (NodeData* n = impl_->root->firstChild; n; n = n->next) {
    if (n->type == NodeType::kElement) return Node(n);
  }
  return Node();
}

void Document::SetDocumentElement(Node element) {
  NodeData* e = RequireElement(element.d_, "SetDocumentElement");
  if (e->owner != impl_.get()) throw Error("SetDocumentElement: the node belongs to another document");
  NodeData* old = DocumentElement().d_;
  if (old == e) return;
  // Done before the old element's links are read, as e may sit anywhere inside the old element; it
  // is lifted out first and then takes over the place.
  detail::Unlink(e);
  if (old == nullptr) {
    detail::LinkLast(impl_->root, e);
    return;
  }
  // Take the old element's place among the top-level nodes.
  e->parent = old->parent;
  e->prev = old->prev;
  e->next = old->next;
  if (old->prev) {
    old->prev->next = e;
  } else {
    old->parent->firstChild = e;
  }
  if (old->next) {
    old->next->prev = e;
  } else {
    old->parent->lastChild = e;
  }
  // The old element leaves with its remaining subtree intact and can be appended elsewhere in this
  // document.
  old->parent = old->prev = old->next = nullptr;
}

Node Document::FirstChild() const noexcept { return Node(impl_->root->firstChild); }

Node Document::AppendChild(Node node) {
  NodeData* n = node.d_;
  if (n == nullptr) throw Error("AppendChild: null node");
  if (n->owner != impl_.get()) throw Error("AppendChild: the node belongs to another document");
  if (n->type == NodeType::kText) throw Error("AppendChild: text cannot stand at the top level");
  if (n->type == NodeType::kElement) {
    const Node current = DocumentElement();
    // The current document element itself may be passed again, which moves it behind the other
    // top-level nodes.
    if (current && current.d_ != n) throw Error("AppendChild: the document already has a document element");
  }
  detail::Unlink(n);
  detail::LinkLast(impl_->root, n);
  return node;
}

// The copy is deep and detached, and the source is left as it was. A node of this same document is
// accepted too, which makes this a way to clone a subtree.
Node Document::ImportNode(Node node) {
  if (node.d_ == nullptr) throw Error("ImportNode: null node");
  return Node(impl_->CopyTree(node.d_));
}

Node Document::AppendFragment(Node parent, std::string_view utf8Text) {
  NodeData* p = RequireElement(parent.d_, "AppendFragment");
  if (p->owner != impl_.get()) throw Error("AppendFragment: the node belongs to another document");
  const Document fragment = Parse(utf8Text);
  const Node first = fragment.FirstChild();
  if (!first) throw ParseError("The XML fragment holds no node");
  // The import is needed because fragment owns the parsed nodes and is destroyed on return. The
  // result is the copy now linked under parent.
  return parent.AppendChild(ImportNode(first));
}

}  // namespace orvo::xml
