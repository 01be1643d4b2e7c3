// Grant lookups and whole gate decisions. Goals: a lookup under 100 ns, the gate under 1 us.
#include <benchmark/benchmark.h>

#include "access/authority.hpp"
#include "access/gate.hpp"

namespace tessary::access {
namespace {

// Times the authority's lookups alone and then the gate built over them, so that comparing the two
// shows what the gate adds. The lookup and gate cases share one default authority, built by
// whichever call comes first and kept for the rest of the process. Each case prepares its origin,
// URL or gate before the loop and repeats one question inside it, handing the answer to
// DoNotOptimize so that the call is not dropped as unused.
const std::shared_ptr<const AccessAuthority>& authority() {
  static const auto instance = build_default_authority();
  return instance;
}

void BM_LookupGranted(benchmark::State& state) {
  const OriginView origin{CallOrigin::Kind::Local, {}, nullptr};
  for (auto _ : state) {
    auto match = authority()->lookup("plugin:window|title", "main", "main", origin);
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_LookupGranted);

// Same arguments as BM_LookupGranted except the origin, so a difference in time comes from how the
// origin is handled.
void BM_LookupRefusedRemote(benchmark::State& state) {
  const OriginView origin{CallOrigin::Kind::Remote, "https://app.tsy.io/", nullptr};
  for (auto _ : state) {
    auto match = authority()->lookup("plugin:window|title", "main", "main", origin);
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_LookupRefusedRemote);

// Local origin again; only the command differs from BM_LookupGranted.
void BM_LookupMissingKey(benchmark::State& state) {
  const OriginView origin{CallOrigin::Kind::Local, {}, nullptr};
  for (auto _ : state) {
    auto match = authority()->lookup("plugin:window|set_title", "main", "main", origin);
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_LookupMissingKey);

// The answer as the interface hands it out: copies of the matching entries.
void BM_CheckAccessGranted(benchmark::State& state) {
  const CallOrigin origin{CallOrigin::Kind::Local, ""};
  for (auto _ : state) {
    auto entries = authority()->check_access("plugin:window|title", "main", "main", origin);
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_CheckAccessGranted);

void BM_ClassifyOrigin(benchmark::State& state) {
  const OriginClassifier classifier{LocalOriginForm{}};
  // Chosen before the loop so that building the string is not timed: argument 0 takes the
  // localhost URL, 1 the https one, reported as remote:0 and remote:1.
  const std::string url = state.range(0) == 0 ? "http://shell.localhost/index.html"
                                              : "https://app.tsy.io/workspace/42?tab=files";
  for (auto _ : state) benchmark::DoNotOptimize(classifier.is_local(url));
}
BENCHMARK(BM_ClassifyOrigin)->Arg(0)->Arg(1)->ArgNames({"remote"});

// The whole gate: split and classify the URL, lock, look up, decide, build the outcome.
void BM_GateGrantedLocal(benchmark::State& state) {
  const Gate gate(authority(), LocalOriginForm{});
  for (auto _ : state) {
    auto outcome = gate.check("plugin:window|title", "main", "main", "http://shell.localhost/");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_GateGrantedLocal);

void BM_GateRefusedRemote(benchmark::State& state) {
  const Gate gate(authority(), LocalOriginForm{});
  for (auto _ : state) {
    auto outcome =
        gate.check("plugin:window|title", "main", "main", "https://app.tsy.io/workspace/42");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_GateRefusedRemote);

// Puts BM_GateRefusedRemote's question to allows instead of check, so the gap between them is the
// cost of the fuller outcome.
void BM_GateDecisionOnly(benchmark::State& state) {
  const Gate gate(authority(), LocalOriginForm{});
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        gate.allows("plugin:window|title", "main", "main", "https://app.tsy.io/workspace/42"));
  }
}
BENCHMARK(BM_GateDecisionOnly);

}  // namespace
}  // namespace tessary::access
