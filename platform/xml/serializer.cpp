/*
 * Drives an XmlWriter from a document tree, from one node's subtree or directly from parse events.
 * The tree walk carries a stack of default namespace URIs, a base entry plus one per open element,
 * to tell where a default declaration must be added. Re-encoding builds no tree: a handler passes
 * each event on to the writer as it arrives. Either way, Finish comes last.
 */
#include <orvo/platform/xml/serializer.h>

#include <vector>

#include <orvo/platform/xml/document_data.h>

namespace orvo::xml {
namespace {

using detail::NodeData;

// Needs a non-empty stack and pushes one entry, which the caller pops when it closes the element.
void OpenElement(XmlWriter& w, const NodeData* e, std::vector<std::string_view>& defaults) {
  std::string_view inScope = defaults.back();
  w.StartElement(e->name);
  for (const detail::NsDeclData* d = e->firstNs; d; d = d->next) {
    w.NamespaceDeclaration(d->prefix, d->uri);
    if (d->prefix.empty()) inScope = d->uri;
  }
  // An unprefixed name takes the default namespace, so a differing one must be declared or the
  // element would read back elsewhere. With "urn:a" in scope, a child without namespace gets
  // xmlns="".
  if (e->prefixLength == 0 && e->ns != inScope) {
    w.NamespaceDeclaration({}, e->ns);
    inScope = e->ns;
  }
  for (const detail::AttrData* a = e->firstAttr; a; a = a->next) w.Attribute(a->name, a->value);
  defaults.push_back(inScope);
}

// Writes `top` and its subtree without recursion, so depth costs no stack.
void WriteTree(XmlWriter& w, const NodeData* top, std::vector<std::string_view>& defaults) {
  const NodeData* n = top;
  for (;;) {
    switch (n->type) {
      case NodeType::kElement:
        OpenElement(w, n, defaults);
        if (n->firstChild) {
          n = n->firstChild;
          continue;
        }
        // Closed here because the climb below closes only parents.
        w.EndElement(n->name);
        defaults.pop_back();
        break;
      case NodeType::kText:
        w.Characters(n->value);
        break;
      case NodeType::kComment:
        w.Comment(n->value);
        break;
      case NodeType::kProcessingInstruction:
        w.ProcessingInstruction(n->name, n->value);
        break;
      default:
        break;
    }
    // Closes finished ancestors until one has a next sibling: in <a><b><c/></b><d/></a>, b closes
    // after c and the walk goes on at d. Testing top first keeps the walk off top's own siblings.
    while (n != top && n->next == nullptr) {
      n = n->parent;
      w.EndElement(n->name);
      defaults.pop_back();
    }
    if (n == top) return;
    n = n->next;
  }
}

void WriteDocument(XmlWriter& w, const Document& document) {
  std::vector<std::string_view> defaults;
  defaults.reserve(64);
  defaults.emplace_back();
  for (const NodeData* n = NodeAccess::Impl(document).root->firstChild; n; n = n->next) WriteTree(w, n, defaults);
}

// Copies parse events to a writer.
class Copier : public ContentHandler {
 public:
  explicit Copier(XmlWriter& writer) : w_(writer) {}

  void StartElement(std::string_view, std::string_view, std::string_view qName, const Attributes& a) override {
    w_.StartElement(qName);
    // Declarations are not among the attributes, so without this loop prefixes would be left
    // unbound.
    for (int i = 0; i < a.NamespaceCount(); ++i) w_.NamespaceDeclaration(a.DeclaredPrefix(i), a.DeclaredUri(i));
    for (int i = 0; i < a.Count(); ++i) w_.Attribute(a.QName(i), a.Value(i));
  }
  void EndElement(std::string_view, std::string_view, std::string_view qName) override { w_.EndElement(qName); }
  void Characters(std::string_view text) override { w_.Characters(text); }
  void ProcessingInstruction(std::string_view target, std::string_view data) override {
    w_.ProcessingInstruction(target, data);
  }
  // Written only when the options ask for comments.
  void Comment(std::string_view text) override { w_.Comment(text); }

 private:
  XmlWriter& w_;
};

}  // namespace

// An unprefixed node already in defaultNamespace gets no added xmlns; a null node writes nothing.
void WriteNode(XmlWriter& writer, Node node, std::string_view defaultNamespace) {
  const NodeData* n = NodeAccess::Data(node);
  if (n == nullptr) return;
  std::vector<std::string_view> defaults{defaultNamespace};
  WriteTree(writer, n, defaults);
}

std::string SerializeDocument(const Document& document, const WriteOptions& options) {
  XmlWriter w(options);
  WriteDocument(w, document);
  return w.Finish();
}

void SerializeDocument(const Document& document, const WriteOptions& options, const WriteFunction& sink) {
  XmlWriter w(options, sink);
  WriteDocument(w, document);
  w.Finish();
}

std::string Reencode(std::string_view sourceBytes, const WriteOptions& options) {
  XmlWriter w(options);
  Copier copier(w);
  // Copier never stops the parse, so it either completes or throws, skipping Finish.
  ParseBytes(copier, sourceBytes);
  return w.Finish();
}

void Reencode(const ReadFunction& source, const WriteOptions& options, const WriteFunction& sink) {
  XmlWriter w(options, sink);
  Copier copier(w);
  ParseStream(copier, source);
  w.Finish();
}

}  // namespace orvo::xml
