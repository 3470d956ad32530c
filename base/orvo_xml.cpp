/*
 * Converts schema objects to XML and back, and re-encodes XML streams. Writing walks an object's
 * properties recursively into a document, which is then serialized; the request writer first adds
 * a root element and, where needed, credentials. Reading is driven by parser events: Reader keeps
 * a current object and a stack of holders, finds the child object by property name and stores the
 * gathered text at the end tag. Both directions find class information through an EntryTable that
 * lives for one walk. Read failures are recorded in FHasError and FReadFailure and raised after
 * the parser has returned.
 */
#include "base/orvo_xml.h"

#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/debuglog.h"
#include "platform/xml/sax_reader.h"
#include "platform/xml/serializer.h"
#include "platform/xml/utf.h"
#include "platform/xml/xml_writer.h"

namespace orvo {

namespace {

// Writes `bytes` into `stream` from its start; the stream then ends where they end.
void ReplaceStreamContent(TStream& stream, std::string_view bytes) {
  stream.SetPosition(0);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The size is set after the write: a stream that held 100 bytes and now gets 40 would otherwise
  // keep 60 old ones behind the new content.
  stream.SetSize(static_cast<int64_t>(bytes.size()));
}

xml::WriteOptions Options(bool xmlDeclaration, std::string_view encoding, bool bom) {
  xml::WriteOptions o;
  o.xmlDeclaration = xmlDeclaration;
  o.encoding = std::string(encoding);
  o.byteOrderMark = bom;
  return o;
}

// The whole content of a stream, which is left at its end: a memory stream's own bytes, or a
// copy in `buf` of any other stream's.
std::string_view WholeContent(TStream& stream, std::string& buf) {
  stream.SetPosition(0);
  // The result borrows from the stream or from `buf`, so neither may change while it is in use.
  if (auto* mem = DynCast<TMemoryStream>(&stream)) {
    mem->SetPosition(mem->Size());
    return mem->View();
  }
  buf = stream.ReadRest();
  return buf;
}

// The reserved node names that take a "_" as property names, written into `buf`.
std::string_view ReaderPropName(std::string_view nodeName, std::string& buf) {
  static constexpr std::string_view kReserved[] = {"tag", "type", "name", "label", "unit", "in", "program"};
  // A quick filter before the comparisons: setting bit 0x20 lower-cases an ASCII letter, and no
  // reserved name is longer than seven characters. "type" becomes "_type"; "title" passes the
  // filter, matches nothing and comes back unchanged.
  char first = nodeName.empty() ? 0 : static_cast<char>(nodeName[0] | 0x20);
  if (nodeName.size() <= 7 && (first == 't' || first == 'n' || first == 'l' || first == 'u' || first == 'i' || first == 'p')) {
    for (std::string_view r : kReserved) {
      if (SameTextAscii(nodeName, r)) {
        buf.assign("_");
        buf.append(nodeName);
        return buf;
      }
    }
  }
  return nodeName;
}

}  // namespace

TORVOXml::TORVOXml() = default;
TORVOXml::~TORVOXml() = default;

std::unique_ptr<IORVOXml> TORVOXml::Create() { return std::make_unique<TORVOXml>(); }

std::string_view TORVOXml::propNameToNodeName(std::string_view propName) noexcept {
  // Takes off one underscore at most, so "_type" gives "type" and "__x" gives "_x".
  if (!propName.empty() && propName.front() == '_') propName.remove_prefix(1);
  return propName;
}

std::string TORVOXml::nodeNametopropName(std::string_view nodeName) {
  std::string buf;
  return std::string(ReaderPropName(nodeName, buf));
}

// Cache entries taken once per class for a whole walk (released at its end), found through a
// small direct-mapped table by id, so that a walk does not lock the cache for every object.
struct TORVOXml::EntryTable {
  // Owns the entries taken from the cache; the slots below merely point to them.
  std::vector<std::pair<uint16_t, PORVORTTIInfo>> entries;
  struct Slot {
    const ClassInfo* cls = nullptr;
    PORVORTTIInfo info = nullptr;
  };
  // Indexed by the low eight bits of the class id, so ids 5 and 261 share slot 5. The later class
  // takes the slot over, and the earlier one is then found again in `entries`.
  Slot slots[256];
  bool binaryWritten = false;  // a binary value went to the MIME stream

  EntryTable() = default;
  EntryTable(const EntryTable&) = delete;
  EntryTable& operator=(const EntryTable&) = delete;
  ~EntryTable() {
    // Balances the enterRTTI made for each entry in the list. As this is a destructor, the entries
    // are also released when a walk ends by an exception.
    for (auto& [id, info] : entries) RTTICache().leaveRTTI(id);
  }

  PORVORTTIInfo Entry(const TXWSDLClass* obj) {
    const ClassInfo& cls = obj->ClassType();
    Slot& slot = slots[cls.rttiId & 255];
    // The class address decides, not the id, because different ids can lead to the same slot.
    if (slot.cls == &cls) return slot.info;
    PORVORTTIInfo info = nullptr;
    for (auto& [i, e] : entries)
      if (e->TypeData == &cls) info = e;
    // The cache is entered just for a class met for the first time in this walk; a class pushed
    // out of its slot was found by the search above.
    if (!info) {
      info = RTTICache().enterRTTI(obj, cls.rttiId);
      entries.emplace_back(cls.rttiId, info);
    }
    slot = {&cls, info};
    return info;
  }
};

namespace {

// The text of the exception being handled, for the record of why a read failed.
std::string CurrentFailureText() {
  // Rethrows the exception in flight to sort it by type, so it may be called only from within a
  // catch block: with no exception being handled, the bare throw ends the program.
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

// ---- writer ---------------------------------------------------------------------------------

void TORVOXml::ObjectToXMLDocumentInternal(TXWSDLClass* obj, TStream* mimeStream, xml::Document& doc, xml::Node node,
                                           std::string_view nameSpace, const std::atomic<bool>* pAbort,
                                           EntryTable& table) {
  // A set abort flag ends the walk without an exception, at whatever object it has reached, so the
  // document may be incomplete.
  if (FHasError || AbortIsSet(pAbort)) return;
  PORVORTTIInfo e = table.Entry(obj);
  if (auto* value = DynCast<TXWSDLType>(obj)) {
    auto* stream = DynCast<TXWSDLStream>(value);
    // Binary content goes to the MIME stream when there is one, and its element then has empty
    // text. Without a MIME stream the value is written into the element like other values.
    if (stream && mimeStream) {
      // The MIME stream carries one content; a second would overwrite the first.
      if (table.binaryWritten) throw EXMLWriteRefused(kMoreThanOneBinaryText);
      table.binaryWritten = true;
      node.SetText({});
      mimeStream->SetPosition(0);
      stream->SaveBinaryToStream(*mimeStream, 0);
      // Cuts off what a longer earlier content of the stream would leave behind the new bytes.
      mimeStream->SetSize(mimeStream->Position());
    } else if (value->IsNull()) {
      // A null value (an empty list item, a fresh root) is an empty element.
    } else if (value->ValueIsXML()) {
      // Such a value is markup already: it is added as nodes, where SetText would make plain
      // character data of it.
      doc.AppendFragment(node, value->GetW3CValue());
    } else {
      node.SetText(value->GetW3CValue());
    }
  }
  // Runs for values too, since a value can have properties of its own, such as its attributes.
  for (int i = 0; i < e->PropCnt; ++i) {
    const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
    auto* child = DynCast<TXWSDLClass>(PropSlot(obj, p));
    if (!child) continue;
    std::string_view nodeName = propNameToNodeName(p.name);
    // Starts again from the holder's namespace for each property. A namespace set on one child
    // thus reaches that child and what lies below it, but not its siblings.
    std::string_view ns = nameSpace;
    if (auto* value = DynCast<TXWSDLType>(child)) {
      // A null value gives neither an attribute nor an element, whereas an empty list below still
      // gives one empty element.
      if (value->IsNull()) continue;
      if (!value->Xmlns().empty()) ns = value->Xmlns();
      if (obj->PropertyIsAttribute(p.name)) {
        node.SetAttribute(nodeName, value->GetW3CValue());
      } else {
        xml::Node el = doc.CreateElement(nodeName, ns);
        node.AppendChild(el);
        ObjectToXMLDocumentInternal(value, mimeStream, doc, el, ns, pAbort, table);
      }
    } else if (auto* list = DynCast<TXWSDLArray>(child)) {
      if (!list->Xmlns().empty()) ns = list->Xmlns();
      if (list->IsEmpty()) {
        node.AppendChild(doc.CreateElement(nodeName, ns));
      } else {
        // The items stand directly under the holder, each in an element with the property's name:
        // a list of three gives three sibling elements and no element around them.
        for (int32_t k = 0; k < list->Count(); ++k) {
          xml::Node el = doc.CreateElement(nodeName, ns);
          node.AppendChild(el);
          ObjectToXMLDocumentInternal(list->Get(k), mimeStream, doc, el, ns, pAbort, table);
        }
      }
    } else if (!child->IsNull()) {
      if (!child->Xmlns().empty()) ns = child->Xmlns();
      xml::Node el = doc.CreateElement(nodeName, ns);
      node.AppendChild(el);
      ObjectToXMLDocumentInternal(child, mimeStream, doc, el, ns, pAbort, table);
    }
  }
}

void TORVOXml::XWSDLObjectToXMLDocument(TXWSDLClass* obj, TStream* mimeStream, xml::Document& doc, xml::Node node,
                                        std::string_view nameSpace, const std::atomic<bool>* pAbort) {
  try {
    // Declared inside the try block, so its cache entries are already released when a handler
    // runs.
    EntryTable table;
    ObjectToXMLDocumentInternal(obj, mimeStream, doc, node, nameSpace, pAbort, table);
  } catch (const EXMLWriteRefused&) {
    // With the abort flag set, failures are swallowed and the document stays as far as it got.
    // Without it, a refusal keeps its own message, while other exceptions are replaced by one with
    // the general write text.
    if (!AbortIsSet(pAbort)) throw;
  } catch (...) {
    if (!AbortIsSet(pAbort)) throw Exception(kWriteFailedText);
  }
}

bool TORVOXml::XMLDocumentToXMLStream(const xml::Document& doc, TStream& stream, bool xmlDeclaration,
                                      std::string_view encoding, bool bom) {
  ReplaceStreamContent(stream, xml::SerializeDocument(doc, Options(xmlDeclaration, encoding, bom)));
  return true;
}

std::u16string TORVOXml::XMLDocumentToWideString(const xml::Document& doc, bool xmlDeclaration, bool bom) {
  return xml::Utf16LeBytesToString(xml::SerializeDocument(doc, Options(xmlDeclaration, "UTF-16", bom)));
}

namespace {
xml::Document RootDocument(TXWSDLClass* obj, std::string_view rootNode, xml::Node& root) {
  xml::Document doc;
  // The root is made without a namespace here; the one given to the writer applies from the root's
  // children down.
  root = doc.CreateElement(rootNode.empty() ? obj->ClassName() : rootNode);
  doc.SetDocumentElement(root);
  return doc;
}
}  // namespace

void TORVOXml::XWSDLObjectToXMLStream(TXWSDLClass* obj, TStream& stream, std::string_view rootNode,
                                      std::string_view nameSpace, std::string_view encoding, bool bom) {
  xml::Node root;
  xml::Document doc = RootDocument(obj, rootNode, root);
  // With no MIME stream passed, binary values are written as element text.
  XWSDLObjectToXMLDocument(obj, nullptr, doc, root, nameSpace, nullptr);
  XMLDocumentToXMLStream(doc, stream, true, encoding, bom);
}

std::u16string TORVOXml::XWSDLObjectToWideString(TXWSDLClass* obj, std::string_view rootNode, bool xmlDeclaration,
                                                 bool bom) {
  xml::Node root;
  xml::Document doc = RootDocument(obj, rootNode, root);
  XWSDLObjectToXMLDocument(obj, nullptr, doc, root, {}, nullptr);
  return XMLDocumentToWideString(doc, xmlDeclaration, bom);
}

// ---- reader ---------------------------------------------------------------------------------

struct TORVOXml::Reader final : xml::ContentHandler {
  TORVOXml& engine;
  TXWSDLClass* base;
  const std::atomic<bool>* pAbort;
  // Null before the root element starts and again after it ends.
  TXWSDLClass* current = nullptr;
  // The objects to return to at the end of each element entered: the holder of its property
  // (for a list item, the object holding the list).
  std::vector<TXWSDLClass*> parents;
  std::string text;  // character data gathered since the last start tag
  std::string nameBuf;
  // Whether character data is gathered at present. The property lookup in StartElement writes it
  // as well, so it also tells whether the element just met has a place in the object.
  bool bound = false;
  std::string skipName;
  // Counts open elements that bear the skipped name, not the full depth. When an unknown A holds a
  // B and another A, the count goes 1, 2, 1, 0 and B leaves it alone.
  int skipDepth = 0;
  EntryTable entries;
  // The element class of each list class met.
  std::vector<std::pair<const ClassInfo*, const ClassInfo*>> elementClasses;

  Reader(TORVOXml& e, TXWSDLClass* b, const std::atomic<bool>* a) : engine(e), base(b), pAbort(a) {
    // A value object bound to the root keeps the root's text.
    bound = b->ClassType().Has(kClassValue);
  }
  PORVORTTIInfo Entry(TXWSDLClass* obj) { return entries.Entry(obj); }

  const ClassInfo& ElementClass(TXWSDLArray* list) {
    // A list class is asked for its element class once per read; later items of the same class
    // take the remembered answer.
    const ClassInfo* listClass = &list->ClassType();
    for (auto& [l, e] : elementClasses)
      if (l == listClass) return *e;
    const ClassInfo& cls = list->ElementClass();
    elementClasses.emplace_back(listClass, &cls);
    return cls;
  }

  void Fail(std::string reason) {
    // The failure is recorded before the parse is stopped, because the record is what makes the
    // calling method raise an error afterwards.
    engine.RecordReadFailure(std::move(reason));
    StopParsing();
  }

  void StartDocument() override {
    current = nullptr;
    engine.FHasError = false;
    text.clear();
  }

  void StartElement(std::string_view, std::string_view localName, std::string_view,
                    const xml::Attributes& attributes) override {
    if (engine.FHasError) return;
    if (AbortIsSet(pAbort)) {
      Fail("Sax Abort");  // the parse ends; the set flag keeps it from raising
      return;
    }
    try {
      // Text in front of a child element is dropped here: when a value holds "ab", a child element
      // and then "cd", the value's text is "cd".
      text.clear();
      if (!current) {
        // The root element's name is not compared with anything: whatever element comes first
        // stands for `base`. Nothing is pushed for it, and the empty stack later tells EndElement
        // that the root is closing. Its attributes are still read below.
        current = base;
        parents.clear();
      } else {
        if (skipDepth > 0) {
          bound = false;
          if (localName == skipName) ++skipDepth;
          return;
        }
        PORVORTTIInfo e = Entry(current);
        // `idx` counts only when `bound` comes back true.
        int idx = TORVORTTICache::ByName(e, ReaderPropName(localName, nameBuf), &bound);
        TXWSDLClass* next = nullptr;
        if (bound) {
          const PropInfo& p = *e->PropList[static_cast<size_t>(idx)];
          if (!p.type->Has(kClassSchema)) {
            bound = false;  // an object that is no schema object (a binary value's stream)
          } else {
            next = static_cast<TXWSDLClass*>(PropSlot(current, p));
            if (!next) throw Exception("Property " + std::string(p.name) + " holds no object");
          }
        }
        // Tried after the property lookup, so a real property named "Value" wins. Here `current`
        // is pushed as its own holder, and the end tag returns to the same object.
        if (!bound && engine.FValueElementIsValue && current->ClassType().Has(kClassValue) &&
            SameTextAscii(localName, "Value")) {
          bound = true;
          next = current;  // the element's text is the value object's own
        }
        if (!bound) {
          // An unknown element is no error: it is reported to the debug output, and its whole
          // content is passed over until the matching end tag.
          skipName.assign(localName);
          skipDepth = 1;
          DebugOutput("ORVO: XML TAG Invalid : " + skipName);
          return;
        }
        // Each element with a list's name makes a new item, and the item becomes the current
        // object. The next such element starts from the holder again and finds the same list.
        if (next->ClassType().Has(kClassArray)) {
          auto* list = static_cast<TXWSDLArray*>(next);
          next = list->NewOfClass(ElementClass(list));
        }
        parents.push_back(current);
        current = next;
      }
      // `current` is already the element's own object here, so the attributes land on that object
      // and not on its holder.
      if (attributes.Count() > 0) {
        PORVORTTIInfo e = Entry(current);
        for (int i = 0; i < attributes.Count(); ++i) {
          std::string_view name = attributes.LocalName(i);
          if (name.empty()) continue;
          bool found = false;
          int idx = TORVORTTICache::ByName(e, ReaderPropName(name, nameBuf), &found);
          // An unknown attribute, or one whose property is no value object, is passed over without
          // a message.
          if (!found) continue;
          auto* value = DynCast<TXWSDLType>(TORVORTTICache::AsObject(e, idx, current));
          if (value) value->SetW3CValue(attributes.Value(i));
        }
      }
    } catch (...) {
      // The exception is kept as text and does not travel through the parser.
      Fail(CurrentFailureText());
    }
  }

  void EndElement(std::string_view, std::string_view localName, std::string_view) override {
    if (engine.FHasError) return;
    if (skipDepth > 0) {
      // The count falls only on end tags with the skipped name. At zero, gathering is switched on
      // again for the element around the skipped one.
      if (localName == skipName && --skipDepth == 0) {
        bound = true;
        skipName.clear();
      }
      return;
    }
    // A value without text is not set at all, so an empty element leaves it as it was.
    if (!text.empty() && current && current->ClassType().Has(kClassValue)) {
      try {
        static_cast<TXWSDLType*>(current)->SetW3CValue(text);
      } catch (...) {
        text.clear();
        Fail(CurrentFailureText());
        return;
      }
      text.clear();
    }
    // An empty stack means that the root element has just ended.
    if (parents.empty()) {
      current = nullptr;
    } else {
      current = parents.back();
      parents.pop_back();
    }
  }

  void Characters(std::string_view chars) override {
    if (!engine.FHasError && bound) text.append(chars);
  }
};

void TORVOXml::RecordReadFailure(std::string reason) {
  // The first failure is the one reported; later ones do not replace its text.
  if (!FHasError) FReadFailure = std::move(reason);
  FHasError = true;
}

void TORVOXml::XMLStreamToXWSDLObject(TXWSDLClass* obj, TStream& stream, const std::atomic<bool>* pAbort) {
  FHasError = false;
  FReadFailure.clear();
  // An abort set before the start leaves the object untouched, since it has not been cleared yet.
  if (AbortIsSet(pAbort)) return;
  try {
    obj->Clear();
    if (!AbortIsSet(pAbort)) {
      Reader reader(*this, obj, pAbort);
      xml::ParseStream(reader, [&stream](char* buf, size_t n) -> std::ptrdiff_t {
        return static_cast<std::ptrdiff_t>(stream.Read(buf, static_cast<int64_t>(n)));
      });
    }
  } catch (...) {
    // Exceptions that leave the parser itself are recorded too, so they reach the caller as the
    // same EXmlReadError as failures met inside the handler.
    RecordReadFailure(CurrentFailureText());
  }
  // An aborted read returns without an exception and may leave the object partly filled, so the
  // caller has to look at its own flag.
  if (FHasError && !AbortIsSet(pAbort)) throw EXmlReadError(kStreamReadFailedText, FReadFailure);
}

void TORVOXml::XWSDLObjectFromWideString(TXWSDLClass* obj, std::u16string_view utf16Xml) {
  FHasError = false;
  FReadFailure.clear();
  try {
    obj->Clear();
    // This read takes no abort flag, so every recorded failure is raised below.
    Reader reader(*this, obj, nullptr);
    xml::ParseText(reader, utf16Xml);
  } catch (...) {
    RecordReadFailure(CurrentFailureText());
  }
  if (FHasError) throw EXmlReadError(kTextReadFailedText, FReadFailure);
}

// ---- stream conversions ---------------------------------------------------------------------

bool TORVOXml::XMLStreamToXMLStream(TStream& from, TStream& to, bool xmlDeclaration, std::string_view encoding,
                                    bool bom) {
  std::string buf;
  std::string_view source = WholeContent(from, buf);
  // Re-encoding is finished before ReplaceStreamContent starts to write, so the source view is
  // read before the target changes.
  ReplaceStreamContent(to, xml::Reencode(source, Options(xmlDeclaration, encoding, bom)));
  return true;
}

std::u16string TORVOXml::XMLStreamToWideString(TStream& stream, bool xmlDeclaration) {
  std::string buf;
  std::string_view source = WholeContent(stream, buf);
  return xml::Utf16LeBytesToString(xml::Reencode(source, Options(xmlDeclaration, "UTF-16", false)));
}

// ---- request envelopes ----------------------------------------------------------------------

void TORVOXml::GenericRequestObjectToXMLRequestStream(std::string_view nameSpace, TeBaySession* session,
                                                      TXWSDLClass* obj, std::string_view requestType, TStream& xmlStream,
                                                      TStream* mimeStream, const std::atomic<bool>* pAbort) {
  xml::Document doc;
  xml::Node root = doc.CreateElement(std::string(requestType) + "Request", nameSpace);
  doc.SetDocumentElement(root);
  std::string token = session->getToken();
  // The token is written only when the session has no OAuth text and the token is not blank. This
  // comes before the walk over the object so that the credentials are the root's first child.
  if (IsBlank(session->getOAuth()) && !IsBlank(token)) {
    xml::Node credentials = doc.CreateElement("RequesterCredentials", nameSpace);
    root.AppendChild(credentials);
    xml::Node authToken = doc.CreateElement("eBayAuthToken", nameSpace);
    credentials.AppendChild(authToken);
    authToken.SetText(token);
  }
  XWSDLObjectToXMLDocument(obj, mimeStream, doc, root, nameSpace, pAbort);
  XMLDocumentToXMLStream(doc, xmlStream, true, "UTF-8", false);
}

// Defines one service's request method, which differs from the others only in the namespace it
// passes on.
#define ORVO_REQUEST_WRITER(Service, Ns)                                                                     \
  void TORVOXml::Service##XWSDLRequestObjectToXMLRequestStream(TeBaySession* session, TXWSDLClass* obj,       \
                                                               std::string_view requestType, TStream& xmlStream, \
                                                               TStream* mimeStream,                          \
                                                               const std::atomic<bool>* pAbort) {            \
    GenericRequestObjectToXMLRequestStream(Ns, session, obj, requestType, xmlStream, mimeStream, pAbort);    \
  }
ORVO_XML_SERVICES(ORVO_REQUEST_WRITER)
#undef ORVO_REQUEST_WRITER

}  // namespace orvo
