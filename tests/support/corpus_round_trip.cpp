// The corpus round trip of every schema unit: see corpus_round_trip.h.
#include "tests/support/corpus_round_trip.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/base/model/xwsdl.h>
#include "tests/support/files.h"
#include "tests/support/schema_walk.h"

namespace orvo::corpus {

namespace fs = std::filesystem;

const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::kPass:
      return "passes";
    case Outcome::kAbsent:
      return "no class";
    case Outcome::kUnlistedEnum:
      return "unlisted enumeration value";
    case Outcome::kNotWellFormed:
      return "not well-formed";
    case Outcome::kFail:
      return "failure";
  }
  return "?";
}

fs::path CorpusRoot() { return fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus"; }

namespace {

// ---- libxml2 side ------------------------------------------------------------------------------

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

// The document, or null with libxml2's message. No DTD, no network, no entity but the five.
XmlDoc ParseDom(std::string_view bytes, std::string& error) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  XmlDoc doc(xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), "document.xml", nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    error = e && e->message ? e->message : "not well-formed";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
  }
  xmlFreeParserCtxt(ctxt);
  return doc;
}

std::string DumpUtf8(xmlDoc* doc) {
  xmlChar* buf = nullptr;
  int len = 0;
  xmlDocDumpMemoryEnc(doc, &buf, &len, "UTF-8");
  std::string s(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  xmlFree(buf);
  return s;
}

std::string_view Name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }
std::string_view Name(const xmlAttr* a) { return reinterpret_cast<const char*>(a->name); }

xmlNode* FirstElement(xmlNode* n) {
  for (; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

// The character data of an element's own text and CDATA children, joined.
std::string OwnText(const xmlNode* n) {
  std::string s;
  for (const xmlNode* c = n->children; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      s += reinterpret_cast<const char*>(c->content);
  return s;
}

bool HasElementChild(const xmlNode* n) {
  for (const xmlNode* c = n->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return true;
  return false;
}

std::string AttrValue(xmlAttr* a) {
  xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

// Characters of code 32 and below removed from both ends, as values store their text.
std::string Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return std::string(s);
}

// Base64 text compared without its line breaks (the writer wraps at 64 characters).
std::string WithoutWhitespace(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 32) out += c;
  return out;
}

// ---- the schema side ---------------------------------------------------------------------------

// Node name to property name: a "_" before the reserved words, in any letter case.
std::string PropName(std::string_view nodeName) {
  static constexpr std::string_view kReserved[] = {"tag", "type", "name", "label", "unit", "in", "program"};
  for (std::string_view r : kReserved)
    if (SameTextAscii(nodeName, r)) return "_" + std::string(nodeName);
  return std::string(nodeName);
}

class Schema {
 public:
  // The schema property a child element or attribute named `nodeName` binds to, or null.
  const PropInfo* Find(const ClassInfo& cls, std::string_view nodeName) {
    auto it = props_.find(&cls);
    if (it == props_.end()) it = props_.emplace(&cls, CollectObjectProps(cls)).first;
    const std::string name = PropName(nodeName);
    for (const PropInfo* p : it->second)
      if (SameTextAscii(p->name, name)) return p->type->Has(kClassSchema) ? p : nullptr;
    return nullptr;
  }

  const ClassInfo& ItemClass(const ClassInfo& list) {
    const ClassInfo* c = list.elementClass ? ClassRegistry::Find(list.elementClass) : nullptr;
    if (!c) {
      std::unique_ptr<TXWSDLClass> probe(TXWSDLClass::CreateByClass(list, nullptr));
      c = &ClassRegistry::Get(static_cast<TXWSDLArray*>(probe.get())->GetElementClassName());
    }
    return *c;
  }

  // True when a value of the class refuses the text (a closed enumeration meeting another value).
  bool Refuses(const ClassInfo& cls, std::string_view text) {
    if (!cls.Has(kClassEnum)) return false;
    auto& probe = probes_[&cls];
    if (!probe) probe.reset(TXWSDLClass::CreateByClass(cls, nullptr));
    try {
      static_cast<TXWSDLType*>(probe.get())->SetW3CValue(text);
      return false;
    } catch (const Exception&) {
      return true;
    }
  }

  std::string FirstListedValue(const ClassInfo& cls) {
    auto& probe = probes_[&cls];
    if (!probe) probe.reset(TXWSDLClass::CreateByClass(cls, nullptr));
    return static_cast<TXWSDLEnum*>(probe.get())->EnumValue(0);
  }

 private:
  std::map<const ClassInfo*, std::vector<const PropInfo*>> props_;
  std::map<const ClassInfo*, std::unique_ptr<TXWSDLClass>> probes_;
};

Schema& TheSchema() {
  static Schema s;
  return s;
}

// A text the reader refuses: where it stands, the value and the class that refuses it.
struct Refusal {
  std::string path;
  std::string value;
  xmlNode* element;
  xmlAttr* attribute;  // null for element text
  const ClassInfo* cls;
};

// What the schema knows of a document: (path, text) of value elements and attributes.
struct Known {
  std::map<std::pair<std::string, std::string>, int> entries;
  int unknownElements = 0;  // skipped by the reader with their subtrees
  int nullElements = 0;     // empty elements of single values: the reader leaves them null
  std::vector<Refusal> refusals;

  void Add(std::string path, std::string text) { ++entries[{std::move(path), std::move(text)}]; }
};

// True when the class writes the property as an attribute.
bool IsAttribute(const ClassInfo& cls, const PropInfo& p) {
  uint16_t count = 0;
  const char* const* attrs = cls.InheritedAttrs(&count);
  for (uint16_t i = 0; i < count; ++i)
    if (SameTextAscii(attrs[i], p.name)) return true;
  return false;
}

// A child element named Value of a value element, which gives it its text in a document
// converted from JSON; null when there is none.
xmlNode* ValueChild(xmlNode* el) {
  for (xmlNode* c = el->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && SameTextAscii(Name(c), "Value")) return c;
  return nullptr;
}

// `json`: the document was converted from JSON, where a value with attributes is an object of
// its members (its text as member Value), so child elements stand for the attributes.
void CollectElement(xmlNode* el, const ClassInfo& cls, const std::string& path, bool listItem, bool json,
                    Known& out) {
  Schema& schema = TheSchema();
  const bool isValue = cls.Has(kClassValue);
  xmlNode* valueChild = json && isValue && !schema.Find(cls, "Value") ? ValueChild(el) : nullptr;
  const std::string raw = valueChild ? OwnText(valueChild) : OwnText(el);
  // An element without any text leaves a single value null: the writer then writes nothing, its
  // attributes included. A list item is always written.
  if (isValue && !listItem && raw.empty() && (json ? !valueChild : !HasElementChild(el))) {
    ++out.nullElements;
    return;
  }
  for (xmlAttr* a = el->properties; a; a = a->next) {
    const PropInfo* p = schema.Find(cls, Name(a));
    if (!p || !p->type->Has(kClassValue)) continue;
    std::string value = AttrValue(a);
    if (schema.Refuses(*p->type, value))
      out.refusals.push_back({path + "/@" + std::string(Name(a)), value, el, a, p->type});
    out.Add(path + "/@" + std::string(Name(a)), Trim(value));
  }
  if (isValue && (valueChild || !HasElementChild(el))) {
    if (!raw.empty() && schema.Refuses(cls, raw)) out.refusals.push_back({path, raw, el, nullptr, &cls});
    out.Add(path, cls.Has(kClassStream) ? WithoutWhitespace(raw) : Trim(raw));
    if (!json) return;
  }
  for (xmlNode* c = el->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || c == valueChild) continue;
    const PropInfo* p = schema.Find(cls, Name(c));
    if (!p) {
      ++out.unknownElements;
      continue;
    }
    if (json && p->type->Has(kClassValue) && IsAttribute(cls, *p)) {
      std::string_view name = p->name[0] == '_' ? p->name + 1 : p->name;
      out.Add(path + "/@" + std::string(name), Trim(OwnText(c)));
      continue;
    }
    const std::string childPath = path + "/" + std::string(Name(c));
    if (p->type->Has(kClassArray))
      CollectElement(c, schema.ItemClass(*p->type), childPath, true, json, out);
    else
      CollectElement(c, *p->type, childPath, false, json, out);
  }
}

Known CollectKnown(xmlNode* root, const ClassInfo& cls, bool json = false) {
  Known k;
  CollectElement(root, cls, std::string(Name(root)), false, json, k);
  return k;
}

// Reads a document into the object as the services' answers are read.
void Read(TXWSDLClass& obj, TMemoryStream& in, bool json) {
  TORVOXml reader;
  reader.SetValueElementIsValue(json);
  reader.XMLStreamToXWSDLObject(&obj, in, nullptr);
}

// The entries of `a` that `b` lacks (with their counts), at most `limit` of them.
std::string Missing(const Known& a, const Known& b, int limit = 6) {
  std::ostringstream s;
  int shown = 0;
  for (const auto& [key, n] : a.entries) {
    auto it = b.entries.find(key);
    const int m = it == b.entries.end() ? 0 : it->second;
    if (m >= n) continue;
    if (shown++ == limit) {
      s << " ...";
      break;
    }
    s << "\n    " << key.first << " = '" << key.second.substr(0, 80) << "'"
      << (n - m > 1 ? " x" + std::to_string(n - m) : "");
  }
  return s.str();
}

std::string Write(const TXWSDLClass& obj, std::string_view root, std::string_view nameSpace) {
  TMemoryStream out;
  obj.SaveToStream(out, root, nameSpace);
  return out.ToString();
}

std::string FirstDifference(std::string_view a, std::string_view b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t from = i > 40 ? i - 40 : 0;
  return "at byte " + std::to_string(i) + ": '" + std::string(a.substr(from, 80)) + "' / '" +
         std::string(b.substr(from, 80)) + "'";
}

// Reads `bytes` into a new object of `cls`, writes it with root `rootName`, reads that back and
// writes again; then compares what the schema knows of the original tree `dom` with the output.
// A read failure is reported as kFail with the reader's message and an empty `knownEntries`.
Result RoundTrip(std::string_view bytes, xmlNode* dom, const ClassInfo& cls, std::string_view rootName,
                 std::string_view nameSpace, bool json, bool& readFailed) {
  Result r;
  readFailed = false;
  std::unique_ptr<TXWSDLClass> first(TXWSDLClass::CreateByClass(cls, nullptr));
  TMemoryStream in;
  in.Assign(bytes);
  try {
    Read(*first, in, json);
  } catch (const Exception& e) {
    readFailed = true;
    return {Outcome::kFail, std::string("the reader fails: ") + e.what()};
  }
  const std::string written = Write(*first, rootName, nameSpace);
  std::unique_ptr<TXWSDLClass> second(TXWSDLClass::CreateByClass(cls, nullptr));
  TMemoryStream back;
  back.Assign(written);
  try {
    Read(*second, back, json);
  } catch (const Exception& e) {
    return {Outcome::kFail, std::string("the written text does not read back: ") + e.what()};
  }
  const std::string again = Write(*second, rootName, nameSpace);
  if (again != written) return {Outcome::kFail, "the second write differs " + FirstDifference(written, again)};

  std::string error;
  XmlDoc out = ParseDom(written, error);
  if (!out) return {Outcome::kFail, "the written text is not well-formed: " + error};
  const Known original = CollectKnown(dom, cls, json);
  const Known result = CollectKnown(xmlDocGetRootElement(out.get()), cls);
  r.knownEntries = static_cast<int>(original.entries.size());
  r.unknownElements = original.unknownElements;
  r.nullElements = original.nullElements;
  if (original.entries != result.entries) {
    r.outcome = Outcome::kFail;
    r.detail = "known content differs after the write; lost:" + Missing(original, result) +
               "\n  gained:" + Missing(result, original);
  }
  return r;
}

// The name of the first element of a text that libxml2 refuses (no tree to ask).
std::string FirstElementName(std::string_view text) {
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    if (text.substr(i, 4) == "<!--") {
      i = text.find("-->", i);
    } else if (text.substr(i, 2) == "<?" || text.substr(i, 2) == "<!") {
      i = text.find('>', i);
    } else {
      size_t e = text.find_first_of(" \t\r\n/>", i + 1);
      std::string_view name = text.substr(i + 1, e == std::string_view::npos ? std::string_view::npos : e - i - 1);
      if (size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
      return std::string(name);
    }
    if (i == std::string_view::npos) break;
  }
  return {};
}

// The schema class a root element names: the first unit of the set that has one. `tried` gets
// the names looked up when there is none.
const ClassInfo* RootClass(const DocumentSet& set, std::string_view rootName, std::string* tried = nullptr) {
  for (std::string_view prefix : set.prefixes) {
    const std::string name = std::string(prefix) + std::string(rootName);
    const ClassInfo* cls = ClassRegistry::Find(name);
    if (cls && cls->Has(kClassSchema) && cls->create) return cls;
    if (tried) *tried += (tried->empty() ? "" : " or ") + name;
  }
  return nullptr;
}

}  // namespace

Result Check(const DocumentSet& set, const Document& d) {
  std::string error;
  XmlDoc dom = ParseDom(d.bytes, error);
  if (!dom) {
    // The reader must refuse it as well.
    if (const ClassInfo* cls = RootClass(set, FirstElementName(d.bytes))) {
      std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(*cls, nullptr));
      TMemoryStream in;
      in.Assign(d.bytes);
      try {
        obj->LoadFromStream(in);
        return {Outcome::kFail, "the reader accepts a document that is not well-formed (" + error + ")"};
      } catch (const Exception&) {
      }
    }
    return {Outcome::kNotWellFormed, error};
  }

  xmlNode* root = xmlDocGetRootElement(dom.get());
  std::string bytes = d.bytes;
  XmlDoc body;
  const bool envelope = Name(root) == "Envelope";
  if (envelope) {
    xmlNode* b = FirstElement(root->children);
    while (b && Name(b) != "Body") b = FirstElement(b->next);
    xmlNode* content = b ? FirstElement(b->children) : nullptr;
    if (!content) return {Outcome::kAbsent, "(empty Body)", "", true};
    // The body's document on its own, its namespaces declared where it needs them.
    body.reset(xmlNewDoc(BAD_CAST "1.0"));
    xmlDocSetRootElement(body.get(), xmlDocCopyNode(content, body.get(), 1));
    bytes = DumpUtf8(body.get());
    root = xmlDocGetRootElement(body.get());
  }
  const std::string rootName(Name(root));
  std::string tried;
  const ClassInfo* cls = RootClass(set, rootName, &tried);
  if (!cls) return {Outcome::kAbsent, tried, rootName, envelope};

  bool readFailed = false;
  Result r = RoundTrip(bytes, root, *cls, rootName, set.nameSpace, set.convertedFromJson, readFailed);
  r.root = rootName;
  r.envelope = envelope;
  if (!readFailed) return r;

  // Find the values a closed enumeration refuses; with a listed value in their place the
  // document must pass, or it fails for another reason too.
  Known known = CollectKnown(root, *cls, set.convertedFromJson);
  if (known.refusals.empty())
    return {Outcome::kFail, r.detail + " (no refused enumeration value found)", rootName, envelope};
  std::string found;
  for (const Refusal& f : known.refusals) {
    found += (found.empty() ? "" : "; ") + f.path + " = '" + f.value + "'";
    const std::string listed = TheSchema().FirstListedValue(*f.cls);
    if (f.attribute)
      xmlSetProp(f.element, f.attribute->name, BAD_CAST listed.c_str());
    else
      xmlNodeSetContent(f.element, BAD_CAST listed.c_str());
  }
  xmlDoc* owner = root->doc;
  Result fixed = RoundTrip(DumpUtf8(owner), xmlDocGetRootElement(owner), *cls, rootName, set.nameSpace,
                           set.convertedFromJson, readFailed);
  if (fixed.outcome != Outcome::kPass)
    return {Outcome::kFail, "refused values " + found + ", and with listed values: " + fixed.detail, rootName,
            envelope};
  return {Outcome::kUnlistedEnum, found, rootName, envelope};
}

std::vector<Document> Documents(const DocumentSet& set) {
  std::vector<Document> docs;
  for (std::string_view folder : set.folders) {
    const fs::path dir = CorpusRoot() / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
      docs.push_back(
          {std::string(folder) + "/" + entry.path().filename().string(), testing::ReadFile(entry.path())});
    }
  }
  std::sort(docs.begin(), docs.end(), [](const Document& a, const Document& b) { return a.file < b.file; });
  return docs;
}

void CheckEveryDocument(const DocumentSet& set) {
  const std::vector<Document> docs = Documents(set);
  ASSERT_FALSE(docs.empty()) << set.name << ": no documents in its folders";
  auto find = [&](std::string_view file) -> const Expected* {
    for (const Expected& e : set.expected)
      if (file == e.file) return &e;
    return nullptr;
  };

  int passed = 0, requests = 0, bodies = 0, entries = 0, unknown = 0, nulls = 0;
  std::vector<std::string> skipped, expectedFailures, knownFaults;
  for (const Document& d : docs) {
    SCOPED_TRACE(d.file);
    const Result r = Check(set, d);
    const Expected* e = find(d.file);
    if (r.outcome == Outcome::kPass) {
      ++passed;
      if (r.envelope)
        ++bodies;
      else if (r.root.size() >= 7 && SameTextAscii(std::string_view(r.root).substr(r.root.size() - 7), "Request"))
        ++requests;
      entries += r.knownEntries;
      unknown += r.unknownElements;
      nulls += r.nullElements;
      if (e) ADD_FAILURE() << d.file << " passes but is listed: " << OutcomeName(e->outcome) << ", " << e->reason;
      continue;
    }
    if (!e) {
      ADD_FAILURE() << d.file << ": " << OutcomeName(r.outcome) << ": " << r.detail;
      continue;
    }
    if (r.outcome != e->outcome) {
      ADD_FAILURE() << d.file << " is listed as " << OutcomeName(e->outcome) << " (" << e->reason << ") but "
                    << OutcomeName(r.outcome) << ": " << r.detail;
      continue;
    }
    if ((r.outcome == Outcome::kFail && !r.detail.starts_with(e->detail)) ||
        ((r.outcome == Outcome::kAbsent || r.outcome == Outcome::kUnlistedEnum) && r.detail != e->detail)) {
      ADD_FAILURE() << d.file << ": found " << r.detail << ", listed " << e->detail;
      continue;
    }
    if (r.outcome == Outcome::kAbsent)
      skipped.push_back(d.file + ": " + e->reason);
    else if (r.outcome == Outcome::kFail)
      knownFaults.push_back(d.file + ": " + e->reason);
    else
      expectedFailures.push_back(d.file + ": " + e->reason + " [" + r.detail + "]");
  }
  for (const Expected& e : set.expected) {
    bool present = false;
    for (const Document& d : docs) present = present || d.file == e.file;
    if (!present) ADD_FAILURE() << e.file << " is listed but not in the corpus";
  }

  std::cout << set.name << " corpus: " << docs.size() << " documents; read and round-tripped " << passed << " ("
            << passed - requests - bodies << " responses, " << requests << " requests, " << bodies
            << " envelope bodies; " << entries << " known values and attributes compared, " << unknown
            << " unknown elements skipped with their subtrees, " << nulls << " empty single values left null)\n"
            << "skipped " << skipped.size() << ":\n";
  for (const std::string& s : skipped) std::cout << "  " << s << "\n";
  std::cout << "expected failures " << expectedFailures.size() << ":\n";
  for (const std::string& s : expectedFailures) std::cout << "  " << s << "\n";
  std::cout << "known faults " << knownFaults.size() << ":\n";
  for (const std::string& s : knownFaults) std::cout << "  " << s << "\n";
}

int CheckReadsAlike(const DocumentSet& set) {
  int compared = 0;
  for (const Document& d : Documents(set)) {
    SCOPED_TRACE(d.file);
    std::string error;
    XmlDoc dom = ParseDom(d.bytes, error);
    if (!dom) continue;
    xmlNode* root = xmlDocGetRootElement(dom.get());
    std::string bytes = d.bytes;
    XmlDoc body;
    if (Name(root) == "Envelope") {
      xmlNode* b = FirstElement(root->children);
      while (b && Name(b) != "Body") b = FirstElement(b->next);
      xmlNode* content = b ? FirstElement(b->children) : nullptr;
      if (!content) continue;
      body.reset(xmlNewDoc(BAD_CAST "1.0"));
      xmlDocSetRootElement(body.get(), xmlDocCopyNode(content, body.get(), 1));
      bytes = DumpUtf8(body.get());
      root = xmlDocGetRootElement(body.get());
    }
    const std::string rootName(Name(root));
    const ClassInfo* cls = RootClass(set, rootName);
    if (!cls) continue;
    std::unique_ptr<TXWSDLClass> fresh(TXWSDLClass::CreateByClass(*cls, nullptr));
    std::unique_ptr<TXWSDLClass> built(TXWSDLClass::CreateByClass(*cls, nullptr));
    schema_walk::ReachableObjects(*built);
    bool read = true;
    for (TXWSDLClass* obj : {fresh.get(), built.get()}) {
      TMemoryStream in;
      in.Assign(bytes);
      try {
        obj->LoadFromStream(in);
      } catch (const Exception&) {
        read = false;  // a refused enumeration value: the round trip sorts these
      }
    }
    if (!read) continue;
    ++compared;
    const std::string written = Write(*fresh, rootName, set.nameSpace);
    EXPECT_EQ(Write(*built, rootName, set.nameSpace), written);
    EXPECT_EQ(built->IsNull(), fresh->IsNull());
    schema_walk::ReachableObjects(*fresh);
    EXPECT_EQ(Write(*fresh, rootName, set.nameSpace), written);
    for (TXWSDLClass* obj : {fresh.get(), built.get()}) {
      obj->Clear();
      EXPECT_TRUE(obj->IsNull());
      const std::string cleared = Write(*obj, rootName, set.nameSpace);
      EXPECT_EQ(cleared.substr(cleared.find("?>") + 2), "<" + rootName + "/>");
    }
  }
  return compared;
}

}  // namespace orvo::corpus
