// A complete call over loopback beside the sum of its parts measured alone in the same run:
// writing the request (its document and header lines, as the client writes them), the
// transport's round trip with that body, and parsing the answer. Reported as call_us, parts_us,
// call_over_parts, write_us, transport_us and parse_us.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <orvo/base/engine/ebay.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/measure.h"

namespace orvo::bench {

// The counters of a call beside its parts, from their times summed over the iterations (seconds):
// call_us, parts_us (the parts together), call_over_parts and <part>_us for each part.
inline void ReportCallVersusParts(benchmark::State& state, double call,
                                  std::initializer_list<std::pair<const char*, double>> parts) {
  double n = static_cast<double>(state.iterations());
  double sum = 0;
  for (const auto& [name, seconds] : parts) sum += seconds;
  state.counters["call_us"] = call / n * 1e6;
  state.counters["parts_us"] = sum / n * 1e6;
  state.counters["call_over_parts"] = call / sum;
  for (const auto& [name, seconds] : parts) state.counters[std::string(name) + "_us"] = seconds / n * 1e6;
}

// The loop of the benchmark on `component`, which has made its transport (a first call). The
// parts go through a transport of the same class of their own: `write(xml, mime, headers)`
// writes the request document and the header lines, the round trip posts it to `url()`, and the
// parse reads `answerText` into `response`.
template <class Component, class Url, class Write>
void MeasureCallVersusParts(benchmark::State& state, Component& component, Url&& url, std::string_view answerText,
                            TXWSDLClass& response, Write&& write) {
  auto* layer = static_cast<TeBayHTTPLayer*>(ClassRegistry::Get(component.HTTP()->LayerClassName()).create(nullptr));
  std::unique_ptr<TeBayHTTPLayer> layerOwner(layer);
  TMemoryStream answer;
  answer.Assign(answerText);
  double call = 0;
  double parts[3] = {};  // writing, the round trip, parsing
  for (auto _ : state) {
    double start = Now();
    bool ok = component.Call();
    double ends[4];  // of the call and of each part
    ends[0] = Now();
    {
      TMemoryStream xml, mime;
      write(xml, mime, layer->getRequestHeaderList());
      ends[1] = Now();
      layer->getRequestStream().LoadFromStream(xml);
      TORVOError err;
      layer->Call(url(), "POST", true, 180, 1, err, nullptr);
    }  // the request's streams are freed within the round trip, as the call frees its own
    ends[2] = Now();
    answer.SetPosition(0);
    TORVOXml().XMLStreamToXWSDLObject(&response, answer, nullptr);
    ends[3] = Now();
    if (!ok) state.SkipWithError(component.Error().EStr.c_str());
    call += ends[0] - start;
    for (int i = 0; i < 3; ++i) parts[i] += ends[i + 1] - ends[i];
  }
  ReportCallVersusParts(state, call, {{"write", parts[0]}, {"transport", parts[1]}, {"parse", parts[2]}});
}

}  // namespace orvo::bench
