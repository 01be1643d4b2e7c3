// Winsock before windows.h (which the header pulls in).
#include <winsock2.h>
#include <ws2tcpip.h>
// Winsock first.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "tests/windows/forwarding_runtime/browser_group.hpp"
#include "tests/windows/forwarding_runtime/connection.hpp"
#include "tests/windows/forwarding_runtime/thread_queue.hpp"
#include "tests/windows/forwarding_runtime/window_actions.hpp"

namespace tessary::testing::forwarding {

namespace {

// A line longer than this is not something the driver sends; the connection is treated as
// broken rather than growing without bound.
constexpr std::size_t kMaxLine = 768u * 1024 * 1024;

struct Route {
  HWND queue;
  std::function<void(const Json&)> handle;
};
// A web view's top-level window, and the queue of the thread that made the web view (and owns
// the window).
struct KnownWindow {
  HWND root;
  HWND queue;
};
struct Pending {
  HWND queue;
  std::function<void(const Json&)> answer;
};

struct State {
  std::mutex mutex;
  SOCKET socket = INVALID_SOCKET;
  bool tried = false;
  bool up = false;
  std::string error;
  std::map<std::string, Route> routes;
  std::map<long long, Pending> pending;
  std::map<std::string, KnownWindow> windows;
  std::mutex send_mutex;
  std::atomic<long long> ids{0};
};

State& state() {
  static State* s = new State();  // never destroyed: the reader may still run at exit
  return *s;
}

// The driver closes a window the way a user does: the top-level window its web view was made
// in, remembered at creation since the host may have destroyed the web view's own parent window
// by now. Only a window of this process: the id is outside input.
void close_window(const Json& message) {
  HWND window{};
  if (const auto id = message.find("webview"); id != message.end() && id->is_string()) {
    std::lock_guard lock(state().mutex);
    if (auto it = state().windows.find(id->get<std::string>()); it != state().windows.end())
      window = it->second.root;
  }
  if (const auto it = message.find("window");
      !IsWindow(window) && it != message.end() && it->is_string()) {
    const auto value = std::strtoull(it->get<std::string>().c_str(), nullptr, 16);
    window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
  }
  DWORD owner = 0;
  if (!IsWindow(window) || !GetWindowThreadProcessId(window, &owner) ||
      owner != GetCurrentProcessId()) {
    return;
  }
  if (HWND root = GetAncestor(window, GA_ROOT)) PostMessageW(root, WM_CLOSE, 0, 0);
}

// Acts on the top-level window of a web view as its title bar buttons do (minimize, restore:
// WM_SYSCOMMAND), as a program does (hide, show), or as a user or the system does (the other
// commands, window_actions.hpp); only a window of this process. With an id, the line is answered
// by `window-done` with the window's state once the window has handled what was sent to it.
void window_command(const Json& message) {
  KnownWindow known{};
  if (const auto id = message.find("webview"); id != message.end() && id->is_string()) {
    std::lock_guard lock(state().mutex);
    if (auto it = state().windows.find(id->get<std::string>()); it != state().windows.end())
      known = it->second;
  }
  const auto id = message.find("id");
  const bool answered = id != message.end() && id->is_number_integer();
  const auto answer = [answered, message](Json state) {
    if (!answered) return;
    state["type"] = "window-done";
    state["id"] = message["id"];
    send(state);
  };
  DWORD owner = 0;
  HWND root = IsWindow(known.root) ? GetAncestor(known.root, GA_ROOT) : nullptr;
  if (!root || !GetWindowThreadProcessId(root, &owner) || owner != GetCurrentProcessId()) {
    answer(window_state(nullptr));
    return;
  }
  const std::string command = message.value("command", "");
  if (command == "minimize" || command == "restore") {
    PostMessageW(root, WM_SYSCOMMAND, command == "minimize" ? SC_MINIMIZE : SC_RESTORE, 0);
    answer(window_state(root));
  } else if (command == "hide" || command == "show") {
    // No button hides a window; a program does (a tray application, say).
    ShowWindowAsync(root, command == "hide" ? SW_HIDE : SW_SHOW);
    answer(window_state(root));
  } else if (!post_system_task(known.queue, [root, command, message, answer] {
               if (!IsWindow(root)) return answer(window_state(nullptr));
               if (!run_window_action(root, command, message)) {
                 return answer({{"error", "no window command " + command}});
               }
               answer(window_state(root));
             })) {
    answer(window_state(nullptr));
  }
}

void deliver(const Json& message) {
  State& s = state();
  const std::string type = message.value("type", "");
  if (type == "close-window") {
    close_window(message);
    return;
  }
  if (type == "window-command") {
    window_command(message);
    return;
  }
  if (type == "browser-exited") {
    browser_exited(message);
    return;
  }
  if (type == "done") {
    if (!message.contains("id") || !message["id"].is_number_integer()) return;
    Pending pending;
    {
      std::lock_guard lock(s.mutex);
      auto it = s.pending.find(message["id"].get<long long>());
      if (it == s.pending.end()) return;
      pending = std::move(it->second);
      s.pending.erase(it);
    }
    post_task(pending.queue, [answer = std::move(pending.answer), message] { answer(message); });
    return;
  }
  if (!message.contains("webview") || !message["webview"].is_string()) return;
  const std::string id = message["webview"].get<std::string>();
  HWND queue{};
  {
    std::lock_guard lock(s.mutex);
    auto it = s.routes.find(id);
    if (it == s.routes.end()) return;
    queue = it->second.queue;
  }
  // The route is looked up again on the web view's thread: it may have closed in between.
  post_task(queue, [id, message] {
    std::function<void(const Json&)> handle;
    {
      std::lock_guard lock(state().mutex);
      auto it = state().routes.find(id);
      if (it == state().routes.end()) return;
      handle = it->second.handle;
    }
    handle(message);
  });
}

void disconnected() {
  State& s = state();
  std::map<long long, Pending> pending;
  {
    std::lock_guard lock(s.mutex);
    s.up = false;
    pending.swap(s.pending);
  }
  const Json failure = {{"type", "done"}, {"error", "the driver's connection closed"}};
  for (auto& [id, p] : pending) {
    post_task(p.queue, [answer = std::move(p.answer), failure] { answer(failure); });
  }
}

DWORD WINAPI reader(void*) {
  SOCKET socket = state().socket;
  std::string buffer;
  std::size_t scanned = 0;  // no line break before this offset: long lines are searched once
  char chunk[65536];
  while (true) {
    const int got = recv(socket, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', scanned)) != std::string::npos;
         start = scanned = end + 1) {
      Json message = Json::parse(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                                 buffer.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
      if (message.is_object()) deliver(message);
    }
    buffer.erase(0, start);
    scanned = buffer.size();
    if (buffer.size() > kMaxLine) break;
  }
  closesocket(socket);
  disconnected();
  return 0;
}

}  // namespace

bool connect_driver(std::string& error) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.tried) {
    if (!s.up) error = s.error.empty() ? "the driver's connection closed" : s.error;
    return s.up;
  }
  s.tried = true;
  const char* port_text = std::getenv("TESSARY_FORWARD_PORT");
  const long port = port_text ? std::strtol(port_text, nullptr, 10) : 0;
  if (port <= 0 || port > 65535) {
    s.error = "TESSARY_FORWARD_PORT does not name a port";
    error = s.error;
    return false;
  }
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    s.error = "WSAStartup failed";
    error = s.error;
    return false;
  }
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket == INVALID_SOCKET ||
      ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    s.error = "cannot connect to the driver at 127.0.0.1:" + std::to_string(port) + " (error " +
              std::to_string(WSAGetLastError()) + ")";
    if (socket != INVALID_SOCKET) closesocket(socket);
    error = s.error;
    return false;
  }
  const BOOL no_delay = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
             sizeof no_delay);
  s.socket = socket;
  s.up = true;
  HANDLE thread = CreateThread(nullptr, 0, reader, nullptr, 0, nullptr);
  if (!thread) {
    closesocket(socket);
    s.up = false;
    s.error = "cannot start the connection's reader thread";
    error = s.error;
    return false;
  }
  CloseHandle(thread);
  return true;
}

bool connected() {
  std::lock_guard lock(state().mutex);
  return state().up;
}

bool send(const Json& message) {
  State& s = state();
  const std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  SOCKET socket;
  {
    std::lock_guard lock(s.mutex);
    if (!s.up) return false;
    socket = s.socket;
  }
  std::lock_guard lock(s.send_mutex);
  std::size_t sent = 0;
  while (sent < line.size()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(line.size() - sent, 1 << 20));
    const int n = ::send(socket, line.data() + sent, chunk, 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

long long next_id() {
  return ++state().ids;
}

void add_route(const std::string& id, HWND queue, std::function<void(const Json&)> handle) {
  std::lock_guard lock(state().mutex);
  state().routes[id] = Route{queue, std::move(handle)};
}

void remember_window(const std::string& id, HWND window, HWND queue) {
  std::lock_guard lock(state().mutex);
  state().windows[id] = KnownWindow{GetAncestor(window, GA_ROOT), queue};
}

void remove_route(const std::string& id) {
  std::lock_guard lock(state().mutex);
  state().routes.erase(id);
}

void await_answer(long long id, HWND queue, std::function<void(const Json&)> answer) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.up) {
      s.pending[id] = Pending{queue, std::move(answer)};
      return;
    }
  }
  post_task(queue, [answer = std::move(answer)] {
    answer(Json{{"type", "done"}, {"error", "the driver's connection closed"}});
  });
}

}  // namespace tessary::testing::forwarding
