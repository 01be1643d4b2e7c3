// Windows made by the backend from definitions and changed by window commands, read back with
// Win32 calls: styles, owner, class, system menu, icon, limits, work-area fit, z-order, cursor,
// painted background, taskbar state (through a recording stand-in for the taskbar list), and the
// commands that Windows cannot carry out. Prints "ok <check>" or "FAIL <check>" per check; the exit
// status is the number of failures.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/win32/win32_backend.hpp"
#include "idle_observer.hpp"
#include "taskbar_double.hpp"

using namespace tessary;

namespace {

// One observer is passed by reference to the windows of a run, so it must outlive them. Its
// resized callback throws only while throw_on_resize is set.
class Observer final : public IdleObserver {
 public:
  // An observer that fails: the failure must stop at the window procedure.
  void resized(PhysicalSize) override {
    if (throw_on_resize) throw std::runtime_error("observer failed");
  }
  bool throw_on_resize = false;
};

// Raised by a failed check and by the catch in main. It becomes the exit status, except when the
// scaled run is skipped with 77.
int failures = 0;

// Returns normally after a failure, so the checks that follow still run. The flush after the line
// keeps it in the output even if a later step crashes the process.
void check(const char* name, bool ok) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", name);
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Runs f once and keeps whatever it changed before throwing. Only exceptions derived from
// std::exception count as a throw; another type passes through to the caller.
template <typename F>
bool throws(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

// The label is the name by which another definition refers to this window as its parent; the title
// is what find looks for. Fields not set here keep the defaults of WindowDefinition.
WindowDefinition definition(const std::string& label, const std::string& title) {
  WindowDefinition d;
  d.label = label;
  d.title = title;
  d.focus = false;
  return d;
}

// A null class name matches windows of any class, so the title alone decides. Check windows
// therefore need distinct titles. The result is null when no top-level window matches.
HWND find(const wchar_t* title) {
  return FindWindowW(nullptr, title);
}

LONG_PTR style(HWND window) {
  return GetWindowLongPtrW(window, GWL_STYLE);
}
LONG_PTR ex_style(HWND window) {
  return GetWindowLongPtrW(window, GWL_EXSTYLE);
}

// The left and top of a client rectangle are zero, so right and bottom are the width and height.
// If the call fails, the zeroed rectangle gives 0 x 0.
SIZE client(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

// True when `lower` comes after `upper` in the z-order (is drawn beneath it).
bool below(HWND lower, HWND upper) {
  // The walk starts just beneath `upper` and goes downwards until no window is left. It answers
  // false when `lower` lies above `upper` and also when both are the same window.
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == lower) return true;
  }
  return false;
}

// The cursor the window sets when the pointer moves over its client area.
HCURSOR client_cursor(HWND window) {
  // Cleared first, so that a cursor left from earlier cannot pass for the window's own answer.
  SetCursor(nullptr);
  // SendMessageW returns only after the window has handled the message, so GetCursor can read the
  // result at once. The low word of the last argument is the hit-test code, the high word the
  // mouse message that led to it.
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return GetCursor();
}

// A pixel of what the window paints as its background, erased into a bitmap first filled green.
COLORREF erased_background(HWND window) {
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the window's device context, not from the memory one: a new memory context holds a 1
  // x 1 monochrome bitmap, and a bitmap compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 16, 16};
  // Green marks the untouched state. If the window paints nothing, the pixel read back stays green
  // and cannot be taken for the red the caller expects.
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(memory, &all, green);
  DeleteObject(green);
  SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
  const COLORREF pixel = GetPixel(memory, 8, 8);
  // The first bitmap goes back in before the cleanup, because a bitmap still selected into a
  // device context cannot be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return pixel;
}

bool close_grayed(HWND window) {
  // FALSE asks for the window's current system menu. TRUE would reset that menu to the default and
  // so wipe out the grayed state being read.
  const UINT state = GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
  // GetMenuState answers 0xFFFFFFFF when the item does not exist. That value has the MF_GRAYED bit
  // set, so without the first test a missing item would read as grayed.
  return state != 0xFFFFFFFF && (state & MF_GRAYED) != 0;
}

// Sizes and positions as the window module hands them on (physical pixels) on a screen scaled
// above 100 %: each must land as given, not scaled a second time. Answers 77 when the screen is
// not scaled, since the checks would then prove nothing.
int scaled_checks(Backend& backend, Observer& observer) {
  // Declared outside the callback so that the window lives until run has returned.
  std::unique_ptr<NativeWindow> window;
  int status = 0;
  backend.run([&] {
    WindowDefinition d = definition("scaled", "check scaled");
    d.width = 400;
    d.height = 300;
    window = backend.create_window(d, observer);
    HWND w = find(L"check scaled");
    const double scale = window->state().scale_factor;
    std::printf("info scale factor %.2f\n", scale);
    if (scale == 1.0) {
      std::printf("skip the screen is not scaled (set Wine's LogPixels)\n");
      status = 77;
      backend.exit(0);
      return;
    }
    // Adding 0.5 before the cast rounds a positive size to the nearest pixel. At a scale of 1.25,
    // 300 becomes 375.5 and is cut to 375.
    const auto at = [&](double logical) { return static_cast<LONG>(logical * scale + 0.5); };
    check("scaled: the definition's logical size is scaled once",
          client(w).cx == at(400) && client(w).cy == at(300));
    // Small enough that the sizes a second scaling would give still fit the screen.
    window->apply("set_size", {{"width", 900}, {"height", 600}});
    check("scaled: set_size takes physical pixels as they are",
          client(w).cx == 900 && client(w).cy == 600);
    // The request below for 300 x 300 is under this minimum on both sides, so the client area must
    // end at exactly 1000 x 660. Scaled again at 1.5, the minimum would be 1500 x 990.
    window->apply("set_min_size", {{"width", 1000}, {"height", 660}});
    window->apply("set_size", {{"width", 300}, {"height", 300}});
    check("scaled: set_min_size holds a physical minimum",
          client(w).cx == 1000 && client(w).cy == 660);
    // The minimum of 1000 x 660 has to go first, since it exceeds the maximum of 800 x 500 set
    // next and the two could not both hold.
    window->apply("set_min_size", nullptr);
    window->apply("set_max_size", {{"width", 800}, {"height", 500}});
    window->apply("set_size", {{"width", 3000}, {"height", 3000}});
    check("scaled: set_max_size holds a physical maximum",
          client(w).cx == 800 && client(w).cy == 500);
    // A position refers to the outer corner of the window, frame included, so it is compared with
    // GetWindowRect; the sizes above are compared with the client area.
    window->apply("set_position", {{"x", 150}, {"y", 90}});
    RECT outer{};
    GetWindowRect(w, &outer);
    check("scaled: set_position takes physical pixels as they are",
          outer.left == 150 && outer.top == 90);
    backend.exit(0);
  });
  // Destroys the window while the backend and the observer it was given still exist.
  window.reset();
  // A skipped run reports 77 whatever the failure count; otherwise status is 0 and the count is
  // returned.
  return status ? status : failures;
}

}  // namespace

int main(int argc, char** argv) {
  auto backend = host::make_win32_backend({"io.tsy.app", std::nullopt});
  // The scaled checks are a run of their own: with this argument the program returns before the
  // checks below.
  if (argc > 1 && std::string(argv[1]) == "scaled") {
    Observer observer;
    return scaled_checks(*backend, observer);
  }
  Observer observer;
  // Declared after the observer, so that on any way out the windows are destroyed before the
  // observer they refer to.
  std::vector<std::unique_ptr<NativeWindow>> windows;
  doubles::TaskbarDouble taskbar;
  try {
    backend->run([&] {
      // Installed before the first window is made, so that taskbar calls for these windows can be
      // recorded from the start.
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
      // Refers to the window itself, not to the vector's element, so it stays valid when later
      // push_back calls move the vector's storage.
      NativeWindow& settings = *windows.back();
      HWND s = find(L"check settings");
      check("definition: the window exists", s != nullptr);
      wchar_t class_name[64] = {};
      GetClassNameW(s, class_name, 64);
      check("definition: windowClassname names the window class",
            std::wstring(class_name) == L"TessaryCheckClass");
      // The minimize bit is tested too, to show that taking away one button leaves its neighbour
      // alone.
      check("definition: maximizable false removes the maximize button",
            (style(s) & WS_MAXIMIZEBOX) == 0 && (style(s) & WS_MINIMIZEBOX) != 0);
      check("definition: closable false grays the close command", close_grayed(s));
      check("definition: is_closable answers false", !settings.state().closable);
      check("definition: focusable false never activates", (ex_style(s) & WS_EX_NOACTIVATE) != 0);
      check("definition: resizable keeps the sizing frame", (style(s) & WS_THICKFRAME) != 0);
      check("definition: client area 640 x 480", client(s).cx == 640 && client(s).cy == 480);

      // The third name is the second in lower case. Windows compares class names without regard to
      // case, so the refusal must do the same.
      for (const char* name : {"TessaryTasks", "TessaryWebviewHost", "tessarywebviewhost"}) {
        WindowDefinition taken = definition("taken", "check taken");
        taken.window_classname = name;
        // A refused creation throws before anything is added to `windows`, so the index used
        // further down still finds the window it means.
        check("definition: a class name the program uses for another window is refused",
              throws([&] { backend->create_window(taken, observer); }));
      }

      // Owner window.
      WindowDefinition child = definition("owned", "check owned");
      // This is the label of the first window, not its title "check settings".
      child.parent = "settings";
      windows.push_back(backend->create_window(child, observer));
      // GW_OWNER tells an owned top-level window, which stays above its owner, from a child window
      // drawn inside a parent.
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
        // The size must be filled in before the call; without it GetMonitorInfoW fails and the
        // work area stays all zero.
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(f, MONITOR_DEFAULTTONEAREST), &info);
        // The outer rectangle is compared, so the frame and title bar must fit on the work area as
        // well as the client area.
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
      // Without the sizing frame the border may have another thickness, so the outer size has to
      // be worked out again to leave the client area at 640 x 480.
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
      // WS_CAPTION consists of two bits, one of which is WS_BORDER. Comparing with the whole mask
      // keeps a plain border from counting as a title bar.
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
      // The client area is 640 x 480 at this point, below the new minimum on both sides, so it
      // must grow to 700 x 500 without a set_size. No maximum height is given.
      settings.apply("set_size_constraints",
                     Json::parse(R"({"minWidth": 700, "minHeight": 500, "maxWidth": 900})"));
      check("set_size_constraints grows the window to its new minimum",
            client(s).cx == 700 && client(s).cy == 500);
      {
        MINMAXINFO limits{};
        // Asks the window procedure directly for its limits. ptMaxTrackSize is an outer size, so
        // the client maximum of 900 is widened by the frame of the current styles before
        // comparing. Only widths are compared; the height of 500 does not matter.
        SendMessageW(s, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        RECT frame{0, 0, 900, 500};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(style(s)), FALSE,
                           static_cast<DWORD>(ex_style(s)));
        check("set_size_constraints sets the tracking maximum",
              limits.ptMaxTrackSize.x == frame.right - frame.left);
      }
      IconImage icon{16, 16, {}};
      // Four bytes per pixel, so 16 x 16 pixels make 1024 bytes, the amount that fits the width
      // and height sent with them.
      for (int i = 0; i < 16 * 16; ++i) icon.rgba.insert(icon.rgba.end(), {200, 30, 30, 255});
      settings.apply("set_icon",
                     {{"width", 16}, {"height", 16}, {"rgba", Json::binary(icon.rgba)}});
      check("set_icon sets the window's icons", SendMessageW(s, WM_GETICON, ICON_SMALL, 0) != 0 &&
                                                    SendMessageW(s, WM_GETICON, ICON_BIG, 0) != 0);
      check(
          "set_icon refuses an image of the wrong size", throws([&] {
            // An image of 16 x 17 would need 1088 bytes, but none are given.
            settings.apply("set_icon", {{"width", 16}, {"height", 17}, {"rgba", Json::binary({})}});
          }));
      check("set_cursor_icon takes a system cursor",
            !throws([&] { settings.apply("set_cursor_icon", "text"); }));
      // System cursors are shared: loading the same one again gives the same handle, so comparing
      // handles is enough.
      check("set_cursor_icon: the window shows the text cursor over its client area",
            client_cursor(s) == LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)));  // IDC_IBEAM
      check("set_cursor_icon refuses a cursor Windows lacks",
            throws([&] { settings.apply("set_cursor_icon", "zoomIn"); }));
      // As the window module hands a colour on: parsed numbers, which are unsigned.
      check("set_background_color", !throws([&] {
              settings.apply("set_background_color", Json::parse("[255, 0, 0, 255]"));
            }));
      {
        const COLORREF pixel = erased_background(s);
        check("set_background_color: the window paints its background red",
              pixel == RGB(255, 0, 0));
        if (pixel != RGB(255, 0, 0)) {
          // Adding 0UL widens the byte-sized colour parts to the unsigned long that %lu expects.
          std::printf("info erased pixel %lu,%lu,%lu client %ldx%ld\n", GetRValue(pixel) + 0UL,
                      GetGValue(pixel) + 0UL, GetBValue(pixel) + 0UL, client(s).cx, client(s).cy);
        }
      }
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
        // Taken before the command, to show that accepting "visible" changes no style bit.
        const LONG_PTR before = style(s), before_ex = ex_style(s);
        check("set_title_bar_style visible is what Windows has",
              !throws([&] { settings.apply("set_title_bar_style", "visible"); }));
        check("set_title_bar_style visible keeps the title bar and the styles",
              (style(s) & WS_CAPTION) == WS_CAPTION && style(s) == before &&
                  ex_style(s) == before_ex);
      }
      check("set_title_bar_style overlay is refused",
            throws([&] { settings.apply("set_title_bar_style", "overlay"); }));
      // The count so far is kept because only the increase matters: the command must add exactly
      // one deletion.
      const int deleted = taskbar.buttons[s].deleted;
      check("set_skip_taskbar true", !throws([&] { settings.apply("set_skip_taskbar", true); }));
      check("set_skip_taskbar true removes the taskbar button",
            taskbar.buttons[s].deleted == deleted + 1 && !taskbar.buttons[s].shown);
      check("set_skip_taskbar false", !throws([&] { settings.apply("set_skip_taskbar", false); }));
      check("set_skip_taskbar false brings the button back", taskbar.buttons[s].shown);
      check("set_visible_on_all_workspaces true is refused",
            throws([&] { settings.apply("set_visible_on_all_workspaces", true); }));
      check("set_visible_on_all_workspaces false is what Windows has",
            !throws([&] { settings.apply("set_visible_on_all_workspaces", false); }));
      check("set_shadow false on a framed window is refused",
            throws([&] { settings.apply("set_shadow", false); }));
      // Without its frame the window accepts the same set_shadow false that was refused just
      // above. The title bar is put back after the check.
      settings.apply("set_decorations", false);
      check("set_shadow false on a borderless window", !throws([&] {
              settings.apply("set_shadow", false);
              settings.apply("set_shadow", true);
            }));
      settings.apply("set_decorations", true);
      // On a window that owns no other: Wine does not raise an owner above the others.
      NativeWindow& lone = *windows[2];
      // The third window added, after the settings window and the one it owns.
      HWND l = find(L"check far");
      lone.apply("set_always_on_top", true);
      check("set_always_on_top", (ex_style(l) & WS_EX_TOPMOST) != 0 && below(s, l));
      lone.apply("set_always_on_bottom", true);
      // A topmost window stays above those that are not, so the topmost style has to go before the
      // window can lie beneath the others.
      check("set_always_on_bottom takes a topmost window beneath the others",
            (ex_style(l) & WS_EX_TOPMOST) == 0 && below(l, s) && below(l, find(L"check owned")));
      lone.apply("set_always_on_top", true);
      check("set_always_on_top after always-on-bottom",
            lone.state().always_on_top && (ex_style(l) & WS_EX_TOPMOST) != 0);

      // A menu bar takes its height from the window, not from the client area asked for.
      {
        WindowDefinition m = definition("menu", "check menu");
        m.width = 500;
        m.height = 300;
        m.min_width = 400;
        m.min_height = 250;
        windows.push_back(backend->create_window(m, observer));
        NativeWindow& menu = *windows.back();
        HWND w = find(L"check menu");
        menu.apply("set_menu", Json::parse(R"({"rid": 1, "kind": "Menu", "id": "bar", "items": [
          {"rid": 2, "kind": "Submenu", "id": "file", "text": "&File", "enabled": true,
           "items": [{"rid": 3, "kind": "MenuItem", "id": "quit", "text": "Quit",
                      "enabled": true}]}]})"));
        check("menu bar: the window has one", GetMenu(w) != nullptr);
        menu.apply("set_size", Json::parse(R"({"width": 520, "height": 320})"));
        check("menu bar: set_size gives the client area asked for",
              client(w).cx == 520 && client(w).cy == 320);
        // Bypasses apply and asks Windows for an outer size of 50 x 50, so the limit must come
        // from the window's own message handling. SWP_NOMOVE makes the two zero coordinates
        // ignored.
        SetWindowPos(w, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        check("menu bar: the minimum size holds for the client area",
              client(w).cx >= 400 && client(w).cy >= 250);

        // Maximizing is the maximize button's job: a window without one stays as it is.
        menu.apply("set_maximizable", false);
        // Not wrapped in throws: the command is expected to do nothing quietly, not to be refused
        // with an exception.
        menu.apply("maximize", nullptr);
        check("maximizable false: maximize leaves the window as it is", !IsZoomed(w));
        menu.apply("toggle_maximize", nullptr);
        check("maximizable false: toggle_maximize leaves the window as it is", !IsZoomed(w));
        menu.apply("set_maximizable", true);
        menu.apply("maximize", nullptr);
        check("maximizable true: maximize maximizes", IsZoomed(w) != FALSE);

        // A scale change while maximized or minimized takes the rectangle the system suggests;
        // the restored size is not the maximized or empty client area scaled.
        RECT suggested{10, 20, 10 + 900, 20 + 700};
        // Both words carry the new DPI; 144 is 1.5 times the base of 96. The rectangle may be a
        // local because SendMessageW returns after the message is handled.
        SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        RECT outer{};
        GetWindowRect(w, &outer);
        check("scale change while maximized: the suggested rectangle",
              outer.left == 10 && outer.top == 20 && outer.right - outer.left == 900 &&
                  outer.bottom - outer.top == 700);
        // Left before minimizing, so that the window is minimized from its normal state and not
        // from the maximized one.
        menu.apply("unmaximize", nullptr);
        menu.apply("minimize", nullptr);
        RECT back{30, 40, 30 + 800, 40 + 600};
        SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        // While a window is minimized, GetWindowRect does not give its restored size, so that is
        // read from the placement. Only the size is compared, since the position there is in
        // workspace coordinates, not screen ones.
        GetWindowPlacement(w, &placement);
        const RECT& normal = placement.rcNormalPosition;
        check("scale change while minimized: restored to the suggested size, not an empty one",
              normal.right - normal.left == 800 && normal.bottom - normal.top == 600);
        menu.apply("unminimize", nullptr);

        // An exception from the shell's side stops at the window procedure.
        observer.throw_on_resize = true;
        // The size lies above the minimum of 400 x 250 and differs from the current one, so the
        // window really resizes and the observer is called. The result is kept until the flag is
        // cleared.
        const bool escaped = throws(
            [&] { menu.apply("set_size", Json::parse(R"({"width": 450, "height": 280})")); });
        // Cleared at once, so that later size messages, such as those while windows are torn down,
        // do not throw.
        observer.throw_on_resize = false;
        check("an exception in a window message stops at the window procedure", !escaped);
        check("the window still answers after it", IsWindow(w) && menu.state().visible);
      }

      // Removed only after the last check that reads its records, and before the loop is told to
      // end.
      taskbar.uninstall();
      backend->exit(0);
    });
  } catch (const std::exception& e) {
    // An exception that gets this far skips the checks still to come and counts as a single
    // failure, so the total may be lower than the number of checks not passed.
    std::printf("FAIL stopped: %s\n", e.what());
    ++failures;
  }
  // Destroys the windows here, while the taskbar object still exists. Left to the end of main,
  // they would go after it, since it was declared later.
  windows.clear();
  std::printf("%d failed\n", failures);
  return failures;
}
