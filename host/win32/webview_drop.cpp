// File drops on a web view: the drop target goes on every window of this process that the
// runtime puts inside the web view's window, also on those it adds while the page lives.
#include <ole2.h>

#include <algorithm>
#include <cstdio>

#include "host/win32/text.hpp"
#include "host/win32/webview.hpp"

namespace tessary::host::win32 {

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
