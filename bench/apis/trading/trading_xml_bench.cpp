// Trading documents through the XML engine, every figure beside references measured in the same
// run on the same bytes:
//  - reading a GetSellerList answer of 200 items and a GetOrders answer of 100 orders with three
//    transactions each, made from real answers of the corpus (an item, an order and a transaction
//    multiplied with varied ids and texts), beside libxml2 SAX with empty callbacks and pugixml's
//    DOM; each side times its parse alone, and freeing the tree is a figure of its own;
//  - the peak memory of a read: the peak resident set it adds to a fresh process, per document
//    byte, beside pugixml's;
//  - writing a fully populated AddItem request and the GetSellerList tree, beside libxml2 building
//    and serialising an equivalent DOM, with the allocator's defaults and with freed memory kept.
// Every read and write figure is taken after 1 cycle and after 300 (a cycle is one read and free,
// or one write, of the document): the suffix _1 or _300 of a counter.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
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
#include "bench/support/measure.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "trading";
constexpr const char* kSellerListTemplate = "GetSellerListResponse-5items-sku-detaillevel-all.xml";
constexpr const char* kOrdersTemplate = "GetOrdersResponse-2orders-v939.xml";
constexpr int kItems = 200;
constexpr int kOrders = 100;
constexpr int kTransactionsPerOrder = 3;
constexpr int kCycles = 300;
constexpr int kRounds = 9;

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

std::unique_ptr<TXWSDLClass> Read(const ClassInfo& cls, TMemoryStream& s) {
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(cls, nullptr));
  s.SetPosition(0);
  TORVOXml().XMLStreamToXWSDLObject(obj.get(), s, nullptr);
  return obj;
}

// The objects a tree holds: the object, the children built so far and every list item.
int BuiltObjects(const TXWSDLClass* obj) {
  int n = 1;
  if (auto* list = DynCast<TXWSDLArray>(obj))
    for (int32_t k = 0; k < list->Count(); ++k) n += BuiltObjects(list->Get(k));
  for (const PropInfo* p : CollectObjectProps(obj->ClassType()))
    if (p->type->Has(kClassSchema))
      if (const TXWSDLClass* child = TXWSDLClass::BuiltChild(obj, *p)) n += BuiltObjects(child);
  return n;
}

struct Case {
  const char* name;
  const ClassInfo* cls;
  int items;
  std::string doc;
  std::string file;  // the document for the fresh processes
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

// Seconds of each side, medians of alternated rounds: our read, the freeing of its tree, libxml2
// SAX, pugixml.
struct ReadTimes {
  double read, free, sax, pugi;
};

ReadTimes MeasureRead(const Case& c, TMemoryStream& s) {
  const Series m = Alternate(kRounds, 4,
                             {[&](Series& out) {
                                const double t0 = Now();
                                std::unique_ptr<TXWSDLClass> obj = Read(*c.cls, s);
                                const double t1 = Now();
                                obj.reset();
                                const double t2 = Now();
                                out.samples[0].push_back(t1 - t0);
                                out.samples[1].push_back(t2 - t1);
                              },
                              [&](Series& out) {
                                const double t0 = Now();
                                SaxEmpty(c.doc);
                                out.samples[2].push_back(Now() - t0);
                              },
                              [&](Series& out) {
                                pugi::xml_document d;
                                const double t0 = Now();
                                PugiParse(c.doc, d);
                                out.samples[3].push_back(Now() - t0);
                              }});
  return {m.Median(0), m.Median(1), m.Median(2), m.Median(3)};
}

void ReportRead(benchmark::State& state, const Case& c, const ReadTimes& t, const char* suffix) {
  const double mb = static_cast<double>(c.doc.size()) / 1e6;
  auto put = [&](const char* name, double v) { state.counters[std::string(name) + suffix] = v; };
  put("ours_MBps", mb / t.read);
  put("sax_MBps", mb / t.sax);
  put("pugixml_MBps", mb / t.pugi);
  put("read_over_sax", t.sax / t.read);
  put("read_over_pugixml", t.pugi / t.read);
  put("free_over_read", t.free / t.read);
}

void BM_Read(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.name);
  TMemoryStream s;
  s.Assign(c.doc);
  ReadTimes first{}, steady{};
  for (auto _ : state) {
    Read(*c.cls, s).reset();  // the first cycle
    first = MeasureRead(c, s);
    for (int k = 0; k < kCycles; ++k) Read(*c.cls, s).reset();
    steady = MeasureRead(c, s);
    state.SetIterationTime(steady.read);
  }
  ReportRead(state, c, first, "_1");
  ReportRead(state, c, steady, "_300");
  state.counters["read_300_over_1"] = steady.read / first.read;
  state.counters["doc_KB"] = static_cast<double>(c.doc.size()) / 1024;
  state.counters["objects_per_item"] = static_cast<double>(BuiltObjects(Read(*c.cls, s).get())) / c.items;
  const auto index = std::to_string(state.range(0));
  state.counters["peak_B_per_doc_B"] = RunFreshProcess({"--peak", "ours", index, c.file});
  state.counters["pugixml_peak_B_per_doc_B"] = RunFreshProcess({"--peak", "pugixml", index, c.file});
}

// In a fresh process: the peak resident bytes a read adds, per document byte, printed.
int PeakMain(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string kind = argv[2];
  const size_t index = std::strtoul(argv[3], nullptr, 10);
  const std::string file = argv[4];
  xmlInitParser();
  eBayTradingAPI_Initialize();
  const ClassInfo* classes[] = {&TeBayT_GetSellerListResponse::kClassInfo, &TeBayT_GetOrdersResponse::kClassInfo};
  if (index >= std::size(classes)) return 2;
  double perByte = -1;
  if (kind == "ours") {
    TMemoryStream s;
    s.LoadFromFile(file);
    std::unique_ptr<TXWSDLClass> obj;
    perByte = PeakPerDocByte(static_cast<size_t>(s.Size()), [&] { obj = Read(*classes[index], s); });
  } else if (kind == "pugixml") {
    const std::string doc = ReadFile(file);
    pugi::xml_document d;
    perByte = PeakPerDocByte(doc.size(), [&] { PugiParse(doc, d); });
  }
  std::printf("%.4f\n", perByte);
  return perByte < 0 ? 2 : 0;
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
    TXWSDLClass* child = obj->GetProp(*p);  // built as its accessor builds it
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
    if (!p->type->Has(kClassSchema)) continue;
    TXWSDLClass* child = TXWSDLClass::BuiltChild(obj, *p);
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

struct WriteCase {
  const char* name;
  const char* root;
  std::unique_ptr<TXWSDLClass> tree;
  PlainNode plain;
  size_t bytes = 0;
  bool sameText = false;
};

std::string OursWrite(const WriteCase& w) {
  TMemoryStream s;
  w.tree->SaveToStream(s, w.root, kNsEBLBase);
  return s.ToString();
}

void Prepare(WriteCase& w) {
  w.plain.name = w.root;
  ToPlain(w.tree.get(), w.plain);
  const std::string ours = OursWrite(w);
  w.bytes = ours.size();
  // Both sides write the same document, declaration and line ends aside.
  auto body = [&](std::string t) {
    t.erase(0, t.find(std::string("<") + w.root));
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
  };
  w.sameText = body(ours) == body(Libxml2Write(w.plain));
}

std::vector<WriteCase>& WriteCases() {
  static std::vector<WriteCase> cases;
  return cases;
}

struct WriteTimes {
  double ours, ref;
};

WriteTimes MeasureWrite(const WriteCase& w) {
  const Series m = Alternate(kRounds, 2,
                             {[&](Series& out) {
                                const double t0 = Now();
                                {
                                  TMemoryStream s;
                                  w.tree->SaveToStream(s, w.root, kNsEBLBase);
                                  benchmark::DoNotOptimize(s.Memory());
                                }
                                out.samples[0].push_back(Now() - t0);
                              },
                              [&](Series& out) {
                                const double t0 = Now();
                                benchmark::DoNotOptimize(Libxml2Write(w.plain).size());
                                out.samples[1].push_back(Now() - t0);
                              }});
  return {m.Median(0), m.Median(1)};
}

// range(0): the case; range(1): 0 with the allocator's defaults, 1 with freed memory kept (set
// once, for the rest of the run: those benchmarks come last).
void BM_Write(benchmark::State& state) {
  WriteCase& w = WriteCases()[static_cast<size_t>(state.range(0))];
  const bool kept = state.range(1) != 0;
  if (kept && !KeepFreedMemory()) state.SkipWithError("the allocator setting was refused");
  state.SetLabel(std::string(w.name) + (kept ? ", freed memory kept" : ", allocator defaults"));
  WriteTimes first{}, steady{};
  for (auto _ : state) {
    OursWrite(w);  // the first cycle
    first = MeasureWrite(w);
    for (int k = 0; k < kCycles; ++k) {
      OursWrite(w);
      Libxml2Write(w.plain);
    }
    steady = MeasureWrite(w);
    state.SetIterationTime(steady.ours);
  }
  const double mb = static_cast<double>(w.bytes) / 1e6;
  state.counters["doc_KB"] = static_cast<double>(w.bytes) / 1024;
  state.counters["ours_MBps_1"] = mb / first.ours;
  state.counters["libxml2_MBps_1"] = mb / first.ref;
  state.counters["ours_over_libxml2_1"] = first.ref / first.ours;
  state.counters["ours_MBps_300"] = mb / steady.ours;
  state.counters["libxml2_MBps_300"] = mb / steady.ref;
  state.counters["ours_over_libxml2_300"] = steady.ref / steady.ours;
  state.counters["same_text"] = w.sameText ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--peak") == 0) return PeakMain(argc, argv);
  xmlInitParser();
  eBayTradingAPI_Initialize();
  benchmark::Initialize(&argc, argv);
  const bool corpus = std::filesystem::is_directory(kCorpus);
  if (!corpus) {
    std::fprintf(stderr, "no corpus at %s: the read benchmarks need its templates\n", kCorpus.c_str());
  } else {
    Cases().push_back({"GetSellerList 200 items", &TeBayT_GetSellerListResponse::kClassInfo, kItems, MakeSellerList(), {}});
    Cases().push_back({"GetOrders 100 orders x 3 transactions", &TeBayT_GetOrdersResponse::kClassInfo, kOrders,
                       MakeOrders(), {}});
    for (Case& c : Cases()) c.file = WriteTempFile(c.doc);
    for (size_t i = 0; i < Cases().size(); ++i)
      benchmark::RegisterBenchmark("BM_Read", BM_Read)
          ->Arg(static_cast<int64_t>(i))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  }
  {
    WriteCase& add = WriteCases().emplace_back();
    add.name = "AddItem request";
    add.root = "AddItemRequest";
    add.tree = TeBayT_AddItemRequest::Make();
    int values = 0;
    Fill(add.tree.get(), "AddItemRequest", 0, values);
  }
  if (corpus) {
    WriteCase& list = WriteCases().emplace_back();
    list.name = "GetSellerList tree";
    list.root = "GetSellerListResponse";
    TMemoryStream s;
    s.Assign(Cases()[0].doc);
    list.tree = Read(*Cases()[0].cls, s);
  }
  for (WriteCase& w : WriteCases()) Prepare(w);
  for (int kept = 0; kept < 2; ++kept)
    for (size_t i = 0; i < WriteCases().size(); ++i)
      benchmark::RegisterBenchmark("BM_Write", BM_Write)
          ->Args({static_cast<int64_t>(i), kept})
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Case& c : Cases()) std::remove(c.file.c_str());
  WriteCases().clear();
  return 0;
}
