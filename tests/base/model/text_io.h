// A schema object written to and read from text, for model tests that compare documents.
#pragma once

#include <string>
#include <string_view>

#include <orvo/base/xml/orvo_xml.h>

namespace orvo::modeltest {

// The document `obj` writes under `root`, without its declaration.
inline std::string Write(const TXWSDLClass& obj, std::string_view root) {
  TMemoryStream s;
  obj.SaveToStream(s, root);
  const std::string text = s.ToString();
  return text.substr(text.find("?>") + 2);
}

inline void Read(TXWSDLClass& obj, std::string_view text) {
  TMemoryStream s;
  s.Assign(text);
  obj.LoadFromStream(s);
}

}  // namespace orvo::modeltest
