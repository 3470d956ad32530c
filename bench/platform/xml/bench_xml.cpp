// The XML layer against plain libxml2 on the same generated document of about 10 MB:
//   reading: our SAX reader with an empty handler vs. libxml2's SAX2 with empty callbacks;
//   writing: building a Document and serialising it vs. building an xmlDoc and
//            xmlDocDumpMemory on the same tree.
// Each pair is reported at the end as a ratio of the reference's time to ours (above 1: ours
// is faster). Run with --benchmark_repetitions=3 (or more): the ratios then use the medians.
// Add --benchmark_enable_random_interleaving=true to spread machine noise evenly.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <orvo/platform/xml/document.h>
#include <orvo/platform/xml/sax_reader.h>
#include <orvo/platform/xml/serializer.h>

namespace {

// Times two XML implementations on one generated tree and ends with a table of time ratios. Tree()
// makes the tree once, and both builders walk it recursively, so they write the same elements,
// attributes and text. DocumentBytes() holds that tree as serialised by the orvo side, and all
// three read benchmarks parse those same bytes. main forces these cached inputs into being before
// the runs, then hands a RatioReporter to the library, which collects times by function name.
// PrintRatio looks the times up by the same names, so it can only follow the runs.
constexpr const char* kNs = "urn:ebay:apis:eBLBaseComponents";

// The tree both writers build: a service answer with many items.
struct TreeNode {
  std::string name;
  // Empty means no text: both builders then skip the text call, leaving an element without content
  // if it has no children either.
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<TreeNode> children;
};

TreeNode Leaf(std::string name, std::string text) { return TreeNode{std::move(name), std::move(text), {}, {}}; }

TreeNode MakeTree(std::size_t targetBytes) {
  TreeNode root{"GetSellerListResponse", "", {}, {}};
  root.children.push_back(Leaf("Timestamp", "2024-05-01T10:00:00.000Z"));
  root.children.push_back(Leaf("Ack", "Success"));
  root.children.push_back(Leaf("Version", "1349"));
  TreeNode items{"ItemArray", "", {}, {}};
  std::size_t approx = 0;
  // The size is tested before an item is added, so the estimate overshoots by less than one item,
  // and a target of 0 gives an empty ItemArray.
  for (int i = 0; approx < targetBytes; ++i) {
    const std::string n = std::to_string(i);
    TreeNode item{"Item", "", {}, {}};
    item.children.push_back(Leaf("ItemID", "1100000" + n));
    // Bare &, < and > make both serialisers escape, and the multi-byte UTF-8 characters keep the
    // text from being pure ASCII.
    item.children.push_back(Leaf("Title", "Vintage camera no. " + n + " & lens \xE2\x80\x93 M\xC3\xBCnchen <mint>"));
    // This is markup held as plain text, so the &amp; already in it has its own ampersand escaped
    // again when written.
    item.children.push_back(Leaf("Description",
                                 "<p>Works well, tested " + n +
                                     " times. Comes with strap, cap &amp; manual.</p><p>Ships in two days.</p>"));
    // The remainders vary the values yet repeat them: item 1234 gets price 234.99, quantity 3 and
    // seller_70.
    TreeNode price = Leaf("StartPrice", std::to_string(i % 500) + ".99");
    price.attributes.emplace_back("currencyID", "USD");
    item.children.push_back(std::move(price));
    item.children.push_back(Leaf("Quantity", std::to_string(i % 7 + 1)));
    item.children.push_back(Leaf("ListingType", "FixedPriceItem"));
    TreeNode seller{"Seller", "", {}, {}};
    seller.children.push_back(Leaf("UserID", "seller_" + std::to_string(i % 97)));
    seller.children.push_back(Leaf("FeedbackScore", std::to_string(i % 10000)));
    seller.children.push_back(Leaf("PositiveFeedbackPercent", "99.5"));
    item.children.push_back(std::move(seller));
    TreeNode pictures{"PictureDetails", "", {}, {}};
    for (int p = 0; p < 3; ++p) {
      pictures.children.push_back(
          Leaf("PictureURL", "https://i.example.com/images/g/" + n + "/s-l" + std::to_string(p) + ".jpg"));
    }
    item.children.push_back(std::move(pictures));
    TreeNode shipping{"ShippingServiceOptions", "", {}, {}};
    shipping.children.push_back(Leaf("ShippingService", "USPSPriority"));
    TreeNode cost = Leaf("ShippingServiceCost", "5.00");
    cost.attributes.emplace_back("currencyID", "USD");
    shipping.children.push_back(std::move(cost));
    shipping.children.push_back(Leaf("ShippingServicePriority", "1"));
    item.children.push_back(std::move(shipping));
    // Covers the element with neither text nor children.
    TreeNode empty = Leaf("OutputSelector", "");
    item.children.push_back(std::move(empty));
    items.children.push_back(std::move(item));
    // An estimate by item number, not a measurement: item 7 counts 1004 and item 1234 counts 1016.
    // With a target of 11,000,000 the loop stops after 10,828 items; the real size is what main
    // prints.
    approx += 1000 + 4 * n.size();
  }
  root.children.push_back(std::move(items));
  return root;
}

const TreeNode& Tree() {
  // Built on the first call and kept until exit, so the references handed out stay valid and later
  // calls cost no generation.
  static const TreeNode tree = MakeTree(11'000'000);
  return tree;
}

// --- Our side

void Build(orvo::xml::Document& doc, orvo::xml::Node parent, const TreeNode& s) {
  orvo::xml::Node e = doc.CreateElement(s.name, kNs);
  for (const auto& [k, v] : s.attributes) e.SetAttribute(k, v);
  if (!s.text.empty()) e.SetText(s.text);
  // The subtree is completed before the element itself is attached below; BuildLibxml works the
  // other way round and attaches each element before its children.
  for (const TreeNode& c : s.children) Build(doc, e, c);
  // An empty Node as parent marks the root, which becomes the document element instead of a child.
  if (parent) {
    parent.AppendChild(e);
  } else {
    doc.SetDocumentElement(e);
  }
}

orvo::xml::Document BuildDocument() {
  orvo::xml::Document doc;
  Build(doc, orvo::xml::Node(), Tree());
  return doc;
}

const std::string& DocumentBytes() {
  // The temporary Document is gone once the string exists; only the bytes are kept.
  static const std::string bytes = orvo::xml::SerializeDocument(BuildDocument(), orvo::xml::WriteOptions{});
  return bytes;
}

// --- libxml2's side

xmlNodePtr BuildLibxml(xmlDocPtr doc, xmlNodePtr parent, xmlNsPtr ns, const TreeNode& s) {
  const auto* name = reinterpret_cast<const xmlChar*>(s.name.c_str());
  xmlNodePtr e;
  // The namespace has to be declared on an existing element, so the root is made without one, then
  // given the declaration, then put into it. The ns passed in is not used for the root.
  if (parent == nullptr) {
    e = xmlNewDocNode(doc, nullptr, name, nullptr);
    xmlDocSetRootElement(doc, e);
    // A null prefix makes this the default namespace. The declaration belongs to the root and is
    // freed with the document.
    ns = xmlNewNs(e, reinterpret_cast<const xmlChar*>(kNs), nullptr);
    xmlSetNs(e, ns);
  } else {
    // No content is passed here because xmlNewChild would parse it for entity references, and the
    // titles hold bare ampersands.
    e = xmlNewChild(parent, ns, name, nullptr);
  }
  for (const auto& [k, v] : s.attributes) {
    xmlNewProp(e, reinterpret_cast<const xmlChar*>(k.c_str()), reinterpret_cast<const xmlChar*>(v.c_str()));
  }
  // Takes raw text with its length, so special characters are stored as they are and escaped only
  // on output.
  if (!s.text.empty()) xmlNodeAddContentLen(e, reinterpret_cast<const xmlChar*>(s.text.data()), static_cast<int>(s.text.size()));
  for (const TreeNode& c : s.children) BuildLibxml(doc, e, ns, c);
  return e;
}

xmlDocPtr BuildLibxmlDocument() {
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  // Makes the dump write standalone="yes" in the XML declaration. The caller owns the returned
  // document and must free it with xmlFreeDoc.
  doc->standalone = 1;
  BuildLibxml(doc, nullptr, nullptr, Tree());
  return doc;
}

void NoStartElement(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                    const xmlChar**) {}
void NoEndElement(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void NoCharacters(void*, const xmlChar*, int) {}
void NoError(void*, xmlErrorPtr) {}

// libxml2 on its own, with the options and input path our reader uses.
void Libxml2SaxPass(const std::string& bytes) {
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  // Clears the default handlers, which would otherwise build a tree and add its cost to the parse.
  std::memset(ctxt->sax, 0, sizeof(xmlSAXHandler));
  // Zeroing wiped this mark too; without it libxml2 takes the handler for SAX1 and does not call
  // the two namespace-aware element callbacks.
  ctxt->sax->initialized = XML_SAX2_MAGIC;
  ctxt->sax->startElementNs = &NoStartElement;
  ctxt->sax->endElementNs = &NoEndElement;
  ctxt->sax->characters = &NoCharacters;
  ctxt->sax->ignorableWhitespace = &NoCharacters;
  ctxt->sax->cdataBlock = &NoCharacters;
  ctxt->sax->serror = &NoError;
  ctxt->userData = nullptr;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(ctxt);
  // Errors are swallowed by NoError, so this flag is what reveals a failed parse; a pass that
  // stopped early would otherwise count as a fast one.
  if (!ctxt->wellFormed) std::abort();
  xmlFreeParserCtxt(ctxt);
}

// --- Reading

void BM_Read_Libxml2SaxEmpty(benchmark::State& state) {
  // Fetched ahead of the loop so that a first call's generation is not timed.
  const std::string& bytes = DocumentBytes();
  for (auto _ : state) Libxml2SaxPass(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Read_OrvoSaxEmpty(benchmark::State& state) {
  const std::string& bytes = DocumentBytes();
  orvo::xml::ContentHandler empty;
  for (auto _ : state) orvo::xml::ParseBytes(empty, bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Read_OrvoSaxEmptyFromStream(benchmark::State& state) {
  const std::string& bytes = DocumentBytes();
  orvo::xml::ContentHandler empty;
  for (auto _ : state) {
    // Each pass starts again from the first byte.
    std::size_t pos = 0;
    orvo::xml::ParseStream(empty, [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
      // pos never exceeds the size, so the subtraction cannot wrap. For 10 bytes and a buffer of 4
      // the calls return 4, 4, 2 and then 0 at the end of the input.
      const std::size_t n = std::min(size, bytes.size() - pos);
      std::memcpy(buffer, bytes.data() + pos, n);
      pos += n;
      return static_cast<std::ptrdiff_t>(n);
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// --- Writing

void BM_Write_Libxml2BuildAndDump(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    xmlDocPtr doc = BuildLibxmlDocument();
    xmlChar* mem = nullptr;
    int len = 0;
    xmlDocDumpMemory(doc, &mem, &len);
    // Every iteration dumps the same tree, so the last length stands for all of them in the byte
    // count.
    size = static_cast<std::size_t>(len);
    xmlFree(mem);
    // Freeing lies inside the timed loop, as does the destruction of the Document in the orvo
    // counterpart.
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Write_OrvoBuildAndSerialize(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    orvo::xml::Document doc = BuildDocument();
    size = orvo::xml::SerializeDocument(doc, orvo::xml::WriteOptions{}).size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Write_Libxml2DumpOnly(benchmark::State& state) {
  // Built once outside the loop, so only the dump and the release of its buffer are timed.
  xmlDocPtr doc = BuildLibxmlDocument();
  std::size_t size = 0;
  for (auto _ : state) {
    xmlChar* mem = nullptr;
    int len = 0;
    xmlDocDumpMemory(doc, &mem, &len);
    size = static_cast<std::size_t>(len);
    xmlFree(mem);
  }
  xmlFreeDoc(doc);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Write_OrvoSerializeOnly(benchmark::State& state) {
  const orvo::xml::Document doc = BuildDocument();
  std::size_t size = 0;
  for (auto _ : state) size = orvo::xml::SerializeDocument(doc, orvo::xml::WriteOptions{}).size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The ratios find results by these function names, so a renamed benchmark needs the same change in
// main's strings.
BENCHMARK(BM_Read_Libxml2SaxEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_OrvoSaxEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_OrvoSaxEmptyFromStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Libxml2BuildAndDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_OrvoBuildAndSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Libxml2DumpOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_OrvoSerializeOnly)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios: the median when there are
// repetitions (other work on the machine makes single runs noisy), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // The bare function name, without suffixes such as the repetition count, so it matches the
      // strings in main.
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians[name] = r.GetAdjustedRealTime();
      } else if (r.run_type == Run::RT_Iteration && singles.count(name) == 0) {
        singles[name] = r.GetAdjustedRealTime();
      }
    }
    // The base class still prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    if (auto m = medians.find(name); m != medians.end()) return m->second;
    if (auto s = singles.find(name); s != singles.end()) return s->second;
    // Zero stands for a benchmark that has no recorded time, for instance one excluded by a
    // filter.
    return 0;
  }
  std::map<std::string, double> medians;
  std::map<std::string, double> singles;
};

void PrintRatio(const RatioReporter& r, const char* what, const char* reference, const char* ours) {
  const double ref = r.Time(reference), own = r.Time(ours);
  // Leaves out the line when either side is missing, which also avoids dividing by zero.
  if (ref <= 0 || own <= 0) return;
  // With 40 ms for the reference and 50 ms for ours this prints 0.80.
  std::printf("%-52s %.2f  (%s / %s)\n", what, ref / own, reference, ours);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever remains is reported and ends the
  // program.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Besides printing the size, this call generates the tree and the bytes before any benchmark
  // starts.
  std::printf("document: %.1f MB\n", static_cast<double>(DocumentBytes().size()) / 1e6);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nthroughput ratio, ours against libxml2 (1.00 = equal, target >= 0.50 for reading):\n");
  PrintRatio(reporter, "read, SAX with empty handler (bytes in memory)", "BM_Read_Libxml2SaxEmpty",
             "BM_Read_OrvoSaxEmpty");
  // The callback reader is held against the same in-memory libxml2 pass as the line above, so its
  // ratio includes the cost of copying through the buffer.
  PrintRatio(reporter, "read, SAX with empty handler (read callback)", "BM_Read_Libxml2SaxEmpty",
             "BM_Read_OrvoSaxEmptyFromStream");
  PrintRatio(reporter, "write, build tree and serialise", "BM_Write_Libxml2BuildAndDump",
             "BM_Write_OrvoBuildAndSerialize");
  PrintRatio(reporter, "write, serialise a built tree", "BM_Write_Libxml2DumpOnly", "BM_Write_OrvoSerializeOnly");
  benchmark::Shutdown();
  return 0;
}
