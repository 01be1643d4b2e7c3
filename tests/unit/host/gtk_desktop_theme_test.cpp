#include <gtest/gtest.h>

#include "host/gtk/policy/desktop_theme.hpp"

namespace tessary::host {
namespace {

TEST(GtkDesktopTheme, DecisionOrder) {
  struct Case {
    std::optional<Theme> forced;
    DesktopThemeFacts facts;
    Theme expected;
  };
  const Case cases[] = {
      {std::nullopt, {std::nullopt, false, "Adwaita"}, Theme::Light},
      {std::nullopt, {std::nullopt, true, "Adwaita"}, Theme::Dark},
      {std::nullopt, {std::nullopt, false, "Adwaita-dark"}, Theme::Dark},
      {std::nullopt, {std::nullopt, false, "Yaru:dark"}, Theme::Dark},
      {std::nullopt, {std::nullopt, false, "Darkly"}, Theme::Light},
      // The portal's explicit answer outranks GTK's settings; "no preference" does not.
      {std::nullopt, {2u, true, "Adwaita-dark"}, Theme::Light},
      {std::nullopt, {1u, false, "Adwaita"}, Theme::Dark},
      {std::nullopt, {0u, true, "Adwaita"}, Theme::Dark},
      // A forced theme wins over everything the desktop says.
      {Theme::Light, {1u, true, "Adwaita-dark"}, Theme::Light},
      {Theme::Dark, {2u, false, "Adwaita"}, Theme::Dark},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_theme(c.forced, c.facts), c.expected) << c.facts.theme_name;
  }
}

}  // namespace
}  // namespace tessary::host
