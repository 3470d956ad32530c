// Validation of XML documents against a published XML Schema, with libxml2: a check of what the
// library writes beyond what the services themselves test. The schema comes from a WSDL (the
// one schema element of its types section) or from a plain XSD file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::testing {

class XmlSchema {
 public:
  ~XmlSchema();
  XmlSchema(const XmlSchema&) = delete;
  XmlSchema& operator=(const XmlSchema&) = delete;

  // Loads and compiles the schema of a WSDL or XSD file (no network). Null on failure, with
  // libxml2's messages in `error`. Compile once per schema and test suite: it is slow.
  static std::unique_ptr<XmlSchema> Load(const std::string& path, std::string& error);

  // The validator's messages for a document (empty when it is valid); each names the element
  // it concerns. A document that is not well-formed gives the parser's message.
  std::vector<std::string> Validate(std::string_view document) const;

 private:
  struct Impl;
  explicit XmlSchema(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvo::testing
