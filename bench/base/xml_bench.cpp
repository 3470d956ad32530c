// The XML engine on a document of over 10 MB in the fixture schema: reading it into objects
// beside a libxml2 SAX pass with empty callbacks over the same bytes, writing the tree beside
// libxml2 serialising an equivalent DOM, and the memory a read takes per document byte.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <chrono>
#include <string>

#include "base/orvo_base_unit.h"
#include "base/orvo_xml.h"
#include "tests/base/fixture/fixture_schema.h"

using namespace orvo;
using namespace orvo::fixture;

namespace {

// Every value comes from constants or the item's index, so two runs build the same tree and the
// same document. Item 0 gets ItemID 110000000000, quantity 1 and price 19.99; item 8 gets quantity
// 2 and price 27.99.
std::unique_ptr<TFix_AddThingsRequest> BuildRequest(int items) {
  auto req = TFix_AddThingsRequest::Make();
  req->Version()->SetValue("1423");
  for (int i = 0; i < items; ++i) {
    TFix_ItemType* it = req->Item()->New();
    it->ItemID()->SetValue(std::to_string(110000000000LL + i));
    // The raw '&' is deliberate work for both sides: XML requires it to be escaped on writing and
    // turned back on reading.
    it->Title()->SetValue("Vintage fountain pen with a gold nib & box, lot " + std::to_string(i));
    // The remainder runs from 0 to 6, so quantities cycle through 1 to 7. Prices in the next line
    // cycle through 19.99 to 118.99, starting over at item 100.
    it->Quantity()->SetValue(i % 7 + 1);
    it->Price()->SetValue(19.99 + i % 100);
    it->Price()->currencyID()->set_USD();
    it->Condition()->set_Used();
    it->StartTime()->SetW3CValue("2024-01-05T10:20:30.250Z");
    it->Duration()->SetW3CValue("P7DT0S");
    it->Shipping()->Cost()->SetValue(4.5);
    it->Shipping()->Cost()->currencyID()->set_USD();
    it->Shipping()->Service()->SetValue("USPSPriority");
    it->Shipping()->Weight()->SetValue(0.25);
    // Each item carries three name and value pairs, Trait0 with "Value 0" up to Trait2 with "Value
    // 2", so arrays nested inside an array are exercised too.
    for (int k = 0; k < 3; ++k) {
      TFix_NameValueType* nv = it->Specifics()->New();
      nv->Name_()->SetValue("Trait" + std::to_string(k));
      nv->Value()->New()->SetValue("Value " + std::to_string(k));
    }
    it->Active()->SetValue(true);
    it->Tags()->New()->SetValue("pen");
    it->Tags()->New()->SetValue("vintage");
    it->Weight()->SetValue(0.15f);
    it->SellerRating()->SetValue(998877);
  }
  return req;
}

// Holds one tree and the document saved from it, so the read and write benchmarks work on the same
// content. The two initialising calls come first because building the tree already uses the
// schema's classes.
struct Fixture {
  std::string doc;
  std::unique_ptr<TFix_AddThingsRequest> tree;
  Fixture() {
    InitializeBaseUnit();
    FixtureSchema_Initialize();
    tree = BuildRequest(14500);
    TMemoryStream s;
    tree->SaveToStream(s, "AddThingsRequest", "urn:example:things");
    doc = s.ToString();
  }
};
// The fixture is built on the first call and then shared. Each benchmark calls this before its
// loop, so building 14,500 items stays out of the measured time.
const Fixture& F() {
  static Fixture f;
  return f;
}

// The stream is filled once before the loop. Each iteration makes a new request object and
// destroys it at the end of the body, so the time covers creating, filling and freeing the tree.
void BM_ReadIntoObjects(benchmark::State& state) {
  const std::string& doc = F().doc;
  TMemoryStream s;
  s.Assign(doc);
  for (auto _ : state) {
    auto req = TFix_AddThingsRequest::Make();
    // The stream serves every iteration, so it has to go back to the start instead of staying
    // where the last read left it.
    s.SetPosition(0);
    TORVOXml().XMLStreamToXWSDLObject(req.get(), s, nullptr);
    benchmark::DoNotOptimize(req.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["doc_MB"] = doc.size() / 1e6;
}
BENCHMARK(BM_ReadIntoObjects)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Libxml2SaxEmpty(benchmark::State& state) {
  const std::string& doc = F().doc;
  xmlSAXHandler sax{};
  // This mark tells libxml2 that the handler uses the SAX2 fields; without it the namespace-aware
  // element callbacks below would not be called.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                          const xmlChar**) {};
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  sax.characters = [](void*, const xmlChar*, int) {};
  for (auto _ : state) {
    xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    xmlCtxtUseOptions(ctx, XML_PARSE_NONET | XML_PARSE_NOENT * 0);
    // The whole document goes in as one chunk and the final 1 ends the input. The length is an
    // int, so the document has to stay below 2 GB.
    xmlParseChunk(ctx, doc.data(), static_cast<int>(doc.size()), 1);
    xmlFreeParserCtxt(ctx);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Libxml2SaxEmpty)->Unit(benchmark::kMillisecond)->MinTime(2);

// Both reads alternated in one loop, so that the ratio holds on a busy machine.
double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One complete pass, with the parser context created and freed inside, for a caller that does its
// own timing.
void SaxEmpty(const std::string& doc) {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                          const xmlChar**) {};
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  sax.characters = [](void*, const xmlChar*, int) {};
  xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  xmlParseChunk(ctx, doc.data(), static_cast<int>(doc.size()), 1);
  xmlFreeParserCtxt(ctx);
}

void BM_ReadThroughputRatio(benchmark::State& state) {
  const std::string& doc = F().doc;
  TMemoryStream s;
  s.Assign(doc);
  double ours = 0, sax = 0;
  for (auto _ : state) {
    double t0 = Seconds();
    auto req = TFix_AddThingsRequest::Make();
    s.SetPosition(0);
    TORVOXml().XMLStreamToXWSDLObject(req.get(), s, nullptr);
    double t1 = Seconds();
    req.reset();  // freeing is not part of the read
    SaxEmpty(doc);
    double t2 = Seconds();
    ours += t1 - t0;
    sax += t2 - t1;
  }
  // Throughput is bytes over time and both sides read the same bytes, so the times are divided the
  // other way round: a sax of 0.2 s and an ours of 0.4 s give 0.5.
  state.counters["ours_over_sax_throughput"] = sax / ours;
}
BENCHMARK(BM_ReadThroughputRatio)->Iterations(8)->Unit(benchmark::kMillisecond);

// Root name and namespace match those used for the fixture's document, so its size is the number
// of bytes written per iteration. The stream is new each time, so growing its memory counts as
// part of the write.
void BM_WriteTree(benchmark::State& state) {
  const auto& f = F();
  for (auto _ : state) {
    TMemoryStream s;
    f.tree->SaveToStream(s, "AddThingsRequest", "urn:example:things");
    benchmark::DoNotOptimize(s.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.doc.size()));
}
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond)->MinTime(2);

// libxml2 building the same element tree and serialising it.
void BuildDom(xmlNodePtr parent, const TXWSDLClass* obj, xmlNsPtr ns) {
  // Works by recursion over the runtime property list: the object's own value becomes text, then
  // each property becomes an attribute, a run of elements or one nested element.
  RTTIEntry e(obj, obj->getRTTIID());
  // xmlNodeAddContent takes raw text, so the '&' in the titles needs no escaping here. The content
  // argument of xmlNewChild would read it as the start of an entity reference, which is why the
  // calls below pass null there.
  if (auto* v = DynCast<TXWSDLType>(obj); v && !v->IsNull())
    xmlNodeAddContent(parent, BAD_CAST v->GetW3CValue().c_str());
  for (int i = 0; i < e->PropCnt; ++i) {
    auto* child = DynCast<TXWSDLClass>(TORVORTTICache::AsObject(e.get(), i, obj));
    // Properties that are not objects of this family, or that are null, leave no node behind.
    if (!child || child->IsNull()) continue;
    std::string_view name = TORVOXml::propNameToNodeName(e->PropList[i]->name);
    // The name comes back as a view, which need not end in a NUL, while libxml2 expects a C
    // string.
    std::string n(name);
    if (obj->PropertyIsAttribute(e->PropList[i]->name)) {
      xmlNewProp(parent, BAD_CAST n.c_str(), BAD_CAST static_cast<TXWSDLType*>(child)->GetW3CValue().c_str());
    } else if (auto* list = DynCast<TXWSDLArray>(child)) {
      // The array gets no element of its own; each entry becomes one under the property's name, so
      // an item's two Tags entries give two sibling elements.
      for (int32_t k = 0; k < list->Count(); ++k) BuildDom(xmlNewChild(parent, ns, BAD_CAST n.c_str(), nullptr), list->Get(k), ns);
    } else {
      BuildDom(xmlNewChild(parent, ns, BAD_CAST n.c_str(), nullptr), child, ns);
    }
  }
}

// The time includes walking the properties and turning each value into text, as well as libxml2's
// own work. The rate is based on the size of the fixture's document, not of libxml2's output, so
// it compares directly with BM_WriteTree.
void BM_Libxml2BuildAndSerialise(benchmark::State& state) {
  const auto& f = F();
  for (auto _ : state) {
    xmlDocPtr d = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "AddThingsRequest");
    xmlDocSetRootElement(d, root);
    // A null prefix declares the default namespace on the root. The children share this pointer,
    // so none of them repeats the declaration.
    xmlNsPtr ns = xmlNewNs(root, BAD_CAST "urn:example:things", nullptr);
    BuildDom(root, f.tree.get(), ns);
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(d, &out, &size, "UTF-8");
    benchmark::DoNotOptimize(out);
    // The dump allocates its buffer through libxml2, so xmlFree must release it; xmlFreeDoc then
    // frees the nodes and the namespace with the document.
    xmlFree(out);
    xmlFreeDoc(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.doc.size()));
}
BENCHMARK(BM_Libxml2BuildAndSerialise)->Unit(benchmark::kMillisecond)->MinTime(2);

// Peak memory of reading the document into objects, per document byte.
void BM_ReadPeakMemory(benchmark::State& state) {
  const std::string& doc = F().doc;
  double perByte = 0;
  for (auto _ : state) {
    // The fixture already exists at this point, so its building is not counted. The figure is the
    // growth of malloc's in-use bytes plus the live region bytes, taken again while the stream and
    // the tree are still in scope.
    size_t before = mallinfo2().uordblks + MemoryRegion::LiveBytes();
    TMemoryStream s;
    s.Assign(doc);
    auto req = TFix_AddThingsRequest::Make();
    TORVOXml().XMLStreamToXWSDLObject(req.get(), s, nullptr);
    size_t after = mallinfo2().uordblks + MemoryRegion::LiveBytes();
    perByte = static_cast<double>(after - before) / static_cast<double>(doc.size());
  }
  state.counters["bytes_per_doc_byte"] = perByte;
}
BENCHMARK(BM_ReadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The standard main knows nothing of the engine, so the initialising calls are left to the
// fixture's constructor, which runs when the first benchmark asks for it.
BENCHMARK_MAIN();
