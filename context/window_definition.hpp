// The settings of one window and its web view, with their defaults, and their JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/types.hpp"

namespace tessary {

// What a web view loads first. `value` is the URL text (serialised by the URL parser) for the
// two URL kinds, and the path text as given for a local path.
struct StartAddress {
  enum class Kind { External, CustomScheme, LocalPath };
  Kind kind = Kind::LocalPath;
  std::string value = "index.html";

  // Absolute URL with http/https -> External; other absolute URL -> CustomScheme; else LocalPath.
  static StartAddress parse(std::string_view text);
  bool operator==(const StartAddress&) const = default;
};

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;
};

struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const OverflowMargin&) const = default;
};
// true: stay within the work area; a margin: keep that distance too; false: nothing.
using PreventOverflow = std::variant<bool, OverflowMargin>;

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

inline constexpr std::string_view kGenericWindowTitle = "Shell App";

// The 61 settings, in their canonical order. Sizes and positions are logical pixels.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  StartAddress url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = std::string(kGenericWindowTitle);
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  bool operator==(const WindowDefinition&) const = default;
};

// The main window: the defaults with its eight explicit values.
WindowDefinition main_window_definition();
// The main window with another start address; throws std::invalid_argument when the address is
// not an absolute URL.
WindowDefinition main_window_definition(std::string_view start_address);

// Reads the JSON form. Every key is optional; camel-case keys (except windowClassname) are also
// accepted hyphenated. Throws WindowDefinitionError naming the key on a wrong type or bad JSON.
struct WindowDefinitionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
WindowDefinition window_definition_from_json(const Json& object);
WindowDefinition window_definition_from_json_text(std::string_view text);

// The 61 JSON keys in canonical order, and a key's hyphenated alias ("minWidth" -> "min-width").
const std::array<std::string_view, 61>& window_definition_keys();
std::string hyphenated_key(std::string_view key);

}  // namespace tessary
