// Menus of the Windows backend under Wine: a menu bar set on a window shows the lines the
// description asks for (text with its accelerator, check marks, disabled lines, submenus), a
// menu bar command reports the line's rid, a line's accelerator typed to the window chooses it, and
// a popup chosen from the keyboard reports its rid.
// Prints "menu check passed" and ends with 0, or names the first failure and ends with 1.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/win32/win32_backend.hpp"
#include "idle_observer.hpp"

using namespace tessary;

namespace {

std::vector<std::string> failures;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) failures.push_back(what);
}

class Observer final : public IdleObserver {
 public:
  void menu_activated(std::uint32_t rid) override {
    chosen.push_back(rid);
    if (on_chosen) on_chosen();
  }
  std::vector<std::uint32_t> chosen;
  std::function<void()> on_chosen;
};

std::wstring item_text(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

}  // namespace

int main() {
  auto backend = host::make_win32_backend({"io.tsy.app", std::nullopt});
  Observer observer;
  std::unique_ptr<NativeWindow> window;
  std::thread keys;
  std::atomic<bool> done{false};
  const Json bar = Json::parse(R"({"rid": 1, "kind": "Menu", "id": "bar", "items": [
    {"rid": 2, "kind": "Submenu", "id": "file", "text": "&File", "enabled": true, "items": [
      {"rid": 3, "kind": "MenuItem", "id": "save", "text": "&Save", "enabled": true,
       "accelerator": "CmdOrCtrl+S"},
      {"rid": 4, "kind": "Predefined", "id": "sep", "text": "", "item": "Separator"},
      {"rid": 5, "kind": "Check", "id": "wrap", "text": "Wrap", "enabled": true, "checked": true},
      {"rid": 6, "kind": "MenuItem", "id": "off", "text": "Off", "enabled": false}
    ]}]})");
  const int status = backend->run([&] {
    WindowDefinition d;
    d.title = "Menu check";
    window = backend->create_window(d, observer);
    auto* hwnd = FindWindowW(nullptr, L"Menu check");
    check(hwnd != nullptr, "the window exists");
    check(GetMenu(hwnd) == nullptr, "no menu bar before one is set");

    window->apply("set_menu", bar);
    HMENU menu = GetMenu(hwnd);
    check(menu != nullptr && GetMenuItemCount(menu) == 1, "the menu bar has its one submenu");
    check(item_text(menu, 0) == L"&File", "the submenu's text keeps its mnemonic");
    HMENU file = GetSubMenu(menu, 0);
    check(file != nullptr && GetMenuItemCount(file) == 4, "the submenu holds four lines");
    check(item_text(file, 0) == L"&Save\tCtrl+S", "a line shows its accelerator after a tab");
    check((GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR) != 0, "a separator");
    check((GetMenuState(file, 2, MF_BYPOSITION) & MF_CHECKED) != 0, "a checked line");
    check((GetMenuState(file, 3, MF_BYPOSITION) & MF_GRAYED) != 0, "a disabled line");

    // The user chooses "Wrap": the rid is reported and the check mark flips.
    const UINT wrap_id = GetMenuItemID(file, 2);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(wrap_id, 0), 0);
    check(observer.chosen == std::vector<std::uint32_t>{5}, "the chosen line's rid is reported");
    check((GetMenuState(file, 2, MF_BYPOSITION) & MF_CHECKED) == 0, "the check mark flips");

    // Keys typed to the window itself (no web view holds the focus): Ctrl+S chooses "Save";
    // a key no line binds and Save's letter without Ctrl are left alone.
    BYTE keyboard[256] = {};
    GetKeyboardState(keyboard);
    keyboard[VK_CONTROL] = 0x80;
    SetKeyboardState(keyboard);
    SendMessageW(hwnd, WM_KEYDOWN, 'S', 0);
    SendMessageW(hwnd, WM_KEYDOWN, 'Q', 0);
    keyboard[VK_CONTROL] = 0;
    SetKeyboardState(keyboard);
    SendMessageW(hwnd, WM_KEYDOWN, 'S', 0);
    check(observer.chosen == std::vector<std::uint32_t>{5, 3},
          "Ctrl+S typed to the window chooses Save, and nothing else is chosen");

    // A popup, answered from the keyboard once it is open: the first line.
    observer.on_chosen = [&, hwnd] {
      if (observer.chosen.size() != 3) return;
      check(observer.chosen == std::vector<std::uint32_t>{5, 3, 3}, "a popup line is reported");
      window->apply("set_menu", nullptr);
      check(GetMenu(hwnd) == nullptr, "a null menu removes the menu bar");
      window->destroy();
      backend->exit(failures.empty() ? 0 : 1);
    };
    window->apply("popup_menu", {{"menu", bar["items"][0]}, {"at", {{"x", 10}, {"y", 10}}}});
    keys = std::thread([&] {
      // The system's popup menu window appears while the menu's own loop runs.
      for (int i = 0; i < 1000 && !done; ++i) {
        HWND open = FindWindowW(L"#32768", nullptr);
        if (open && IsWindowVisible(open)) {
          PostMessageW(open, WM_KEYDOWN, VK_DOWN, 0);
          PostMessageW(open, WM_KEYDOWN, VK_RETURN, 0);
          return;
        }
        Sleep(20);
      }
      check(false, "the popup menu opens");
      backend->post([&] { backend->exit(1); });
    });
  });
  done = true;
  if (keys.joinable()) keys.join();
  window.reset();
  if (failures.empty()) std::printf("menu check passed\n");
  return status;
}
