// Trading documents through the XML engine (bench/support/schema_bench.h says how each figure is
// taken), every figure beside references measured in the same run on the same bytes:
//  - reading a GetSellerList answer of 200 items and a GetOrders answer of 100 orders with three
//    transactions each, made from real answers of the corpus (an item, an order and a transaction
//    multiplied with varied ids and texts), beside libxml2 SAX and pugixml's DOM;
//  - the peak memory of a read: the peak resident set it adds to a fresh process, per document
//    byte, beside pugixml's;
//  - a read followed by a walk that calls every accessor of every object it reaches (through a
//    non-const tree building the children of absent elements, and theirs; through a const one
//    answering them with their classes' stand-ins, building nothing), and a read followed by a
//    walk that calls every accessor of every object the read put in the tree and goes on into
//    what the tree held only (as a program reading its answer does), each both ways, beside
//    libxml2 SAX; the peak memory of each per document byte; the free of a read tree and the free
//    and the write of a walked tree beside those of a tree only read;
//  - writing a fully populated AddItem request and the GetSellerList tree, beside libxml2 building
//    and serialising an equivalent DOM, with the allocator's defaults and with freed memory kept.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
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

#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/schema_bench.h"
#include "bench/support/schema_tree.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "trading";
constexpr const char* kSellerListTemplate = "GetSellerListResponse-5items-sku-detaillevel-all.xml";
constexpr const char* kOrdersTemplate = "GetOrdersResponse-2orders-v939.xml";
constexpr int kItems = 200;
constexpr int kLargeItems = 9500;  // about 45 MB
constexpr int kOrders = 100;
constexpr int kTransactionsPerOrder = 3;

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

std::string MakeSellerList(int items) {
  XmlDoc d = LoadTemplate(kSellerListTemplate);
  xmlNode* root = xmlDocGetRootElement(d.get());
  xmlNode* array = FindElement(root, "ItemArray");
  xmlNode* tmpl = TakeTemplate(array, "Item");
  for (int i = 0; i < items; ++i) {
    xmlNode* item = xmlDocCopyNode(tmpl, d.get(), 1);
    Vary(item->children, i);
    xmlAddChild(array, item);
  }
  xmlFreeNode(tmpl);
  SetCount(root, "TotalNumberOfEntries", items);
  SetCount(root, "ItemsPerPage", items);
  SetCount(root, "ReturnedItemCountActual", items);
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

struct Case {
  const char* name;
  const ClassInfo* cls;
  int items;
  std::string doc;
  std::string file;  // the document for the fresh processes
};

// The classes of the cases, by index (the fresh processes get the index).
const ClassInfo* const kReadClasses[] = {&TeBayT_GetSellerListResponse::kClassInfo,
                                         &TeBayT_GetSellerListResponse::kClassInfo,
                                         &TeBayT_GetOrdersResponse::kClassInfo};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

void BM_Read(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.name);
  TMemoryStream s;
  s.Assign(c.doc);
  RunRead(state, c.doc, [&] { return ReadTree(*c.cls, s); });
  state.counters["objects_per_item"] = static_cast<double>(BuiltObjects(ReadTree(*c.cls, s).get())) / c.items;
  const auto index = std::to_string(state.range(0));
  state.counters["peak_B_per_doc_B"] = RunFreshProcess({"--peak", "ours", index, c.file});
  state.counters["pugixml_peak_B_per_doc_B"] = RunFreshProcess({"--peak", "pugixml", index, c.file});
}

// ---- reading and walking every accessor ---------------------------------------------------------

// The walks after a read, by the name the fresh processes get.
enum Walk { kBuildEvery, kReadEvery, kAskTree, kAskTreeConst, kWalks };
const char* const kWalkNames[kWalks] = {"walk", "const-walk", "tree-walk", "tree-const-walk"};

std::unique_ptr<TXWSDLClass> ReadAndWalk(const ClassInfo& cls, TMemoryStream& s, Walk walk) {
  std::unique_ptr<TXWSDLClass> obj = ReadTree(cls, s);
  switch (walk) {
    case kBuildEvery: BuildEveryChild(*obj); break;
    case kReadEvery: ReadEveryChild(std::as_const(*obj)); break;
    case kAskTree: AskEveryAccessorOfTheTree(*obj); break;
    default: AskEveryAccessorOfTheTree(std::as_const(*obj)); break;
  }
  return obj;
}

double WriteSeconds(const TXWSDLClass& tree, const char* root) {
  const double t0 = Now();
  TMemoryStream out;
  tree.SaveToStream(out, root, kNsEBLBase);
  benchmark::DoNotOptimize(out.Memory());
  return Now() - t0;
}

// Medians of alternated rounds: read and each walk (and the walk alone), the free of a tree
// walked by building every child; read alone and its free; SAX; the write of a walked tree and of
// a tree only read.
void BM_ReadWalk(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.name);
  TMemoryStream s;
  s.Assign(c.doc);
  const char* root = c.cls == kReadClasses[0] ? "GetSellerListResponse" : "GetOrdersResponse";
  const std::unique_ptr<TXWSDLClass> readOnly = ReadTree(*c.cls, s);
  const std::unique_ptr<TXWSDLClass> walked = ReadAndWalk(*c.cls, s, kBuildEvery);
  // Series: per walk its read and walk, then the walk alone; then the rest.
  enum { kWalkFree = 2 * kWalks, kRead, kReadFree, kSax, kWrite, kCount };
  Series m(kCount);
  std::vector<Step> steps;
  for (int w = 0; w < kWalks; ++w)
    steps.push_back([&, w](Series& out) {
      const double t0 = Now();
      std::unique_ptr<TXWSDLClass> obj = ReadTree(*c.cls, s);
      const double t1 = Now();
      switch (w) {
        case kBuildEvery: BuildEveryChild(*obj); break;
        case kReadEvery: ReadEveryChild(std::as_const(*obj)); break;
        case kAskTree: AskEveryAccessorOfTheTree(*obj); break;
        default: AskEveryAccessorOfTheTree(std::as_const(*obj)); break;
      }
      const double t2 = Now();
      obj.reset();
      out.samples[w].push_back(t2 - t0);
      out.samples[kWalks + w].push_back(t2 - t1);
      if (w == kBuildEvery) out.samples[kWalkFree].push_back(Now() - t2);
    });
  steps.push_back([&](Series& out) {
    const double t0 = Now();
    std::unique_ptr<TXWSDLClass> obj = ReadTree(*c.cls, s);
    const double t1 = Now();
    obj.reset();
    out.samples[kRead].push_back(t1 - t0);
    out.samples[kReadFree].push_back(Now() - t1);
  });
  steps.push_back([&](Series& out) {
    const double t0 = Now();
    SaxEmpty(c.doc);
    out.samples[kSax].push_back(Now() - t0);
  });
  steps.push_back(
      [&](Series& out) { out.samples[kWrite].push_back(WriteSeconds(*walked, root) / WriteSeconds(*readOnly, root)); });
  for (auto _ : state) {
    for (int w = 0; w < kWalks; ++w) ReadAndWalk(*c.cls, s, static_cast<Walk>(w)).reset();  // the first cycles
    m = Alternate(kRounds, kCount, steps);
    state.SetIterationTime(m.Median(kBuildEvery));
  }
  const double sax = m.Median(kSax), read = m.Median(kRead);
  const char* const names[kWalks] = {"walk", "const_walk", "tree_walk", "tree_const_walk"};
  const auto index = std::to_string(state.range(0));
  for (int w = 0; w < kWalks; ++w) {
    state.counters[std::string("read_") + names[w] + "_over_sax"] = sax / m.Median(w);
    state.counters[std::string(names[w]) + "_over_read"] = m.Median(kWalks + w) / read;
    state.counters[std::string(names[w]) + "_peak_B_per_doc_B"] = RunFreshProcess({"--peak", kWalkNames[w], index, c.file});
  }
  state.counters["read_over_sax"] = sax / read;
  state.counters["free_over_read"] = m.Median(kReadFree) / read;
  state.counters["free_after_walk_over_after_read"] = m.Median(kWalkFree) / m.Median(kReadFree);
  state.counters["write_after_walk_over_after_read"] = m.Median(kWrite);
  int objects = 0, held = 0;
  BuildEveryChild(*walked, [&](const TXWSDLClass&) { ++objects; });
  AskEveryAccessorOfTheTree(std::as_const(*readOnly), [&](const TXWSDLClass&) { ++held; });
  state.counters["objects_per_item_walked"] = static_cast<double>(objects) / c.items;
  state.counters["objects_per_item_held"] = static_cast<double>(held) / c.items;
  state.counters["read_peak_B_per_doc_B"] = RunFreshProcess({"--peak", "ours", index, c.file});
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

std::vector<WriteCase>& WriteCases() {
  static std::vector<WriteCase> cases;
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  eBayTradingAPI_Initialize();
  if (argc == 5 && std::strcmp(argv[1], "--peak") == 0) {
    const size_t index = std::strtoul(argv[3], nullptr, 10);
    if (index >= std::size(kReadClasses)) return 2;
    for (int w = 0; w < kWalks; ++w) {
      if (std::strcmp(argv[2], kWalkNames[w]) != 0) continue;
      TMemoryStream s;
      s.LoadFromFile(argv[4]);
      std::unique_ptr<TXWSDLClass> obj;
      const double perByte = PeakPerDocByte(static_cast<size_t>(s.Size()),
                                            [&] { obj = ReadAndWalk(*kReadClasses[index], s, static_cast<Walk>(w)); });
      std::printf("%.4f\n", perByte);
      return 0;
    }
    return PeakMain(argv[2], *kReadClasses[index], argv[4]);
  }
  benchmark::Initialize(&argc, argv);
  const bool corpus = std::filesystem::is_directory(kCorpus);
  if (!corpus) {
    std::fprintf(stderr, "no corpus at %s: the read benchmarks need its templates\n", kCorpus.c_str());
  } else {
    Cases().push_back({"GetSellerList 200 items", kReadClasses[0], kItems, MakeSellerList(kItems), {}});
    Cases().push_back({"GetSellerList 45 MB", kReadClasses[0], kLargeItems, MakeSellerList(kLargeItems), {}});
    Cases().push_back({"GetOrders 100 orders x 3 transactions", kReadClasses[2], kOrders, MakeOrders(), {}});
    for (Case& c : Cases()) c.file = WriteTempFile(c.doc);
    for (size_t i = 0; i < Cases().size(); ++i)
      benchmark::RegisterBenchmark("BM_Read", BM_Read)
          ->Arg(static_cast<int64_t>(i))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    for (size_t i = 0; i < Cases().size(); ++i)
      benchmark::RegisterBenchmark("BM_ReadWalk", BM_ReadWalk)
          ->Arg(static_cast<int64_t>(i))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  }
  {
    WriteCase& add = WriteCases().emplace_back();
    add.name = "AddItem request";
    add.root = "AddItemRequest";
    add.ns = std::string(kNsEBLBase);
    add.tree = TeBayT_AddItemRequest::Make();
    int values = 0;
    Fill(add.tree.get(), "AddItemRequest", 0, values);
  }
  if (corpus) {
    WriteCase& list = WriteCases().emplace_back();
    list.name = "GetSellerList tree";
    list.root = "GetSellerListResponse";
    list.ns = std::string(kNsEBLBase);
    TMemoryStream s;
    s.Assign(Cases()[0].doc);
    list.tree = ReadTree(*Cases()[0].cls, s);
  }
  for (WriteCase& w : WriteCases()) w.Prepare();
  RegisterWrites(WriteCases());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Case& c : Cases()) std::remove(c.file.c_str());
  WriteCases().clear();
  return 0;
}
