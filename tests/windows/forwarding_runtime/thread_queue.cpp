#include "tests/windows/forwarding_runtime/thread_queue.hpp"

#include <deque>
#include <map>
#include <memory>

namespace tessary::testing::forwarding {

namespace {

constexpr UINT kTaskMessage = WM_APP + 0x3A1;
constexpr UINT kSystemTaskMessage = WM_APP + 0x3A2;
constexpr wchar_t kQueueClass[] = L"TessaryForwardingQueue";

using Task = std::function<void()>;

// Per thread: the runtime's tasks not yet run, and whether one of them is on the stack.
struct Gate {
  std::deque<Task> waiting;
  bool running = false;
  std::map<UINT_PTR, Task> timed;
  UINT_PTR next_timer = 1;
};

Gate& gate() {
  thread_local Gate g;
  return g;
}

void run_guarded(const Task& task) {
  // A task that throws must not unwind through the host's message loop.
  try {
    if (task) task();
  } catch (...) {
  }
}

// Queues `task` behind the waiting ones and, unless a task is already on the stack further up
// (the host pumps messages inside its handler), runs the queue down.
void admit(Task task) {
  Gate& g = gate();
  g.waiting.push_back(std::move(task));
  if (g.running) return;
  g.running = true;
  while (!g.waiting.empty()) {
    Task next = std::move(g.waiting.front());
    g.waiting.pop_front();
    run_guarded(next);
  }
  g.running = false;
}

std::unique_ptr<Task> take(LPARAM lparam) {
  return std::unique_ptr<Task>(reinterpret_cast<Task*>(lparam));
}

LRESULT CALLBACK queue_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kTaskMessage) {
    if (auto task = take(lparam)) admit(std::move(*task));
    return 0;
  }
  if (message == kSystemTaskMessage) {
    if (auto task = take(lparam)) run_guarded(*task);
    return 0;
  }
  if (message == WM_TIMER) {
    KillTimer(hwnd, wparam);
    Gate& g = gate();
    auto it = g.timed.find(wparam);
    if (it == g.timed.end()) return 0;
    Task task = std::move(it->second);
    g.timed.erase(it);
    admit(std::move(task));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool post(HWND queue, UINT message, Task task) {
  if (!queue) return false;
  auto* heap = new Task(std::move(task));
  if (PostMessageW(queue, message, 0, reinterpret_cast<LPARAM>(heap))) return true;
  delete heap;
  return false;
}

}  // namespace

HWND current_thread_queue() {
  thread_local HWND queue = [] {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = queue_proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kQueueClass;
      return RegisterClassExW(&wc) != 0;
    }();
    if (!registered) return HWND{};
    return CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  return queue;
}

bool post_task(HWND queue, std::function<void()> task) {
  return post(queue, kTaskMessage, std::move(task));
}

bool post_system_task(HWND queue, std::function<void()> task) {
  return post(queue, kSystemTaskMessage, std::move(task));
}

bool post_task_after(HWND queue, UINT delay_ms, std::function<void()> task) {
  if (!queue) return false;
  Gate& g = gate();
  const UINT_PTR id = g.next_timer++;
  if (!SetTimer(queue, id, delay_ms, nullptr)) return false;
  g.timed.emplace(id, std::move(task));
  return true;
}

}  // namespace tessary::testing::forwarding
