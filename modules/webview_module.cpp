/*
 * Registers the page commands that list, open, query and change web views. A handler that concerns
 * one web view first resolves it with target_webview, so an unknown label fails before anything
 * changes. Setters share value_setter, which normalises the argument before the web view sees it.
 * Closing and clearing finish outside the handler: one is posted to the main thread, the other
 * replies from a callback.
 */
#include "modules/webview_module.hpp"

#include "bridge/scripts.hpp"
#include "modules/targets.hpp"
#include "modules/window_creation.hpp"
#include "shell/shell.hpp"

namespace tessary::modules {
namespace {

// Null stays null; otherwise the result has exactly four entries, because a missing alpha is
// filled in: [10, 20, 30] becomes [10, 20, 30, 255].
Json read_colour(const Json& value) {
  if (value.is_null()) return nullptr;
  if (!value.is_array() || value.size() < 3 || value.size() > 4) {
    throw std::invalid_argument(unexpected_value(value, "a colour as [r, g, b, a]"));
  }
  Json out = Json::array();
  for (const auto& c : value) out.push_back(read_u8(c));
  if (out.size() == 3) out.push_back(255);
  return out;
}

class WebviewModule : public TableModule {
 public:
  WebviewModule() : TableModule("webview") {
    on("get_all_webviews", [](const Call& c) -> Result {
      Json list = Json::array();
      for (const auto& info : c.shell().webviews()) {
        list.push_back({{"label", info.label}, {"windowLabel", info.window_label}});
      }
      return list;
    });
    on("create_webview_window", create_window_from_options);
    on("create_webview", [](const Call&) -> Result {
      throw CommandError("a web view fills its whole window here; use create_webview_window");
    });
    on("webview_position",
       [](const Call& c) -> Result { return position_json(target_webview(c).position()); });
    on("webview_size", [](const Call& c) -> Result { return size_json(target_webview(c).size()); });
    // The callback keeps its own copy of `reply`, since clearing may finish after this handler has
    // returned, possibly on another thread.
    on_deferred("clear_all_browsing_data", [](const Call& c, const ReplySink& reply) {
      target_webview(c).clear_browsing_data([reply](std::optional<std::string> error) {
        if (error) {
          reply.error(*error);
        } else {
          reply.ok(nullptr);
        }
      });
    });
    for (const char* name : {"internal_toggle_devtools", "print", "set_webview_focus",
                             "webview_hide", "webview_show"}) {
      on(name, [name](const Call& c) -> Result {
        target_webview(c).apply(name, nullptr);
        return nullptr;
      });
    }
    on("webview_close", [](const Call& c) -> Result {
      std::string label;
      // Resolving here lets an unknown label fail the call itself; the null answer means only that
      // the close is queued.
      target_webview(c, &label);
      // The call may come from this very web view; release it after its handler has returned.
      c.shell().backend().post([&shell = c.shell(), label] { shell.close_webview(label); });
      return nullptr;
    });
    // Ends in an error on every path, but checks the web view, then the argument, then the
    // destination, so a wrong name is reported ahead of the general refusal.
    on("reparent", [](const Call& c) -> Result {
      target_webview(c);
      const std::string window = c.args.string("window");
      if (!c.shell().window(window)) throw CommandError("window not found");
      throw CommandError("a web view cannot change windows here");
    });
    value_setter("set_webview_auto_resize",
                 [](const Json& v, double) { return Json(read_bool(v)); });
    value_setter("set_webview_zoom", [](const Json& v, double) {
      const double zoom = read_f64(v);
      if (zoom <= 0) throw std::invalid_argument("invalid value: zoom must be greater than 0");
      return Json(zoom);
    });
    value_setter("set_webview_background_color",
                 [](const Json& v, double) { return read_colour(v); });
    value_setter("set_webview_size",
                 [](const Json& v, double scale) { return size_json(read_size(v, scale)); });
    value_setter("set_webview_position", [](const Json& v, double scale) {
      return position_json(read_position(v, scale));
    });
  }

  std::string init_script(const Shell& shell) const override {
    return bridge::webview_module_script(shell.forms());
  }

 private:
  // A throw from `read` leaves the web view untouched, as apply comes last. The handler keeps
  // `name` as a bare pointer, so pass a string literal.
  template <typename Read>
  void value_setter(const char* name, Read read) {
    on(name, [name, read](const Call& c) -> Result {
      std::string label;
      NativeWebview& view = target_webview(c, &label);
      NativeWindow* window = c.shell().window(c.shell().window_of_webview(label));
      // Falls back to 1.0 when the hosting window is not found. At scale 1.5 a logical width of
      // 400 becomes 600 pixels.
      const double scale = window ? window->state().scale_factor : 1.0;
      Json value = c.args.read("value", [&](const Json& v) { return read(v, scale); });
      view.apply(name, value);
      return nullptr;
    });
  }
};

}  // namespace

std::unique_ptr<CommandModule> make_webview_module() {
  return std::make_unique<WebviewModule>();
}

}  // namespace tessary::modules
