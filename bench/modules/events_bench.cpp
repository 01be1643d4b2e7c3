// Event delivery and listener-table throughput.
//   BM_Emit/<listeners>/<web views>: one emit to that many listeners spread over that many web
//   views; "per_script" is the time per delivery script built (one per web view with listeners).
//   BM_ListenUnlisten: one listen plus one unlisten per iteration, from 1 and 2 threads sharing
//   one table.
#include <benchmark/benchmark.h>

#include <atomic>

#include "shell/event_hub.hpp"

namespace {

using tessary::Json;
using tessary::bridge::EventHub;
using tessary::bridge::ListenerTarget;

void BM_Emit(benchmark::State& state) {
  const auto listeners = static_cast<int>(state.range(0));
  const auto webviews = static_cast<int>(state.range(1));
  std::size_t scripts = 0;
  std::size_t bytes = 0;
  EventHub hub([&](const std::string&, std::string script) {
    ++scripts;
    bytes += script.size();
  });
  for (int i = 0; i < listeners; ++i) {
    const std::string label = "view" + std::to_string(i % webviews);
    hub.listen(label, "shell://resize", {ListenerTarget::Kind::Window, "main"}, 1);
  }
  const Json payload = {{"width", 1440}, {"height", 900}};
  scripts = 0;
  for (auto _ : state) hub.emit_to_window("main", "shell://resize", payload);
  // Seconds per delivery script built (the emit's cost spread over its scripts).
  state.counters["per_script"] = benchmark::Counter(
      static_cast<double>(scripts), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["script_bytes"] = static_cast<double>(bytes) / static_cast<double>(scripts);
}
BENCHMARK(BM_Emit)->ArgsProduct({{1, 10, 100}, {1, 10}});

EventHub& shared_hub() {
  static EventHub hub([](const std::string&, std::string) {});
  return hub;
}

void BM_ListenUnlisten(benchmark::State& state) {
  EventHub& hub = shared_hub();
  const std::string label = "view" + std::to_string(state.thread_index());
  for (auto _ : state) {
    const auto id = hub.listen(label, "tick", {ListenerTarget::Kind::Any, ""}, 1);
    hub.unlisten("tick", id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListenUnlisten)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
