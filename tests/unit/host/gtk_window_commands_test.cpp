#include "host/gtk/policy/gtk_window_commands.hpp"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

// The names pages use (several spellings of one cursor) reach the theme's CSS names.
TEST(GtkWindowCommands, CursorNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"default", "default"},          {"Hand", "pointer"},
      {"nwseResize", "nwse-resize"},   {"nwse-resize", "nwse-resize"},
      {"not_allowed", "not-allowed"},  {"zoomIn", "zoom-in"},
      {"ContextMenu", "context-menu"},
  };
  for (const auto& [name, css] : cases) EXPECT_EQ(css_cursor_name(name), css) << name;
  for (const char* unknown : {"", "pirate", "resize"}) {
    EXPECT_THROW(css_cursor_name(unknown), UnsupportedOnLinux) << unknown;
  }
}

}  // namespace
}  // namespace tessary::host
