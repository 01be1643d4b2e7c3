// Light or dark on Windows: whether the system supports dark mode, how a window's theme is
// decided, and which calls make the title bar follow it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/types.hpp"

namespace tessary::host {

struct OsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
};

// Windows 10 or 11 (10.0) from build 17763.
bool dark_mode_supported(const OsVersion& os);

// The facts a theme decision reads; each is nullopt when the system cannot answer.
class ThemeSystem {
 public:
  virtual ~ThemeSystem() = default;
  // HKCU "Software\Microsoft\Windows\CurrentVersion\Themes\Personalize" "AppsUseLightTheme".
  virtual std::optional<std::uint32_t> apps_use_light_theme() const = 0;
  // uxtheme ordinal 132; nullopt when the ordinal is missing.
  virtual std::optional<bool> should_apps_use_dark_mode() const = 0;
  virtual bool high_contrast_on() const = 0;
};

Theme decide_window_theme(const OsVersion& os, std::optional<Theme> forced,
                          const ThemeSystem& system);

// The DWM attribute that darkens the title bar: 20 from build 18986, 19 from 17763, else none.
std::optional<std::uint32_t> dark_title_bar_attribute(const OsVersion& os);

inline constexpr int kOrdinalShouldAppsUseDarkMode = 132;
inline constexpr int kOrdinalAllowDarkModeForWindow = 133;
inline constexpr int kOrdinalSetPreferredAppMode = 135;  // AllowDarkModeForApp before 18362
inline constexpr int kOrdinalRefreshImmersiveColorPolicy = 104;

// Whether a module's export `ordinal` exists and has no name, from its export table: the ordinal
// base, the number of exported functions and the name-ordinal table (indexes into the functions,
// one per named export). The four theme ordinals are exported by ordinal only; a system whose
// module has a named function under the same number (another function, with other arguments) is
// treated as not having it.
bool exported_by_ordinal_only(std::uint32_t ordinal, std::uint32_t base,
                              std::uint32_t function_count,
                              std::span<const std::uint16_t> name_ordinals);

// The argument of ordinal 135 for the application: 1 means "allow dark" for the preferred-mode
// form (after build 18361) and TRUE for the older allow-for-app form; both are the value 1, but
// the two forms are kept apart so the call site says which one it makes.
enum class AppDarkModeCall { None, AllowDarkModeForApp, SetPreferredAppModeAllowDark };
AppDarkModeCall app_dark_mode_call(const OsVersion& os);

}  // namespace tessary::host
