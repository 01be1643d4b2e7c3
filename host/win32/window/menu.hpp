// Menus of a Win32 window: the menu bar (SetMenu) and popup menus (TrackPopupMenu), built from
// the portable menu description. Choosing a line reports its rid to the window's observer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/menu_description.hpp"
#include "host/win32/policy/menu_keys.hpp"
#include "shell/backend.hpp"

namespace tessary::host::win32 {

// A key with the modifiers held as this thread's keyboard state has them, which is the state of
// the key message being handled.
KeyPress key_press(std::uint32_t virtual_key);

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
  // A key press the web view offers before the page sees it. True when it is the accelerator of
  // a menu bar line: the line is then chosen from the window's own message, once the runtime's
  // callback has returned, since the choice may close the window and its web view.
  bool offer_key(HWND window, const KeyPress& press);

  struct Line {
    std::uint32_t rid = 0;
    bool check = false;
    const MenuLine* source = nullptr;
  };

 private:
  void show_popup(HWND window, WindowObserver& observer);
  // The command id of the menu bar line a key press chooses; 0 for none.
  UINT accelerator_command(const KeyPress& press) const;
  // Chooses menu bar line `id` as a click does.
  void choose(UINT id, WindowObserver& observer);

  HMENU bar_ = nullptr;
  std::vector<MenuLine> bar_description_;
  std::vector<Line> bar_lines_;  // by command id - 1
  // Counts the menu bars set, so a key posted for one bar never chooses a line of the next.
  WPARAM bar_generation_ = 0;
  Json pending_popup_;
};

}  // namespace tessary::host::win32
