// The XML engine: schema objects to XML documents, streams and UTF-16 text and back, the
// re-encoding of XML streams, and the request writers of the XML services.
//
// One engine object serves one conversion; callers make one, call one operation and drop it.
// An abort flag (the component's) can stop a write or a parse between steps without an
// exception: the caller checks its flag afterwards.
//
// Writing: a property becomes an element (or, when its object lists it as an attribute, an
// attribute without namespace) named after the property less one leading "_", in property
// order; null values, null objects and lists without items write nothing; a list marked
// empty writes one empty element. Reading: the first element binds to the target whatever
// its name; child elements and attributes bind to properties by local name, ignoring letter
// case; unknown elements are skipped with their subtree. The reader refuses DOCTYPEs and never
// loads external entities or touches the network.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/base/model/xwsdl.h>
#include <orvo/platform/rtl/streams.h>
#include <orvo/platform/xml/document.h>
#include <orvo/platform/xml/xml_writer.h>

namespace orvo {

// Namespaces of the services' request documents.
inline constexpr std::string_view kNsEBLBase = "urn:ebay:apis:eBLBaseComponents";
inline constexpr std::string_view kNsSearch = "http://www.ebay.com/marketplace/search/v1/services";
inline constexpr std::string_view kNsCatalog = "http://www.ebay.com/marketplace/marketplacecatalog/v1/services";
inline constexpr std::string_view kNsServices = "http://www.ebay.com/marketplace/services";
inline constexpr std::string_view kNsResolution = "http://www.ebay.com/marketplace/resolution/v1/services";
inline constexpr std::string_view kNsReturns = "http://www.ebay.com/marketplace/returns/v1/services";
inline constexpr std::string_view kNsSelling = "http://www.ebay.com/marketplace/selling/v1/services";
inline constexpr std::string_view kNsSellerInventory = "http://www.ebay.com/marketplace/sellerinventory/v1/services";

// The XML services with a request writer, and the namespace of each.
#define ORVO_XML_SERVICES(X) \
  X(Trading, kNsEBLBase) \
  X(Shopping, kNsEBLBase) \
  X(Finding, kNsSearch) \
  X(Product, kNsCatalog) \
  X(ProductMeta, kNsCatalog) \
  X(BestMatch, kNsSearch) \
  X(Merchandising, kNsServices) \
  X(MerchantData, kNsEBLBase) \
  X(Feedback, kNsServices) \
  X(FileTransfer, kNsServices) \
  X(BulkData, kNsServices) \
  X(RCM, kNsResolution) \
  X(ReturnMgt, kNsReturns) \
  X(BusinessPoliciesMgt, kNsSelling) \
  X(RelatedItemsMgt, kNsSellerInventory)

// The exception texts of the engine.
inline constexpr const char* kWriteFailedText = "XWSDLObjectToXMLDocument : SAX Parsing Exception";
inline constexpr const char* kStreamReadFailedText = "XMLStreamToXWSDLObject : SAX Parsing Exception";
inline constexpr const char* kTextReadFailedText = "ObjectFromXMLStream : SAX Parsing Exception";
inline constexpr const char* kMoreThanOneBinaryText = "more than one binary content";

// A document the writer refuses to write, with the reason as the message (not replaced by
// kWriteFailedText).
class EXMLWriteRefused : public Exception {
 public:
  using Exception::Exception;
};

// A read that failed. Its message is the engine's fixed text (kStreamReadFailedText or
// kTextReadFailedText); Reason() says why: the parser's message with line and column ("not
// well-formed", a refused DOCTYPE, a NUL character), or the value or element the reader refused.
class EXmlReadError : public Exception {
 public:
  EXmlReadError(const char* message, std::string reason) : Exception(message), reason_(std::move(reason)) {}
  const std::string& Reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

class IORVOXml {
 public:
  virtual ~IORVOXml() = default;

  // Writes the object's content under `node`: its own text first (values), then its
  // attributes and child elements in property order. A failure raises kWriteFailedText
  // unless the abort flag is set; with the flag set the walk stops and nothing is raised.
  // A binary value is written as an empty element and its bytes go to `mimeStream` (from its
  // start; the stream ends where the bytes end) when one is given. The stream holds one
  // content only: a second binary value raises EXMLWriteRefused (kMoreThanOneBinaryText).
  virtual void XWSDLObjectToXMLDocument(TXWSDLClass* obj, TStream* mimeStream, xml::Document& doc, xml::Node node,
                                        std::string_view nameSpace, const std::atomic<bool>* pAbort) = 0;
  // A document whose root (named `rootNode`, or the class when empty) has no namespace and
  // whose content is in `nameSpace`, written to `stream` from its start with a declaration.
  virtual void XWSDLObjectToXMLStream(TXWSDLClass* obj, TStream& stream, std::string_view rootNode,
                                      std::string_view nameSpace, std::string_view encoding, bool bom) = 0;
  virtual std::u16string XWSDLObjectToWideString(TXWSDLClass* obj, std::string_view rootNode, bool xmlDeclaration,
                                                 bool bom) = 0;
  // Clears the object and reads the UTF-16 document into it; a failure raises EXmlReadError
  // with kTextReadFailedText.
  virtual void XWSDLObjectFromWideString(TXWSDLClass* obj, std::u16string_view utf16Xml) = 0;
  // Writes the document into `stream` from its start; the stream ends where the text ends.
  virtual bool XMLDocumentToXMLStream(const xml::Document& doc, TStream& stream, bool xmlDeclaration,
                                      std::string_view encoding, bool bom) = 0;
  virtual std::u16string XMLDocumentToWideString(const xml::Document& doc, bool xmlDeclaration, bool bom) = 0;
  // Clears the object (unless the abort flag is already set) and reads the document from the
  // stream's position into it; a failure raises EXmlReadError with kStreamReadFailedText unless
  // aborted.
  virtual void XMLStreamToXWSDLObject(TXWSDLClass* obj, TStream& stream, const std::atomic<bool>* pAbort) = 0;
  // Parses `from` (from its start) and writes it anew into `to` (from its start).
  virtual bool XMLStreamToXMLStream(TStream& from, TStream& to, bool xmlDeclaration, std::string_view encoding,
                                    bool bom) = 0;
  // The document as UTF-16 text (a declaration, when asked, names UTF-16); never a BOM.
  virtual std::u16string XMLStreamToWideString(TStream& stream, bool xmlDeclaration) = 0;

  // The request writers: the document "<RequestType>Request" in the service's namespace,
  // with RequesterCredentials/eBayAuthToken first when the session has a token and no OAuth
  // token, then the request's content; UTF-8 with a declaration, no BOM.
#define ORVO_REQUEST_WRITER(Service, Ns)                                                                         \
  virtual void Service##XWSDLRequestObjectToXMLRequestStream(TeBaySession* session, TXWSDLClass* obj,           \
                                                             std::string_view requestType, TStream& xmlStream, \
                                                             TStream* mimeStream, const std::atomic<bool>* pAbort) = 0;
  ORVO_XML_SERVICES(ORVO_REQUEST_WRITER)
#undef ORVO_REQUEST_WRITER
};

class TORVOXml final : public IORVOXml {
 public:
  TORVOXml();
  ~TORVOXml() override;
  // A new engine held through its interface.
  static std::unique_ptr<IORVOXml> Create();

  void XWSDLObjectToXMLDocument(TXWSDLClass* obj, TStream* mimeStream, xml::Document& doc, xml::Node node,
                                std::string_view nameSpace, const std::atomic<bool>* pAbort) override;
  void XWSDLObjectToXMLStream(TXWSDLClass* obj, TStream& stream, std::string_view rootNode, std::string_view nameSpace,
                              std::string_view encoding, bool bom) override;
  std::u16string XWSDLObjectToWideString(TXWSDLClass* obj, std::string_view rootNode, bool xmlDeclaration,
                                         bool bom) override;
  void XWSDLObjectFromWideString(TXWSDLClass* obj, std::u16string_view utf16Xml) override;
  bool XMLDocumentToXMLStream(const xml::Document& doc, TStream& stream, bool xmlDeclaration, std::string_view encoding,
                              bool bom) override;
  std::u16string XMLDocumentToWideString(const xml::Document& doc, bool xmlDeclaration, bool bom) override;
  void XMLStreamToXWSDLObject(TXWSDLClass* obj, TStream& stream, const std::atomic<bool>* pAbort) override;
  bool XMLStreamToXMLStream(TStream& from, TStream& to, bool xmlDeclaration, std::string_view encoding,
                            bool bom) override;
  std::u16string XMLStreamToWideString(TStream& stream, bool xmlDeclaration) override;

  // Clears the object (unless the abort flag is already set) and reads the file's document into
  // it, with the file opened for reading and writers of this library refused while it is read;
  // failures as XMLStreamToXWSDLObject's (a file that cannot be opened raises EFOpenError).
  void XMLFileToXWSDLObject(TXWSDLClass* obj, const std::string& fileName, const std::atomic<bool>* pAbort);

  // The writer every service's request writer calls with its namespace.
  void GenericRequestObjectToXMLRequestStream(std::string_view nameSpace, TeBaySession* session, TXWSDLClass* obj,
                                              std::string_view requestType, TStream& xmlStream, TStream* mimeStream,
                                              const std::atomic<bool>* pAbort);

#define ORVO_REQUEST_WRITER(Service, Ns)                                                                        \
  void Service##XWSDLRequestObjectToXMLRequestStream(TeBaySession* session, TXWSDLClass* obj,                \
                                                     std::string_view requestType, TStream& xmlStream,       \
                                                     TStream* mimeStream, const std::atomic<bool>* pAbort) override;
  ORVO_XML_SERVICES(ORVO_REQUEST_WRITER)
#undef ORVO_REQUEST_WRITER

  // Reading option, off by default: a child element named "Value" (any letter case) of a value
  // object that binds to none of the object's properties gives the object its text. Answers
  // converted from JSON carry an amount as an object of its value and its currency.
  void SetValueElementIsValue(bool on) noexcept { FValueElementIsValue = on; }

  // Node name of a property: the name less one leading "_".
  static std::string_view propNameToNodeName(std::string_view propName) noexcept;
  // Property name of a node: "_" added for tag, type, name, label, unit, in and program (any case).
  static std::string nodeNametopropName(std::string_view nodeName);

 private:
  struct Reader;
  struct EntryTable;
  // Writes the object's content under `node`; answers whether the object is non-null (what
  // IsNull answers), learnt on the way, so that no subtree is searched for it.
  bool ObjectToXMLDocumentInternal(TXWSDLClass* obj, TStream* mimeStream, xml::Document& doc, xml::Node node,
                                   std::string_view nameSpace, const std::atomic<bool>* pAbort, EntryTable& table);
  // The same walk straight into a writer, for documents that end up as text.
  struct Writer;
  // Writes the content of `obj` into `w` (the walk of XWSDLObjectToXMLDocument): false when the
  // walk failed with the abort flag set, which the document walk then takes over.
  bool WriteContent(TXWSDLClass* obj, TStream* mimeStream, xml::XmlWriter& w, std::string_view nameSpace,
                    std::string_view inScope, const std::atomic<bool>* pAbort);
  void RecordReadFailure(std::string reason);
  bool FHasError = false;
  bool FValueElementIsValue = false;
  std::string FReadFailure;  // why the read failed: the first failure's text
};

}  // namespace orvo
