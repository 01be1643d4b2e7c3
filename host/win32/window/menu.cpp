#include "host/win32/window/menu.hpp"

#include <cmath>

#include "host/menu_description.hpp"
#include "host/win32/webview2/text.hpp"

namespace tessary::host::win32 {
namespace {

constexpr UINT kShowPopup = WM_APP + 0x40;
// A menu bar line chosen by its accelerator: wparam the bar's generation, lparam the command id.
constexpr UINT kChooseByKey = WM_APP + 0x41;
// Menu command ids are 16 bits wide; 0 means "nothing chosen".
constexpr std::size_t kMaxLines = 0xFFFF;

void add_lines(HMENU menu, const std::vector<MenuLine>& lines,
               std::vector<Win32Menus::Line>& table) {
  for (const auto& line : lines) {
    if (line.kind == MenuLine::Kind::Separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring label = widen(win32_menu_label(line));
    UINT flags = MF_STRING | (line.enabled ? MF_ENABLED : MF_GRAYED);
    if (line.kind == MenuLine::Kind::Submenu) {
      HMENU submenu = CreatePopupMenu();
      if (!submenu) continue;
      add_lines(submenu, line.items, table);
      AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), label.c_str());
      continue;
    }
    if (table.size() >= kMaxLines) continue;
    if (line.kind == MenuLine::Kind::Check && line.checked) flags |= MF_CHECKED;
    table.push_back({line.rid, line.kind == MenuLine::Kind::Check, &line});
    AppendMenuW(menu, flags, static_cast<UINT_PTR>(table.size()), label.c_str());
  }
}

}  // namespace

Win32Menus::~Win32Menus() {
  // A bar still set on a living window goes with it; one left behind is ours to free.
  if (bar_) DestroyMenu(bar_);
}

KeyPress key_press(std::uint32_t virtual_key) {
  auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  return {virtual_key, down(VK_CONTROL), down(VK_MENU), down(VK_SHIFT),
          down(VK_LWIN) || down(VK_RWIN)};
}

void Win32Menus::window_destroyed() {
  bar_ = nullptr;
  bar_lines_.clear();
  bar_description_.clear();
  pending_popup_ = nullptr;
}

void Win32Menus::apply(HWND window, std::string_view command, const Json& value) {
  if (command == "set_menu") {
    HMENU old = bar_;
    bar_ = nullptr;
    bar_lines_.clear();
    bar_description_.clear();
    ++bar_generation_;
    if (value.is_object()) {
      bar_ = CreateMenu();
      bar_description_ = describe_menu(value);
      if (bar_) add_lines(bar_, bar_description_, bar_lines_);
    }
    SetMenu(window, bar_);
    if (old) DestroyMenu(old);
    DrawMenuBar(window);
  } else if (command == "popup_menu") {
    pending_popup_ = value;
    PostMessageW(window, kShowPopup, 0, 0);
  }
}

void Win32Menus::show_popup(HWND window, WindowObserver& observer) {
  const Json value = std::move(pending_popup_);
  pending_popup_ = nullptr;
  if (!value.is_object()) return;
  HMENU popup = CreatePopupMenu();
  if (!popup) return;
  std::vector<Line> lines;
  const std::vector<MenuLine> description = describe_menu(value.value("menu", Json()));
  add_lines(popup, description, lines);

  POINT at{};
  const Json position = value.value("at", Json());
  if (position.is_object() && position.value("x", Json()).is_number() &&
      position.value("y", Json()).is_number()) {
    // Physical pixels from the client area's corner.
    at.x = static_cast<LONG>(std::lround(position["x"].get<double>()));
    at.y = static_cast<LONG>(std::lround(position["y"].get<double>()));
    ClientToScreen(window, &at);
  } else {
    GetCursorPos(&at);
  }
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window);
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(
      popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr));
  DestroyMenu(popup);
  if (chosen >= 1 && chosen <= lines.size()) observer.menu_activated(lines[chosen - 1].rid);
}

UINT Win32Menus::accelerator_command(const KeyPress& press) const {
  if (!bar_) return 0;
  const MenuLine* line = accelerator_line(bar_description_, press);
  if (!line) return 0;
  for (std::size_t i = 0; i < bar_lines_.size(); ++i) {
    if (bar_lines_[i].source == line) return static_cast<UINT>(i + 1);
  }
  return 0;  // beyond the lines a menu can hold
}

bool Win32Menus::offer_key(HWND window, const KeyPress& press) {
  const UINT id = accelerator_command(press);
  if (id == 0) return false;
  PostMessageW(window, kChooseByKey, bar_generation_, static_cast<LPARAM>(id));
  return true;
}

void Win32Menus::choose(UINT id, WindowObserver& observer) {
  if (!bar_ || id < 1 || id > bar_lines_.size()) return;
  const Line line = bar_lines_[id - 1];
  if (line.check) {
    // The system leaves check marks alone; the entry flips as the shell's copy does.
    const UINT state = GetMenuState(bar_, id, MF_BYCOMMAND);
    CheckMenuItem(bar_, id, MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_UNCHECKED : MF_CHECKED));
  }
  observer.menu_activated(line.rid);  // may destroy the window
}

bool Win32Menus::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                        WindowObserver& observer, LRESULT& result) {
  if (message == kShowPopup) {
    show_popup(window, observer);
    result = 0;
    return true;
  }
  if (message == kChooseByKey) {
    if (wparam == bar_generation_) choose(static_cast<UINT>(lparam), observer);
    result = 0;
    return true;
  }
  // Keys that reach the window itself, when no web view has the focus. Alt combinations arrive
  // as system keys; those no line takes go on to the system (Alt+F4, the window menu).
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    const UINT id = accelerator_command(key_press(static_cast<std::uint32_t>(wparam)));
    if (id == 0) return false;
    choose(id, observer);
    result = 0;
    return true;
  }
  // A menu bar choice: source 0 and no control window.
  if (message != WM_COMMAND || HIWORD(wparam) != 0 || lparam != 0 || !bar_) return false;
  const UINT id = LOWORD(wparam);
  if (id < 1 || id > bar_lines_.size()) return false;
  choose(id, observer);
  result = 0;
  return true;
}

}  // namespace tessary::host::win32
