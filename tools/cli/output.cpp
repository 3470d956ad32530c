/*
 * Turns a schema object, or the part of one a path selects, into printable text. Render picks a
 * branch by output form, then by whether the object is a single value, a list or a structure;
 * RenderLine makes the one-line variant for streams. XML is written compactly by the engine into a
 * memory stream, and PrettyXml parses that text again when indentation is wanted.
 */
#include "tools/cli/output.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <orvo/platform/xml/document.h>

#include <orvo/base/json/orvo_json_writer.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>

namespace orvo::cli {

std::string PrettyXml(std::string_view xml) {
  // Blank nodes are dropped because libxml2 does not indent around existing whitespace text. NONET
  // keeps the parser from fetching anything over the network.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  if (!doc) return std::string(xml);
  xmlChar* out = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &out, &size, "UTF-8", 1);
  // The text is copied before the buffer, which libxml2 allocated, is freed.
  std::string text(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
  xmlFree(out);
  xmlFreeDoc(doc);
  return text;
}

namespace {

std::string XmlOf(const TXWSDLClass& obj, std::string_view name, const OutputOptions& o) {
  TMemoryStream ms;
  TORVOXml().XWSDLObjectToXMLStream(const_cast<TXWSDLClass*>(&obj), ms, name, o.nameSpace, "UTF-8", false);
  std::string text(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
  // The formatted dump already ends with a line end, so only the compact text gets one added.
  return o.pretty ? PrettyXml(text) : text + "\n";
}

// The compact document on one line: the writer adds no whitespace of its own and writes CR as
// &#13; and the line ends of attribute values as &#10;, so a line end left is one of text.
std::string OneLine(std::string xml) {
  std::string out;
  out.reserve(xml.size() + 1);
  for (char c : xml) {
    // A text of two lines, a and b, becomes a&#10;b, leaving the final line end as the only real
    // one.
    if (c == '\n') out += "&#10;";
    else out += c;
  }
  out += '\n';
  return out;
}

}  // namespace

std::string RenderLine(const Shown& shown, const OutputOptions& o) {
  const TXWSDLClass& obj = *shown.obj;
  const bool selected = !shown.path.empty();
  if (o.form == OutputForm::kJson) return (selected ? XWSDLValueToJson(obj, false) : XWSDLObjectToJson(obj, false)) + "\n";
  TMemoryStream ms;
  TORVOXml().XWSDLObjectToXMLStream(const_cast<TXWSDLClass*>(&obj), ms, shown.name, o.nameSpace, "UTF-8", false);
  return OneLine(std::string(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size())));
}

std::string Render(const Shown& shown, const OutputOptions& o) {
  const TXWSDLClass& obj = *shown.obj;
  const bool selected = !shown.path.empty();
  if (o.form == OutputForm::kJson)
    return (selected ? XWSDLValueToJson(obj, o.pretty) : XWSDLObjectToJson(obj, o.pretty)) + "\n";
  // A selected null value has no text to print and falls through to the branches below. JSON is
  // handled before this, so its values keep their JSON form.
  if (auto* v = DynCast<TXWSDLType>(&obj); selected && v && !v->IsNull()) return v->GetW3CValue() + "\n";
  if (o.form == OutputForm::kPnv) return XWSDLObjectToPNVLines(obj, shown.path);
  if (auto* list = DynCast<TXWSDLArray>(&obj)) {
    xml::Document doc;
    // With holder ItemArray and name Item, the result is one ItemArray root with an Item element
    // for each item that is not null. An empty list still gives the root alone.
    xml::Node root = doc.CreateElement(shown.holder, o.nameSpace);
    doc.SetDocumentElement(root);
    TORVOXml engine;
    for (int32_t k = 0; k < list->Count(); ++k) {
      const TXWSDLClass* item = list->Get(k);
      if (!item) continue;
      xml::Node element = root.AppendChild(doc.CreateElement(shown.name, o.nameSpace));
      // The writer only reads the object it is given.
      engine.XWSDLObjectToXMLDocument(const_cast<TXWSDLClass*>(item), nullptr, doc, element, o.nameSpace, nullptr);
    }
    TMemoryStream ms;
    TORVOXml().XMLDocumentToXMLStream(doc, ms, true, "UTF-8", false);
    std::string text(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
    return o.pretty ? PrettyXml(text) : text + "\n";
  }
  return XmlOf(obj, shown.name, o);
}

}  // namespace orvo::cli
