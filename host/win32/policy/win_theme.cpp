/*
 * Turns a Windows version and a few system facts into the values that theme a window, keeping no
 * state between calls. The theme, title bar and app mode decisions all ask dark_mode_supported
 * first, so an unsupported build gets Light, no attribute and no app call. The export check stands
 * apart and reads only the table data passed in.
 */
#include "host/win32/policy/win_theme.hpp"

namespace tessary::host {

bool dark_mode_supported(const OsVersion& os) {
  return os.major == 10 && os.minor == 0 && os.build >= 17763;
}

Theme decide_window_theme(const OsVersion& os, std::optional<Theme> forced,
                          const ThemeSystem& system) {
  if (!dark_mode_supported(os)) return Theme::Light;
  Theme theme = Theme::Light;
  if (forced) {
    theme = *forced;
  } else if (auto light = system.apps_use_light_theme()) {
    theme = *light == 0 ? Theme::Dark : Theme::Light;
  } else {
    theme = system.should_apps_use_dark_mode().value_or(false) ? Theme::Dark : Theme::Light;
  }
  // High contrast wins over a forced Dark as well.
  if (theme == Theme::Dark && system.high_contrast_on()) theme = Theme::Light;
  return theme;
}

std::optional<std::uint32_t> dark_title_bar_attribute(const OsVersion& os) {
  if (!dark_mode_supported(os)) return std::nullopt;
  return os.build >= 18986 ? 20u : 19u;
}

AppDarkModeCall app_dark_mode_call(const OsVersion& os) {
  if (!dark_mode_supported(os)) return AppDarkModeCall::None;
  return os.build > 18361 ? AppDarkModeCall::SetPreferredAppModeAllowDark
                          : AppDarkModeCall::AllowDarkModeForApp;
}

bool exported_by_ordinal_only(std::uint32_t ordinal, std::uint32_t base,
                              std::uint32_t function_count,
                              std::span<const std::uint16_t> name_ordinals) {
  // With base 100 and 40 functions, ordinal 132 is index 32; testing the lower bound first keeps
  // the unsigned subtraction from wrapping.
  if (ordinal < base || ordinal - base >= function_count) return false;
  for (const std::uint16_t index : name_ordinals) {
    if (index == ordinal - base) return false;
  }
  return true;
}

}  // namespace tessary::host
