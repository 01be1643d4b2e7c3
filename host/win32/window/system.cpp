// Process-wide system facts and calls of the Windows backend: version, scaling, theme, dialog.
#include <windows.h>
// windows.h first: the headers below build on it.
#include <commctrl.h>
#include <dwmapi.h>
#include <shellapi.h>

#include <cstdint>
#include <span>

#include "host/win32/policy/dpi.hpp"
#include "host/win32/policy/missing_runtime.hpp"
#include "host/win32/webview2/system_function.hpp"
#include "host/win32/webview2/text.hpp"
#include "host/win32/window/system.hpp"

namespace tessary::host::win32 {

namespace {

// Only an ordinal the module exports without a name: under the same number another system may
// have a named function that takes other arguments.
template <typename F>
F uxtheme_ordinal(int ordinal) {
  // Looks the function up by number, but first reads the export table of the loaded image to make
  // sure that number has no name there. A null answer means "not offered here", and callers must
  // test for it before calling.
  HMODULE module = system_module(L"uxtheme.dll");
  if (!module) return nullptr;
  const auto* image = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // A module without an export directory has address 0 here; going on would read the DOS header as
  // if it were the export table.
  if (entry.VirtualAddress == 0) return nullptr;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image + entry.VirtualAddress);
  // Each entry is an index into the function table, without the base added: with a base of 1,
  // ordinal 132 appears here as 131. That is why the base goes to the check along with the
  // ordinal.
  const std::span<const std::uint16_t> name_ordinals(
      reinterpret_cast<const std::uint16_t*>(image + exports->AddressOfNameOrdinals),
      exports->NumberOfNames);
  if (!exported_by_ordinal_only(static_cast<std::uint32_t>(ordinal), exports->Base,
                                exports->NumberOfFunctions, name_ordinals)) {
    return nullptr;
  }
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

// Falls back to a default OsVersion when the function is not found or reports a failure, so
// callers get a value in either case.
OsVersion read_os_version() {
  // GetVersionEx answers what the manifest declares; the kernel's own call tells the truth.
  struct VersionInfo {
    ULONG size, major, minor, build, platform;
    WCHAR service_pack[128];
  };
  using RtlGetVersion = LONG(WINAPI*)(VersionInfo*);
  OsVersion os;
  if (auto get = system_function<RtlGetVersion>(L"ntdll.dll", "RtlGetVersion")) {
    VersionInfo info{};
    // The call reads the size to learn which layout it may fill, so it has to be set beforehand.
    info.size = sizeof info;
    if (get(&info) == 0) os = {info.major, info.minor, info.build};
  }
  return os;
}

class WindowsThemeSystem final : public ThemeSystem {
 public:
  // No value is a different answer from 0: a missing entry, or one that is not a DWORD, gives
  // nullopt and leaves the decision to the caller, while 0 is a stored choice.
  std::optional<std::uint32_t> apps_use_light_theme() const override {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return value;
  }
  // Gives nullopt when the ordinal cannot be used, so "cannot ask" is not mistaken for "light".
  std::optional<bool> should_apps_use_dark_mode() const override {
    using ShouldAppsUseDarkMode = BOOLEAN(WINAPI*)();
    auto should = uxtheme_ordinal<ShouldAppsUseDarkMode>(kOrdinalShouldAppsUseDarkMode);
    if (!should) return std::nullopt;
    return should() != 0;
  }
  // A failed query counts as high contrast being off.
  bool high_contrast_on() const override {
    HIGHCONTRASTA contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
  }
};

// Opens a clicked link with the program the user has set for it; `lparam` is then the link's
// target as text. Answering S_OK for each notification leaves the dialog's own handling in place,
// so a click on a link does not close it.
HRESULT CALLBACK dialog_callback(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    // Failures are ignored: the dialog stays, the user can copy the address from it.
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

// The facts are gathered on the first call and then shared; the language makes that first
// initialisation safe across threads. The version is read first because dark mode support is
// derived from it.
const ProcessFacts& process_facts() {
  static const ProcessFacts facts = [] {
    ProcessFacts f;
    f.os = read_os_version();
    f.dark_mode = dark_mode_supported(f.os);
    return f;
  }();
  return facts;
}

// Collects whichever scaling calls this system exports and leaves the choice among them to
// declare_dpi_awareness; an entry stays empty when its function is missing. Dark mode for the
// application follows, with the call that fits the system's version.
void declare_process_scaling_and_theme() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  using SetAwareness = HRESULT(WINAPI*)(int);
  using SetAware = BOOL(WINAPI*)();
  DpiAwarenessFunctions functions;
  if (auto set = system_function<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    functions.set_process_dpi_awareness_context = [set](DpiAwarenessContext context) {
      // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 (-4) and _PER_MONITOR_AWARE (-3).
      const auto value = context == DpiAwarenessContext::PerMonitorV2 ? -4 : -3;
      // The context is a small negative number in a handle's clothing. Going through INT_PTR
      // extends the sign, so on a 64-bit system -4 becomes 0xFFFFFFFFFFFFFFFC and not
      // 0x00000000FFFFFFFC.
      return set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value))) != FALSE;
    };
  }
  if (auto set = system_function<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    // 2 is the per-monitor level of this older call.
    functions.set_process_dpi_awareness_per_monitor = [set] { return SUCCEEDED(set(2)); };
  }
  if (auto set = system_function<SetAware>(L"user32.dll", "SetProcessDPIAware")) {
    functions.set_process_dpi_aware = [set] { return set() != FALSE; };
  }
  declare_dpi_awareness(functions);

  const ProcessFacts& facts = process_facts();
  // The version decides which signature is used, since both cases below go through the same
  // ordinal: one function takes a mode number, the other a BOOL. With None the refresh at the end
  // is skipped as well.
  switch (app_dark_mode_call(facts.os)) {
    case AppDarkModeCall::None:
      return;
    case AppDarkModeCall::SetPreferredAppModeAllowDark: {
      using SetPreferredAppMode = int(WINAPI*)(int);
      if (auto set = uxtheme_ordinal<SetPreferredAppMode>(kOrdinalSetPreferredAppMode)) set(1);
      break;
    }
    case AppDarkModeCall::AllowDarkModeForApp: {
      using AllowDarkModeForApp = BOOL(WINAPI*)(BOOL);
      if (auto allow = uxtheme_ordinal<AllowDarkModeForApp>(kOrdinalSetPreferredAppMode)) {
        allow(TRUE);
      }
      break;
    }
  }
  using Refresh = void(WINAPI*)();
  // Comes after the mode has been set, so that the refreshed colour policy already takes it into
  // account.
  if (auto refresh = uxtheme_ordinal<Refresh>(kOrdinalRefreshImmersiveColorPolicy)) refresh();
}

// The effective DPI of a monitor, or the base DPI when the function is missing, fails or answers
// 0; callers can therefore divide by the result.
std::uint32_t dpi_of_monitor(HMONITOR monitor) {
  using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  if (auto get = system_function<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor")) {
    UINT x = 0, y = 0;
    if (SUCCEEDED(get(monitor, 0, &x, &y)) && x > 0) return x;
  }
  return kBaseDpi;
}

// Offers window_dpi the sources this system has. The monitor query is only filled in when the
// per-window call is missing; the process-wide facts below are there in both cases.
std::uint32_t dpi_of_window(HWND window) {
  using GetDpiForWindow = UINT(WINAPI*)(HWND);
  using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  WindowDpiFunctions functions;
  if (auto get = system_function<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow")) {
    functions.dpi_for_window = [get, window] { return static_cast<std::uint32_t>(get(window)); };
  } else if (auto monitor = system_function<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor")) {
    functions.dpi_for_monitor = [monitor, window]() -> std::optional<std::uint32_t> {
      UINT x = 0, y = 0;
      // Asking for the nearest monitor gives a monitor even when the window lies outside all of
      // them.
      if (FAILED(monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y))) {
        return std::nullopt;
      }
      return x;
    };
  }
  functions.process_dpi_aware = [] { return IsProcessDPIAware() != FALSE; };
  functions.logical_pixels_x = [] {
    HDC screen = GetDC(nullptr);
    // 0 stands for "could not be read" when there is no screen context.
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi;
  };
  return window_dpi(functions);
}

// For a window without a menu bar. The result keeps the client's origin, so a client at 0,0 with
// an 8 pixel frame on the left comes back with left = -8. Width and height are therefore
// differences, not right and bottom. The fallback cannot take `dpi` into account.
RECT adjust_for_dpi(RECT client, DWORD style, DWORD ex_style, std::uint32_t dpi) {
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  if (auto adjust = system_function<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi")) {
    if (adjust(&client, style, FALSE, ex_style, dpi)) return client;
  }
  AdjustWindowRectEx(&client, style, FALSE, ex_style);
  return client;
}

RECT adjust_window_for_dpi(HWND window, RECT client, std::uint32_t dpi) {
  // Read from the living window, so a frame that full screen has removed is not counted.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // A child window's menu handle is its id, not a menu bar.
  const BOOL menu = (style & WS_CHILD) == 0 && GetMenu(window) != nullptr ? TRUE : FALSE;
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  if (auto adjust = system_function<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi")) {
    if (adjust(&client, style, menu, ex_style, dpi)) return client;
  }
  AdjustWindowRectEx(&client, style, menu, ex_style);
  return client;
}

// Makes a single correction from measured sizes and does not measure again afterwards. The resize
// sends the window its size messages before this returns.
void correct_client_size(HWND window, PhysicalSize wanted) {
  RECT client{};
  GetClientRect(window, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  const PhysicalSize got{static_cast<std::uint32_t>(client.right),
                         static_cast<std::uint32_t>(client.bottom)};
  // Leaving here spares the window a second resize when the predicted frame was right.
  if (got == wanted) return;
  RECT outer{};
  GetWindowRect(window, &outer);
  const PhysicalSize fixed =
      outer_for_client(wanted,
                       {static_cast<std::uint32_t>(outer.right - outer.left),
                        static_cast<std::uint32_t>(outer.bottom - outer.top)},
                       got);
  SetWindowPos(window, nullptr, 0, 0, static_cast<int>(fixed.width), static_cast<int>(fixed.height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without a forced theme the decision rests on what WindowsThemeSystem reads at this moment;
// nothing is cached apart from the version.
Theme system_window_theme(std::optional<Theme> forced) {
  return decide_window_theme(process_facts().os, forced, WindowsThemeSystem());
}

// Needs both a version known to support dark mode and an ordinal that passes the export check;
// otherwise the window is left alone.
void allow_dark_mode_for_window(HWND window) {
  if (!process_facts().dark_mode) return;
  using AllowDarkModeForWindow = BOOL(WINAPI*)(HWND, BOOL);
  if (auto allow = uxtheme_ordinal<AllowDarkModeForWindow>(kOrdinalAllowDarkModeForWindow)) {
    allow(window, TRUE);
  }
}

void apply_title_bar_theme(HWND window, Theme theme) {
  // The attribute's number depends on the system version; without one there is no dark title bar
  // to ask for.
  const auto attribute = dark_title_bar_attribute(process_facts().os);
  if (!attribute) return;
  const BOOL dark = theme == Theme::Dark ? TRUE : FALSE;
  // A failure leaves the title bar as it was.
  DwmSetWindowAttribute(window, *attribute, &dark, sizeof dark);
}

void show_missing_runtime_dialog() {
  // The configuration below only points at these strings, so they must live until the dialog has
  // closed.
  const std::wstring content = widen(kMissingRuntimeMessage);
  const std::wstring title = widen(kMissingRuntimeTitle);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  // The first flag makes links in the content clickable and reported to dialog_callback; the
  // second lets Esc and the close button end the dialog.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = dialog_callback;
  // Whichever way the dialog ends, and even when it cannot be shown, the outcome is the same.
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace tessary::host::win32
