#include "tests/windows/forwarding_runtime/window_actions.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace tessary::testing::forwarding {

namespace {

using Json = nlohmann::json;

Json rect_json(const RECT& r) {
  return {{"x", r.left}, {"y", r.top}, {"width", r.right - r.left}, {"height", r.bottom - r.top}};
}

int member(const Json& message, const char* name, int fallback) {
  const auto it = message.find(name);
  return it != message.end() && it->is_number() ? it->get<int>() : fallback;
}

// The size loop of a user's frame drag: it asks the window for its tracking limits when the drag
// starts, keeps the dragged rectangle inside them, offers it to the window (WM_SIZING) and moves
// the frame there. The requested size is the client size; the frame around it is the window's own.
void resize(HWND root, const Json& message) {
  RECT outer{}, client{};
  GetWindowRect(root, &outer);
  GetClientRect(root, &client);
  const int frame_x = (outer.right - outer.left) - client.right;
  const int frame_y = (outer.bottom - outer.top) - client.bottom;
  int width = member(message, "width", client.right) + frame_x;
  int height = member(message, "height", client.bottom) + frame_y;

  SendMessageW(root, WM_ENTERSIZEMOVE, 0, 0);
  MINMAXINFO limits{};
  limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  limits.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  SendMessageW(root, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  width = std::max<int>(limits.ptMinTrackSize.x, std::min<int>(width, limits.ptMaxTrackSize.x));
  height = std::max<int>(limits.ptMinTrackSize.y, std::min<int>(height, limits.ptMaxTrackSize.y));
  RECT track{outer.left, outer.top, outer.left + width, outer.top + height};
  SendMessageW(root, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&track));
  SetWindowPos(root, nullptr, track.left, track.top, track.right - track.left,
               track.bottom - track.top, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(root, WM_EXITSIZEMOVE, 0, 0);
}

// The move loop of a title bar drag; x and y are the outer window's new top-left corner.
void move(HWND root, const Json& message) {
  RECT outer{};
  GetWindowRect(root, &outer);
  const int x = member(message, "x", outer.left);
  const int y = member(message, "y", outer.top);
  RECT track{x, y, x + (outer.right - outer.left), y + (outer.bottom - outer.top)};
  SendMessageW(root, WM_ENTERSIZEMOVE, 0, 0);
  SendMessageW(root, WM_MOVING, WMSZ_TOP, reinterpret_cast<LPARAM>(&track));
  SetWindowPos(root, nullptr, track.left, track.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(root, WM_EXITSIZEMOVE, 0, 0);
}

// Another program's window, which takes the activation away as a user's click on it would.
HWND other_program_window() {
  static HWND window = nullptr;
  if (window && IsWindow(window)) return window;
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TessaryOtherProgram";
    return RegisterClassW(&wc);
  }();
  window = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)),
                           L"Another program", WS_OVERLAPPEDWINDOW, 0, 0, 200, 120, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  return window;
}

void focus(HWND root, const Json& message) {
  const auto it = message.find("focused");
  if (it != message.end() && it->is_boolean() && it->get<bool>()) {
    SetForegroundWindow(root);
    if (HWND other = other_program_window()) ShowWindow(other, SW_HIDE);
    return;
  }
  if (HWND other = other_program_window()) {
    ShowWindow(other, SW_SHOW);
    SetForegroundWindow(other);
  }
}

// The system's app mode: the user's value the shell reads, then the broadcast the system sends
// to every top-level window when the user switches it.
void theme(const Json& message) {
  const DWORD light = message.value("theme", "light") == "dark" ? 0 : 1;
  HKEY key{};
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&light),
                   sizeof light);
    RegCloseKey(key);
  }
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                      reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 5000,
                      nullptr);
}

UINT system_dpi_of(HWND root) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const auto get = reinterpret_cast<GetDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT dpi = get ? get(root) : 0;
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The message the system sends when the window's monitor changes its scale, with the rectangle
// it suggests: the window's rectangle scaled from the old DPI to the new one at the same corner.
// The system's own DPI does not change here, so the old DPI is the one announced last.
void scale(HWND root, const Json& message) {
  static std::map<HWND, UINT> announced;
  const auto it = message.find("scaleFactor");
  if (it == message.end() || !it->is_number() || !(it->get<double>() > 0)) return;
  const UINT dpi = static_cast<UINT>(std::lround(it->get<double>() * USER_DEFAULT_SCREEN_DPI));
  const auto known = announced.find(root);
  const UINT old = known != announced.end() ? known->second : system_dpi_of(root);
  announced[root] = dpi;
  RECT outer{};
  GetWindowRect(root, &outer);
  RECT suggested{
      outer.left, outer.top,
      outer.left + MulDiv(outer.right - outer.left, static_cast<int>(dpi), static_cast<int>(old)),
      outer.top + MulDiv(outer.bottom - outer.top, static_cast<int>(dpi), static_cast<int>(old))};
  SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// The push buttons shown inside the window (the program's own, such as a Retry button it puts
// where a page failed), with their text.
std::vector<std::pair<HWND, std::wstring>> buttons_in(HWND root) {
  std::vector<std::pair<HWND, std::wstring>> found;
  EnumChildWindows(
      root,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        if (!IsWindowVisible(child) || !GetClassNameW(child, name, 16) ||
            lstrcmpiW(name, L"Button") != 0) {
          return TRUE;
        }
        wchar_t text[128] = {};
        GetWindowTextW(child, text, 128);
        reinterpret_cast<std::vector<std::pair<HWND, std::wstring>>*>(out)->emplace_back(child,
                                                                                         text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A click on the first enabled button with this text, as a user's.
void press(HWND root, const Json& message) {
  const auto it = message.find("text");
  if (it == message.end() || !it->is_string()) return;
  const std::string wanted = it->get<std::string>();
  for (const auto& [button, text] : buttons_in(root)) {
    if (IsWindowEnabled(button) && text == std::wstring(wanted.begin(), wanted.end())) {
      SendMessageW(button, BM_CLICK, 0, 0);
      return;
    }
  }
}

// The texts of the text controls shown inside the window (the program's own failure message).
std::vector<std::string> texts_in(HWND root) {
  std::vector<std::string> found;
  EnumChildWindows(
      root,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        if (!IsWindowVisible(child) || !GetClassNameW(child, name, 16) ||
            lstrcmpiW(name, L"Static") != 0) {
          return TRUE;
        }
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        std::string narrow;
        for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
        reinterpret_cast<std::vector<std::string>*>(out)->push_back(narrow);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A key typed on the keyboard: its press and release, to the window with the keyboard focus,
// through the program's message loop.
void keyboard(HWND root, const Json& message) {
  const std::string name = message.value("key", "");
  const WPARAM code = name == "Enter" ? VK_RETURN : name == "Space" ? VK_SPACE : 0;
  HWND focus = GetFocus();
  if (!code || !focus || GetAncestor(focus, GA_ROOT) != root) return;
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(code), MAPVK_VK_TO_VSC))
                      << 16;
  PostMessageW(focus, WM_KEYDOWN, code, scan | 1);
  PostMessageW(focus, WM_KEYUP, code, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

}  // namespace

bool run_window_action(HWND root, const std::string& command, const Json& message) {
  if (command == "resize") {
    resize(root, message);
  } else if (command == "move") {
    move(root, message);
  } else if (command == "focus") {
    focus(root, message);
  } else if (command == "theme") {
    theme(message);
  } else if (command == "scale") {
    scale(root, message);
  } else if (command == "close") {
    SendMessageW(root, WM_CLOSE, 0, 0);
  } else if (command == "press") {
    press(root, message);
  } else if (command == "keyboard") {
    keyboard(root, message);
  } else if (command != "state") {
    return false;
  }
  return true;
}

Json window_state(HWND root) {
  if (!root || !IsWindow(root)) return {{"exists", false}};
  RECT outer{}, client{};
  GetWindowRect(root, &outer);
  GetClientRect(root, &client);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(root, MONITOR_DEFAULTTOPRIMARY), &monitor);
  Json state = {{"exists", true},
                {"outer", rect_json(outer)},
                {"client", {{"width", client.right}, {"height", client.bottom}}},
                {"monitor", rect_json(monitor.rcMonitor)},
                {"active", GetForegroundWindow() == root}};
  const auto buttons = buttons_in(root);
  for (const auto& [button, text] : buttons) {
    std::string narrow;
    for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    state["buttons"].push_back(narrow);
  }
  for (const std::string& text : texts_in(root)) state["texts"].push_back(text);
  // The keyboard focus of the window's thread (these actions run on it), when inside the window.
  if (HWND focus = GetFocus(); focus && GetAncestor(focus, GA_ROOT) == root) {
    wchar_t name[32] = {}, text[64] = {};
    GetClassNameW(focus, name, 32);
    GetWindowTextW(focus, text, 64);
    std::string class_name, narrow;
    for (wchar_t c : std::wstring(name)) class_name += c < 0x80 ? static_cast<char>(c) : '?';
    for (wchar_t c : std::wstring(text)) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    state["focus"] = {{"class", class_name}, {"text", narrow}};
  }
  return state;
}

}  // namespace tessary::testing::forwarding
