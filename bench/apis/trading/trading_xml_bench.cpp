// Trading documents through the XML engine, each against libxml2 on the same bytes in the same run:
//  - reading a GetSellerList answer of 200 items and a GetOrders answer of 100 orders with three
//    transactions each, made from real answers of the corpus (an item, an order and a transaction
//    multiplied with varied ids and texts), beside a libxml2 SAX pass with empty callbacks;
//  - the memory a read takes, per item and per document byte;
//  - writing a fully populated AddItem request, beside libxml2 building and serialising the same
//    element tree.
// The two measurements of a pair alternate inside one loop, so that their ratio holds on a busy
// machine.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apis/trading/eBayTradingAPI.h"
#include "base/orvo_xml.h"
#include "platform/rtl/region.h"

using namespace orvo;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

const std::filesystem::path kCorpus = std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "trading";
constexpr const char* kSellerListTemplate = "GetSellerListResponse-5items-sku-detaillevel-all.xml";
constexpr const char* kOrdersTemplate = "GetOrdersResponse-2orders-v939.xml";
constexpr int kItems = 200;
constexpr int kOrders = 100;
constexpr int kTransactionsPerOrder = 3;

// ---- libxml2's allocations, counted while a measurement asks for it ------------------------------

bool gCounting = false;
size_t gLibxmlNow = 0, gLibxmlPeak = 0;

void Counted(void* p, bool add) {
  if (!gCounting || !p) return;
  const size_t n = malloc_usable_size(p);
  if (add) {
    gLibxmlNow += n;
    gLibxmlPeak = std::max(gLibxmlPeak, gLibxmlNow);
  } else {
    gLibxmlNow -= std::min(gLibxmlNow, n);
  }
}
void* CountMalloc(size_t n) {
  void* p = std::malloc(n);
  Counted(p, true);
  return p;
}
void CountFree(void* p) {
  Counted(p, false);
  std::free(p);
}
void* CountRealloc(void* p, size_t n) {
  Counted(p, false);
  void* q = std::realloc(p, n);
  Counted(q ? q : p, true);
  return q;
}
char* CountStrdup(const char* s) {
  const size_t n = std::strlen(s) + 1;
  auto* p = static_cast<char*>(CountMalloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

// ---- generated documents -----------------------------------------------------------------------

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

std::string_view Name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

xmlNode* FindElement(xmlNode* n, std::string_view name) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (Name(n) == name) return n;
    if (xmlNode* f = FindElement(n->children, name)) return f;
  }
  return nullptr;
}

std::string Text(xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

void SetText(xmlNode* n, const std::string& text) {
  xmlChar* escaped = xmlEncodeSpecialChars(n->doc, BAD_CAST text.c_str());
  xmlNodeSetContent(n, escaped);
  xmlFree(escaped);
}

// Ids get a serial in their last digits (or after a dash), titles and other texts a number.
void Vary(xmlNode* n, int serial) {
  for (xmlNode* c = n; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string_view name = Name(c);
    const bool leaf = !c->children || (c->children->type == XML_TEXT_NODE && !c->children->next);
    if (leaf && (name.ends_with("ID") || name == "SKU")) {
      std::string t = Text(c);
      const size_t digits = t.size() - std::min(t.size(), t.find_last_not_of("0123456789") + 1);
      if (digits >= 6) {
        const std::string s = std::to_string(100000 + serial % 900000);
        t.replace(t.size() - 6, 6, s);
      } else {
        t += "-" + std::to_string(serial);
      }
      SetText(c, t);
    } else if (leaf && (name == "Title" || name == "Description" || name == "SubTitle")) {
      SetText(c, Text(c) + " (lot " + std::to_string(serial) + ")");
    } else {
      Vary(c->children, serial);
    }
  }
}

void SetCount(xmlNode* root, std::string_view name, int value) {
  if (xmlNode* n = FindElement(root, name)) SetText(n, std::to_string(value));
}

// Keeps the first child element named `name` of `parent` as a template and removes them all.
xmlNode* TakeTemplate(xmlNode* parent, std::string_view name) {
  xmlNode* tmpl = nullptr;
  for (xmlNode* c = parent->children; c;) {
    xmlNode* next = c->next;
    if (c->type == XML_ELEMENT_NODE && Name(c) == name && !tmpl) {
      xmlUnlinkNode(c);
      tmpl = c;
    } else {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
    c = next;
  }
  return tmpl;
}

std::string Dump(xmlDoc* d) {
  xmlChar* buf = nullptr;
  int len = 0;
  xmlDocDumpMemoryEnc(d, &buf, &len, "UTF-8");
  std::string s(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
  xmlFree(buf);
  return s;
}

XmlDoc LoadTemplate(const char* file) {
  const std::string path = (kCorpus / file).string();
  XmlDoc d(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!d) throw Exception("cannot read " + path);
  return d;
}

std::string MakeSellerList() {
  XmlDoc d = LoadTemplate(kSellerListTemplate);
  xmlNode* root = xmlDocGetRootElement(d.get());
  xmlNode* array = FindElement(root, "ItemArray");
  xmlNode* tmpl = TakeTemplate(array, "Item");
  for (int i = 0; i < kItems; ++i) {
    xmlNode* item = xmlDocCopyNode(tmpl, d.get(), 1);
    Vary(item->children, i);
    xmlAddChild(array, item);
  }
  xmlFreeNode(tmpl);
  SetCount(root, "TotalNumberOfEntries", kItems);
  SetCount(root, "ItemsPerPage", kItems);
  SetCount(root, "ReturnedItemCountActual", kItems);
  return Dump(d.get());
}

std::string MakeOrders() {
  XmlDoc d = LoadTemplate(kOrdersTemplate);
  xmlNode* root = xmlDocGetRootElement(d.get());
  xmlNode* array = FindElement(root, "OrderArray");
  xmlNode* order = TakeTemplate(array, "Order");
  xmlNode* transactions = FindElement(order->children, "TransactionArray");
  xmlNode* transaction = TakeTemplate(transactions, "Transaction");
  for (int i = 0; i < kOrders; ++i) {
    xmlNode* o = xmlDocCopyNode(order, d.get(), 1);
    Vary(o->children, i);
    xmlNode* list = FindElement(o->children, "TransactionArray");
    for (int k = 0; k < kTransactionsPerOrder; ++k) {
      xmlNode* t = xmlDocCopyNode(transaction, d.get(), 1);
      Vary(t->children, i * kTransactionsPerOrder + k);
      xmlAddChild(list, t);
    }
    xmlAddChild(array, o);
  }
  xmlFreeNode(transaction);
  xmlFreeNode(order);
  SetCount(root, "TotalNumberOfEntries", kOrders);
  SetCount(root, "ReturnedOrderCountActual", kOrders);
  SetCount(root, "OrdersPerPage", kOrders);
  return Dump(d.get());
}

// ---- reading -----------------------------------------------------------------------------------

void SaxEmpty(std::string_view doc) {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                          const xmlChar**) {};
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  sax.characters = [](void*, const xmlChar*, int) {};
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(doc.data(), static_cast<int>(doc.size()));
  *ctxt->sax = sax;
  ctxt->userData = nullptr;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
  xmlParseDocument(ctxt);
  if (!ctxt->wellFormed) std::abort();
  xmlFreeParserCtxt(ctxt);
}

std::unique_ptr<TXWSDLClass> Read(const ClassInfo& cls, TMemoryStream& s) {
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(cls, nullptr));
  s.SetPosition(0);
  TORVOXml().XMLStreamToXWSDLObject(obj.get(), s, nullptr);
  return obj;
}

// What a read holds once done (the tree: heap in use, the pool's share of it) and libxml2's peak
// while it parses. The first read of a kind in the process, so the pool has no free blocks yet.
struct Memory {
  double treeBytes = 0, poolBytes = 0, libxmlPeak = 0, objects = 0;
};

// The schema objects of a tree: the object, its children and every list item, recursively.
int TreeObjects(const TXWSDLClass* obj) {
  int n = 1;
  if (auto* list = DynCast<TXWSDLArray>(obj))
    for (int32_t k = 0; k < list->Count(); ++k) n += TreeObjects(list->Get(k));
  for (const PropInfo* p : CollectObjectProps(obj->ClassType()))
    if (auto* child = DynCast<TXWSDLClass>(PropSlot(obj, *p))) n += TreeObjects(child);
  return n;
}

struct Case {
  Case(const char* n, const ClassInfo* c, int i, std::string d) : name(n), cls(c), items(i), doc(std::move(d)) {}
  const char* name;
  const ClassInfo* cls;
  int items;
  std::string doc;
  Memory memory;
  std::unique_ptr<TXWSDLClass> held;  // the measured tree, kept until every case is measured
};

size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void Measure(Case& c) {
  TMemoryStream s;
  s.Assign(c.doc);
  const size_t heap0 = HeapInUse();
  const size_t pool0 = MemoryRegion::LiveBytes();
  gLibxmlNow = gLibxmlPeak = 0;
  gCounting = true;
  c.held = Read(*c.cls, s);
  gCounting = false;
  c.memory.treeBytes = static_cast<double>(HeapInUse() - heap0);
  c.memory.poolBytes = static_cast<double>(MemoryRegion::LiveBytes() - pool0);
  c.memory.libxmlPeak = static_cast<double>(gLibxmlPeak);
  c.memory.objects = TreeObjects(c.held.get());
}

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

void BM_Read(benchmark::State& state) {
  Case& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.name);
  TMemoryStream s;
  s.Assign(c.doc);
  double ours = 0, sax = 0;
  int64_t k = 0;
  for (auto _ : state) {
    const bool saxFirst = (k++ & 1) != 0;
    if (saxFirst) {
      const double t = Now();
      SaxEmpty(c.doc);
      sax += Now() - t;
    }
    const double t0 = Now();
    std::unique_ptr<TXWSDLClass> obj = Read(*c.cls, s);
    const double t1 = Now();
    obj.reset();  // freeing is not part of the read
    if (!saxFirst) {
      const double t = Now();
      SaxEmpty(c.doc);
      sax += Now() - t;
    }
    ours += t1 - t0;
    state.SetIterationTime(t1 - t0);
  }
  const double bytes = static_cast<double>(c.doc.size()) * static_cast<double>(state.iterations());
  const double peak = c.memory.treeBytes + c.memory.libxmlPeak;
  state.counters["doc_KB"] = static_cast<double>(c.doc.size()) / 1024;
  state.counters["ours_MBps"] = bytes / ours / 1e6;
  state.counters["sax_MBps"] = bytes / sax / 1e6;
  state.counters["ours_over_sax"] = sax / ours;
  state.counters["tree_B_per_item"] = c.memory.treeBytes / c.items;
  state.counters["peak_B_per_item"] = peak / c.items;
  state.counters["peak_B_per_doc_B"] = peak / static_cast<double>(c.doc.size());
  state.counters["pool_share"] = c.memory.poolBytes / c.memory.treeBytes;
  state.counters["objects"] = c.memory.objects;
}

// ---- writing -----------------------------------------------------------------------------------

// Plausible text for every kind of value; `serial` varies numbers and choices.
void SetPlausible(TXWSDLType* v, std::string_view prop, int serial) {
  std::string text;
  if (auto* e = DynCast<TXWSDLEnum>(v)) {
    text = e->EnumValue(serial % e->EnumCount());
  } else if (v->Is<TXWSDLBoolean>()) {
    text = serial % 3 ? "true" : "false";
  } else if (v->Is<TXWSDLInt>()) {
    text = std::to_string(1 + serial % 90);
  } else if (v->Is<TXWSDLLong>()) {
    text = std::to_string(110000000000LL + serial);
  } else if (v->Is<TXWSDLDouble>() || v->Is<TXWSDLSingle>()) {
    text = std::to_string(4 + serial % 60) + ".95";
  } else if (v->Is<TXWSDLDateTime>()) {
    text = "2024-05-06T10:15:30.000Z";
  } else if (v->Is<TXWSDLDuration>()) {
    text = "P3DT4H";
  } else if (v->Is<TXWSDLDate>()) {
    text = "2024-05-06";
  } else if (v->Is<TXWSDLTime>()) {
    text = "10:15:30";
  } else if (v->Is<TXWSDLStream>()) {
    text = "UGljdHVyZSBieXRlcyBvZiBhIGZvdW50YWluIHBlbg==";
  } else if (v->Is<TXWSDLAnyURI>()) {
    text = "https://pictures.example.com/" + std::to_string(serial) + ".jpg";
  } else {
    text = std::string(prop) + " of a vintage fountain pen, " + std::to_string(serial);
  }
  v->SetW3CValue(text);
}

// Every value reachable through single-valued properties gets a text; each list gets two items,
// filled the same way, down to lists nested two deep in list items.
constexpr int kListDepth = 2;

void Fill(TXWSDLClass* obj, std::string_view prop, int listDepth, int& serial) {
  if (auto* v = DynCast<TXWSDLType>(obj)) SetPlausible(v, prop, serial++);
  for (const PropInfo* p : CollectObjectProps(obj->ClassType())) {
    if (!p->type->Has(kClassSchema)) continue;
    auto* child = static_cast<TXWSDLClass*>(PropSlot(obj, *p));
    if (!child) continue;
    const std::string_view name = TORVOXml::propNameToNodeName(p->name);
    if (auto* list = DynCast<TXWSDLArray>(child)) {
      if (listDepth >= kListDepth) continue;
      for (int k = 0; k < 2; ++k) Fill(list->New(), name, listDepth + 1, serial);
    } else {
      Fill(child, name, listDepth, serial);
    }
  }
}

// The element tree of a schema object as the writer lays it out, in plain data: what libxml2 is
// given to build its DOM from.
struct PlainNode {
  std::string name;
  std::string text;
  bool hasText = false;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<PlainNode> children;
};

void ToPlain(const TXWSDLClass* obj, PlainNode& out) {
  if (auto* v = DynCast<TXWSDLType>(obj); v && !v->IsNull()) {
    out.text = v->GetW3CValue();
    out.hasText = true;
  }
  for (const PropInfo* p : CollectObjectProps(obj->ClassType())) {
    auto* child = DynCast<TXWSDLClass>(PropSlot(obj, *p));
    if (!child) continue;
    const std::string name(TORVOXml::propNameToNodeName(p->name));
    if (auto* list = DynCast<TXWSDLArray>(child)) {
      for (int32_t k = 0; k < list->Count(); ++k) {
        PlainNode& el = out.children.emplace_back();
        el.name = name;
        ToPlain(list->Get(k), el);
      }
    } else if (child->IsNull()) {
      continue;
    } else if (obj->PropertyIsAttribute(p->name)) {
      out.attributes.emplace_back(name, static_cast<TXWSDLType*>(child)->GetW3CValue());
    } else {
      PlainNode& el = out.children.emplace_back();
      el.name = name;
      ToPlain(child, el);
    }
  }
}

void BuildDom(xmlNode* parent, const PlainNode& n, xmlNs* ns) {
  for (const auto& [name, value] : n.attributes) xmlNewProp(parent, BAD_CAST name.c_str(), BAD_CAST value.c_str());
  if (n.hasText && !n.text.empty()) xmlNodeAddContent(parent, BAD_CAST n.text.c_str());
  for (const PlainNode& c : n.children) {
    xmlNode* el = xmlNewChild(parent, ns, BAD_CAST c.name.c_str(), nullptr);
    xmlNs* own = ns;
    if (!ns) {  // below the root: every child of the root declares the namespace itself
      own = xmlNewNs(el, BAD_CAST std::string(kNsEBLBase).c_str(), nullptr);
      xmlSetNs(el, own);
    }
    BuildDom(el, c, own);
  }
}

std::string Libxml2Write(const PlainNode& root) {
  xmlDoc* d = xmlNewDoc(BAD_CAST "1.0");
  xmlNode* r = xmlNewNode(nullptr, BAD_CAST root.name.c_str());
  xmlDocSetRootElement(d, r);
  BuildDom(r, root, nullptr);
  xmlChar* buf = nullptr;
  int len = 0;
  xmlDocDumpMemoryEnc(d, &buf, &len, "UTF-8");
  std::string s(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
  xmlFree(buf);
  xmlFreeDoc(d);
  return s;
}

struct Request {
  std::unique_ptr<TeBayT_AddItemRequest> tree;
  PlainNode plain;
  size_t bytes = 0;
  int values = 0;
  bool sameText = false;
};

Request& TheRequest() {
  static Request r = [] {
    Request q;
    q.tree = TeBayT_AddItemRequest::Make();
    Fill(q.tree.get(), "AddItemRequest", 0, q.values);
    q.plain.name = "AddItemRequest";
    ToPlain(q.tree.get(), q.plain);
    TMemoryStream s;
    q.tree->SaveToStream(s, "AddItemRequest", kNsEBLBase);
    q.bytes = static_cast<size_t>(s.Size());
    // Both sides write the same document, declaration and line ends aside.
    auto body = [](std::string t) {
      t.erase(0, t.find("<AddItemRequest"));
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      return t;
    };
    q.sameText = body(s.ToString()) == body(Libxml2Write(q.plain));
    return q;
  }();
  return r;
}

void BM_WriteAddItem(benchmark::State& state) {
  Request& r = TheRequest();
  double ours = 0, ref = 0, refBytes = 0;
  int64_t k = 0;
  for (auto _ : state) {
    const bool refFirst = (k++ & 1) != 0;
    if (refFirst) {
      const double t = Now();
      refBytes += static_cast<double>(Libxml2Write(r.plain).size());
      ref += Now() - t;
    }
    const double t0 = Now();
    {
      TMemoryStream s;
      r.tree->SaveToStream(s, "AddItemRequest", kNsEBLBase);
      benchmark::DoNotOptimize(s.Memory());
    }
    const double t1 = Now();
    if (!refFirst) {
      const double t = Now();
      refBytes += static_cast<double>(Libxml2Write(r.plain).size());
      ref += Now() - t;
    }
    ours += t1 - t0;
    state.SetIterationTime(t1 - t0);
  }
  const double bytes = static_cast<double>(r.bytes) * static_cast<double>(state.iterations());
  state.counters["doc_KB"] = static_cast<double>(r.bytes) / 1024;
  state.counters["values"] = r.values;
  state.counters["ours_MBps"] = bytes / ours / 1e6;
  state.counters["libxml2_MBps"] = refBytes / ref / 1e6;
  state.counters["ours_over_libxml2"] = (bytes / ours) / (refBytes / ref);
  state.counters["same_text"] = r.sameText ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before libxml2 allocates anything.
  xmlMemSetup(CountFree, CountMalloc, CountRealloc, CountStrdup);
  xmlInitParser();
  eBayTradingAPI_Initialize();
  benchmark::Initialize(&argc, argv);
  if (!std::filesystem::is_directory(kCorpus)) {
    std::fprintf(stderr, "no corpus at %s: the read benchmarks need its templates\n", kCorpus.c_str());
  } else {
    Cases().emplace_back("GetSellerList 200 items", &TeBayT_GetSellerListResponse::kClassInfo, kItems,
                         MakeSellerList());
    Cases().emplace_back("GetOrders 100 orders x 3 transactions", &TeBayT_GetOrdersResponse::kClassInfo, kOrders,
                         MakeOrders());
    // Measured first and held together, so that neither read reuses the other's pool blocks.
    for (Case& c : Cases()) Measure(c);
    for (Case& c : Cases()) c.held.reset();
    for (size_t i = 0; i < Cases().size(); ++i)
      benchmark::RegisterBenchmark("BM_Read", BM_Read)
          ->Arg(static_cast<int64_t>(i))
          ->UseManualTime()
          ->MinTime(3)
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_WriteAddItem", BM_WriteAddItem)
      ->UseManualTime()
      ->MinTime(2)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Cases().clear();
  TheRequest().tree.reset();
  return 0;
}
