// Reading answers of the Shopping and Finding units, each against a libxml2 SAX pass with empty
// callbacks over the same bytes in the same run (the Trading reading benchmark's reference):
//  - the real GetMultipleItems answer of the corpus as it stands;
//  - a findItemsByKeywords answer of 100 items made from the corpus's three-item answer (its items
//    repeated with varied ids and titles).
// The two measurements of a pair alternate inside one loop, so that their ratio holds on a busy
// machine. A read is the creation of the answer object and the parse into it, as in the Trading
// benchmark; freeing the tree is not part of it.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/measure.h"
#include "bench/support/xml_reference.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus";
constexpr int kFindingItems = 100;

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

std::string_view Name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

xmlNode* Child(xmlNode* parent, std::string_view name) {
  for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && Name(c) == name) return c;
  return nullptr;
}

void SetText(xmlNode* n, const std::string& text) {
  if (!n) return;
  xmlChar* escaped = xmlEncodeSpecialChars(n->doc, BAD_CAST text.c_str());
  xmlNodeSetContent(n, escaped);
  xmlFree(escaped);
}

std::string Text(xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

std::string ReadCorpusFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw Exception("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The three-item answer with its items repeated to `items`, each with its own id and title.
std::string MakeFindingAnswer(int items) {
  const std::string path = (kCorpus / "finding" / "findItemsByKeywordsResponse-sandbox-3items.xml").string();
  XmlDoc d(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!d) throw Exception("cannot read " + path);
  xmlNode* root = xmlDocGetRootElement(d.get());
  xmlNode* result = Child(root, "searchResult");
  std::vector<xmlNode*> templates;
  for (xmlNode* c = result->children; c;) {
    xmlNode* next = c->next;
    if (c->type == XML_ELEMENT_NODE && Name(c) == "item") {
      xmlUnlinkNode(c);
      templates.push_back(c);
    }
    c = next;
  }
  for (int i = 0; i < items; ++i) {
    xmlNode* item = xmlDocCopyNode(templates[static_cast<size_t>(i) % templates.size()], d.get(), 1);
    SetText(Child(item, "itemId"), std::to_string(110100000000LL + i));
    SetText(Child(item, "title"), Text(Child(item, "title")) + " (lot " + std::to_string(i) + ")");
    xmlAddChild(result, item);
  }
  for (xmlNode* t : templates) xmlFreeNode(t);
  xmlSetProp(result, BAD_CAST "count", BAD_CAST std::to_string(items).c_str());
  xmlNode* pages = Child(root, "paginationOutput");
  SetText(Child(pages, "entriesPerPage"), std::to_string(items));
  SetText(Child(pages, "totalEntries"), std::to_string(items));
  xmlChar* buf = nullptr;
  int len = 0;
  xmlDocDumpMemoryEnc(d.get(), &buf, &len, "UTF-8");
  std::string s(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
  xmlFree(buf);
  return s;
}

struct Case {
  const char* name;
  const ClassInfo* cls;
  int items;
  std::string doc;
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

void BM_Read(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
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
    s.SetPosition(0);
    const double t0 = Now();
    std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(*c.cls, nullptr));
    TORVOXml().XMLStreamToXWSDLObject(obj.get(), s, nullptr);
    const double t1 = Now();
    obj.reset();
    if (!saxFirst) {
      const double t = Now();
      SaxEmpty(c.doc);
      sax += Now() - t;
    }
    ours += t1 - t0;
    state.SetIterationTime(t1 - t0);
  }
  const double bytes = static_cast<double>(c.doc.size()) * static_cast<double>(state.iterations());
  state.counters["doc_KB"] = static_cast<double>(c.doc.size()) / 1024;
  state.counters["items"] = c.items;
  state.counters["ours_MBps"] = bytes / ours / 1e6;
  state.counters["sax_MBps"] = bytes / sax / 1e6;
  state.counters["ours_over_sax"] = sax / ours;
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  eBayShoppingAPI_Initialize();
  eBayFindingAPI_Initialize();
  benchmark::Initialize(&argc, argv);
  if (!std::filesystem::is_directory(kCorpus)) {
    std::fprintf(stderr, "no corpus at %s: the read benchmarks need its documents\n", kCorpus.c_str());
  } else {
    Cases().push_back({"GetMultipleItems, the real large answer", &TeBayS_GetMultipleItemsResponse::kClassInfo, 4,
                       ReadCorpusFile(kCorpus / "shopping" / "GetMultipleItemsResponse-large-real.xml")});
    Cases().push_back({"findItemsByKeywords 100 items", &TeBayF_FindItemsByKeywordsResponse::kClassInfo,
                       kFindingItems, MakeFindingAnswer(kFindingItems)});
    for (size_t i = 0; i < Cases().size(); ++i)
      benchmark::RegisterBenchmark("BM_Read", BM_Read)
          ->Arg(static_cast<int64_t>(i))
          ->UseManualTime()
          ->MinTime(2)
          ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Cases().clear();
  eBayFindingAPI_Finalize();
  eBayShoppingAPI_Finalize();
  return 0;
}
