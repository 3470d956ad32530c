// The answer step of an XML client taken whole, with no network, and the checks every answer
// must pass: the step's own verdict against its error record, and the acknowledgement and first
// error against a reference reading of the document by libxml2 (a DOM of its own).
//
// - The verdict: true leaves entry 0 (acknowledgement "Success") or the warning entry 8;
//   false leaves entry 4 (the answer could not be read), 5 (a failure of the service) or 12 (no
//   acknowledgement), never "no error".
// - A document the step read is well-formed for libxml2.
// - When libxml2 finds no element named as the acknowledgement (letter case aside) among the
//   root's children, nor such an attribute on the root (the reader takes both), the step does
//   not succeed. When it finds exactly one, holding only one of
//   the texts Success, Warning, Failure or PartialFailure, the step read it: the verdict is true
//   exactly for Success and Warning (or entry 4, when what follows a success fails).
// - When the acknowledgement is not a success and libxml2 finds a first error (the first element
//   of the error list, under its holder for the SOA family) with one code and one detail element,
//   each a plain text without blanks around it, the record carries that code (a number for the
//   SOA family, in decimal).
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/engine/ebay_xml_client.h>
#include <orvo/base/error/orvo_error.h>

#include "fuzz/base/xml/root_name.h"

namespace orvo::fuzz {

inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The reference reading of a document.
class Dom {
 public:
  explicit Dom(std::string_view text)
      : doc_(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
  ~Dom() {
    if (doc_) xmlFreeDoc(doc_);
  }
  Dom(const Dom&) = delete;
  Dom& operator=(const Dom&) = delete;

  bool WellFormed() const { return doc_ != nullptr; }
  xmlNode* Root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

  // The element children of `parent` with this local name, letter case aside.
  static std::vector<xmlNode*> Children(xmlNode* parent, std::string_view name) {
    std::vector<xmlNode*> out;
    for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
      if (n->type == XML_ELEMENT_NODE && SameNameIgnoringCase(reinterpret_cast<const char*>(n->name), name))
        out.push_back(n);
    return out;
  }
  // Whether `element` has an attribute with this local name, letter case aside (the reader gives
  // a value property an attribute's text as well as an element's).
  static bool HasAttribute(xmlNode* element, std::string_view name) {
    for (xmlAttr* a = element ? element->properties : nullptr; a; a = a->next)
      if (SameNameIgnoringCase(reinterpret_cast<const char*>(a->name), name)) return true;
    return false;
  }
  // The first element child of `parent` with this name, or null.
  static xmlNode* First(xmlNode* parent, std::string_view name) {
    std::vector<xmlNode*> found = Children(parent, name);
    return found.empty() ? nullptr : found.front();
  }
  // The text of an element that holds text only (no element, comment or other node), without
  // blanks around it; false for any other element or one with such blanks.
  static bool PlainText(xmlNode* element, std::string& text) {
    text.clear();
    for (xmlNode* n = element->children; n; n = n->next) {
      if (n->type != XML_TEXT_NODE && n->type != XML_CDATA_SECTION_NODE) return false;
      text += reinterpret_cast<const char*>(n->content);
    }
    if (text.empty()) return false;
    return !std::isspace(static_cast<unsigned char>(text.front())) &&
           !std::isspace(static_cast<unsigned char>(text.back()));
  }

 private:
  xmlDoc* doc_;
};

// The record's entry, told by its class and text.
inline bool IsEntry(const TORVOError& e, uint16_t type, std::string_view text) {
  return e.EType == type && e.EStr.starts_with(text);
}

// A client whose answer step the fuzz target drives. The response is of the class the
// document's root names (among the service's responses), else `fallback`.
template <class C>
class AnswerReader : public C {
 public:
  explicit AnswerReader(const ClassInfo& fallback) : C(nullptr), fallback_(fallback) {}
  ~AnswerReader() override { this->BeforeDestruction(); }

  const ClassInfo& ResponseClassFor(std::string_view document) const {
    const ClassInfo& base = *this->Rules().responseBase;
    const std::string_view baseName = base.name;
    const std::string prefix(baseName.substr(0, baseName.find('_') + 1));
    const std::string_view root = RootName(document);
    if (!root.empty()) {
      const ClassInfo* cls = ClassRegistry::Find(prefix + std::string(root));
      if (cls && cls->InheritsFrom(&base)) return *cls;
    }
    return fallback_;
  }

  // Runs the step on `answer` with a response of class `cls` and checks the outcome; the
  // document checked is the captured one (the converted JSON for Client Alerts).
  bool Read(std::string_view answer, const ClassInfo& cls) {
    std::unique_ptr<TXWSDLClass> response(TXWSDLClass::CreateByClass(cls, nullptr));
    this->SetResponseObject(response.get());
    setORVOError(this->FErr, 0);
    this->FXMLResponseStream->Clear();
    TMemoryStream stream;
    stream.Assign(answer);
    const bool ok = this->HTTPToResponse(stream, *this->FXMLResponseStream, response.get());
    const TORVOError err = this->FErr;
    const std::string document(this->FXMLResponseStream->View());
    this->SetResponseObject(nullptr);
    Check(ok, err, document);
    return ok;
  }

 private:
  void Check(bool ok, const TORVOError& err, const std::string& document) const {
    const bool unreadable = IsEntry(err, etXMLError, "XML Parsing Error");
    if (ok) {
      if (err.EType != etNone && !IsEntry(err, etWarning, "EBAY Warning")) __builtin_trap();
    } else if (!unreadable && !IsEntry(err, etServiceError, "EBAY Error") &&
               !IsEntry(err, etServiceError, "Call not supported by server")) {
      __builtin_trap();
    }
    if (unreadable) return;

    const Dom dom(document);
    if (!dom.WellFormed()) __builtin_trap();  // the step read what libxml2 refuses
    const TeBayAnswerFields& fields = this->Rules().answer;
    if (Dom::HasAttribute(dom.Root(), fields.ackProperty)) return;
    const std::vector<xmlNode*> acks = Dom::Children(dom.Root(), fields.ackProperty);
    if (acks.empty() && ok) __builtin_trap();
    std::string ack;
    if (acks.size() != 1 || !Dom::PlainText(acks[0], ack)) return;
    const bool success = ack == "Success" || ack == "Warning";
    if (!success && ack != "Failure" && ack != "PartialFailure") return;
    if (ok != success) __builtin_trap();
    if (ack == "Success") {
      if (err.EType != etNone) __builtin_trap();
      return;
    }
    // The first error.
    xmlNode* holder = fields.errorHolderProperty ? Dom::First(dom.Root(), fields.errorHolderProperty) : dom.Root();
    if (fields.errorHolderProperty && Dom::Children(dom.Root(), fields.errorHolderProperty).size() != 1) return;
    xmlNode* first = Dom::First(holder, fields.errorListProperty);
    if (!first) return;
    const std::vector<xmlNode*> codes = Dom::Children(first, fields.errorCodeProperty);
    const std::vector<xmlNode*> details = Dom::Children(first, fields.errorDetailProperty);
    std::string code, detail;
    if (codes.size() != 1 || details.size() != 1 || !Dom::PlainText(codes[0], code) ||
        !Dom::PlainText(details[0], detail) || Dom::HasAttribute(first, fields.errorCodeProperty) ||
        Dom::HasAttribute(first, fields.errorDetailProperty))
      return;
    if (fields.errorCodeIsNumber) {
      char* end = nullptr;
      errno = 0;
      const long long number = std::strtoll(code.c_str(), &end, 10);
      if (errno != 0 || *end != '\0' || end == code.c_str() || code.front() == ' ') return;
      code = std::to_string(number);
    }
    if (err.ECode != code) __builtin_trap();
  }

  const ClassInfo& fallback_;
};

}  // namespace orvo::fuzz
