// The XML captures of TeBay: the last request and answer re-encoded as UTF-16 text, into a
// stream or into a file.
#include <orvo/base/engine/ebay.h>
#include <orvo/base/xml/orvo_xml.h>

namespace orvo {

// Shared by both directions: `request` picks the object and capture stream that belong together.
std::u16string TeBay::InternalgetXML(TStream* toStream, bool xmlDeclaration, std::string_view encoding, bool bom,
                                     bool request) {
  TMemoryStream& capture = request ? *FXMLRequestStream : *FXMLResponseStream;
  // Needs both the object and captured bytes. With either absent, a target stream receives nothing
  // and the text form is empty.
  if (!(request ? FRequest : FResponse) || capture.Size() == 0) return {};
  TORVOXml engine;
  if (toStream) {
    engine.XMLStreamToXMLStream(capture, *toStream, xmlDeclaration, encoding, bom);
    // The stream form returns empty text even after writing, so the result does not tell whether a
    // capture existed.
    return {};
  }
  return engine.XMLStreamToWideString(capture, xmlDeclaration);
}

std::u16string TeBay::InternalgetXMLRequest(TStream* toStream, bool xmlDeclaration, std::string_view encoding,
                                            bool bom) {
  return InternalgetXML(toStream, xmlDeclaration, encoding, bom, true);
}

std::u16string TeBay::InternalgetXMLResponse(TStream* toStream, bool xmlDeclaration, std::string_view encoding,
                                             bool bom) {
  return InternalgetXML(toStream, xmlDeclaration, encoding, bom, false);
}

std::u16string TeBay::XMLRequest(bool xmlDeclaration, bool bom) {
  // Checked first, since a running call may be clearing or filling the capture read below.
  RaiseBusy();
  return InternalgetXMLRequest(nullptr, xmlDeclaration, "UTF-16", bom);
}

std::u16string TeBay::XMLResponse(bool xmlDeclaration, bool bom) {
  RaiseBusy();
  return InternalgetXMLResponse(nullptr, xmlDeclaration, "UTF-16", bom);
}

void TeBay::XMLRequestToStream(TStream* toStream, bool xmlDeclaration, std::string_view encoding, bool bom) {
  RaiseBusy();
  // A null target stops here because the shared body takes a null stream as a request for text.
  if (toStream) InternalgetXMLRequest(toStream, xmlDeclaration, encoding, bom);
}

void TeBay::XMLResponseToStream(TStream* toStream, bool xmlDeclaration, std::string_view encoding, bool bom) {
  RaiseBusy();
  if (toStream) InternalgetXMLResponse(toStream, xmlDeclaration, encoding, bom);
}

void TeBay::XMLRequestToFile(const std::string& fileName, bool xmlDeclaration, std::string_view encoding, bool bom) {
  RaiseBusy();
  // Created only after the busy check, so a refusal leaves the file system alone. Without a
  // capture the file still comes into being, empty.
  TFileStream f(fileName, TFileMode::fmCreate);
  InternalgetXMLRequest(&f, xmlDeclaration, encoding, bom);
}

void TeBay::XMLResponseToFile(const std::string& fileName, bool xmlDeclaration, std::string_view encoding, bool bom) {
  RaiseBusy();
  TFileStream f(fileName, TFileMode::fmCreate);
  InternalgetXMLResponse(&f, xmlDeclaration, encoding, bom);
}

}  // namespace orvo
