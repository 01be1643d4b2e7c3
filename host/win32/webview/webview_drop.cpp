// File drops on a web view: the drop target goes on every window of this process that the
// runtime puts inside the web view's window, also on those it adds while the page lives.
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "host/win32/webview/webview.hpp"
#include "host/win32/webview2/boundary.hpp"
#include "host/win32/webview2/text.hpp"

namespace tessary::host::win32 {
namespace {

// The web views that take file drops, and one hook for the process while there are any. A parent
// hears only of its direct children on some systems (WM_PARENTNOTIFY), so windows the runtime
// nests deeper inside its own are found by the window-creation event, which comes for every
// window of this process from the loop of the thread that set the hook.
std::vector<Win32Webview*>& drop_webviews() {
  static std::vector<Win32Webview*> webviews;
  return webviews;
}
HWINEVENTHOOK window_events = nullptr;

void CALLBACK window_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                           DWORD) {
  if (object != OBJID_WINDOW || child != CHILDID_SELF || !window) return;
  stop_exceptions("a window creation event", 0, [&] {
    for (Win32Webview* webview : drop_webviews()) {
      webview->nested_window_changed(window, event == EVENT_OBJECT_CREATE);
    }
    return 0;
  });
}

}  // namespace

void Win32Webview::watch_nested_windows(bool on) {
  auto& webviews = drop_webviews();
  std::erase(webviews, this);
  if (on) webviews.push_back(this);
  if (!webviews.empty() && !window_events) {
    window_events = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY, nullptr,
                                    window_event, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  } else if (webviews.empty() && window_events) {
    UnhookWinEvent(std::exchange(window_events, nullptr));
  }
}

void Win32Webview::release_drop_targets() {
  // Always leaves the watch: a web view whose engine died and is closed before a new one took
  // drops again must not stay in the list once it is gone.
  watch_nested_windows(false);
  for (HWND child : drop_windows_) RevokeDragDrop(child);
  drop_windows_.clear();
  if (drop_target_) std::exchange(drop_target_, nullptr)->Release();
}

void Win32Webview::nested_window_changed(HWND window, bool created) {
  // A destroyed window is gone by the time its event arrives: only its entry is dropped.
  if (!created || (host_ && IsChild(host_, window))) runtime_window_changed(window, created);
}

void Win32Webview::register_drop_windows_in(HWND parent) {
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM self) -> BOOL {
        reinterpret_cast<Win32Webview*>(self)->register_drop_window(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(this));
}

void Win32Webview::runtime_window_changed(HWND window, bool created) {
  if (!drop_target_ || !window) return;
  if (!created) {
    // Still there while its parents hear of it: the registration's reference is given back.
    if (std::erase(drop_windows_, window) > 0) RevokeDragDrop(window);
    return;
  }
  register_drop_window(window);
  register_drop_windows_in(window);
}

void Win32Webview::register_drop_window(HWND window) {
  if (std::find(drop_windows_.begin(), drop_windows_.end(), window) != drop_windows_.end()) return;
  // A window of the browser's own process cannot take a target from here; drops there stay
  // with the runtime.
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return;
  RevokeDragDrop(window);
  const HRESULT result = RegisterDragDrop(window, drop_target_);
  if (SUCCEEDED(result)) {
    drop_windows_.push_back(window);
    return;
  }
  std::fprintf(stderr,
               "tessary: files dropped on part of web view \"%s\" will not be received: %s\n",
               label_.c_str(), system_message(static_cast<unsigned long>(result)).c_str());
  std::fflush(stderr);
}

}  // namespace tessary::host::win32
