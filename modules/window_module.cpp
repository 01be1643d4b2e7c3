/*
 * Registers the page commands that query and change windows, grouped by shape: state getters,
 * geometry and monitor queries, actions without a value, and value setters. Handlers that concern
 * one window resolve it with target_window before doing anything else. Getters then read from a
 * state snapshot, while setters turn the argument into one normalised form and pass it to
 * NativeWindow::apply under the command's own name, so backends see a single shape per value.
 * Closing and destroying are posted to the main thread instead of running inside the calling
 * page's handler.
 */
#include "modules/window_module.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "bridge/scripts.hpp"
#include "modules/image.hpp"
#include "modules/targets.hpp"
#include "modules/window_creation.hpp"
#include "shell/shell.hpp"

namespace tessary::modules {
namespace {

// The left and top edges belong to the monitor, the right and bottom ones do not, so adjoining
// monitors do not both claim a shared edge: with one spanning 0 to 1920 and the next starting at
// 1920, x = 1920 falls on the second only. The far edge is summed in double, which keeps the
// addition out of integer arithmetic.
bool contains(const Monitor& monitor, double x, double y) {
  return x >= monitor.position.x && y >= monitor.position.y &&
         x < static_cast<double>(monitor.position.x) + monitor.size.width &&
         y < static_cast<double>(monitor.position.y) + monitor.size.height;
}

// The first match in the backend's order wins, which matters when monitors overlap, as mirrored
// ones do. A point outside them all gives null, not an error.
Json monitor_at(const std::vector<Monitor>& monitors, double x, double y) {
  for (const auto& monitor : monitors) {
    if (contains(monitor, x, y)) return monitor_json(monitor);
  }
  return nullptr;
}

std::string lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A text out of a fixed set, compared without case; answers the canonical lower-case form.
template <std::size_t N>
auto one_of(const std::array<std::string_view, N>& choices) {
  // The returned reader owns a copy of the array, but the string_views in it still point at the
  // caller's text, so the choices must be literals or otherwise outlive the reader. "NorthEast" is
  // accepted as "northeast", while a failure quotes the caller's own spelling. The choices
  // themselves must be written in lower case, since only the input is lowered.
  return [choices](const Json& value) -> Json {
    const std::string text = lower(read_string(value));
    for (auto choice : choices) {
      if (text == choice) return text;
    }
    std::string expected = "one of";
    for (auto choice : choices) expected += " `" + std::string(choice) + "`";
    throw std::invalid_argument("unknown variant `" + read_string(value) + "`, expected " +
                                expected);
  };
}

// Wraps a reader so that null bypasses it and reaches apply as null; other values still get the
// full check of `read`.
template <typename Read>
auto nullable(Read read) {
  return [read](const Json& value) -> Json {
    return value.is_null() ? Json(nullptr) : Json(read(value));
  };
}

// Accepts an array of three or four components, or an object with r, g, b and an optional a. The
// key list fixes the output order whatever the object's own order, so {"b": 30, "g": 20, "r": 10}
// becomes [10, 20, 30, 255]. An array of another length falls through to the error branch. Null is
// rejected here, so the caller has to handle it first.
Json read_color(const Json& value) {
  Json out = Json::array();
  if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
    for (const auto& c : value) out.push_back(read_u8(c));
  } else if (value.is_object()) {
    for (const char* key : {"r", "g", "b"}) {
      if (!value.contains(key))
        throw std::invalid_argument(std::string("missing field `") + key + "`");
      out.push_back(read_u8(value.at(key)));
    }
    if (value.contains("a")) out.push_back(read_u8(value.at("a")));
  } else {
    throw std::invalid_argument(unexpected_value(value, "a colour as [r, g, b, a]"));
  }
  if (out.size() == 3) out.push_back(255);
  return out;
}

Json read_object(const Json& value) {
  if (!value.is_object()) throw std::invalid_argument(unexpected_value(value, "a map"));
  return value;
}

class WindowModule : public TableModule {
 public:
  WindowModule() : TableModule("window") {
    state_getters();
    geometry_and_monitors();
    label_only_actions();
    value_setters();
    on("create", create_window_from_options);
  }

  std::string init_script(const Shell& shell) const override {
    return bridge::window_module_script(shell.forms());
  }

 private:
  // `get` works on a copy of the state taken for this call, so it must return a value of its own
  // and not a reference into the snapshot.
  template <typename Get>
  void getter(const char* name, Get get) {
    on(name, [get](const Call& c) -> Result { return get(target_window(c).state()); });
  }

  void state_getters() {
    getter("title", [](const WindowState& s) { return Json(s.title); });
    getter("theme",
           [](const WindowState& s) { return Json(s.theme == Theme::Dark ? "dark" : "light"); });
    getter("scale_factor", [](const WindowState& s) { return Json(s.scale_factor); });
    getter("is_always_on_top", [](const WindowState& s) { return Json(s.always_on_top); });
    getter("is_closable", [](const WindowState& s) { return Json(s.closable); });
    getter("is_decorated", [](const WindowState& s) { return Json(s.decorated); });
    getter("is_enabled", [](const WindowState& s) { return Json(s.enabled); });
    getter("is_focused", [](const WindowState& s) { return Json(s.focused); });
    getter("is_fullscreen", [](const WindowState& s) { return Json(s.fullscreen); });
    getter("is_maximizable", [](const WindowState& s) { return Json(s.maximizable); });
    getter("is_maximized", [](const WindowState& s) { return Json(s.maximized); });
    getter("is_minimizable", [](const WindowState& s) { return Json(s.minimizable); });
    getter("is_minimized", [](const WindowState& s) { return Json(s.minimized); });
    getter("is_resizable", [](const WindowState& s) { return Json(s.resizable); });
    getter("is_visible", [](const WindowState& s) { return Json(s.visible); });
    for (const char* name : {"inner_position", "outer_position"}) {
      const bool inner = std::string_view(name) == "inner_position";
      on(name, [name, inner](const Call& c) -> Result {
        const NativeWindow& window = target_window(c);
        // Must come before the position is used: a platform that cannot tell it throws here, and
        // the page gets that error instead of a made-up position.
        window.check_known(name);
        const WindowState s = window.state();
        return position_json(inner ? s.inner_position : s.outer_position);
      });
    }
    getter("inner_size", [](const WindowState& s) { return size_json(s.inner_size); });
    getter("outer_size", [](const WindowState& s) { return size_json(s.outer_size); });
  }

  void geometry_and_monitors() {
    on("get_all_windows", [](const Call& c) -> Result { return c.shell().window_labels(); });
    on("available_monitors", [](const Call& c) -> Result {
      // Called only for its throw: the answer does not depend on the window, but an unknown label
      // still fails the call. The other monitor and cursor queries below that discard the result
      // do the same.
      target_window(c);
      Json list = Json::array();
      for (const auto& monitor : c.shell().backend().monitors())
        list.push_back(monitor_json(monitor));
      return list;
    });
    on("primary_monitor", [](const Call& c) -> Result {
      target_window(c);
      auto primary = c.shell().backend().primary_monitor();
      return primary ? monitor_json(*primary) : Json(nullptr);
    });
    // Picks by the centre, so a window straddling two monitors belongs to the one under its
    // middle: at x = 1500 and 1000 wide the centre is 2000, which lies on a monitor starting at
    // 1920. Dividing by 2.0 keeps the half pixel of odd sizes. The answer is null when the centre
    // is off every monitor.
    on("current_monitor", [](const Call& c) -> Result {
      const NativeWindow& window = target_window(c);
      window.check_known("current_monitor");
      const WindowState s = window.state();
      // The monitor that holds the window's centre.
      const double x = s.outer_position.x + s.outer_size.width / 2.0;
      const double y = s.outer_position.y + s.outer_size.height / 2.0;
      return monitor_at(c.shell().backend().monitors(), x, y);
    });
    on("monitor_from_point", [](const Call& c) -> Result {
      target_window(c);
      const double x = c.args.number("x");
      const double y = c.args.number("y");
      return monitor_at(c.shell().backend().monitors(), x, y);
    });
    on("cursor_position", [](const Call& c) -> Result {
      target_window(c);
      return position_json(c.shell().backend().cursor_position());
    });
  }

  void label_only_actions() {
    for (const char* name : {"center", "hide", "maximize", "minimize", "set_focus", "show",
                             "start_dragging", "unmaximize", "unminimize"}) {
      on(name, [name](const Call& c) -> Result {
        target_window(c).apply(name, nullptr);
        return nullptr;
      });
    }
    // Builds both toggle handlers. The direction comes from the state at the time of the call.
    // With the flag set, a window that is not both maximizable and resizable is left alone and the
    // call still answers null, so the page cannot tell from the reply that nothing happened.
    const auto toggle = [](bool only_when_maximizable) {
      return [only_when_maximizable](const Call& c) -> Result {
        NativeWindow& window = target_window(c);
        const WindowState s = window.state();
        if (only_when_maximizable && (!s.maximizable || !s.resizable)) return nullptr;
        window.apply(s.maximized ? "unmaximize" : "maximize", nullptr);
        return nullptr;
      };
    };
    // The drag-region double click; follows the window's own maximize button.
    on("internal_toggle_maximize", toggle(true));
    on("toggle_maximize", toggle(false));
    on("close", [](const Call& c) -> Result {
      // The task captures the label and not the NativeWindow reference, because the window may be
      // gone by the time it runs. An unknown label has already failed the call by then.
      std::string label;
      target_window(c, &label);
      // The calling page lives in a web view of this window: close after its handler returned.
      c.shell().backend().post([&shell = c.shell(), label] { shell.request_close(label); });
      return nullptr;
    });
    // Differs from "close" in calling destroy_window instead of request_close; it is posted for
    // the same reason.
    on("destroy", [](const Call& c) -> Result {
      std::string label;
      target_window(c, &label);
      c.shell().backend().post([&shell = c.shell(), label] { shell.destroy_window(label); });
      return nullptr;
    });
  }

  // A setter: resolves the window, reads "value" with `read` (which may use the window's scale)
  // and applies the normalised value.
  template <typename Read>
  void setter(const char* name, Read read) {
    // The window is resolved before the value is read, both to obtain its scale and so that a bad
    // label is reported ahead of a bad value. Since apply comes last, a rejected value changes
    // nothing. `name` is captured as a pointer and must be a string literal.
    on(name, [name, read](const Call& c) -> Result {
      NativeWindow& window = target_window(c);
      const double scale = window.state().scale_factor;
      Json value = c.args.read("value", [&](const Json& v) { return read(v, scale, c); });
      window.apply(name, value);
      return nullptr;
    });
  }

  void value_setters() {
    for (const char* name :
         {"set_always_on_bottom", "set_always_on_top", "set_closable", "set_content_protected",
          "set_cursor_grab", "set_cursor_visible", "set_decorations", "set_enabled",
          "set_focusable", "set_fullscreen", "set_ignore_cursor_events", "set_maximizable",
          "set_minimizable", "set_resizable", "set_shadow", "set_simple_fullscreen",
          "set_skip_taskbar", "set_visible_on_all_workspaces"}) {
      setter(name, [](const Json& v, double, const Call&) { return Json(read_bool(v)); });
    }
    setter("set_title", [](const Json& v, double, const Call&) { return Json(read_string(v)); });
    setter("set_cursor_icon",
           [](const Json& v, double, const Call&) { return Json(read_string(v)); });
    setter("set_title_bar_style", [](const Json& v, double, const Call&) {
      return one_of(std::array<std::string_view, 3>{"visible", "transparent", "overlay"})(v);
    });
    setter("start_resize_dragging", [](const Json& v, double, const Call&) {
      return one_of(std::array<std::string_view, 8>{"east", "north", "northeast", "northwest",
                                                    "south", "southeast", "southwest", "west"})(v);
    });
    setter("set_theme", [](const Json& v, double, const Call&) {
      return nullable(one_of(std::array<std::string_view, 2>{"light", "dark"}))(v);
    });
    setter("request_user_attention", [](const Json& v, double, const Call&) {
      return nullable(one_of(std::array<std::string_view, 2>{"critical", "informational"}))(v);
    });
    setter("set_size",
           [](const Json& v, double scale, const Call&) { return size_json(read_size(v, scale)); });
    // Null skips read_size and goes to apply as null, unlike "set_size", which hands every value
    // to read_size.
    for (const char* name : {"set_min_size", "set_max_size"}) {
      setter(name, [](const Json& v, double scale, const Call&) {
        return v.is_null() ? Json(nullptr) : size_json(read_size(v, scale));
      });
    }
    setter("set_position", [](const Json& v, double scale, const Call&) {
      return position_json(read_position(v, scale));
    });
    setter("set_cursor_position", [](const Json& v, double scale, const Call&) {
      return position_json(read_position(v, scale));
    });
    setter("set_background_color", [](const Json& v, double, const Call&) {
      return v.is_null() ? Json(nullptr) : read_color(v);
    });
    setter("set_badge_count", [](const Json& v, double, const Call&) {
      return v.is_null() ? Json(nullptr) : Json(read_u32(v));
    });
    // Only the outer shape is checked: an object is passed on unchanged, so its fields reach the
    // backend as the page wrote them.
    for (const char* name : {"set_effects", "set_progress_bar", "set_size_constraints"}) {
      setter(name, [](const Json& v, double, const Call&) {
        return v.is_null() ? Json(nullptr) : read_object(v);
      });
    }
    // The one pair of setters that uses the call itself, to reach the shell's resources while
    // reading the image. Only the overlay icon has a branch for null.
    setter("set_icon", [](const Json& v, double, const Call& c) {
      return image_json(read_image(v, c.shell().resources()));
    });
    setter("set_overlay_icon", [](const Json& v, double, const Call& c) {
      return v.is_null() ? Json(nullptr) : image_json(read_image(v, c.shell().resources()));
    });
  }
};

}  // namespace

std::unique_ptr<CommandModule> make_window_module() {
  return std::make_unique<WindowModule>();
}

}  // namespace tessary::modules
