// What one hostile call costs the shell, on the ipc route and on the message route: the growth of
// the process's peak resident memory (its high-water mark, from getrusage) and the time the
// handling thread spends, each case in a process of its own so that no case inherits another's
// peak. Prints a table; no target is asserted here.
//
// The hostile body is the one a page can send at no cost to itself: JSON text of empty objects
// ("[{},{},...]"), the form that costs the most memory once parsed. "Refused" calls carry the
// right key from a remote page, which every page can do: only the access rules stop them.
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
#include "modules/path_module.hpp"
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

constexpr const char* kRemote = "https://app.tsy.io";
constexpr const char* kLocal = "http://shell.localhost";

HttpRequest post(const char* key, const char* type, const char* origin) {
  return {"POST",
          "http://ipc.localhost/plugin%3Apath%7Cjoin",
          {{"Content-Type", type},
           {"Shell-Invoke-Key", key},
           {"Origin", origin},
           {"Shell-Callback", "1"},
           {"Shell-Error", "2"}},
          {}};
}

// A message-channel call whose payload is the hostile text; without the key when `key` is null.
std::string hostile_message(const char* key, std::size_t size) {
  const Bytes body = hostile_body(size);
  std::string text = "{";
  if (key) text += std::string(R"("__SHELL_INVOKE_KEY__":")") + key + "\",";
  text += R"("cmd":"plugin:path|join","callback":1,"error":2,"payload":)";
  text.append(body.begin(), body.end());
  return text + "}";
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
    shell->register_module(modules::make_path_module());
    shell->create_window(context->config.app.windows.at(0));
    backend.run_pending();
  }
  int post_message(const char* page, const std::string& text) {
    bridge::handle_fallback_message(*shell, "main", page, text);
    backend.run_pending();
    return static_cast<int>(backend.scripts("main").size());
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
  const char* origin;
  std::size_t size;
  bool streamed;  // read from a stream (the desktop hosts) or handed over whole (the pipe host)
};

struct MessageCase {
  const char* name;
  const char* key;  // null: no key member at all
  const char* page;
  std::size_t size;
};

constexpr const char* kWrongKey = "00000000000000000000";
constexpr const char* kJson = "application/json";

}  // namespace

int main() {
  const Case cases[] = {
      {"ipc: wrong key, 64 MB JSON, streamed", kWrongKey, kJson, kRemote, kHostileSize, true},
      {"ipc: wrong key, 64 MB JSON, whole", kWrongKey, kJson, kRemote, kHostileSize, false},
      {"ipc: refused, 64 MB JSON, streamed", kKey, kJson, kRemote, kHostileSize, true},
      {"ipc: refused, 4 MiB JSON, streamed", kKey, kJson, kRemote, bridge::kMaxJsonBody, true},
      {"ipc: refused, 64 MB raw, streamed", kKey, "application/octet-stream", kRemote, kHostileSize,
       true},
      {"ipc: granted, 64 MB JSON, streamed", kKey, kJson, kLocal, kHostileSize, true},
      {"ipc: granted, 4 MiB JSON, streamed", kKey, kJson, kLocal, bridge::kMaxJsonBody, true},
  };
  std::printf("%-44s %10s %14s %10s\n", "case", "answer", "peak growth", "time");
  for (const Case& c : cases) {
    const Measured m = in_child([&c]() -> std::function<int()> {
      auto shell = std::make_shared<RunningShell>();
      if (c.streamed) {
        auto body = std::make_shared<bridge::BodyStream>(hostile_stream(c.size));
        return [shell, body, &c] { return shell->send(post(c.key, c.type, c.origin), body.get()); };
      }
      auto request = std::make_shared<HttpRequest>(post(c.key, c.type, c.origin));
      request->body = hostile_body(c.size);
      return [shell, request] { return shell->send(std::move(*request), nullptr); };
    });
    std::printf("%-44s %10d %10.1f MiB %7.0f ms\n", c.name, m.status,
                static_cast<double>(m.peak_growth_kib) / 1024.0, m.ms);
  }
  // The message route: the text is in memory when the host hands it over (the host's own copies
  // are not counted); the answer column counts the scripts evaluated in the page.
  const MessageCase messages[] = {
      {"message: no key, 4 MiB text", nullptr, "https://app.tsy.io/", bridge::kMaxJsonBody},
      {"message: wrong key, 4 MiB text", kWrongKey, "https://app.tsy.io/", bridge::kMaxJsonBody},
      {"message: refused, 4 MiB text", kKey, "https://app.tsy.io/", bridge::kMaxJsonBody},
      {"message: granted, 4 MiB text", kKey, "http://shell.localhost/", bridge::kMaxJsonBody},
      {"message: granted, 64 MB text", kKey, "http://shell.localhost/", kHostileSize},
  };
  for (const MessageCase& c : messages) {
    const Measured m = in_child([&c]() -> std::function<int()> {
      auto shell = std::make_shared<RunningShell>();
      // The payload's size less the head, so that the whole text is at the size named.
      auto text = std::make_shared<std::string>(hostile_message(c.key, c.size - 200));
      return [shell, text, &c] { return shell->post_message(c.page, *text); };
    });
    std::printf("%-44s %10d %10.1f MiB %7.0f ms\n", c.name, m.status,
                static_cast<double>(m.peak_growth_kib) / 1024.0, m.ms);
  }
  // For comparison, what parsing the hostile body whole costs: what every host paid before the
  // key, the access rules and the bound were checked first.
  const Measured parsed = in_child([]() -> std::function<int()> {
    auto body = std::make_shared<Bytes>(hostile_body(kHostileSize));
    return [body] {
      const Json value = Json::parse(body->begin(), body->end());
      return static_cast<int>(value.size() > 0);
    };
  });
  std::printf("%-44s %10s %10.1f MiB %7.0f ms\n", "unbounded parse of the 64 MB JSON", "-",
              static_cast<double>(parsed.peak_growth_kib) / 1024.0, parsed.ms);
  return 0;
}
