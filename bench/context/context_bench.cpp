// Start-up and local-origin costs: building the whole context, and answering "/" (decompress,
// detect the type, build the headers).
#include <benchmark/benchmark.h>

#include "context/application_context.hpp"

namespace tessary {
namespace {

// Times three pieces of work, each producing its result afresh in every iteration: the whole
// context, the answer to a request for the root page, and a window definition read from JSON. The
// latter two prepare their input before the loop.
void BM_BuildApplicationContext(benchmark::State& state) {
  for (auto _ : state) {
    ApplicationContext ctx = build_application_context();
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_BuildApplicationContext)->Unit(benchmark::kMicrosecond);

void BM_AnswerLocalRoot(benchmark::State& state) {
  // Built once, so the loop times only the answering and not the making of the table.
  const AssetTable assets = embedded_assets();
  for (auto _ : state) {
    HttpResponse r = answer_local_request(assets, "http://shell.localhost/",
                                          "http://shell.localhost", "https://app.tsy.io");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AnswerLocalRoot)->Unit(benchmark::kMicrosecond);

void BM_ParseWindowDefinition(benchmark::State& state) {
  // Already parsed here, so the loop measures the conversion to a WindowDefinition without the
  // JSON parser.
  const Json object =
      Json::parse(R"({"label":"second","url":"https://example.com/","width":1024,"height":768,)"
                  R"("min-width":400,"center":true,"title":"Second","theme":"dark"})");
  for (auto _ : state) {
    WindowDefinition d = window_definition_from_json(object);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_ParseWindowDefinition)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessary
