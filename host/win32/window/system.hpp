// Process-wide system facts and calls of the Windows backend: version, scaling, theme, the
// missing-runtime dialog (system.cpp).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "base/types.hpp"
#include "host/win32/policy/dpi.hpp"
#include "host/win32/policy/win_theme.hpp"

namespace tessary::host::win32 {

// System facts read once per process.
struct ProcessFacts {
  OsVersion os;
  bool dark_mode = false;
};
const ProcessFacts& process_facts();

// Scaling awareness and application dark mode, once, when the event loop is created.
void declare_process_scaling_and_theme();
// Set on a web view's host window while it shows its own failure surface: the loop then hands
// the keys of that window's controls to the system's dialog handling (Enter, Space, Tab).
inline constexpr wchar_t kFailureSurfaceProperty[] = L"TessaryFailureSurface";
std::uint32_t dpi_of_window(HWND window);
std::uint32_t dpi_of_monitor(HMONITOR monitor);
RECT adjust_for_dpi(RECT client, DWORD style, DWORD ex_style, std::uint32_t dpi);
// The outer rectangle of `window` around `client` at `dpi`: its own styles and its menu bar.
RECT adjust_window_for_dpi(HWND window, RECT client, std::uint32_t dpi);
// Resizes `window` so that its client area is `wanted`, measuring the frame it really has: a menu
// bar wraps onto more lines when the window is narrow, which the metrics do not predict.
void correct_client_size(HWND window, PhysicalSize wanted);

// Theme of a window: decision from the registry, ordinal 132 and high contrast; the title bar
// attribute; the per-window dark-mode permission.
Theme system_window_theme(std::optional<Theme> forced);
void allow_dark_mode_for_window(HWND window);
void apply_title_bar_theme(HWND window, Theme theme);

// The missing-runtime task dialog. Returns when the user has dismissed it (or it could not be
// shown).
void show_missing_runtime_dialog();

}  // namespace tessary::host::win32
