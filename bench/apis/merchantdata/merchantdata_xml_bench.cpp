// Merchant Data bulk files through the XML engine, each against libxml2 on the same bytes in the
// same run:
//  - reading a BulkDataExchangeResponses file of 20,000 AddFixedPriceItemResponse entries, made
//    from the corpus response (its entry multiplied with varied values), beside a libxml2 SAX
//    pass with empty callbacks; the two alternate inside one loop;
//  - the peak memory of that read, per entry and per document byte: the peak resident size of a
//    fresh process that reads the file, less that of one that only loads the unit and the bytes,
//    beside the same for libxml2 building its tree of the file;
//  - writing a BulkDataExchangeRequests file of 1,000 AddFixedPriceItem entries shaped like the
//    corpus request, beside libxml2 building and serialising the same element tree.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/measure.h"
#include "bench/support/schema_bench.h"
#include "bench/support/xml_reference.h"
#include "tests/support/schema_walk.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "merchantdata";
constexpr const char* kResponsesTemplate = "BulkDataExchangeResponses-AddFixedPriceItem-failure-14004-it.xml";
constexpr const char* kRequestsTemplate = "BulkDataExchangeRequests-AddFixedPriceItem-v825.xml";
constexpr int kResponseEntries = 20000;
constexpr int kRequestEntries = 1000;

// ---- the generated response file ---------------------------------------------------------------

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

std::string_view Name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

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

// Texts get the serial, codes and numbers a varied value, time stamps another millisecond.
void Vary(xmlNode* n, int serial) {
  for (xmlNode* c = n; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string_view name = Name(c);
    if (name == "Errors") {
      Vary(c->children, serial);
    } else if (name == "Timestamp") {
      char t[32];
      std::snprintf(t, sizeof t, "2016-02-23T09:%02d:%02d.%03dZ", serial / 60000 % 60, serial / 1000 % 60, serial % 1000);
      SetText(c, t);
    } else if (name == "ErrorCode") {
      SetText(c, std::to_string(14000 + serial % 17));
    } else if (name == "ShortMessage" || name == "LongMessage" || name == "Build") {
      SetText(c, Text(c) + " #" + std::to_string(serial));
    } else if (name == "Ack") {
      SetText(c, serial % 3 ? "Failure" : "Warning");
    }
  }
}

std::string Dump(xmlDoc* d) {
  xmlChar* buf = nullptr;
  int len = 0;
  xmlDocDumpMemoryEnc(d, &buf, &len, "UTF-8");
  std::string s(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
  xmlFree(buf);
  return s;
}

std::string MakeResponses() {
  const std::string path = (kCorpus / kResponsesTemplate).string();
  XmlDoc d(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS));
  if (!d) throw Exception("cannot read " + path);
  xmlNode* root = xmlDocGetRootElement(d.get());
  xmlNode* tmpl = nullptr;
  for (xmlNode* c = root->children; c;) {
    xmlNode* next = c->next;
    xmlUnlinkNode(c);
    if (c->type == XML_ELEMENT_NODE && !tmpl)
      tmpl = c;
    else
      xmlFreeNode(c);
    c = next;
  }
  for (int i = 0; i < kResponseEntries; ++i) {
    xmlNode* entry = xmlDocCopyNode(tmpl, d.get(), 1);
    Vary(entry->children, i);
    xmlAddChild(root, entry);
  }
  xmlFreeNode(tmpl);
  return Dump(d.get());
}

// ---- reading -----------------------------------------------------------------------------------

std::unique_ptr<TeBayMD_BulkDataExchangeResponses> Read(TMemoryStream& s) {
  auto obj = TeBayMD_BulkDataExchangeResponses::Make();
  s.SetPosition(0);
  TORVOXml().XMLStreamToXWSDLObject(obj.get(), s, nullptr);
  return obj;
}

std::string& Responses() {
  static std::string doc;
  return doc;
}

void BM_ReadResponses(benchmark::State& state) {
  const std::string& doc = Responses();
  TMemoryStream s;
  s.Assign(doc);
  double ours = 0, sax = 0;
  int64_t k = 0;
  int entries = 0;
  double objects = 0;
  for (auto _ : state) {
    const bool saxFirst = (k++ & 1) != 0;
    if (saxFirst) {
      const double t = Now();
      SaxEmpty(doc);
      sax += Now() - t;
    }
    const double t0 = Now();
    auto obj = Read(s);
    const double t1 = Now();
    if (!entries) objects = schema_walk::ReachableObjects(*obj);
    entries = obj->AddFixedPriceItemResponse()->Count();
    obj.reset();  // freeing is not part of the read
    if (!saxFirst) {
      const double t = Now();
      SaxEmpty(doc);
      sax += Now() - t;
    }
    ours += t1 - t0;
    state.SetIterationTime(t1 - t0);
  }
  const double bytes = static_cast<double>(doc.size()) * static_cast<double>(state.iterations());
  state.counters["entries"] = entries;
  state.counters["objects_per_entry"] = objects / entries;
  state.counters["doc_MB"] = static_cast<double>(doc.size()) / 1e6;
  state.counters["ours_MBps"] = bytes / ours / 1e6;
  state.counters["sax_MBps"] = bytes / sax / 1e6;
  state.counters["ours_over_sax"] = sax / ours;
}

// ---- peak memory in fresh processes ------------------------------------------------------------

// What a child process does with the file before it reports its peak resident size (KB). Every
// mode holds the bytes once.
int MeasureInChild(std::string_view mode, const char* file) {
  eBayMerchantDataAPI_Initialize();
  TMemoryStream bytes;
  bytes.LoadFromFile(file);
  std::unique_ptr<TXWSDLClass> tree;
  XmlDoc dom;
  if (mode == "read") {
    tree = Read(bytes);
  } else if (mode == "dom") {
    dom.reset(xmlReadMemory(reinterpret_cast<const char*>(bytes.Memory()), static_cast<int>(bytes.Size()), "r.xml",
                            nullptr, XML_PARSE_NONET));
  }
  std::printf("%zu\n", PeakResidentBytes() / 1024);
  return 0;
}

double PeakKB(const char* mode, const std::string& file) { return RunFreshProcess({"--peak", mode, file}); }

void BM_ReadPeakMemory(benchmark::State& state) {
  const std::string& doc = Responses();
  const fs::path file = fs::temp_directory_path() / ("orvo-md-bench-" + std::to_string(getpid()) + ".xml");
  std::ofstream(file, std::ios::binary) << doc;
  double base = 0, ours = 0, dom = 0;
  for (auto _ : state) {
    base = PeakKB("base", file.string());
    ours = PeakKB("read", file.string()) - base;
    dom = PeakKB("dom", file.string()) - base;
  }
  fs::remove(file);
  state.counters["peak_KB_ours"] = ours;
  state.counters["peak_KB_libxml2_tree"] = dom;
  state.counters["peak_B_per_entry"] = ours * 1024 / kResponseEntries;
  state.counters["peak_B_per_doc_B"] = ours * 1024 / static_cast<double>(doc.size());
  state.counters["ours_over_libxml2_tree"] = ours / dom;
}

// ---- writing -----------------------------------------------------------------------------------

struct Requests {
  std::unique_ptr<TeBayMD_BulkDataExchangeRequests> tree;
  PlainNode plain;
  size_t bytes = 0;
  bool sameText = false;
};

Requests& TheRequests() {
  static Requests r = [] {
    Requests q;
    auto sample = TeBayMD_BulkDataExchangeRequests::Make();
    TMemoryStream in;
    in.Assign(ReadFile(kCorpus / kRequestsTemplate));
    sample->LoadFromStream(in);
    const TeBayMD_AddFixedPriceItemRequestType* tmpl = sample->AddFixedPriceItemRequest()->Get(0);
    q.tree = TeBayMD_BulkDataExchangeRequests::Make();
    q.tree->Header()->CopyFrom(*sample->Header());
    for (int i = 0; i < kRequestEntries; ++i) {
      TeBayMD_AddFixedPriceItemRequestType* e = q.tree->AddFixedPriceItemRequest()->New();
      e->CopyFrom(*tmpl);
      e->MessageID()->SetValue("entry " + std::to_string(i));
      e->Item()->SKU()->SetValue("1122334456-" + std::to_string(10000 + i));
      e->Item()->Title()->SetValue(tmpl->Item()->Title()->GetValue() + " (lot " + std::to_string(i) + ")");
      e->Item()->StartPrice()->SetValue(20 + i % 80 + 0.95);
      e->Item()->Quantity()->SetValue(1 + i % 9);
    }
    q.plain.name = "BulkDataExchangeRequests";
    ToPlain(q.tree.get(), q.plain);
    TMemoryStream s;
    q.tree->SaveToStream(s, "BulkDataExchangeRequests", kNsEBLBase);
    q.bytes = static_cast<size_t>(s.Size());
    // Both sides write the same document, declaration and line ends aside.
    auto body = [](std::string t) {
      t.erase(0, t.find("<BulkDataExchangeRequests"));
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      return t;
    };
    std::string reference;
    Libxml2Write(q.plain, std::string(kNsEBLBase), [&](std::string_view b) { reference = b; });
    q.sameText = body(s.ToString()) == body(reference);
    return q;
  }();
  return r;
}

void BM_WriteRequests(benchmark::State& state) {
  Requests& r = TheRequests();
  const std::string ns(kNsEBLBase);
  // The serialised document's size, not a copy of it: our side makes none either.
  auto reference = [&] {
    size_t n = 0;
    Libxml2Write(r.plain, ns, [&](std::string_view b) { n = b.size(); });
    return static_cast<double>(n);
  };
  double ours = 0, ref = 0, refBytes = 0;
  int64_t k = 0;
  for (auto _ : state) {
    const bool refFirst = (k++ & 1) != 0;
    if (refFirst) {
      const double t = Now();
      refBytes += reference();
      ref += Now() - t;
    }
    const double t0 = Now();
    {
      TMemoryStream s;
      r.tree->SaveToStream(s, "BulkDataExchangeRequests", kNsEBLBase);
      benchmark::DoNotOptimize(s.Memory());
    }
    const double t1 = Now();
    if (!refFirst) {
      const double t = Now();
      refBytes += reference();
      ref += Now() - t;
    }
    ours += t1 - t0;
    state.SetIterationTime(t1 - t0);
  }
  const double bytes = static_cast<double>(r.bytes) * static_cast<double>(state.iterations());
  state.counters["entries"] = kRequestEntries;
  state.counters["doc_MB"] = static_cast<double>(r.bytes) / 1e6;
  state.counters["ours_MBps"] = bytes / ours / 1e6;
  state.counters["libxml2_MBps"] = refBytes / ref / 1e6;
  state.counters["ours_over_libxml2"] = (bytes / ours) / (refBytes / ref);
  state.counters["same_text"] = r.sameText ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return MeasureInChild(argv[2], argv[3]);
  xmlInitParser();
  eBayMerchantDataAPI_Initialize();
  benchmark::Initialize(&argc, argv);
  if (!fs::is_directory(kCorpus)) {
    std::fprintf(stderr, "no corpus at %s: the benchmarks need its templates\n", kCorpus.c_str());
  } else {
    Responses() = MakeResponses();
    benchmark::RegisterBenchmark("BM_ReadResponses", BM_ReadResponses)
        ->UseManualTime()
        ->MinTime(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadPeakMemory", BM_ReadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WriteRequests", BM_WriteRequests)
        ->UseManualTime()
        ->MinTime(2)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheRequests().tree.reset();
  eBayMerchantDataAPI_Finalize();
  return 0;
}
