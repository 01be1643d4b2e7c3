// What one hostile ipc request costs the shell: the growth of the process's peak resident memory
// (its high-water mark, from getrusage) and the time the handling thread spends, each case in a
// process of its own so that no case inherits another's peak. Prints a table; no target is
// asserted here.
//
// The hostile body is the one a page can send at no cost to itself: JSON text of empty objects
// ("[{},{},...]"), the form that costs the most memory once parsed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "bridge/request_body.hpp"
#include "context/application_context.hpp"
#include "host/headless/headless_backend.hpp"
#include "shell/routes.hpp"
#include "shell/shell.hpp"

namespace {

using namespace tessary;

constexpr const char* kKey = "abcdefghij0123456789";
constexpr std::size_t kHostileSize = 64u * 1000 * 1000;  // the 64 MB of the reported attack

// "[{},{},...,{}]" of at most `size` bytes: n objects take 3n + 1 bytes.
std::size_t hostile_size(std::size_t size) {
  return (size - 1) / 3 * 3 + 1;
}

std::uint8_t hostile_byte(std::size_t i, std::size_t size) {
  if (i == 0) return '[';
  if (i == size - 1) return ']';
  return static_cast<std::uint8_t>("{},"[(i - 1) % 3]);
}

Bytes hostile_body(std::size_t size) {
  size = hostile_size(size);
  Bytes body(size);
  for (std::size_t i = 0; i < size; ++i) body[i] = hostile_byte(i, size);
  return body;
}

// The hostile body generated as it is read, as an engine's stream hands it out: nothing of it is
// in this process until the shell reads it.
bridge::BodyStream hostile_stream(std::size_t size) {
  size = hostile_size(size);
  return [size, offset = std::size_t{0}](std::uint8_t* buffer, std::size_t capacity) mutable {
    const std::size_t n = std::min(capacity, size - offset);
    for (std::size_t k = 0; k < n; ++k) buffer[k] = hostile_byte(offset + k, size);
    offset += n;
    return bridge::StreamRead{n, offset == size, false};
  };
}

HttpRequest post(const char* key, const char* type) {
  return {"POST",
          "http://ipc.localhost/plugin%3Awindow%7Ctitle",
          {{"Content-Type", type},
           {"Shell-Invoke-Key", key},
           {"Origin", "https://app.tsy.io"},
           {"Shell-Callback", "1"},
           {"Shell-Error", "2"}},
          {}};
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Measured {
  long peak_growth_kib = 0;
  double ms = 0;
  int status = 0;  // the answer's status; 0 for none
};

// Runs `prepare` (not measured) and then `handle` in a child process; `handle` returns the status.
Measured in_child(const std::function<std::function<int()>()>& prepare) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::function<int()> handle = prepare();
    const long before = peak_kib();
    const auto start = std::chrono::steady_clock::now();
    const int status = handle();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    Measured m{peak_kib() - before, took.count(), status};
    (void)!write(fds[1], &m, sizeof m);
    _exit(0);
  }
  close(fds[1]);
  Measured m{};
  (void)!read(fds[0], &m, sizeof m);
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return m;
}

// A shell on the headless backend with its main window, as the hosts have it.
struct RunningShell {
  RunningShell() {
    context = std::make_shared<ApplicationContext>(build_application_context());
    shell = std::make_unique<Shell>(context, backend, kKey, "");
    shell->create_window(context->config.app.windows.at(0));
    backend.run_pending();
  }
  int send(HttpRequest request, const bridge::BodyStream* body) {
    int status = 0;
    auto respond = [&](HttpResponse r) { status = r.status; };
    if (body) {
      bridge::handle_primary_request(*shell, "main", std::move(request), *body, respond);
    } else {
      bridge::handle_primary_request(*shell, "main", std::move(request), respond);
    }
    backend.run_pending();
    return status;
  }
  host::HeadlessBackend backend;
  std::shared_ptr<ApplicationContext> context;
  std::unique_ptr<Shell> shell;
};

struct Case {
  const char* name;
  const char* key;
  const char* type;
  std::size_t size;
  bool streamed;  // read from a stream (the desktop hosts) or handed over whole (the pipe host)
};

}  // namespace

int main() {
  const Case cases[] = {
      {"wrong key, 64 MB JSON, streamed", "00000000000000000000", "application/json", kHostileSize,
       true},
      {"wrong key, 64 MB JSON, whole", "00000000000000000000", "application/json", kHostileSize,
       false},
      {"right key, 64 MB JSON, streamed", kKey, "application/json", kHostileSize, true},
      {"right key, JSON at the limit, streamed", kKey, "application/json", bridge::kMaxJsonBody,
       true},
      {"right key, 64 MB raw, streamed", kKey, "application/octet-stream", kHostileSize, true},
  };
  std::printf("%-42s %10s %14s %10s\n", "case", "status", "peak growth", "time");
  for (const Case& c : cases) {
    const Measured m = in_child([&c]() -> std::function<int()> {
      auto shell = std::make_shared<RunningShell>();
      if (c.streamed) {
        auto body = std::make_shared<bridge::BodyStream>(hostile_stream(c.size));
        return [shell, body, &c] { return shell->send(post(c.key, c.type), body.get()); };
      }
      auto request = std::make_shared<HttpRequest>(post(c.key, c.type));
      request->body = hostile_body(c.size);
      return [shell, request] { return shell->send(std::move(*request), nullptr); };
    });
    std::printf("%-42s %10d %10.1f MiB %7.0f ms\n", c.name, m.status,
                static_cast<double>(m.peak_growth_kib) / 1024.0, m.ms);
  }
  // For comparison, what parsing the hostile body whole costs: what every host paid before the
  // key and the bound were checked first.
  const Measured parsed = in_child([]() -> std::function<int()> {
    auto body = std::make_shared<Bytes>(hostile_body(kHostileSize));
    return [body] {
      const Json value = Json::parse(body->begin(), body->end());
      return static_cast<int>(value.size() > 0);
    };
  });
  std::printf("%-42s %10s %10.1f MiB %7.0f ms\n", "unbounded parse of the 64 MB JSON", "-",
              static_cast<double>(parsed.peak_growth_kib) / 1024.0, parsed.ms);
  return 0;
}
