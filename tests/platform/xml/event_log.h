// A content handler that writes the events it receives as one line, for tables of cases.
//
//   +q            start of element q (its qualified name); then, when set:
//     (local)     the local name, when it differs from q
//     {uri}       the namespace URI
//     @n=v        an attribute, written like an element name: @p:n(n){uri}=v
//     xmlns:p=u   a namespace declaration (xmlns=u for the default one)
//   -q            end of element q (with (local) and {uri} as for the start)
//   "text"        character data, consecutive pieces joined
//   ?target data  processing instruction
//   !text         comment
// Events are separated by single spaces.
#pragma once

#include <string>
#include <string_view>

#include <orvo/platform/xml/sax_reader.h>

namespace orvo::xml::test {

class EventLog : public ContentHandler {
 public:
  std::string log;
  int startDocuments = 0;
  int endDocuments = 0;
  int characterPieces = 0;

  void StartDocument() override { ++startDocuments; }
  void EndDocument() override { ++endDocuments; }

  void StartElement(std::string_view uri, std::string_view local, std::string_view qName,
                    const Attributes& a) override {
    Event("+" + Name(uri, local, qName));
    for (int i = 0; i < a.NamespaceCount(); ++i) {
      log += a.DeclaredPrefix(i).empty() ? " xmlns=" : " xmlns:" + std::string(a.DeclaredPrefix(i)) + "=";
      log += a.DeclaredUri(i);
    }
    for (int i = 0; i < a.Count(); ++i) {
      log += " @" + Name(a.NamespaceUri(i), a.LocalName(i), a.QName(i)) + "=" + std::string(a.Value(i));
    }
  }

  void EndElement(std::string_view uri, std::string_view local, std::string_view qName) override {
    Event("-" + Name(uri, local, qName));
  }

  void Characters(std::string_view text) override {
    ++characterPieces;
    if (inText_) {
      log.insert(log.size() - 1, text);
      return;
    }
    Event("\"" + std::string(text) + "\"");
    inText_ = true;
  }

  void ProcessingInstruction(std::string_view target, std::string_view data) override {
    Event("?" + std::string(target) + (data.empty() ? "" : " ") + std::string(data));
  }

  void Comment(std::string_view text) override { Event("!" + std::string(text)); }

 protected:
  void Event(const std::string& e) {
    if (!log.empty()) log.push_back(' ');
    log += e;
    inText_ = false;
  }

 private:
  static std::string Name(std::string_view uri, std::string_view local, std::string_view qName) {
    std::string s(qName);
    if (local != qName) s += "(" + std::string(local) + ")";
    if (!uri.empty()) s += "{" + std::string(uri) + "}";
    return s;
  }

  bool inText_ = false;
};

}  // namespace orvo::xml::test
