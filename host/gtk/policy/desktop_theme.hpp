// The light or dark decision for a window on a Linux desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/types.hpp"

namespace tessary::host {

// What the desktop says about its appearance.
struct DesktopThemeFacts {
  // The settings portal's org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer
  // dark, 2 prefer light. Absent when there is no portal.
  std::optional<std::uint32_t> portal_color_scheme;
  // gtk-application-prefer-dark-theme as the desktop configured it (not as the shell set it).
  bool prefers_dark_variant = false;
  // gtk-theme-name, e.g. "Adwaita" or "Adwaita-dark".
  std::string theme_name;
};

// A forced theme wins; then the portal's explicit preference; then GTK's dark-variant setting;
// then a theme whose name marks it dark; light otherwise.
Theme decide_theme(std::optional<Theme> forced, const DesktopThemeFacts& facts);

}  // namespace tessary::host
