#include <orvo/base/xml/orvo_xml.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <span>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/debuglog.h>
#include <orvo/platform/rtl/warnings.h>
#include <orvo/platform/xml/sax_reader.h>
#include <orvo/platform/xml/serializer.h>
#include <orvo/platform/xml/utf.h>
#include <orvo/platform/xml/xml_writer.h>

namespace orvo {

namespace {

// Writes `bytes` into `stream` from its start; the stream then ends where they end.
void ReplaceStreamContent(TStream& stream, std::string_view bytes) {
  stream.SetPosition(0);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetSize(static_cast<int64_t>(bytes.size()));
}

// The finished output of `w` as the whole content of `stream`, left at its end: a memory stream
// (of that class itself: a descendant may watch its writes) takes the writer's block as it is,
// any other stream gets the bytes written into it.
void ReplaceStreamContent(TStream& stream, xml::XmlWriter& w) {
  if (typeid(stream) == typeid(TMemoryStream) && w.GathersBlock()) {
    const xml::XmlWriter::Block b = w.FinishAndRelease();
    static_cast<TMemoryStream&>(stream).Adopt(b.bytes, static_cast<int64_t>(b.size), static_cast<int64_t>(b.capacity));
    return;
  }
  ReplaceStreamContent(stream, w.FinishInPlace());
}

xml::WriteOptions Options(bool xmlDeclaration, std::string_view encoding, bool bom) {
  xml::WriteOptions o;
  o.xmlDeclaration = xmlDeclaration;
  o.encoding = std::string(encoding);
  o.byteOrderMark = bom;
  return o;
}


ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
// The reserved node names that take a "_" as property names, written into `buf`.
std::string_view ReaderPropName(std::string_view nodeName, std::string& buf) {
  static constexpr std::string_view kReserved[] = {"tag", "type", "name", "label", "unit", "in", "program"};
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
ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END

}  // namespace

TORVOXml::TORVOXml() = default;
TORVOXml::~TORVOXml() = default;

std::unique_ptr<IORVOXml> TORVOXml::Create() { return std::make_unique<TORVOXml>(); }

std::string_view TORVOXml::propNameToNodeName(std::string_view propName) noexcept {
  if (!propName.empty() && propName.front() == '_') propName.remove_prefix(1);
  return propName;
}

ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
std::string TORVOXml::nodeNametopropName(std::string_view nodeName) {
  std::string buf;
  return std::string(ReaderPropName(nodeName, buf));
}
ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END

// Cache entries taken once per class for a whole walk (released at its end), with what the
// writer needs of each class, found through a small open-addressing table keyed by the class,
// so that a walk does not lock the cache for every object.
struct TORVOXml::EntryTable {
  // A schema-typed property as the writer takes it: its element or attribute name, whether
  // that name is written without a scan, and whether the class lists it as an attribute.
  struct ClassData;
  struct Prop {
    const PropInfo* info;
    std::string_view name;
    bool plainName;
    bool attribute;
    // Whether the declared class is a value class: every object the property holds is a value.
    bool valueClass;
    // The element's tags where the name is plain.
    xml::XmlWriter::PlainTag tag;
    // The class last met in this property and its data: a property holds objects of one class
    // nearly always, so the table is seldom searched.
    const ClassInfo* seen = nullptr;
    ClassData* seenData = nullptr;
    // The C++ type of the object last met here and its class (ClassOf).
    const std::type_info* seenType = nullptr;
    const ClassInfo* seenClass = nullptr;
  };
  struct ClassData {
    const ClassInfo* cls = nullptr;
    PORVORTTIInfo info = nullptr;
    bool attributes = false;   // some property is an attribute by default
    // A value class (not a stream) whose properties are all attributes by default, of value
    // classes, with names written without a scan: an amount with its currency, say.
    bool valueWithAttributes = false;
    // A value class (not a stream) without schema-typed properties: the common leaf, written as
    // an element of its text alone.
    bool plainLeaf = false;
    std::span<Prop> props;     // the schema-typed properties, in property order
  };

  bool binaryWritten = false;  // a binary value went to the MIME stream

  // Writes a binary value's bytes into the MIME stream, from its start; the stream ends where
  // they end. The stream carries one content: a second would overwrite the first.
  void WriteBinary(const TXWSDLStream& value, TStream& mimeStream) {
    if (binaryWritten) throw EXMLWriteRefused(kMoreThanOneBinaryText);
    binaryWritten = true;
    mimeStream.SetPosition(0);
    value.SaveBinaryToStream(mimeStream, 0);
    mimeStream.SetSize(mimeStream.Position());
  }

  EntryTable() : slots_(64) {}
  EntryTable(const EntryTable&) = delete;
  EntryTable& operator=(const EntryTable&) = delete;
  ~EntryTable() {
    for (const ClassData& d : classes_)
      if (d.info) RTTICache().leaveRTTI(d.cls->rttiId);
  }

  ClassData& Of(const TXWSDLClass* obj) { return Of(obj, &obj->ClassType()); }
  ClassData& Of(const TXWSDLClass* obj, const ClassInfo* cls) {
    for (size_t at = Hash(cls);; at = (at + 1) & (slots_.size() - 1)) {
      ClassData* d = slots_[at];
      if (!d) break;
      if (d->cls == cls) return *d;
    }
    return Add(obj, cls);
  }
  // The data of `obj`, of class `cls`, held in property `p`.
  ClassData& Of(const TXWSDLClass* obj, const ClassInfo* cls, Prop& p) {
    if (p.seen != cls) {
      p.seenData = &Of(obj, cls);
      p.seen = cls;
    }
    return *p.seenData;
  }
  PORVORTTIInfo Entry(const TXWSDLClass* obj) { return Of(obj).info; }
  // The class of `obj`, met in property `p`: without a call when its C++ type is that of the
  // object met there last (the type is read from the object, the class would be a virtual call
  // whose target changes from one object to the next).
  static const ClassInfo* ClassOf(const TXWSDLClass* obj, Prop& p) {
    const std::type_info* type = &typeid(*obj);
    if (type != p.seenType) {
      p.seenType = type;
      p.seenClass = &obj->ClassType();
    }
    return p.seenClass;
  }

 private:
  size_t Hash(const ClassInfo* cls) const noexcept {
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(cls) * 0x9E3779B97F4A7C15ull >> 40) & (slots_.size() - 1);
  }
  ClassData& Add(const TXWSDLClass* obj, const ClassInfo* cls) {
    ClassData& d = classes_.emplace_back();
    d.cls = cls;
    d.info = RTTICache().enterRTTI(obj, cls->rttiId);  // left again at the end, whatever comes next
    PORVORTTIInfo info = d.info;
    size_t count = 0;
    for (const PropInfo* p : info->PropList) count += p->type->Has(kClassSchema) ? 1 : 0;
    d.props = TakeProps(count);
    Prop* next = d.props.data();
    for (int i = 0; i < info->PropCnt; ++i) {
      const PropInfo* p = info->PropList[static_cast<size_t>(i)];
      if (!p->type->Has(kClassSchema)) continue;
      const std::string_view name = propNameToNodeName(info->Names[static_cast<size_t>(i)]);
      const bool attribute = (p->flags & kPropAttribute) != 0;
      const bool plainName = xml::XmlWriter::IsPlainName(name);
      *next++ = {p, name, plainName, attribute, p->type->Has(kClassValue),
                 plainName ? xml::XmlWriter::PlainTag(name) : xml::XmlWriter::PlainTag()};
      d.attributes = d.attributes || attribute;
    }
    d.plainLeaf = cls->Has(kClassValue) && !cls->Has(kClassStream) && d.props.empty();
    d.valueWithAttributes = cls->Has(kClassValue) && !cls->Has(kClassStream) && !d.props.empty() &&
                            std::all_of(d.props.begin(), d.props.end(),
                                        [](const Prop& p) { return p.attribute && p.valueClass && p.plainName; });
    if (2 * classes_.size() > slots_.size()) {
      slots_.assign(slots_.size() * 2, nullptr);
      for (ClassData& c : classes_) Place(&c);
    } else {
      Place(&d);
    }
    return d;
  }
  // Room for the properties of a class, from blocks that hold those of many.
  std::span<Prop> TakeProps(size_t n) {
    if (n == 0) return {};
    if (blockLeft_ < n) {
      // Default-initialised, not zeroed: a walk of a small document takes few of them.
      const size_t size = std::max<size_t>(n, 256);
      blocks_.push_back(std::unique_ptr<Prop[]>(new Prop[size]));
      blockNext_ = blocks_.back().get();
      blockLeft_ = size;
    }
    Prop* at = blockNext_;
    blockNext_ += n;
    blockLeft_ -= n;
    return {at, n};
  }
  void Place(ClassData* d) {
    size_t at = Hash(d->cls);
    while (slots_[at]) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = d;
  }

  std::deque<ClassData> classes_;  // in place while the walk runs
  std::vector<ClassData*> slots_;
  std::vector<std::unique_ptr<Prop[]>> blocks_;
  Prop* blockNext_ = nullptr;
  size_t blockLeft_ = 0;
};

namespace {

// The text of the exception being handled, for the record of why a read failed.
std::string CurrentFailureText() {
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

namespace {

// The text form of a value that is not null, without a copy where it is the stored text.
struct ValueText {
  std::string_view view;
  std::string buf;
  explicit ValueText(const TXWSDLType& v) {
    if (v.TextFormIsStored()) {
      view = v.RawText();
    } else {
      buf = v.GetW3CValue();
      view = buf;
    }
  }
};

}  // namespace

bool TORVOXml::ObjectToXMLDocumentInternal(TXWSDLClass* obj, TStream* mimeStream, xml::Document& doc, xml::Node node,
                                           std::string_view nameSpace, const std::atomic<bool>* pAbort,
                                           EntryTable& table) {
  // A stopped walk keeps the elements begun so far.
  if (FHasError || AbortIsSet(pAbort)) return true;
  PORVORTTIInfo e = table.Entry(obj);
  if (obj->ClassType().Has(kClassValue)) {
    auto* value = static_cast<TXWSDLType*>(obj);
    if (value->ClassType().Has(kClassStream) && mimeStream) {
      table.WriteBinary(*static_cast<TXWSDLStream*>(value), *mimeStream);
      node.SetText({});
    } else if (value->IsNull()) {
      // A null value (an empty list item, a fresh root) is an empty element.
    } else if (value->ValueIsXML()) {
      doc.AppendFragment(node, value->GetW3CValue());
    } else {
      node.SetText(ValueText(*value).view);
    }
  }
  bool nonNull = false;
  for (int i = 0; i < e->PropCnt; ++i) {
    const PropInfo& p = *e->PropList[static_cast<size_t>(i)];
    if (!p.type->Has(kClassSchema)) continue;
    TXWSDLClass* child = TXWSDLClass::BuiltChild(obj, p);
    if (!child) continue;
    const bool attribute = obj->IsAttributeProp(p);
    const std::string_view nodeName = propNameToNodeName(p.name);
    std::string_view ns = nameSpace;
    if (!child->Xmlns().empty()) ns = child->Xmlns();
    const ClassInfo& cls = child->ClassType();
    if (cls.Has(kClassValue)) {
      auto* value = static_cast<TXWSDLType*>(child);
      if (value->IsNull()) continue;
      if (attribute) {
        node.SetAttribute(nodeName, ValueText(*value).view);
      } else {
        nonNull = true;
        xml::Node el = doc.CreateElement(nodeName, ns);
        node.AppendChild(el);
        ObjectToXMLDocumentInternal(value, mimeStream, doc, el, ns, pAbort, table);
      }
    } else if (cls.Has(kClassArray)) {
      auto* list = static_cast<TXWSDLArray*>(child);
      if (list->IsEmpty()) {
        node.AppendChild(doc.CreateElement(nodeName, ns));
      } else {
        if (!attribute && !list->IsNull()) nonNull = true;
        for (int32_t k = 0; k < list->Count(); ++k) {
          xml::Node el = doc.CreateElement(nodeName, ns);
          node.AppendChild(el);
          ObjectToXMLDocumentInternal(list->Get(k), mimeStream, doc, el, ns, pAbort, table);
        }
      }
    } else {
      // Whether the object is null comes out of its own walk (a null one is taken out again),
      // unless its class has a null test of its own.
      const bool asked = !child->HasBaseNullTest();
      if (asked && child->IsNull()) continue;
      xml::Node el = doc.CreateElement(nodeName, ns);
      node.AppendChild(el);
      if (!ObjectToXMLDocumentInternal(child, mimeStream, doc, el, ns, pAbort, table) && !asked)
        node.RemoveChild(el);
      else if (!attribute)
        nonNull = true;
    }
  }
  // A value is null by its own state alone.
  return obj->ClassType().Has(kClassValue) ? !obj->IsNull() : nonNull;
}

namespace {

bool SameNamespace(std::string_view a, std::string_view b) noexcept {
  return (a.data() == b.data() && a.size() == b.size()) || a == b;
}

}  // namespace

struct TORVOXml::Writer {
  using ClassData = EntryTable::ClassData;
  using Prop = EntryTable::Prop;

  // How many list items ahead of the one written are fetched from memory.
  static constexpr size_t kAhead = 4;

  TORVOXml& engine;
  TStream* mimeStream;
  xml::XmlWriter& w;
  const std::atomic<bool>* pAbort;
  EntryTable table;
  // The text of the value last asked for where it is not the stored text (TextOf).
  std::string computed{};

  bool Stopped() const noexcept { return engine.FHasError || AbortIsSet(pAbort); }

  // The text form of a value that is not null, without a copy where it is the stored text; valid
  // until the next call.
  std::string_view TextOf(const TXWSDLType& v) { return v.TextFormIsStored() ? v.RawText() : ComputedText(v); }
  [[gnu::noinline]] std::string_view ComputedText(const TXWSDLType& v) {
    computed = v.GetW3CValue();
    return computed;
  }

  // Writes the content of `obj` (of `data`'s class), whose element is open with its attributes
  // still to come and `inScope` as its default namespace; answers whether the object is
  // non-null (what IsNull answers), learnt on the way, so that no subtree is searched for it.
  bool Content(TXWSDLClass* obj, ClassData& data, std::string_view nameSpace, std::string_view inScope) {
    if (Stopped()) return true;
    const bool ownAttributes = obj->HasOwnAttributeList();
    auto isAttribute = [&](const Prop& p) { return ownAttributes ? obj->IsAttributeProp(*p.info) : p.attribute; };
    // An element's attributes come before its content.
    if (data.attributes || ownAttributes) {
      for (Prop& p : data.props) {
        if (!isAttribute(p)) continue;
        TXWSDLClass* child = TXWSDLClass::BuiltChild(obj, *p.info);
        if (!child || !EntryTable::ClassOf(child, p)->Has(kClassValue)) continue;
        Attribute(p, *static_cast<TXWSDLType*>(child));
      }
    }
    const bool isValue = data.cls->Has(kClassValue);
    if (isValue) ValueContent(static_cast<TXWSDLType*>(obj), data, inScope);
    bool nonNull = false;
    for (Prop& p : data.props) {
      // A value that is an attribute was written with the start tag.
      if (!ownAttributes && p.attribute && p.valueClass) continue;
      TXWSDLClass* child = TXWSDLClass::BuiltChild(obj, *p.info);
      if (!child) continue;
      const bool attribute = isAttribute(p);
      std::string_view ns = nameSpace;
      if (const std::string_view own = child->Xmlns(); !own.empty()) ns = own;
      const ClassInfo* cls = EntryTable::ClassOf(child, p);
      if (cls->Has(kClassValue)) {
        if (attribute || static_cast<TXWSDLType*>(child)->IsNullByState()) continue;
        nonNull = true;
        Element(child, table.Of(child, cls, p), p, ns, inScope, true);
      } else if (cls->Has(kClassArray)) {
        auto* list = static_cast<TXWSDLArray*>(child);
        if (list->IsEmpty()) {
          Element(list, table.Of(list, cls, p), p, ns, inScope);  // an empty list writes no content of its own
        } else {
          if (!attribute && !list->IsNull()) nonNull = true;
          const std::span<TXWSDLClass* const> items = list->Items();
          for (size_t k = 0; k < items.size(); ++k) {
            if (k + kAhead < items.size()) __builtin_prefetch(items[k + kAhead]);
            TXWSDLClass* item = items[k];
            Element(item, table.Of(item, EntryTable::ClassOf(item, p), p), p, ns, inScope);
          }
        }
      } else if (!child->HasBaseNullTest()) {
        // A class with a null test of its own is asked.
        if (child->IsNull()) continue;
        Element(child, table.Of(child, cls, p), p, ns, inScope);
        if (!attribute) nonNull = true;
      } else {
        // Whether the object is null comes out of its own walk: a null one is taken back.
        const xml::XmlWriter::Mark mark = w.Hold();
        if (Element(child, table.Of(child, cls, p), p, ns, inScope)) {
          w.Keep(mark);
          if (!attribute) nonNull = true;
        } else {
          w.Rollback(mark);
        }
      }
    }
    return isValue ? !static_cast<TXWSDLType*>(obj)->IsNullByState() : nonNull;
  }

  // The text (or binary content, or XML fragment) of a value whose element is open.
  [[gnu::noinline]] void ValueContent(TXWSDLType* value, ClassData& data, std::string_view inScope) {
    if (data.cls->Has(kClassStream) && mimeStream) {
      table.WriteBinary(*static_cast<TXWSDLStream*>(value), *mimeStream);
    } else if (value->IsNullByState()) {
      // A null value (an empty list item, a fresh root) is an empty element.
    } else if (value->ValueIsXML()) {
      const xml::Document fragment = xml::Document::Parse(value->GetW3CValue());
      const xml::Node first = fragment.FirstChild();
      if (!first) throw xml::ParseError("The XML fragment holds no node");
      xml::WriteNode(w, first, inScope);
    } else {
      w.Characters(TextOf(*value));
    }
  }

  // The attribute of property `p`, unless `value` is null.
  void Attribute(const Prop& p, const TXWSDLType& value) {
    if (value.IsNullByState()) return;
    if (p.plainName)
      w.PlainAttribute(p.name, TextOf(value));
    else
      w.Attribute(p.name, TextOf(value));
  }

  // The element of `child` (of `data`'s class) for property `p`, in namespace `ns`, under an
  // element whose default namespace is `inScope`; `knownNonNull` for a value found not null.
  // Answers whether the object is non-null. A value of plain text alone (no attributes, the
  // common leaf) in one step, here.
  bool Element(TXWSDLClass* child, ClassData& data, const Prop& p, std::string_view ns, std::string_view inScope,
               bool knownNonNull = false) {
    if (data.plainLeaf && p.plainName && SameNamespace(ns, inScope)) {
      auto* value = static_cast<TXWSDLType*>(child);
      if ((knownNonNull || !value->IsNullByState()) && value->TextFormIsStored() && !value->ValueIsXML() &&
          !Stopped()) {
        w.PlainTextElement(p.tag, value->RawText());
        return true;
      }
    }
    return AnyElement(child, data, p, ns, inScope, knownNonNull);
  }

  // As Element, for every kind of object.
  [[gnu::noinline]] bool AnyElement(TXWSDLClass* child, ClassData& data, const Prop& p, std::string_view ns,
                                    std::string_view inScope, bool knownNonNull) {
    const bool sameNamespace = SameNamespace(ns, inScope);
    // A value of plain text alone in one step.
    if (data.plainLeaf && sameNamespace && p.plainName) {
      auto* value = static_cast<TXWSDLType*>(child);
      // A stopped walk keeps the elements begun so far, empty.
      const bool stopped = Stopped();
      if (stopped || (!knownNonNull && value->IsNullByState())) {
        w.PlainTextElement(p.tag, {});
        return stopped;
      }
      if (!value->ValueIsXML()) {
        w.PlainTextElement(p.tag, TextOf(*value));
        return true;
      }
    }
    // A value with attributes alone, none of the object's own, in one step too.
    if (data.valueWithAttributes && sameNamespace && p.plainName && !child->HasOwnAttributeList()) {
      auto* value = static_cast<TXWSDLType*>(child);
      if (Stopped()) {
        w.PlainTextElement(p.tag, {});
        return true;
      }
      if (!value->ValueIsXML()) {
        w.StartPlainElement(p.tag);
        for (Prop& a : data.props) {
          TXWSDLClass* attribute = TXWSDLClass::BuiltChild(child, *a.info);
          if (attribute) Attribute(a, *static_cast<TXWSDLType*>(attribute));
        }
        const bool nonNull = knownNonNull || !value->IsNullByState();
        w.EndPlainTextElement(p.tag, nonNull ? TextOf(*value) : std::string_view());
        return nonNull;
      }
    }
    if (p.plainName)
      w.StartPlainElement(p.tag);
    else
      w.StartElement(p.name);
    std::string_view scope = inScope;
    if (!sameNamespace) {
      w.NamespaceDeclaration({}, ns);
      scope = ns;
    }
    const bool nonNull = Content(child, data, ns, scope);
    if (p.plainName)
      w.EndPlainElement(p.tag);
    else
      w.EndElement(p.name);
    return nonNull;
  }
};

bool TORVOXml::WriteContent(TXWSDLClass* obj, TStream* mimeStream, xml::XmlWriter& w, std::string_view nameSpace,
                            std::string_view inScope, const std::atomic<bool>* pAbort) {
  try {
    Writer writer{*this, mimeStream, w, pAbort, {}, {}};
    writer.Content(obj, writer.table.Of(obj), nameSpace, inScope);
    return true;
  } catch (const xml::EncodingError&) {
    throw;  // the text cannot be written: the serialiser's own failure
  } catch (const EXMLWriteRefused&) {
    if (!AbortIsSet(pAbort)) throw;
    return false;
  } catch (...) {
    if (!AbortIsSet(pAbort)) throw Exception(kWriteFailedText);
    return false;
  }
}

void TORVOXml::XWSDLObjectToXMLDocument(TXWSDLClass* obj, TStream* mimeStream, xml::Document& doc, xml::Node node,
                                        std::string_view nameSpace, const std::atomic<bool>* pAbort) {
  try {
    EntryTable table;
    ObjectToXMLDocumentInternal(obj, mimeStream, doc, node, nameSpace, pAbort, table);
  } catch (const EXMLWriteRefused&) {
    if (!AbortIsSet(pAbort)) throw;
  } catch (...) {
    if (!AbortIsSet(pAbort)) throw Exception(kWriteFailedText);
  }
}

bool TORVOXml::XMLDocumentToXMLStream(const xml::Document& doc, TStream& stream, bool xmlDeclaration,
                                      std::string_view encoding, bool bom) {
  // Straight into the stream, piece by piece, rather than through a copy of the whole text.
  const xml::WriteOptions options = Options(xmlDeclaration, encoding, bom);
  stream.SetPosition(0);
  xml::SerializeDocument(doc, options, [&stream](std::string_view bytes) {
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  });
  stream.SetSize(stream.Position());
  return true;
}

std::u16string TORVOXml::XMLDocumentToWideString(const xml::Document& doc, bool xmlDeclaration, bool bom) {
  return xml::Utf16LeBytesToString(xml::SerializeDocument(doc, Options(xmlDeclaration, "UTF-16", bom)));
}

namespace {

std::string_view RootName(TXWSDLClass* obj, std::string_view rootNode) {
  std::string_view name = rootNode.empty() ? obj->ClassName() : rootNode;
  if (!xml::IsNcName(name)) throw xml::Error("Invalid element name \"" + std::string(name) + "\"");
  return name;
}

}  // namespace

// Documents that end up as text are written straight from the objects, without a DOM.
void TORVOXml::XWSDLObjectToXMLStream(TXWSDLClass* obj, TStream& stream, std::string_view rootNode,
                                      std::string_view nameSpace, std::string_view encoding, bool bom) {
  const std::string_view root = RootName(obj, rootNode);
  xml::XmlWriter w(Options(true, encoding, bom));
  w.StartElement(root);
  WriteContent(obj, nullptr, w, nameSpace, {}, nullptr);
  w.EndElement(root);
  ReplaceStreamContent(stream, w);
}

std::u16string TORVOXml::XWSDLObjectToWideString(TXWSDLClass* obj, std::string_view rootNode, bool xmlDeclaration,
                                                 bool bom) {
  const std::string_view root = RootName(obj, rootNode);
  xml::XmlWriter w(Options(xmlDeclaration, "UTF-16", bom));
  w.StartElement(root);
  WriteContent(obj, nullptr, w, {}, {}, nullptr);
  w.EndElement(root);
  return xml::Utf16LeBytesToString(w.Finish());
}

// ---- reader ---------------------------------------------------------------------------------

namespace {

// What the element and attribute names met in one parse name, per class: keyed by the class
// object and the name's bytes (kept here: the input's pages may go as the parse passes them); a
// name first seen is looked up by text, ignoring letter case.
// Slots keep their index for the whole parse, and each remembers the slot that followed it among
// siblings last time: children come in schema order, so that guess mostly saves the search.
class NameTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Slot {
    const ClassInfo* cls = nullptr;
    std::string_view name;
    uint64_t hash = 0;
    const PropInfo* prop = nullptr;  // null: no schema property of that name
    uint32_t next = kNone;           // the slot met after this one among siblings, last time
    uint32_t before = kNone;         // and the one met there the time before, if another
    // The C++ type of the object last made or found for this name, and its class (ChildClass),
    // and the same for a list's item.
    const std::type_info* childType = nullptr;
    const ClassInfo* childClass = nullptr;
    const std::type_info* itemType = nullptr;
    const ClassInfo* itemClass = nullptr;
  };

  NameTable() : index_(256, kNone) {}

  // The slot that followed `after` among siblings last time (or the time before: optional
  // elements come and go from one item to the next) when it is (cls, name), else kNone.
  uint32_t Guess(const ClassInfo* cls, std::string_view name, uint32_t after) const noexcept {
    if (after == kNone) return kNone;
    const Slot& a = slots_[after];
    if (Is(a.next, cls, name)) return a.next;
    return Is(a.before, cls, name) ? a.before : kNone;
  }

  // The slot of (cls, name), filled by `lookup` on the first meeting. `after` is the slot met
  // just before among siblings (kNone for none); `cls` may be null (names of a skipped subtree).
  template <class Lookup>
  uint32_t Find(const ClassInfo* cls, std::string_view name, uint32_t after, Lookup&& lookup) {
    if (const uint32_t guess = Guess(cls, name, after); guess != kNone) return guess;
    const uint32_t found = Search(cls, name, lookup);
    if (after != kNone) {
      Slot& a = slots_[after];
      a.before = a.next;
      a.next = found;
    }
    return found;
  }

  bool Is(uint32_t slot, const ClassInfo* cls, std::string_view name) const noexcept {
    return slot != kNone && slots_[slot].cls == cls && SameBytes(slots_[slot].name, name);
  }

  const Slot& operator[](uint32_t i) const noexcept { return slots_[i]; }
  Slot& operator[](uint32_t i) noexcept { return slots_[i]; }

  // Distinct (class, name) pairs met that bind to no property.
  size_t Unknown() const noexcept { return unknown_; }

 private:
  template <class Lookup>
  uint32_t Search(const ClassInfo* cls, std::string_view name, Lookup& lookup) {
    const uint64_t h = Hash(cls, name);
    const size_t mask = index_.size() - 1;
    size_t at = static_cast<size_t>(h) & mask;
    for (;; at = (at + 1) & mask) {
      const uint32_t i = index_[at];
      if (i == kNone) break;
      const Slot& s = slots_[i];
      if (s.hash == h && s.cls == cls && SameBytes(s.name, name)) return i;
    }
    const PropInfo* prop = lookup();
    if (!prop) ++unknown_;
    const auto i = static_cast<uint32_t>(slots_.size());
    slots_.push_back({cls, Keep(name), h, prop, kNone, kNone, nullptr, nullptr, nullptr, nullptr});
    index_[at] = i;
    if (2 * slots_.size() > index_.size()) Grow();
    return i;
  }

  static bool SameBytes(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && orvo::SameBytes(a.data(), b.data(), a.size());
  }

  // Up to 8 bytes as one word, with loads that never reach past them.
  static uint64_t Word(const char* p, size_t n) noexcept {
    if (n >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    }
    if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      return (static_cast<uint64_t>(a) << 32) | b;
    }
    if (n == 0) return 0;
    return (static_cast<uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
           (static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) | static_cast<unsigned char>(p[n - 1]);
  }

  static uint64_t Hash(const ClassInfo* cls, std::string_view name) noexcept {
    uint64_t h = reinterpret_cast<uintptr_t>(cls) * 0x9E3779B97F4A7C15ull ^ name.size();
    const char* p = name.data();
    size_t n = name.size();
    for (; n > 8; p += 8, n -= 8) {
      h = (h ^ Word(p, 8)) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    h = (h ^ Word(p, n)) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }

  // A copy of `name` that lives as long as the table.
  std::string_view Keep(std::string_view name) {
    constexpr size_t kBlock = 16384;
    if (name.size() > kBlock / 4) {
      large_.push_back(std::make_unique<char[]>(name.size()));
      std::memcpy(large_.back().get(), name.data(), name.size());
      return {large_.back().get(), name.size()};
    }
    if (text_.empty() || kBlock - used_ < name.size()) {
      text_.push_back(std::make_unique<char[]>(kBlock));
      used_ = 0;
    }
    char* at = text_.back().get() + used_;
    std::memcpy(at, name.data(), name.size());
    used_ += name.size();
    return {at, name.size()};
  }

  void Grow() {
    std::vector<uint32_t> index(index_.size() * 2, kNone);
    const size_t mask = index.size() - 1;
    for (uint32_t i = 0; i < slots_.size(); ++i) {
      size_t at = static_cast<size_t>(slots_[i].hash) & mask;
      while (index[at] != kNone) at = (at + 1) & mask;
      index[at] = i;
    }
    index_.swap(index);
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> index_;  // open addressing over slots_, kNone where free
  size_t unknown_ = 0;
  std::vector<std::unique_ptr<char[]>> text_;   // the names' bytes, in blocks; the last one is filled
  std::vector<std::unique_ptr<char[]>> large_;  // long names, one block each
  size_t used_ = 0;                             // bytes of the last block taken
};

// Distinct names that bind to nothing, beyond which a document is refused: far above any real
// answer, and a bound on the time and memory names cost (libxml2's dictionary grows faster than
// linearly with them).
constexpr size_t kMaxUnknownNames = 100000;

}  // namespace

struct TORVOXml::Reader final : xml::ContentHandler {
  TORVOXml& engine;
  TXWSDLClass* base;
  const std::atomic<bool>* pAbort;
  TXWSDLClass* current = nullptr;
  const ClassInfo* currentClass = nullptr;  // current's, asked once
  // The objects to return to at the end of each element entered: the holder of its property
  // (for a list item, the object holding the list), with its class.
  std::vector<std::pair<TXWSDLClass*, const ClassInfo*>> parents;
  // Per element entered (the root first), the name slot of its last child element met.
  std::vector<uint32_t> lastChild;
  // Character data since the last start tag: a view the parser keeps valid (the one piece of a
  // text, stored straight into its object at the end tag), or the pieces gathered in `text`.
  std::string_view held;
  std::string text;
  std::string nameBuf;
  bool bound = false;
  std::string skipName;  // the skipped element's name (a stream's window moves on: kept as a copy)
  int skipDepth = 0;
  EntryTable entries;
  NameTable names;
  // The element class of each list class met.
  std::vector<std::pair<const ClassInfo*, const ClassInfo*>> elementClasses;

  Reader(TORVOXml& e, TXWSDLClass* b, const std::atomic<bool>* a) : engine(e), base(b), pAbort(a) {
    // A value object bound to the root keeps the root's text.
    bound = b->ClassType().Has(kClassValue);
  }

  // The schema property of `obj` that a node name binds to, or null. `sibling`, when given, is
  // the slot of the sibling element before, and becomes this name's. Children come in schema
  // order: the slot that followed the sibling last time is tried first, here.
  const PropInfo* Property(TXWSDLClass* obj, const ClassInfo* cls, std::string_view nodeName,
                           uint32_t* sibling = nullptr) {
    const uint32_t after = sibling ? *sibling : NameTable::kNone;
    uint32_t slot = names.Guess(cls, nodeName, after);
    if (slot == NameTable::kNone) slot = Slot(obj, cls, nodeName, after);
    if (sibling) *sibling = slot;
    const PropInfo* p = names[slot].prop;
    if (!p) CheckUnknownNames();
    return p;
  }

  [[gnu::noinline]] uint32_t Slot(TXWSDLClass* obj, const ClassInfo* cls, std::string_view nodeName, uint32_t after) {
    return names.Find(cls, nodeName, after, [&]() -> const PropInfo* {
      PORVORTTIInfo e = entries.Entry(obj);
      bool found = false;
      int idx = TORVORTTICache::ByName(e, ReaderPropName(nodeName, nameBuf), &found);
      if (!found) return nullptr;
      const PropInfo* p = e->PropList[static_cast<size_t>(idx)];
      // An object that is no schema object (a binary value's stream) takes no element.
      return p->type->Has(kClassSchema) ? p : nullptr;
    });
  }

  // A name of a skipped subtree, counted among the unknown ones.
  void SkippedName(std::string_view name) {
    names.Find(nullptr, name, NameTable::kNone, []() -> const PropInfo* { return nullptr; });
    CheckUnknownNames();
  }

  void CheckUnknownNames() {
    if (names.Unknown() > kMaxUnknownNames)
      throw Exception("The document holds more than " + std::to_string(kMaxUnknownNames) +
                      " distinct names that bind to nothing");
  }

  // The class of `obj`, without a call when its C++ type is `type` (then that of `cls`).
  static const ClassInfo* ClassOf(const TXWSDLClass* obj, const std::type_info*& type, const ClassInfo*& cls) {
    const std::type_info* t = &typeid(*obj);
    if (t != type) {
      type = t;
      cls = &obj->ClassType();
    }
    return cls;
  }

  const ClassInfo& ElementClass(TXWSDLArray* list, const ClassInfo* listClass) {
    for (auto& [l, e] : elementClasses)
      if (l == listClass) return *e;
    const ClassInfo& cls = list->ElementClass();
    elementClasses.emplace_back(listClass, &cls);
    return cls;
  }

  void Fail(std::string reason) {
    engine.RecordReadFailure(std::move(reason));
    StopParsing();
  }

  void StartDocument() override {
    current = nullptr;
    engine.FHasError = false;
    ClearText();
  }

  void ClearText() noexcept {
    held = {};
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
      ClearText();
      if (!current) {
        current = base;
        currentClass = &base->ClassType();
        parents.clear();
        lastChild.assign(1, NameTable::kNone);
      } else {
        if (skipDepth > 0) {
          bound = false;
          if (localName == skipName) ++skipDepth;
          SkippedName(localName);
          for (int i = 0; i < attributes.Count(); ++i) SkippedName(attributes.LocalName(i));
          return;
        }
        const PropInfo* p = Property(current, currentClass, localName, &lastChild.back());
        bound = p != nullptr;
        // Amounts in converted answers: a value object's "Value" child holds the object's own text.
        const bool ownText = !bound && engine.FValueElementIsValue && currentClass->Has(kClassValue) &&
                             SameTextAscii(localName, "Value");
        bound = bound || ownText;
        if (!bound) {
          skipName = localName;
          skipDepth = 1;
          for (int i = 0; i < attributes.Count(); ++i) SkippedName(attributes.LocalName(i));
          DebugOutput("ORVO: XML TAG Invalid : " + std::string(localName));
          return;
        }
        TXWSDLClass* next = ownText ? current : current->ChildForWriting(*p);
        if (!next) throw Exception("Property " + std::string(p->name) + " holds no object");
        // The classes without a virtual call where the types are those met last under this name.
        NameTable::Slot& slot = names[lastChild.back()];
        const ClassInfo* nextClass = ownText ? currentClass : ClassOf(next, slot.childType, slot.childClass);
        if (nextClass->Has(kClassArray)) {
          auto* list = static_cast<TXWSDLArray*>(next);
          next = list->NewOfClass(ElementClass(list, nextClass));
          nextClass = ClassOf(next, slot.itemType, slot.itemClass);
        }
        parents.emplace_back(current, currentClass);
        lastChild.push_back(NameTable::kNone);
        current = next;
        currentClass = nextClass;
      }
      for (int i = 0; i < attributes.Count(); ++i) {
        std::string_view name = attributes.LocalName(i);
        if (name.empty()) continue;
        // Only values take attribute texts.
        const PropInfo* p = Property(current, currentClass, name);
        if (!p || !p->type->Has(kClassValue)) continue;
        if (TXWSDLClass* target = current->ChildForWriting(*p))
          static_cast<TXWSDLType*>(target)->SetW3CValue(attributes.Value(i));
      }
    } catch (...) {
      Fail(CurrentFailureText());
    }
  }

  void EndElement(std::string_view, std::string_view localName, std::string_view) override {
    if (engine.FHasError) return;
    if (skipDepth > 0) {
      if (localName == skipName && --skipDepth == 0) {
        bound = true;
        skipName.clear();
      }
      return;
    }
    const std::string_view value = held.empty() ? std::string_view(text) : held;
    if (!value.empty() && current && currentClass->Has(kClassValue)) {
      try {
        static_cast<TXWSDLType*>(current)->SetW3CValue(value);
      } catch (...) {
        ClearText();
        Fail(CurrentFailureText());
        return;
      }
      ClearText();
    }
    if (parents.empty()) {
      current = nullptr;
    } else {
      std::tie(current, currentClass) = parents.back();
      parents.pop_back();
      lastChild.pop_back();
    }
  }

  void Characters(std::string_view chars) override {
    if (engine.FHasError || !bound) return;
    // One piece held as the parser's view: the text is copied once, into its object.
    if (TextViewsHeld()) {
      if (held.empty() && text.empty()) {
        held = chars;
        return;
      }
      if (!held.empty()) {
        text.assign(held);
        held = {};
      }
    }
    text.append(chars);
  }
};

void TORVOXml::RecordReadFailure(std::string reason) {
  if (!FHasError) FReadFailure = std::move(reason);
  FHasError = true;
}

void TORVOXml::XMLStreamToXWSDLObject(TXWSDLClass* obj, TStream& stream, const std::atomic<bool>* pAbort) {
  FHasError = false;
  FReadFailure.clear();
  if (AbortIsSet(pAbort)) return;
  try {
    obj->Clear();
    if (!AbortIsSet(pAbort)) {
      TXWSDLReadTexts texts(*obj);
      Reader reader(*this, obj, pAbort);
      // The bytes from the position in place where they can be had so: a memory stream's and a
      // view's own, a file's mapped (its pages let go as the parse passes them). Any other stream
      // is read piece by piece, as libxml2 reads every stream (it would copy bytes in memory whole).
      // Each read fills what the parser asks as far as the stream goes: a parser reads a window at
      // a time, and an item cut at a window's end is read again.
      const xml::ReadFunction read = [&stream](char* buf, size_t n) -> std::ptrdiff_t {
        size_t got = 0;
        while (got < n) {
          const int64_t r = stream.Read(buf + got, static_cast<int64_t>(n - got));
          if (r < 0 && got == 0) return static_cast<std::ptrdiff_t>(r);
          if (r <= 0) break;
          got += static_cast<size_t>(r);
        }
        return static_cast<std::ptrdiff_t>(got);
      };
      if (xml::GetReaderRoad() == xml::ReaderRoad::kOwn) {
        TStreamBytes bytes(stream, TStreamBytes::Take::kInPlace);
        if (bytes.Taken())
          xml::ParseBytes(reader, bytes.View(), xml::ReaderRoad::kOwn,
                          bytes.Mapped() ? xml::PassedFunction([&bytes](size_t n) { bytes.ReleaseFront(n); })
                                         : xml::PassedFunction());
        else
          xml::ParseStream(reader, read, xml::ReaderRoad::kOwn);
      } else {
        xml::ParseStream(reader, read);
      }
    }
  } catch (...) {
    RecordReadFailure(CurrentFailureText());
  }
  if (FHasError && !AbortIsSet(pAbort)) throw EXmlReadError(kStreamReadFailedText, FReadFailure);
}

void TORVOXml::XMLFileToXWSDLObject(TXWSDLClass* obj, const std::string& fileName, const std::atomic<bool>* pAbort) {
  TFileStream f(fileName, TFileMode::fmOpenReadDenyWrite);
  XMLStreamToXWSDLObject(obj, f, pAbort);
}

void TORVOXml::XWSDLObjectFromWideString(TXWSDLClass* obj, std::u16string_view utf16Xml) {
  FHasError = false;
  FReadFailure.clear();
  try {
    obj->Clear();
    TXWSDLReadTexts texts(*obj);
    Reader reader(*this, obj, nullptr);
    xml::ParseText(reader, utf16Xml);
  } catch (...) {
    RecordReadFailure(CurrentFailureText());
  }
  if (FHasError) throw EXmlReadError(kTextReadFailedText, FReadFailure);
}

// ---- stream conversions ---------------------------------------------------------------------

// The whole content of a stream, from its start, in place where it can be (TStreamBytes).
bool TORVOXml::XMLStreamToXMLStream(TStream& from, TStream& to, bool xmlDeclaration, std::string_view encoding,
                                    bool bom) {
  from.SetPosition(0);
  std::string encoded;
  {
    const TStreamBytes source(from);
    encoded = xml::Reencode(source.View(), Options(xmlDeclaration, encoding, bom));
  }
  ReplaceStreamContent(to, encoded);
  return true;
}

std::u16string TORVOXml::XMLStreamToWideString(TStream& stream, bool xmlDeclaration) {
  stream.SetPosition(0);
  const TStreamBytes source(stream);
  return xml::Utf16LeBytesToString(xml::Reencode(source.View(), Options(xmlDeclaration, "UTF-16", false)));
}

// ---- request envelopes ----------------------------------------------------------------------

void TORVOXml::GenericRequestObjectToXMLRequestStream(std::string_view nameSpace, TeBaySession* session,
                                                      TXWSDLClass* obj, std::string_view requestType, TStream& xmlStream,
                                                      TStream* mimeStream, const std::atomic<bool>* pAbort) {
  const std::string rootName = std::string(requestType) + "Request";
  if (!xml::IsNcName(rootName)) throw xml::Error("Invalid element name \"" + rootName + "\"");
  const std::string token = session->getToken();
  const bool credentials = IsBlank(session->getOAuth()) && !IsBlank(token);
  xml::XmlWriter w(Options(true, "UTF-8", false));
  w.StartElement(rootName);
  if (!nameSpace.empty()) w.NamespaceDeclaration({}, nameSpace);
  if (credentials) {
    w.StartElement("RequesterCredentials");
    w.StartElement("eBayAuthToken");
    w.Characters(token);
    w.EndElement("eBayAuthToken");
    w.EndElement("RequesterCredentials");
  }
  if (WriteContent(obj, mimeStream, w, nameSpace, nameSpace, pAbort)) {
    w.EndElement(rootName);
    ReplaceStreamContent(xmlStream, w);
    return;
  }
  // A walk that failed while the call was being aborted: the document walk writes what it can.
  xml::Document doc;
  xml::Node root = doc.CreateElement(rootName, nameSpace);
  doc.SetDocumentElement(root);
  if (credentials) {
    xml::Node holder = doc.CreateElement("RequesterCredentials", nameSpace);
    root.AppendChild(holder);
    xml::Node authToken = doc.CreateElement("eBayAuthToken", nameSpace);
    holder.AppendChild(authToken);
    authToken.SetText(token);
  }
  XWSDLObjectToXMLDocument(obj, mimeStream, doc, root, nameSpace, pAbort);
  XMLDocumentToXMLStream(doc, xmlStream, true, "UTF-8", false);
}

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
