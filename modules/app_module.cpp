/*
 * Answers the application-level commands through handlers that the constructor registers by name.
 * Identity commands read the shell's configuration, while show, hide and theme go to the open
 * windows through one helper. Arguments are checked with Args before a handler acts, so a
 * malformed call fails without touching a window. Handlers that have nothing to report return
 * null.
 */
#include "modules/app_module.hpp"

#include "context/application_context.hpp"
#include "modules/bundle_type.hpp"
#include "modules/image.hpp"
#include "modules/table_module.hpp"
#include "shell/shell.hpp"
#include "shell/version.hpp"

namespace tessary::modules {
namespace {

// Looks each window up again by its label and skips a label that gives null. With no windows this
// does nothing, and the command still succeeds.
void apply_to_all_windows(Shell& shell, std::string_view command, const Json& value) {
  for (const auto& label : shell.window_labels()) {
    if (NativeWindow* window = shell.window(label)) window->apply(command, value);
  }
}

class AppModule : public TableModule {
 public:
  AppModule() : TableModule("app") {
    on("name",
       [](const Call& c) -> Result { return c.shell().context().config.identity.product_name; });
    on("version",
       [](const Call& c) -> Result { return c.shell().context().config.identity.version; });
    on("identifier",
       [](const Call& c) -> Result { return c.shell().context().config.identity.identifier; });
    on("shell_version", [](const Call&) -> Result { return std::string(kShellVersion); });
    on("bundle_type", [](const Call&) -> Result {
      // A marker that names no known kind is reported as null, not as an error.
      auto kind = bundle_type_of(bundle_marker());
      return kind ? Json(*kind) : Json(nullptr);
    });
    on("supports_multiple_windows", [](const Call&) -> Result { return true; });
    on("app_show", [](const Call& c) -> Result {
      apply_to_all_windows(c.shell(), "show", nullptr);
      return nullptr;
    });
    on("app_hide", [](const Call& c) -> Result {
      apply_to_all_windows(c.shell(), "hide", nullptr);
      return nullptr;
    });
    on("default_window_icon", [](const Call& c) -> Result {
      const IconImage& icon = c.shell().context().default_window_icon;
      // An icon without pixels means none is set, and the page gets null. Otherwise every call
      // adds another ImageResource to the shell's resources.
      if (icon.rgba.empty()) return nullptr;
      return c.shell().resources().add(std::make_shared<ImageResource>(icon));
    });
    // This web view runtime keeps one profile per application and no separate data stores.
    on("fetch_data_store_identifiers", [](const Call&) -> Result { return Json::array(); });
    on("remove_data_store", [](const Call& c) -> Result {
      // The uuid is checked first, so a wrong length or a byte outside 0 to 255 gives the
      // invalid-args text. A well-formed one always ends in the not-found error, which agrees with
      // the empty list above.
      c.args.read("uuid", [](const Json& v) {
        if (!v.is_array() || v.size() != 16) {
          throw std::invalid_argument(unexpected_value(v, "an array of 16 bytes"));
        }
        for (const auto& b : v) read_u8(b);
        return 0;
      });
      throw CommandError("data store not found");
    });
    on("set_app_theme", [](const Call& c) -> Result {
      // A null theme is a valid value and is passed on to the windows as null, but a missing key
      // is an error because read requires the member.
      const Json theme = c.args.read("theme", [](const Json& v) -> Json {
        if (v.is_null()) return nullptr;
        const std::string t = read_string(v);
        if (t != "light" && t != "dark") {
          throw std::invalid_argument("unknown variant `" + t + "`, expected `light` or `dark`");
        }
        return t;
      });
      apply_to_all_windows(c.shell(), "set_theme", theme);
      return nullptr;
    });
    // No dock on this platform; the setting is accepted and has nothing to change.
    on("set_dock_visibility", [](const Call& c) -> Result {
      // Read for its check alone: a missing or non-boolean value still fails the call.
      c.args.boolean("visible");
      return nullptr;
    });
  }
};

}  // namespace

std::unique_ptr<CommandModule> make_app_module() {
  return std::make_unique<AppModule>();
}

}  // namespace tessary::modules
