/*
 * Settles light or dark by going down a list of sources and stopping at the first that decides,
 * with the theme's name as the last hint.
 */
#include "host/gtk/policy/desktop_theme.hpp"

#include <algorithm>
#include <cctype>

namespace tessary::host {
namespace {

bool name_marks_dark(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // GTK's own convention: "Theme-dark" names the dark variant, "Theme:dark" asks for it.
  const auto ends_with = [&](std::string_view suffix) {
    // Tested first because the subtraction would wrap for a shorter name.
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return ends_with("-dark") || ends_with(":dark");
}

}  // namespace

Theme decide_theme(std::optional<Theme> forced, const DesktopThemeFacts& facts) {
  if (forced) return *forced;
  // An absent portal equals neither number, so it falls through to the GTK settings just as 0
  // does.
  if (facts.portal_color_scheme == 1u) return Theme::Dark;
  if (facts.portal_color_scheme == 2u) return Theme::Light;
  if (facts.prefers_dark_variant) return Theme::Dark;
  return name_marks_dark(facts.theme_name) ? Theme::Dark : Theme::Light;
}

}  // namespace tessary::host
