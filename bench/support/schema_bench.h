// The read and write figures of the XML engine on schema trees, shared by the benchmarks of the
// fixture schema and of the services:
//  - a read (a new root, the document read into it) beside libxml2 SAX with empty callbacks and
//    pugixml's DOM on the same bytes, each side timing its parse alone; freeing the tree is a
//    figure of its own;
//  - a write (SaveToStream) beside libxml2 building an equivalent DOM and serialising it, and
//    beside pugixml saving an equivalent DOM built beforehand (the save alone is timed, into a
//    string, as ours goes into a memory stream);
//  - every figure after 1 cycle and after 300 more (a cycle is one read and free, or one write of
//    ours): the counters end in _1 and _300.
#pragma once

#include <benchmark/benchmark.h>
#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/measure.h"
#include "bench/support/xml_reference.h"

namespace orvo::bench {

inline constexpr int kCycles = 300;
inline constexpr int kRounds = 9;

// ---- reading -----------------------------------------------------------------------------------

using ReadFn = std::function<std::unique_ptr<TXWSDLClass>()>;

// Medians of alternated rounds, in seconds: our read, the freeing of its tree, libxml2 SAX, pugixml.
struct ReadTimes {
  double read, free, sax, pugi;
};

inline ReadTimes MeasureRead(std::string_view doc, const ReadFn& read) {
  const Series m = Alternate(kRounds, 4,
                             {[&](Series& out) {
                                const double t0 = Now();
                                std::unique_ptr<TXWSDLClass> obj = read();
                                const double t1 = Now();
                                obj.reset();
                                const double t2 = Now();
                                out.samples[0].push_back(t1 - t0);
                                out.samples[1].push_back(t2 - t1);
                              },
                              [&](Series& out) {
                                const double t0 = Now();
                                SaxEmpty(doc);
                                out.samples[2].push_back(Now() - t0);
                              },
                              [&](Series& out) {
                                // Our read takes a memory stream's bytes in place: no copy on
                                // either side.
                                std::string bytes(doc);
                                pugi::xml_document d;
                                const double t0 = Now();
                                PugiParseInPlace(bytes, d);
                                out.samples[3].push_back(Now() - t0);
                              }});
  return {m.Median(0), m.Median(1), m.Median(2), m.Median(3)};
}

inline void ReportRead(benchmark::State& state, size_t docBytes, const ReadTimes& t, const char* suffix) {
  const double mb = static_cast<double>(docBytes) / 1e6;
  auto put = [&](const char* name, double v) { state.counters[std::string(name) + suffix] = v; };
  put("ours_MBps", mb / t.read);
  put("sax_MBps", mb / t.sax);
  put("pugixml_MBps", mb / t.pugi);
  put("read_over_sax", t.sax / t.read);
  put("read_over_pugixml", t.pugi / t.read);
  put("free_over_read", t.free / t.read);
}

// The read figures of one document: after the first cycle, and after 300 more.
inline void RunRead(benchmark::State& state, std::string_view doc, const ReadFn& read) {
  ReadTimes first{}, steady{};
  for (auto _ : state) {
    read().reset();  // the first cycle
    first = MeasureRead(doc, read);
    for (int k = 0; k < kCycles; ++k) read().reset();
    steady = MeasureRead(doc, read);
    state.SetIterationTime(steady.read);
  }
  ReportRead(state, doc.size(), first, "_1");
  ReportRead(state, doc.size(), steady, "_300");
  // How much slower a read is after 300 cycles, and the same beside libxml2's own change between
  // the two windows (the machine's load moves both).
  state.counters["read_300_over_1"] = steady.read / first.read;
  state.counters["read_300_over_1_beside_sax"] = (steady.read / first.read) / (steady.sax / first.sax);
  state.counters["doc_KB"] = static_cast<double>(doc.size()) / 1024;
}

// A tree read from `s` (from its start) into a new object of `cls`.
inline std::unique_ptr<TXWSDLClass> ReadTree(const ClassInfo& cls, TMemoryStream& s) {
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(cls, nullptr));
  s.SetPosition(0);
  TORVOXml().XMLStreamToXWSDLObject(obj.get(), s, nullptr);
  return obj;
}

// Whether a new object of `cls` reads `doc` whole (a grown benchmark document keeps only items
// its reader takes).
inline bool ReadsWhole(const ClassInfo& cls, const std::string& doc) {
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(cls, nullptr));
  TMemoryStream s;
  s.Assign(doc);
  try {
    TORVOXml().XMLStreamToXWSDLObject(obj.get(), s, nullptr);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The objects a tree holds as walkers that only look see it: the object, the children built so
// far (those left as an accessor built them aside) and every list item.
inline int BuiltObjects(const TXWSDLClass* obj) {
  int n = 1;
  if (auto* list = DynCast<TXWSDLArray>(obj))
    for (int32_t k = 0; k < list->Count(); ++k) n += BuiltObjects(list->Get(k));
  for (const PropInfo* p : CollectObjectProps(obj->ClassType()))
    if (p->type->Has(kClassSchema))
      if (const TXWSDLClass* child = TXWSDLClass::BuiltChild(obj, *p)) n += BuiltObjects(child);
  return n;
}

// ---- writing -----------------------------------------------------------------------------------

// The element tree of a schema object as the writer lays it out, in plain data: what libxml2 is
// given to build its DOM from.
struct PlainNode {
  std::string name;
  std::string text;
  bool hasText = false;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<PlainNode> children;
};

inline void ToPlain(const TXWSDLClass* obj, PlainNode& out) {
  if (auto* v = DynCast<TXWSDLType>(obj); v && !v->IsNull()) {
    out.text = v->GetW3CValue();
    out.hasText = true;
  }
  for (const PropInfo* p : CollectObjectProps(obj->ClassType())) {
    if (!p->type->Has(kClassSchema)) continue;
    const TXWSDLClass* child = TXWSDLClass::BuiltChild(obj, *p);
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
      out.attributes.emplace_back(name, static_cast<const TXWSDLType*>(child)->GetW3CValue());
    } else {
      PlainNode& el = out.children.emplace_back();
      el.name = name;
      ToPlain(child, el);
    }
  }
}

// Below an unqualified root every child of the root declares the namespace, as the writer does.
inline void BuildDom(xmlNode* parent, const PlainNode& n, xmlNs* ns, const std::string& uri) {
  for (const auto& [name, value] : n.attributes) xmlNewProp(parent, BAD_CAST name.c_str(), BAD_CAST value.c_str());
  if (n.hasText && !n.text.empty()) xmlNodeAddContent(parent, BAD_CAST n.text.c_str());
  for (const PlainNode& c : n.children) {
    xmlNode* el = xmlNewChild(parent, ns, BAD_CAST c.name.c_str(), nullptr);
    xmlNs* own = ns;
    if (!ns) {
      own = xmlNewNs(el, BAD_CAST uri.c_str(), nullptr);
      xmlSetNs(el, own);
    }
    BuildDom(el, c, own, uri);
  }
}

// libxml2 building the DOM of `root` (content in namespace `uri`) and serialising it; `use` sees
// the serialised bytes before they are freed.
template <class Use>
void Libxml2Write(const PlainNode& root, const std::string& uri, Use&& use) {
  xmlDoc* d = xmlNewDoc(BAD_CAST "1.0");
  xmlNode* r = xmlNewNode(nullptr, BAD_CAST root.name.c_str());
  xmlDocSetRootElement(d, r);
  BuildDom(r, root, nullptr, uri);
  xmlChar* buf = nullptr;
  int len = 0;
  xmlDocDumpMemoryEnc(d, &buf, &len, "UTF-8");
  use(std::string_view(reinterpret_cast<char*>(buf), static_cast<size_t>(len)));
  xmlFree(buf);
  xmlFreeDoc(d);
}

// pugixml's DOM of `root` (content in namespace `uri`) as the writer lays it out: the declaration
// the writer writes, and below an unqualified root every child of the root declaring the
// namespace before its attributes.
inline void BuildPugi(pugi::xml_node parent, const PlainNode& n, bool declare, const std::string& uri) {
  for (const auto& [name, value] : n.attributes) parent.append_attribute(name.c_str()).set_value(value.c_str());
  if (n.hasText && !n.text.empty()) parent.append_child(pugi::node_pcdata).set_value(n.text.c_str());
  for (const PlainNode& c : n.children) {
    pugi::xml_node el = parent.append_child(c.name.c_str());
    if (declare) el.append_attribute("xmlns").set_value(uri.c_str());
    BuildPugi(el, c, false, uri);
  }
}
inline void BuildPugiDocument(pugi::xml_document& d, const PlainNode& root, const std::string& uri) {
  pugi::xml_node decl = d.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  decl.append_attribute("standalone").set_value("yes");
  BuildPugi(d.append_child(root.name.c_str()), root, true, uri);
}

// pugixml's save of a DOM into a string, with the output form of ours (no indentation, no
// added declaration).
inline std::string PugiSave(const pugi::xml_document& d) {
  struct ToString : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
  } w;
  d.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(w.out);
}

struct WriteCase {
  std::string name;
  std::string root;
  std::string ns;
  std::unique_ptr<TXWSDLClass> tree;
  PlainNode plain;
  pugi::xml_document pugi;  // the equivalent DOM of the pugixml reference
  size_t bytes = 0;
  bool sameText = false;
  bool pugiSameText = false;

  std::string Ours() const {
    TMemoryStream s;
    tree->SaveToStream(s, root, ns);
    return s.ToString();
  }
  std::string Reference() const {
    std::string s;
    Libxml2Write(plain, ns, [&](std::string_view bytes) { s = bytes; });
    return s;
  }

  // Takes the reference's data from the tree and checks that both sides write the same document.
  void Prepare() {
    plain = {};
    plain.name = root;
    ToPlain(tree.get(), plain);
    const std::string ours = Ours();
    bytes = ours.size();
    auto body = [&](std::string t) {  // declaration and line ends aside
      t.erase(0, t.find("<" + root));
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      return t;
    };
    sameText = body(ours) == body(Reference());
    pugi.reset();
    BuildPugiDocument(pugi, plain, ns);
    pugiSameText = ours == PugiSave(pugi);
  }
};

// Medians of alternated rounds, in seconds: our write beside libxml2's, and our write beside
// pugixml's save. Each pair alternates on its own, so that each side follows the other as often
// (a step that always ran after libxml2 freed its DOM would meet another heap).
struct WriteTimes {
  double ours, ref, oursBesidePugi, pugi;
};

inline WriteTimes MeasureWrite(const WriteCase& w) {
  const Step ours = [&](Series& out) {
    const double t0 = Now();
    {
      TMemoryStream s;
      w.tree->SaveToStream(s, w.root, w.ns);
      benchmark::DoNotOptimize(s.Memory());
    }
    out.samples[0].push_back(Now() - t0);
  };
  const Series m = Alternate(kRounds, 2,
                             {ours, [&](Series& out) {
                                // No copy of the document: our side makes none either.
                                const double t0 = Now();
                                Libxml2Write(w.plain, w.ns,
                                             [](std::string_view b) { benchmark::DoNotOptimize(b.data()); });
                                out.samples[1].push_back(Now() - t0);
                              }});
  const Series p = Alternate(kRounds, 2,
                             {ours, [&](Series& out) {
                                const double t0 = Now();
                                {
                                  const std::string s = PugiSave(w.pugi);
                                  benchmark::DoNotOptimize(s.data());
                                }
                                out.samples[1].push_back(Now() - t0);
                              }});
  return {m.Median(0), m.Median(1), p.Median(0), p.Median(1)};
}

// The write figures of one tree; `kept` switches the allocator to keeping freed memory (for the
// rest of the process: those benchmarks come last).
inline void RunWrite(benchmark::State& state, const WriteCase& w, bool kept) {
  if (kept && !KeepFreedMemory()) state.SkipWithError("the allocator setting was refused");
  state.SetLabel(w.name + (kept ? ", freed memory kept" : ", allocator defaults"));
  WriteTimes first{}, steady{};
  for (auto _ : state) {
    w.Ours();  // the first cycle
    first = MeasureWrite(w);
    for (int k = 0; k < kCycles; ++k) w.Ours();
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
  state.counters["pugixml_MBps_1"] = mb / first.pugi;
  state.counters["ours_over_pugixml_1"] = first.pugi / first.oursBesidePugi;
  state.counters["pugixml_MBps_300"] = mb / steady.pugi;
  state.counters["ours_over_pugixml_300"] = steady.pugi / steady.oursBesidePugi;
  state.counters["same_text"] = w.sameText ? 1 : 0;
  state.counters["pugixml_same_text"] = w.pugiSameText ? 1 : 0;
}

// Registers the write benchmarks of every case, with the allocator's defaults first.
inline void RegisterWrites(std::vector<WriteCase>& cases) {
  for (int kept = 0; kept < 2; ++kept)
    for (size_t i = 0; i < cases.size(); ++i)
      benchmark::RegisterBenchmark("BM_Write", [&cases, i, kept](benchmark::State& s) { RunWrite(s, cases[i], kept); })
          ->Args({static_cast<int64_t>(i), kept})
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
}

// In a fresh process started by RunFreshProcess: the peak resident bytes a read of `file` adds,
// per document byte, for "ours" (into a new object of `cls`) or "pugixml"; printed.
inline int PeakMain(const std::string& kind, const ClassInfo& cls, const std::string& file) {
  double perByte = -1;
  if (kind == "ours") {
    TMemoryStream s;
    s.LoadFromFile(file);
    std::unique_ptr<TXWSDLClass> obj;
    perByte = PeakPerDocByte(static_cast<size_t>(s.Size()), [&] { obj = ReadTree(cls, s); });
  } else if (kind == "pugixml") {
    const std::string doc = ReadFile(file);
    pugi::xml_document d;
    perByte = PeakPerDocByte(doc.size(), [&] { PugiParse(doc, d); });
  }
  std::printf("%.4f\n", perByte);
  return perByte < 0 ? 2 : 0;
}

}  // namespace orvo::bench
