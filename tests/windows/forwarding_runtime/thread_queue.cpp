#include "tests/windows/forwarding_runtime/thread_queue.hpp"

#include <memory>

namespace tessary::testing::forwarding {

namespace {

constexpr UINT kTaskMessage = WM_APP + 0x3A1;
constexpr wchar_t kQueueClass[] = L"TessaryForwardingQueue";

LRESULT CALLBACK queue_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kTaskMessage) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    // A task that throws must not unwind through the host's message loop.
    try {
      if (task && *task) (*task)();
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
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
  if (!queue) return false;
  auto* heap = new std::function<void()>(std::move(task));
  if (PostMessageW(queue, kTaskMessage, 0, reinterpret_cast<LPARAM>(heap))) return true;
  delete heap;
  return false;
}

}  // namespace tessary::testing::forwarding
