// The reference parsers of the XML benchmarks: libxml2 SAX with empty callbacks and pugixml's DOM.
#pragma once

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace orvo::bench {

// libxml2 parsing `doc` from memory with empty callbacks: context, parse and freeing of the context.
inline void SaxEmpty(std::string_view doc) {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                          const xmlChar**) {};
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  sax.characters = [](void*, const xmlChar*, int) {};
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(doc.data(), static_cast<int>(doc.size()));
  *ctxt->sax = sax;
  ctxt->userData = nullptr;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
  xmlParseDocument(ctxt);
  if (!ctxt->wellFormed) std::abort();
  xmlFreeParserCtxt(ctxt);
}

// pugixml building its DOM of `doc` (copied into the document, as a parser reading a stream has to).
inline void PugiParse(std::string_view doc, pugi::xml_document& out) {
  if (!out.load_buffer(doc.data(), doc.size())) std::abort();
}

// pugixml building its DOM in place in `bytes`, a copy the caller made outside any timed window:
// beside a parser that reads its bytes in place, without a copy.
inline void PugiParseInPlace(std::string& bytes, pugi::xml_document& out) {
  if (!out.load_buffer_inplace(bytes.data(), bytes.size())) std::abort();
}

}  // namespace orvo::bench
