// Menus of a Win32 window: the menu bar (SetMenu) and popup menus (TrackPopupMenu), built from
// the portable menu description. Choosing a line reports its rid to the window's observer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/backend.hpp"

namespace tessary::host::win32 {

class Win32Menus {
 public:
  Win32Menus() = default;
  ~Win32Menus();
  Win32Menus(const Win32Menus&) = delete;
  Win32Menus& operator=(const Win32Menus&) = delete;

  // "set_menu" (a snapshot, or null for no menu bar) and "popup_menu" ({"menu", "at"}). A popup
  // is shown from the window's own message once the current call has returned, so the menu's
  // modal loop never runs inside a web view callback.
  void apply(HWND window, std::string_view command, const Json& value);
  // The window's messages that belong to menus; true when `result` is the answer.
  bool handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam, WindowObserver& observer,
              LRESULT& result);
  // The system destroyed the menu bar together with the window.
  void window_destroyed();

  struct Line {
    std::uint32_t rid = 0;
    bool check = false;
  };

 private:
  void show_popup(HWND window, WindowObserver& observer);

  HMENU bar_ = nullptr;
  std::vector<Line> bar_lines_;  // by command id - 1
  Json pending_popup_;
};

}  // namespace tessary::host::win32
