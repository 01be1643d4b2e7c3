// Windows made by the backend from definitions and changed by window commands, read back with
// Win32 calls: styles, owner, class, system menu, icon, limits, work-area fit, z-order, cursor,
// painted background, taskbar state (through a recording stand-in for the taskbar list), and the
// commands that Windows cannot carry out. Prints "ok <check>" or "FAIL <check>" per check; the exit
// status is the number of failures.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/win32/win32_backend.hpp"
#include "taskbar_double.hpp"

using namespace tessary;

namespace {

class Observer final : public WindowObserver {
 public:
  void resized(PhysicalSize) override {}
  void moved(PhysicalPosition) override {}
  void focus_changed(bool) override {}
  void scale_changed(double, PhysicalSize) override {}
  void theme_changed(Theme) override {}
  bool close_requested() override { return true; }
  void destroyed() override {}
  void drag(const DragEvent&) override {}
};

int failures = 0;

void check(const char* name, bool ok) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", name);
  std::fflush(stdout);
  if (!ok) ++failures;
}

template <typename F>
bool throws(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

WindowDefinition definition(const std::string& label, const std::string& title) {
  WindowDefinition d;
  d.label = label;
  d.title = title;
  d.focus = false;
  return d;
}

HWND find(const wchar_t* title) {
  return FindWindowW(nullptr, title);
}

LONG_PTR style(HWND window) {
  return GetWindowLongPtrW(window, GWL_STYLE);
}
LONG_PTR ex_style(HWND window) {
  return GetWindowLongPtrW(window, GWL_EXSTYLE);
}

SIZE client(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

// True when `lower` comes after `upper` in the z-order (is drawn beneath it).
bool below(HWND lower, HWND upper) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == lower) return true;
  }
  return false;
}

// The cursor the window sets when the pointer moves over its client area.
HCURSOR client_cursor(HWND window) {
  SetCursor(nullptr);
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return GetCursor();
}

// A pixel of what the window paints as its background, erased into a bitmap first filled green.
COLORREF erased_background(HWND window) {
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 16, 16};
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(memory, &all, green);
  DeleteObject(green);
  SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
  const COLORREF pixel = GetPixel(memory, 8, 8);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return pixel;
}

bool close_grayed(HWND window) {
  const UINT state = GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
  return state != 0xFFFFFFFF && (state & MF_GRAYED) != 0;
}

}  // namespace

int main() {
  auto backend = host::make_win32_backend({"io.tsy.app", std::nullopt});
  Observer observer;
  std::vector<std::unique_ptr<NativeWindow>> windows;
  doubles::TaskbarDouble taskbar;
  try {
    backend->run([&] {
      check("the taskbar stand-in is registered", taskbar.install());
      // Settings of a definition.
      WindowDefinition d = definition("settings", "check settings");
      d.closable = false;
      d.maximizable = false;
      d.focusable = false;
      d.window_classname = "TessaryCheckClass";
      d.width = 640;
      d.height = 480;
      windows.push_back(backend->create_window(d, observer));
      NativeWindow& settings = *windows.back();
      HWND s = find(L"check settings");
      check("definition: the window exists", s != nullptr);
      wchar_t class_name[64] = {};
      GetClassNameW(s, class_name, 64);
      check("definition: windowClassname names the window class",
            std::wstring(class_name) == L"TessaryCheckClass");
      check("definition: maximizable false removes the maximize button",
            (style(s) & WS_MAXIMIZEBOX) == 0 && (style(s) & WS_MINIMIZEBOX) != 0);
      check("definition: closable false grays the close command", close_grayed(s));
      check("definition: is_closable answers false", !settings.state().closable);
      check("definition: focusable false never activates", (ex_style(s) & WS_EX_NOACTIVATE) != 0);
      check("definition: resizable keeps the sizing frame", (style(s) & WS_THICKFRAME) != 0);
      check("definition: client area 640 x 480", client(s).cx == 640 && client(s).cy == 480);

      for (const char* name : {"TessaryTasks", "TessaryWebviewHost", "tessarywebviewhost"}) {
        WindowDefinition taken = definition("taken", "check taken");
        taken.window_classname = name;
        check("definition: a class name the program uses for another window is refused",
              throws([&] { backend->create_window(taken, observer); }));
      }

      // Owner window.
      WindowDefinition child = definition("owned", "check owned");
      child.parent = "settings";
      windows.push_back(backend->create_window(child, observer));
      check("definition: parent makes the window owned by that window",
            GetWindow(find(L"check owned"), GW_OWNER) == s);
      WindowDefinition orphan = definition("orphan", "check orphan");
      orphan.parent = "nobody";
      check("definition: an unknown parent fails the creation",
            throws([&] { backend->create_window(orphan, observer); }));

      // Kept on the work area.
      WindowDefinition distant = definition("far", "check far");
      distant.x = 20000;
      distant.y = 20000;
      distant.width = 300;
      distant.height = 200;
      distant.prevent_overflow = PreventOverflow{true};
      windows.push_back(backend->create_window(distant, observer));
      {
        HWND f = find(L"check far");
        RECT outer{};
        GetWindowRect(f, &outer);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(f, MONITOR_DEFAULTTONEAREST), &info);
        check("definition: preventOverflow keeps the window on the work area",
              outer.left >= info.rcWork.left && outer.top >= info.rcWork.top &&
                  outer.right <= info.rcWork.right && outer.bottom <= info.rcWork.bottom);
      }

      // Window commands.
      settings.apply("set_closable", true);
      check("set_closable true enables the close command", !close_grayed(s));
      check("is_closable follows set_closable", settings.state().closable);
      settings.apply("set_resizable", false);
      check("set_resizable false removes the sizing frame", (style(s) & WS_THICKFRAME) == 0);
      check("set_resizable keeps the client size", client(s).cx == 640 && client(s).cy == 480);
      check("is_resizable answers false", !settings.state().resizable);
      settings.apply("set_resizable", true);
      settings.apply("set_maximizable", true);
      check("set_maximizable true brings the maximize button back",
            (style(s) & WS_MAXIMIZEBOX) != 0);
      settings.apply("set_minimizable", false);
      check("set_minimizable false",
            (style(s) & WS_MINIMIZEBOX) == 0 && !settings.state().minimizable);
      settings.apply("set_decorations", false);
      check("set_decorations false takes the title bar away",
            (style(s) & WS_CAPTION) != WS_CAPTION && (style(s) & WS_POPUP) != 0 &&
                !settings.state().decorated);
      settings.apply("set_decorations", true);
      check("set_decorations true gives it back", (style(s) & WS_CAPTION) == WS_CAPTION);
      settings.apply("set_focusable", true);
      check("set_focusable true", (ex_style(s) & WS_EX_NOACTIVATE) == 0);
      settings.apply("set_ignore_cursor_events", true);
      check("set_ignore_cursor_events lets clicks through",
            (ex_style(s) & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) ==
                (WS_EX_LAYERED | WS_EX_TRANSPARENT));
      settings.apply("set_ignore_cursor_events", false);
      check("set_ignore_cursor_events false",
            (ex_style(s) & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == 0);
      settings.apply("set_size_constraints",
                     Json::parse(R"({"minWidth": 700, "minHeight": 500, "maxWidth": 900})"));
      check("set_size_constraints grows the window to its new minimum",
            client(s).cx == 700 && client(s).cy == 500);
      {
        MINMAXINFO limits{};
        SendMessageW(s, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        RECT frame{0, 0, 900, 500};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(style(s)), FALSE,
                           static_cast<DWORD>(ex_style(s)));
        check("set_size_constraints sets the tracking maximum",
              limits.ptMaxTrackSize.x == frame.right - frame.left);
      }
      IconImage icon{16, 16, {}};
      for (int i = 0; i < 16 * 16; ++i) icon.rgba.insert(icon.rgba.end(), {200, 30, 30, 255});
      settings.apply("set_icon",
                     {{"width", 16}, {"height", 16}, {"rgba", Json::binary(icon.rgba)}});
      check("set_icon sets the window's icons", SendMessageW(s, WM_GETICON, ICON_SMALL, 0) != 0 &&
                                                    SendMessageW(s, WM_GETICON, ICON_BIG, 0) != 0);
      check(
          "set_icon refuses an image of the wrong size", throws([&] {
            settings.apply("set_icon", {{"width", 16}, {"height", 17}, {"rgba", Json::binary({})}});
          }));
      check("set_cursor_icon takes a system cursor",
            !throws([&] { settings.apply("set_cursor_icon", "text"); }));
      check("set_cursor_icon: the window shows the text cursor over its client area",
            client_cursor(s) == LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)));  // IDC_IBEAM
      check("set_cursor_icon refuses a cursor Windows lacks",
            throws([&] { settings.apply("set_cursor_icon", "zoomIn"); }));
      check("set_background_color", !throws([&] {
              settings.apply("set_background_color", Json::array({255, 0, 0, 255}));
            }));
      check("set_background_color: the window paints its background red",
            erased_background(s) == RGB(255, 0, 0));
      check("set_progress_bar", !throws([&] {
              settings.apply("set_progress_bar", {{"status", "normal"}, {"progress", 40}});
            }));
      check("set_progress_bar: the taskbar shows normal progress at 40 of 100",
            taskbar.buttons[s].state == TBPF_NORMAL && taskbar.buttons[s].completed == 40 &&
                taskbar.buttons[s].total == 100);
      check("set_progress_bar refuses an unknown status", throws([&] {
              settings.apply("set_progress_bar", {{"status", "busy"}});
            }));
      check("set_badge_count refuses a count",
            throws([&] { settings.apply("set_badge_count", 3); }));
      check("set_badge_count null clears nothing",
            !throws([&] { settings.apply("set_badge_count", nullptr); }));
      {
        const LONG_PTR before = style(s), before_ex = ex_style(s);
        check("set_title_bar_style visible is what Windows has",
              !throws([&] { settings.apply("set_title_bar_style", "visible"); }));
        check("set_title_bar_style visible keeps the title bar and the styles",
              (style(s) & WS_CAPTION) == WS_CAPTION && style(s) == before &&
                  ex_style(s) == before_ex);
      }
      check("set_title_bar_style overlay is refused",
            throws([&] { settings.apply("set_title_bar_style", "overlay"); }));
      const int deleted = taskbar.buttons[s].deleted;
      check("set_skip_taskbar true", !throws([&] { settings.apply("set_skip_taskbar", true); }));
      check("set_skip_taskbar true removes the taskbar button",
            taskbar.buttons[s].deleted == deleted + 1 && !taskbar.buttons[s].shown);
      check("set_skip_taskbar false", !throws([&] { settings.apply("set_skip_taskbar", false); }));
      check("set_skip_taskbar false brings the button back", taskbar.buttons[s].shown);
      // On a window that owns no other: Wine does not raise an owner above the others.
      NativeWindow& lone = *windows[2];
      HWND l = find(L"check far");
      lone.apply("set_always_on_top", true);
      check("set_always_on_top", (ex_style(l) & WS_EX_TOPMOST) != 0 && below(s, l));
      lone.apply("set_always_on_bottom", true);
      check("set_always_on_bottom takes a topmost window beneath the others",
            (ex_style(l) & WS_EX_TOPMOST) == 0 && below(l, s) && below(l, find(L"check owned")));
      lone.apply("set_always_on_top", true);
      check("set_always_on_top after always-on-bottom",
            lone.state().always_on_top && (ex_style(l) & WS_EX_TOPMOST) != 0);

      taskbar.uninstall();
      backend->exit(0);
    });
  } catch (const std::exception& e) {
    std::printf("FAIL stopped: %s\n", e.what());
    ++failures;
  }
  windows.clear();
  std::printf("%d failed\n", failures);
  return failures;
}
