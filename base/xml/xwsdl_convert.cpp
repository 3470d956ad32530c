// Copy, load and save of schema objects as XML text, streams and files. Each conversion uses
// one XML engine for its one call.
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/base/zip/orvo_zip.h>
#include <orvo/platform/rtl/convert.h>

namespace orvo {

void TXWSDLClass::CopyFrom(const TXWSDLClass& from) {
  if (ClassName() != from.ClassName())
    throw Exception("TXWSDLClass.CopyFrom : FromObject must be " + std::string(ClassName()));
  FromUnicodeString(from.ToUnicodeString({}, true, false));
}

std::u16string TXWSDLClass::ToUnicodeString(std::string_view rootNode, bool xmlDeclaration, bool bom) const {
  return TORVOXml().XWSDLObjectToWideString(const_cast<TXWSDLClass*>(this), rootNode, xmlDeclaration, bom);
}

void TXWSDLClass::FromUnicodeString(std::u16string_view utf16Xml) { TORVOXml().XWSDLObjectFromWideString(this, utf16Xml); }

void TXWSDLClass::LoadFromStream(TStream& stream) { TORVOXml().XMLStreamToXWSDLObject(this, stream, nullptr); }

void TXWSDLClass::LoadFromFile(const std::string& fileName) { TORVOXml().XMLFileToXWSDLObject(this, fileName, nullptr); }

void TXWSDLClass::SaveToStream(TStream& stream, std::string_view rootNode, std::string_view nameSpace,
                               std::string_view encoding, bool bom) const {
  TORVOXml().XWSDLObjectToXMLStream(const_cast<TXWSDLClass*>(this), stream, rootNode, nameSpace, encoding, bom);
}

void TXWSDLClass::SaveToFile(const std::string& fileName, std::string_view rootNode, std::string_view nameSpace,
                             std::string_view encoding, bool bom) const {
  // Written in memory first, so that a failing conversion does not leave a broken file.
  TMemoryStream buffer;
  SaveToStream(buffer, rootNode, nameSpace, encoding, bom);
  buffer.SaveToFile(fileName);
}

void TXWSDLClass::SaveToZipFile(const std::string& fileName, std::string_view rootNode, std::string_view nameSpace,
                                std::string_view encoding, bool bom) const {
  std::string root = IsBlank(rootNode) ? std::string(ClassName()) : std::string(rootNode);
  TMemoryStream content;
  SaveToStream(content, root, nameSpace, encoding, bom);
  content.SetPosition(0);
  TORVOZipArchive archive;
  archive.AddFile(root + ".xml", content, 0);
  archive.SaveToFile(fileName);
}

void TXWSDLClass::LoadFromZipFile(const std::string& fileName) {
  TORVOZipArchive archive;
  archive.LoadFromFile(fileName);
  TMemoryStream content;
  archive.File(0).GetUncompressedStream(content);  // no entry: the list's index error
  content.SetPosition(0);
  LoadFromStream(content);
}

}  // namespace orvo
