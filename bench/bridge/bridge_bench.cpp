// The bridge's hot paths: one primary-route call end to end, and a large page-channel send.
#include <benchmark/benchmark.h>

#include "bridge/channel.hpp"
#include "bridge/channel_queue.hpp"
#include "bridge/primary_request.hpp"
#include "context/application_context.hpp"
#include "host/headless/headless_backend.hpp"
#include "shell/routes.hpp"
#include "shell/shell.hpp"

namespace {

using namespace tessary;

// Times a call through the primary route, the parsing step of that route by itself, and a 1 MiB
// send on a page channel. The first two use the same request, so subtracting one from the other
// leaves the cost of dispatch and reply. This key goes both to the Shell and into the request's
// header; the two must stay equal for the call to be answered.
constexpr const char* kKey = "abcdefghij0123456789";

// Stands in for the window module: answers the granted "title" at once.
class TitleModule : public CommandModule {
 public:
  std::string_view name() const override { return "window"; }
  bool handle(Invocation& inv) override {
    if (inv.command != "title") return false;
    inv.reply.ok("Tessary");
    return true;
  }
};

HttpRequest title_request() {
  // A 100-byte JSON body.
  std::string body = R"({"label":"main","options":{"note":")";
  // The opening text is 35 bytes and the closing one 3, so 62 fillers bring the body to exactly
  // 100.
  body += std::string(100 - body.size() - 3, 'x');
  body += R"("}})";
  // The path is plugin:window|title percent-encoded, with %3A for the colon and %7C for the bar.
  return {"POST",
          "http://ipc.localhost/plugin%3Awindow%7Ctitle",
          {{"Content-Type", "application/json"},
           {"Shell-Invoke-Key", kKey},
           {"Origin", "http://shell.localhost"},
           {"Shell-Callback", "3735928559"},
           {"Shell-Error", "3405691582"}},
          Bytes(body.begin(), body.end())};
}

void BM_PrimaryRouteGrantedCall(benchmark::State& state) {
  host::HeadlessBackend backend;
  auto context = std::make_shared<ApplicationContext>(build_application_context());
  Shell shell(context, backend, kKey, "");
  shell.register_module(std::make_unique<TitleModule>());
  shell.create_window(context->config.app.windows.at(0));
  backend.run_pending();
  const HttpRequest request = title_request();
  int status = 0;
  for (auto _ : state) {
    bridge::handle_primary_request(shell, "main", request,
                                   [&](HttpResponse r) { status = r.status; });
    benchmark::DoNotOptimize(status);
  }
  // Checked once, outside the timing. The status starts at 0, so a callback that never ran fails
  // here too.
  if (status != 200) state.SkipWithError("call was not answered with 200");
}
BENCHMARK(BM_PrimaryRouteGrantedCall);

void BM_PrimaryRequestChecksOnly(benchmark::State& state) {
  const HttpRequest request = title_request();
  for (auto _ : state) {
    auto parsed = bridge::parse_primary_request(request);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_PrimaryRequestChecksOnly);

void BM_PageChannelRawSend1MiB(benchmark::State& state) {
  bridge::ChannelQueue queue;
  std::size_t script_bytes = 0;
  bridge::ChannelTarget target{
      [&](std::string s) { script_bytes += s.size(); }, &queue, "main\nhttp://shell.localhost", {}};
  bridge::PageChannel channel(target, 1);
  const Bytes data(1 << 20, 0x5A);
  std::uint32_t data_id = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The send consumes its buffer, so each iteration needs a fresh copy, made while the timer is
    // stopped.
    Bytes copy = data;
    state.ResumeTiming();
    channel.send_raw(std::move(copy));
    // Takes the sent bytes back out untimed, so the queue does not grow by 1 MiB per iteration.
    // The count relies on ids starting at 0 and rising by one per send.
    state.PauseTiming();
    (void)queue.take(data_id++, target.owner);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
  benchmark::DoNotOptimize(script_bytes);
}
BENCHMARK(BM_PageChannelRawSend1MiB);

}  // namespace
