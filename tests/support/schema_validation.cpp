/*
 * Load turns a WSDL or XSD file into a compiled libxml2 schema, and Validate runs documents from
 * memory against it. Load finds the schema element, gives it a document of its own where it is
 * embedded in a WSDL, and compiles that document. Both calls gather libxml2's errors through the
 * Collect callback into a local vector: Load joins them into its error text, Validate returns them
 * as a list. The compiled schema and the document under it stay together in Impl for the life of
 * the XmlSchema.
 */
#include "tests/support/schema_validation.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstring>

namespace orvo::testing {

namespace {

constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

bool IsSchemaElement(const xmlNode* n) {
  return n->type == XML_ELEMENT_NODE && n->ns && n->ns->href && std::strcmp(reinterpret_cast<const char*>(n->name), "schema") == 0 &&
         std::strcmp(reinterpret_cast<const char*>(n->ns->href), kXsdNs) == 0;
}

// The first schema element in document order.
xmlNode* FindSchema(xmlNode* n) {
  // Depth first: an element's children are searched before its next sibling, which is what makes
  // the result the first in document order.
  for (; n; n = n->next) {
    if (IsSchemaElement(n)) return n;
    if (n->type == XML_ELEMENT_NODE)
      if (xmlNode* found = FindSchema(n->children)) return found;
  }
  return nullptr;
}

// libxml2 ends its messages with a newline, which would break up the joined text. A null message
// gives "".
std::string Trimmed(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// `sink` must be the vector of strings passed when the handler was registered; libxml2 hands it
// back untyped.
void Collect(void* sink, xmlErrorPtr error) {
  if (error) static_cast<std::vector<std::string>*>(sink)->push_back(Trimmed(error->message));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

}  // namespace

// The destructor body runs before the members are destroyed, so the compiled schema is freed while
// schemaDoc still exists.
struct XmlSchema::Impl {
  XmlDoc schemaDoc;  // the schema as a document of its own; the compiled schema refers to it
  xmlSchemaPtr schema = nullptr;
  ~Impl() {
    if (schema) xmlSchemaFree(schema);
  }
};

XmlSchema::XmlSchema(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XmlSchema::~XmlSchema() = default;

std::unique_ptr<XmlSchema> XmlSchema::Load(const std::string& path, std::string& error) {
  XmlDoc source(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET));
  if (!source) {
    error = "cannot read " + path;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  xmlNode* root = xmlDocGetRootElement(source.get());
  if (root && IsSchemaElement(root)) {
    impl->schemaDoc = std::move(source);  // a plain XSD
  } else {
    xmlNode* schemaNode = root ? FindSchema(root->children) : nullptr;
    if (!schemaNode) {
      error = "no schema element in " + path;
      return nullptr;
    }
    // The schema element copied as the root of its own document, with every namespace in
    // scope at the original declared on the copy: type references such as "tns:X" may use
    // prefixes declared only on the WSDL's definitions element.
    impl->schemaDoc.reset(xmlNewDoc(BAD_CAST "1.0"));
    // A duplicate, because each document frees its own URL. It keeps relative schema locations
    // resolving against the original file.
    impl->schemaDoc->URL = xmlStrdup(source->URL);
    xmlNode* copy = xmlDocCopyNode(schemaNode, impl->schemaDoc.get(), 1);
    xmlDocSetRootElement(impl->schemaDoc.get(), copy);
    // The array ends with a null entry and is freed below, but the namespaces in it still belong
    // to the source document.
    if (xmlNsPtr* inScope = xmlGetNsList(source.get(), schemaNode)) {
      for (xmlNsPtr* ns = inScope; *ns; ++ns) {
        bool declared = false;
        // A prefix the copy already declares keeps its own meaning. The default namespace has a
        // null prefix, and two null prefixes compare equal.
        for (xmlNsPtr own = copy->nsDef; own && !declared; own = own->next)
          declared = xmlStrEqual(own->prefix, (*ns)->prefix);
        if (!declared) xmlNewNs(copy, (*ns)->href, (*ns)->prefix);
      }
      xmlFree(inScope);
    }
  }
  std::vector<std::string> messages;
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewDocParserCtxt(impl->schemaDoc.get());
  xmlSchemaSetParserStructuredErrors(ctxt, &Collect, &messages);
  impl->schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  if (!impl->schema) {
    error = "the schema of " + path + " does not compile: " + Joined(messages);
    return nullptr;
  }
  return std::unique_ptr<XmlSchema>(new XmlSchema(std::move(impl)));
}

std::vector<std::string> XmlSchema::Validate(std::string_view document) const {
  std::vector<std::string> messages;
  // The flags keep the parser from printing to stderr; the reason for a failure is fetched from
  // xmlGetLastError instead.
  XmlDoc doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    messages.push_back("not well-formed: " + Trimmed(e ? e->message : nullptr));
    return messages;
  }
  xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(impl_->schema);
  xmlSchemaSetValidStructuredErrors(ctxt, &Collect, &messages);
  int rc = xmlSchemaValidateDoc(ctxt, doc.get());
  xmlSchemaFreeValidCtxt(ctxt);
  // An empty result means valid, so a failure that produced no message, such as an internal error
  // with a negative code, still has to add one.
  if (rc != 0 && messages.empty()) messages.push_back("invalid (libxml2 code " + std::to_string(rc) + ")");
  return messages;
}

}  // namespace orvo::testing
