// A schema object written as JSON, converted back to XML by the answer converter and read into
// a new object of its class: the JSON of both, which must be the same text.
#pragma once

#include <memory>
#include <string>

#include <orvo/base/json/orvo_json.h>
#include <orvo/base/json/orvo_json_writer.h>
#include <orvo/base/xml/orvo_xml.h>

namespace orvo::json_writer_test {

struct RoundTrip {
  std::string first, second;
};

inline RoundTrip JsonRoundTrip(const TXWSDLClass& obj) {
  RoundTrip r;
  r.first = XWSDLObjectToJson(obj);
  TMemoryStream json;
  json.Write(r.first.data(), static_cast<int64_t>(r.first.size()));
  json.SetPosition(0);
  std::string xml = JsonStreamToUTF8XMLString(json, "root");
  TMemoryStream doc;
  doc.Write(xml.data(), static_cast<int64_t>(xml.size()));
  doc.SetPosition(0);
  std::unique_ptr<TXWSDLClass> back(TXWSDLClass::CreateByClass(obj.ClassType(), nullptr));
  TORVOXml reader;
  reader.SetValueElementIsValue(true);
  reader.XMLStreamToXWSDLObject(back.get(), doc, nullptr);
  r.second = XWSDLObjectToJson(*back);
  return r;
}

}  // namespace orvo::json_writer_test
