// Documents and XML streams written as text in the form of xml_writer.h.
#pragma once

#include <string>
#include <string_view>

#include <orvo/platform/xml/document.h>
#include <orvo/platform/xml/sax_reader.h>
#include <orvo/platform/xml/xml_writer.h>

namespace orvo::xml {

// Writes the top-level nodes in order. An element declares xmlns="uri" where its namespace
// differs from the default namespace in scope (none at the top, so a namespaced document
// element declares its own, and an element without namespace under a namespaced parent gets
// xmlns=""). Namespace declarations of imported elements are written as they came, before the
// attributes.
std::string SerializeDocument(const Document& document, const WriteOptions& options);
void SerializeDocument(const Document& document, const WriteOptions& options, const WriteFunction& sink);
// Writes `node` and its subtree as SerializeDocument writes it, under an element whose default
// namespace in scope is `defaultNamespace`.
void WriteNode(XmlWriter& writer, Node node, std::string_view defaultNamespace);

// Parses an XML byte stream (with the reader's rules and refusals) and writes it anew: the same
// elements with their qualified names, the same namespace declarations (written before the
// attributes), attributes and text, processing instructions kept, comments dropped (unless
// `options.comments`), and the declaration and byte-order mark of `options`. CDATA sections
// come out as escaped text.
std::string Reencode(std::string_view sourceBytes, const WriteOptions& options);
void Reencode(const ReadFunction& source, const WriteOptions& options, const WriteFunction& sink);

}  // namespace orvo::xml
