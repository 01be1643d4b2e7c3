/*
 * Runs the built-in modules behind one shell on the headless backend and compares their answers,
 * refusals and effects. Most calls pass the key check and gate as a page's would; those the grants
 * leave out are put straight to the module. Effects are read back from the headless window's or
 * web view's record of applied calls, or from the scripts run in the page, so these records are
 * cleared before a step that counts them. Answers that depend on the loop appear only after the
 * backend has run its pending work or finished a held creation.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "module_host.hpp"
#include "modules/bundle_type.hpp"
#include "modules/image.hpp"
#include "modules/path_module.hpp"
#include "shell/event_hub.hpp"
#include "unit/modules/delivery_text.hpp"

namespace tessary::modules {
namespace {

using testing::Host;

TEST(Modules, RegisteredInScriptOrderWithoutTray) {
  Host host;
  std::vector<std::string> names;
  for (const auto& m : host.shell->modules()) names.emplace_back(m->name());
  // Comparing the whole list fixes the set of modules as well as their order. A call to a module
  // that is not in it fails with the plugin's name, not the command's.
  EXPECT_EQ(names, (std::vector<std::string>{"path", "event", "window", "webview", "app",
                                             "resources", "image", "menu", "__SHELL_CHANNEL__"}));
  EXPECT_EQ(host.call("plugin:tray|new").value, "plugin tray not found");
}

// A missing label and an empty one both mean the calling window; other text is looked up and must
// exist. A label of the wrong type is an argument error, not an unknown window.
TEST(WindowModule, LabelRule) {
  Host host;
  host.main_window().test_state().title = "Tessary";
  EXPECT_EQ(host.call("plugin:window|title").value, "Tessary");
  EXPECT_EQ(host.call("plugin:window|title", {{"label", ""}}).value, "Tessary");
  EXPECT_EQ(host.call("plugin:window|title", {{"label", "main"}}).value, "Tessary");
  const auto unknown = host.call("plugin:window|title", {{"label", "nope"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "window not found");
  EXPECT_EQ(
      host.call("plugin:window|title", {{"label", 3}}).value,
      "invalid args `label` for command `title`: invalid type: integer `3`, expected a string");
  // The webview commands apply the lookup to web views, so their refusal has its own wording.
  EXPECT_EQ(host.call("plugin:webview|webview_size", {{"label", "nope"}}).value,
            "webview not found");
}

TEST(WindowModule, StateMonitorsAndGeometry) {
  Host host;
  auto& state = host.main_window().test_state();
  // The inner and outer sizes differ, as do widths and heights, so an answer read from the wrong
  // field does not pass unnoticed.
  state.inner_size = {2160, 1350};
  state.outer_position = {100, -20};
  state.outer_size = {2176, 1389};
  state.scale_factor = 1.5;
  state.theme = Theme::Dark;
  state.maximized = true;
  // The two stand side by side: Left covers x from -1920 to -1, the nameless one starts at x 0.
  // Both begin at y 0.
  Monitor left{"Left", {1920, 1080}, {-1920, 0}, {-1920, 0}, {1920, 1040}, 1.0};
  Monitor right{std::nullopt, {3840, 2160}, {0, 0}, {0, 0}, {3840, 2100}, 1.5};
  host.backend.simulate_monitors({right, left});
  host.backend.set_cursor_position({7, 8});

  EXPECT_EQ(host.call("plugin:window|inner_size").value, (Json{{"width", 2160}, {"height", 1350}}));
  EXPECT_EQ(host.call("plugin:window|outer_position").value, (Json{{"x", 100}, {"y", -20}}));
  EXPECT_EQ(host.call("plugin:window|scale_factor").value, 1.5);
  EXPECT_EQ(host.call("plugin:window|theme").value, "dark");
  EXPECT_EQ(host.call("plugin:window|is_maximized").value, true);
  EXPECT_EQ(host.call("plugin:window|get_all_windows").value, Json::array({"main"}));
  EXPECT_EQ(host.call("plugin:window|cursor_position").value, (Json{{"x", 7}, {"y", 8}}));

  // The window's corner (100, -20) lies above both monitors, yet most of its area is on the right
  // one, and that is the answer. A plain lookup of the corner would find nothing.
  const Json current = host.call("plugin:window|current_monitor").value;
  // A monitor without a name answers null for it; the key does not go missing.
  EXPECT_EQ(current["name"], nullptr);
  EXPECT_EQ(current["workArea"]["size"], (Json{{"width", 3840}, {"height", 2100}}));
  EXPECT_EQ(host.call("plugin:window|primary_monitor").value["scaleFactor"], 1.5);
  EXPECT_EQ(host.call("plugin:window|available_monitors").value.size(), 2u);
  // x -5 falls within Left's range. The point (0, -1) below is one pixel above both monitors,
  // which answers null and is not an error.
  EXPECT_EQ(host.call("plugin:window|monitor_from_point", {{"x", -5}, {"y", 10}}).value["name"],
            "Left");
  EXPECT_EQ(host.call("plugin:window|monitor_from_point", {{"x", 0}, {"y", -1}}).value, nullptr);
  EXPECT_EQ(host.call("plugin:window|monitor_from_point", {{"x", 0}}).value,
            "command monitor_from_point missing required key y");

  // Where the desktop does not tell the window's place, the queries that read it answer the
  // platform's reason instead of a position; what is still known is still answered.
  host.main_window().test_position_unknown("no place on this desktop");
  // current_monitor belongs here because it is worked out from the window's place.
  for (const char* query : {"plugin:window|outer_position", "plugin:window|inner_position",
                            "plugin:window|current_monitor"}) {
    const auto answer = host.call(query);
    EXPECT_FALSE(answer.ok) << query;
    EXPECT_EQ(answer.value, "no place on this desktop") << query;
  }
  EXPECT_EQ(host.call("plugin:window|inner_size").value, (Json{{"width", 2160}, {"height", 1350}}));
  // An empty reason makes the position known again for the steps that follow.
  host.main_window().test_position_unknown({});

  // The drag-region double click restores a maximised window; a fixed-size one stays.
  host.main_window().clear_applied();
  // The state still says maximised from the start of the test, so the toggle must choose the
  // restoring call.
  EXPECT_TRUE(host.call("plugin:window|internal_toggle_maximize").ok);
  ASSERT_EQ(host.main_window().applied().size(), 1u);
  EXPECT_EQ(host.main_window().applied()[0].first, "unmaximize");
  // Set again because the restore above may have changed it. Only the fixed size then differs, and
  // the record must stay at the one entry from before.
  state.maximized = true;
  state.resizable = false;
  host.call("plugin:window|internal_toggle_maximize");
  EXPECT_EQ(host.main_window().applied().size(), 1u);
}

TEST(WindowModule, SettersAreGatedAndValidateTheirValue) {
  Host host;
  // Not granted: the gate refuses before the handler runs.
  const auto refused = host.call("plugin:window|set_title", {{"value", "x"}});
  EXPECT_EQ(refused.value, "Command plugin:window|set_title not allowed by ACL");
  EXPECT_TRUE(host.main_window().applied().empty());
  // Granted but without a handler here.
  EXPECT_EQ(host.call("plugin:window|activity_name").value, "Command activity_name not found");
  // Asked past the gate, the module's handler declines the command. The text compared here is the
  // host helper's own mark for that, not an answer of the shell.
  EXPECT_EQ(host.direct("window", "set_badge_label", {{"value", "1"}}).value, "(no handler)");

  // A factor other than 1 is needed to tell logical sizes from physical ones in the cases below.
  host.main_window().test_state().scale_factor = 2.0;
  // `applied` tells two things apart: no value means the call must fail and leave the window
  // alone, while a JSON null means it succeeds and the window records null.
  struct Case {
    const char* command;
    Json args;
    std::optional<Json> applied;  // nothing: the call fails
  };
  // A bare size is taken as physical pixels; one tagged Logical is multiplied by the factor, so
  // 800.2 x 600 at 2.0 becomes 1600 x 1200. A colour of three parts gets alpha 255, and a part of
  // 300 does not fit a byte. A 1 x 1 icon needs exactly four bytes, so three are refused. Theme
  // names are accepted with a capital but applied in lower case.
  const Case cases[] = {
      {"set_title", {{"value", "New"}}, Json("New")},
      {"set_title", {{"value", 1}}, std::nullopt},
      {"set_title", Json::object(), std::nullopt},
      {"set_size",
       {{"value", {{"width", 800}, {"height", 600}}}},
       Json{{"width", 800}, {"height", 600}}},
      {"set_size",
       {{"value", {{"Logical", {{"width", 800.2}, {"height", 600}}}}}},
       Json{{"width", 1600}, {"height", 1200}}},
      {"set_size", {{"value", {{"width", -1}, {"height", 600}}}}, std::nullopt},
      {"set_min_size", {{"value", nullptr}}, Json(nullptr)},
      {"set_position",
       {{"value", {{"Physical", {{"x", -10}, {"y", 5}}}}}},
       Json{{"x", -10}, {"y", 5}}},
      {"set_resizable", {{"value", false}}, Json(false)},
      {"set_resizable", {{"value", "no"}}, std::nullopt},
      {"set_theme", {{"value", "Dark"}}, Json("dark")},
      {"set_theme", {{"value", "blue"}}, std::nullopt},
      {"set_background_color", {{"value", Json::array({1, 2, 3})}}, Json::array({1, 2, 3, 255})},
      {"set_background_color", {{"value", Json::array({1, 2, 300})}}, std::nullopt},
      {"set_icon",
       {{"value", {{"rgba", Json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}}}},
       Json{{"width", 1}, {"height", 1}, {"rgba", Json::binary({1, 2, 3, 4})}}},
      {"set_icon",
       {{"value", {{"rgba", Json::array({1, 2, 3})}, {"width", 1}, {"height", 1}}}},
       std::nullopt},
      {"maximize", Json::object(), Json(nullptr)},
  };
  for (const auto& c : cases) {
    // Cleared for each case so that the count of one below belongs to this command alone.
    host.main_window().clear_applied();
    const auto out = host.direct("window", c.command, c.args);
    // An outcome nobody filled in also has `ok` false, so without this check a lost reply would
    // pass as a refusal.
    ASSERT_TRUE(out.answered) << c.command;
    const auto& applied = host.main_window().applied();
    if (c.applied) {
      EXPECT_TRUE(out.ok) << c.command << " " << c.args.dump() << ": " << out.value.dump();
      ASSERT_EQ(applied.size(), 1u) << c.command;
      EXPECT_EQ(applied[0].first, c.command);
      EXPECT_EQ(applied[0].second, *c.applied) << c.command;
    } else {
      EXPECT_FALSE(out.ok) << c.command << " " << c.args.dump();
      // A refused value must be caught before the window is touched, not merely reported
      // afterwards.
      EXPECT_TRUE(applied.empty()) << c.command;
    }
  }
  EXPECT_EQ(
      host.direct("window", "set_title", {{"value", 1}}).value,
      "invalid args `value` for command `set_title`: invalid type: integer `1`, expected a string");
}

// A page's call that creates a window is answered once the web view is ready, from the loop,
// never by waiting for the engine inside the call.
TEST(WindowModule, CreationAnswersWhenTheWebviewIsReady) {
  // With creation held, each new web view waits until finish_webview_creation is called with its
  // number. Numbers follow the order of the calls: second is 0, third 1, fourth 2. The main
  // window's is not among them.
  Host host(true, register_builtin_modules, {.hold_webview_creation = true});
  // The reply may arrive after the call has returned, so the outcome is shared with the sink and
  // must not be a local of the helper.
  const auto create = [&](const char* label) {
    return host.call_answered_later("plugin:webview|create_webview_window",
                                    {{"options", {{"label", label}, {"title", label}}}});
  };

  auto ready = create("second");
  EXPECT_FALSE(ready->answered);
  // The window is listed at once, while the web view appears in its own list only when it is
  // ready.
  EXPECT_EQ(host.call("plugin:window|get_all_windows").value, Json::array({"main", "second"}));
  EXPECT_EQ(host.call("plugin:webview|get_all_webviews").value.size(), 1u);
  // The label is taken while the web view is being made.
  EXPECT_FALSE(
      host.call("plugin:webview|create_webview_window", {{"options", {{"label", "second"}}}}).ok);
  host.backend.finish_webview_creation(0);
  EXPECT_TRUE(ready->answered && ready->ok) << ready->value.dump();
  EXPECT_EQ(host.call("plugin:webview|get_all_webviews").value[1],
            (Json{{"label", "second"}, {"windowLabel", "second"}}));

  // A failed creation answers its error and leaves no window behind.
  auto failed = create("third");
  // The exception's text becomes the failure value the page receives.
  host.backend.finish_webview_creation(1,
                                       std::make_exception_ptr(std::runtime_error("engine gone")));
  EXPECT_TRUE(failed->answered);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->value, "engine gone");
  // The window left over from the failure is looked for only after the loop has run, as its
  // removal may still be pending.
  host.backend.run_pending();
  EXPECT_EQ(host.backend.destroyed_windows(), std::vector<std::string>{"third"});
  EXPECT_EQ(host.call("plugin:window|get_all_windows").value, Json::array({"main", "second"}));

  // A window closed before its web view was ready: the call fails, the late web view is dropped.
  auto closed = create("fourth");
  // The order matters: the window goes first, the loop runs, and only then does the engine deliver
  // its web view.
  host.shell->destroy_window("fourth");
  host.backend.run_pending();
  host.backend.finish_webview_creation(2);
  EXPECT_FALSE(closed->ok);
  EXPECT_EQ(closed->value, "the window fourth was closed before its web view was ready");
  // Still main and second: neither the failed creation nor the late one added a web view.
  EXPECT_EQ(host.call("plugin:webview|get_all_webviews").value.size(), 2u);
}

TEST(WindowModule, CloseAndCreate) {
  // Creation is not held here, so the answer is there before the call returns and the plain
  // helper, whose sink writes to a local, can be used.
  Host host;
  // A second window from a definition object, through the granted webview command.
  EXPECT_TRUE(
      host.call("plugin:webview|create_webview_window",
                {{"options", {{"label", "second"}, {"title", "Second"}, {"url", "index.html"}}}})
          .ok);
  // Stops the test if the window is missing, since the steps below work on it.
  ASSERT_NE(host.backend.window("second"), nullptr);
  EXPECT_EQ(host.call("plugin:window|title", {{"label", "second"}}).value, "Second");
  EXPECT_EQ(host.call("plugin:window|get_all_windows").value, Json::array({"main", "second"}));
  EXPECT_EQ(host.call("plugin:webview|get_all_webviews").value[1],
            (Json{{"label", "second"}, {"windowLabel", "second"}}));
  // The same label again fails; an empty label is refused.
  EXPECT_FALSE(
      host.call("plugin:webview|create_webview_window", {{"options", {{"label", "second"}}}}).ok);
  EXPECT_FALSE(
      host.call("plugin:webview|create_webview_window", {{"options", {{"label", ""}}}}).ok);
  // Options that are not an object are refused as a whole, before a label is looked for.
  EXPECT_EQ(
      host.call("plugin:webview|create_webview_window", {{"options", 5}}).value,
      "invalid args `options` for command `create_webview_window`: invalid type: integer `5`, "
      "expected a map");

  // close goes through the close request, which a Window listener holds.
  host.shell->events().listen("second", "shell://close-requested",
                              {bridge::ListenerTarget::Kind::Window, "second"}, 1);
  // The call itself succeeds even though the window stays: close only asks, and the listener above
  // keeps the window open after the loop has run.
  EXPECT_TRUE(host.direct("window", "close", {{"label", "second"}}).ok);
  host.backend.run_pending();
  EXPECT_TRUE(host.backend.destroyed_windows().empty());
  // destroy does not ask the listener, so the same window now goes although the listener is still
  // registered.
  EXPECT_TRUE(host.direct("window", "destroy", {{"label", "second"}}).ok);
  host.backend.run_pending();
  EXPECT_EQ(host.backend.destroyed_windows(), std::vector<std::string>{"second"});
  EXPECT_EQ(host.call("plugin:window|title", {{"label", "second"}}).value, "window not found");
}

TEST(AppModule, IdentityAndBundleType) {
  Host host;
  EXPECT_EQ(host.call("plugin:app|name").value, "Tessary");
  EXPECT_EQ(host.call("plugin:app|version").value, "0.1.0");
  EXPECT_EQ(host.call("plugin:app|identifier").value, "io.tsy.app");
  EXPECT_EQ(host.call("plugin:app|shell_version").value, "0.1.0");
  EXPECT_EQ(host.call("plugin:app|supports_multiple_windows").value, true);
  // This answer agrees with the marker checked below, whose ending NSS maps to nsis.
  EXPECT_EQ(host.call("plugin:app|bundle_type").value, "nsis");
  // The wording shows the gate let these through: a refusal there would name the ACL instead.
  EXPECT_EQ(host.call("plugin:app|register_listener").value, "Command register_listener not found");
  EXPECT_EQ(host.call("plugin:app|remove_listener").value, "Command remove_listener not found");

  EXPECT_EQ(bundle_marker(), "__SHELL_BUNDLE_TYPE_VAR_NSS");
  // A marker without a known kind gives no value, not an empty string.
  struct Case {
    const char* marker;
    std::optional<std::string> kind;
  };
  // The last entries differ from a good marker in one way each: an unknown ending, lower case, an
  // ending one letter short, and a known ending behind another prefix. So the prefix and the exact
  // ending both count.
  const Case cases[] = {
      {"__SHELL_BUNDLE_TYPE_VAR_DEB", "deb"},         {"__SHELL_BUNDLE_TYPE_VAR_RPM", "rpm"},
      {"__SHELL_BUNDLE_TYPE_VAR_APP", "appimage"},    {"__SHELL_BUNDLE_TYPE_VAR_MSI", "msi"},
      {"__SHELL_BUNDLE_TYPE_VAR_NSS", "nsis"},        {"__SHELL_BUNDLE_TYPE_VAR_XYZ", std::nullopt},
      {"__SHELL_BUNDLE_TYPE_VAR_nss", std::nullopt},  {"__SHELL_BUNDLE_TYPE_VAR_NS", std::nullopt},
      {"__OTHER_BUNDLE_TYPE_VAR__NSS", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bundle_type_of(c.marker), c.kind) << c.marker;

  // The default icon becomes an image resource.
  const auto icon = host.direct("app", "default_window_icon");
  ASSERT_TRUE(icon.ok);
  EXPECT_EQ(host.call("plugin:image|size", {{"rid", icon.value}}).value,
            (Json{{"width", 32}, {"height", 32}}));
}

TEST(ImageModule, RoundTripAndRefusals) {
  Host host;
  // Two pixels at four bytes each, which is exactly 2 x 1 x 4 = 8.
  const Json rgba = Json::array({1, 2, 3, 4, 5, 6, 7, 8});
  const auto rid = host.call("plugin:image|new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(rid.ok) << rid.value.dump();
  const auto bytes = host.call("plugin:image|rgba", {{"rid", rid.value}});
  // The pixels come back as raw bytes and not as JSON, so they are in `raw` and `value` stays
  // unset.
  EXPECT_EQ(bytes.raw, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(host.call("plugin:image|size", {{"rid", rid.value}}).value,
            (Json{{"width", 2}, {"height", 1}}));
  // Closing ends the rid for each later use: reading the size fails, and so does closing it a
  // second time.
  EXPECT_EQ(host.call("plugin:resources|close", {{"rid", rid.value}}).value, nullptr);
  EXPECT_FALSE(host.call("plugin:image|size", {{"rid", rid.value}}).ok);
  EXPECT_FALSE(host.call("plugin:resources|close", {{"rid", rid.value}}).ok);

  // Sizes that do not match the data, or overflow, are refused.
  EXPECT_FALSE(host.call("plugin:image|new", {{"rgba", rgba}, {"width", 3}, {"height", 1}}).ok);
  // The product of these sides times four does not fit 64 bits. Unchecked, it would wrap and be
  // compared as a much smaller number.
  EXPECT_FALSE(host.call("plugin:image|new",
                         {{"rgba", rgba}, {"width", 4294967295u}, {"height", 4294967295u}})
                   .ok);
  // The single element is also too few for a 1 x 1 image, but the message is about its value:
  // elements are checked before the count.
  EXPECT_EQ(
      host.call("plugin:image|new", {{"rgba", Json::array({256})}, {"width", 1}, {"height", 1}})
          .value,
      "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8");

  // Decoding is refused whatever the arguments.
  EXPECT_EQ(host.call("plugin:image|from_bytes", Json::array()).value,
            std::string(kFromBytesRefusal));
  EXPECT_EQ(host.call("plugin:image|from_path", {{"path", 1}}).value,
            std::string(kFromPathRefusal));
}

TEST(PathModule, BothRuleSetsAndBaseDirectories) {
  // Fixed folders keep the results independent of the machine. A base directory left out here has
  // no folder, which one of the calls below relies on.
  const FolderLookup folders = [](BaseDirectory code) -> std::optional<std::string> {
    if (code == BaseDirectory::Data) return "C:\\Users\\u\\AppData\\Roaming";
    if (code == BaseDirectory::LocalData) return "C:\\Users\\u\\AppData\\Local";
    if (code == BaseDirectory::Home) return "C:\\Users\\u";
    return std::nullopt;
  };
  // The setup replaces the built-in registration, so this shell has the path module alone.
  Host win(true, [&](Shell& shell) { shell.register_module(make_path_module(folders)); });
  // Joining also normalises: the forward slash becomes a backslash and the two dots take away c,
  // leaving a and b.
  EXPECT_EQ(win.call("plugin:path|join", {{"paths", {"C:\\a", "b/c", ".."}}}).value, "C:\\a\\b");
  EXPECT_EQ(win.call("plugin:path|is_absolute", {{"path", "C:\\x"}}).value, true);
  EXPECT_EQ(win.call("plugin:path|basename", {{"path", "C:\\a\\b.png"}, {"ext", ".png"}}).value,
            "b");
  // Code 14 is the Data folder with the app's identifier added. Code 17 below starts from
  // LocalData and adds the identifier, a logs folder and then the given path.
  EXPECT_EQ(win.call("plugin:path|resolve_directory", {{"directory", 14}}).value,
            "C:\\Users\\u\\AppData\\Roaming\\io.tsy.app");
  EXPECT_EQ(
      win.call("plugin:path|resolve_directory", {{"directory", 17}, {"path", "today.log"}}).value,
      "C:\\Users\\u\\AppData\\Local\\io.tsy.app\\logs\\today.log");
  // Code 1 is a valid code whose folder the lookup does not know, so resolving fails. Code 99 is
  // outside 1 to 23 and is refused earlier, as a bad argument.
  EXPECT_EQ(win.call("plugin:path|resolve_directory", {{"directory", 1}}).value, "unknown path");
  EXPECT_EQ(
      win.call("plugin:path|resolve_directory", {{"directory", 99}}).value,
      "invalid args `directory` for command `resolve_directory`: invalid value: integer `99`, "
      "expected a base directory code from 1 to 23");
  // A single string is not taken as a list of one.
  EXPECT_EQ(
      win.call("plugin:path|join", {{"paths", "a"}}).value,
      "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence");

  // Under the other platform's forms the local page has a custom-scheme address, so these calls
  // name their page instead of using the helper's default.
  Host posix(false);
  // The backslash is an ordinary character under these rules: b\c stays one name, and a drive
  // letter below does not make a path absolute.
  EXPECT_EQ(
      posix.call("plugin:path|join", {{"paths", {"/a", "b\\c"}}}, "main", "shell://localhost/")
          .value,
      "/a/b\\c");
  EXPECT_EQ(posix.call("plugin:path|is_absolute", {{"path", "C:\\x"}}, "main", "shell://localhost/")
                .value,
            false);
}

TEST(EventModule, ListenEmitUnlistenThroughTheShell) {
  Host host;
  // The scripts run in the main page since the last clear().
  const auto page = [&] { return host.backend.scripts("main"); };
  const auto clear = [&] { host.backend.clear_scripts("main"); };
  clear();
  const Json target = {{"kind", "WebviewWindow"}, {"label", "main"}};
  // The answer is the listener's id, which the delivery script names and unlisten needs later. The
  // handler number is the page's own callback.
  const auto id = host.call("plugin:event|listen",
                            {{"event", "a:b/c_d-1"}, {"target", target}, {"handler", 9}});
  ASSERT_TRUE(id.ok) << id.value.dump();
  ASSERT_EQ(page().size(), 1u);  // the page's registry record
  clear();

  // An emit without a target reaches the listener although it was registered for one web view
  // window.
  EXPECT_EQ(host.call("plugin:event|emit", {{"event", "a:b/c_d-1"}, {"payload", 5}}).value,
            nullptr);
  ASSERT_EQ(page().size(), 1u);
  const auto listener = std::to_string(id.value.get<std::uint32_t>());
  EXPECT_EQ(page()[0], written_delivery_script(R"("a:b/c_d-1")", "5", listener));
  clear();
  // A missing payload is delivered as null.
  host.call("plugin:event|emit", {{"event", "a:b/c_d-1"}});
  EXPECT_EQ(page()[0], written_delivery_script(R"("a:b/c_d-1")", "null", listener));
  clear();
  // An App target does not match the listener, yet one script still runs, with an empty list of
  // listener ids.
  host.call("plugin:event|emit_to", {{"target", {{"kind", "App"}}}, {"event", "a:b/c_d-1"}});
  EXPECT_EQ(page()[0], written_delivery_script(R"("a:b/c_d-1")", "null", ""));

  EXPECT_EQ(
      host.call("plugin:event|unlisten", {{"event", "a:b/c_d-1"}, {"eventId", id.value}}).value,
      nullptr);
  // Once the only listener is gone the emit runs no script at all, unlike the unmatched target
  // above.
  clear();
  host.call("plugin:event|emit", {{"event", "a:b/c_d-1"}});
  EXPECT_TRUE(page().empty());

  const std::string rule =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  for (const char* bad : {"a.b", "a b"}) {
    // The arguments hold the keys of all four commands at once, so the event name is the one thing
    // left to refuse.
    for (const char* command : {"listen", "unlisten", "emit", "emit_to"}) {
      const Json args = {
          {"event", bad}, {"target", {{"kind", "Any"}}}, {"handler", 1}, {"eventId", 1}};
      EXPECT_EQ(host.call(std::string("plugin:event|") + command, args).value,
                std::string("invalid args `event` for command `") + command + "`: " + rule);
    }
  }
  // An empty name contains no forbidden character, so it passes the rule.
  EXPECT_TRUE(host.call("plugin:event|listen",
                        {{"event", ""}, {"target", {{"kind", "Any"}}}, {"handler", 1}})
                  .ok);
  // The Any target above needs no label; a Window target does, and its absence is reported against
  // `target`.
  EXPECT_EQ(host.call("plugin:event|listen",
                      {{"event", "x"}, {"target", {{"kind", "Window"}}}, {"handler", 1}})
                .value,
            "invalid args `target` for command `listen`: missing field `label`");
}

// The calls come from the same window with the same key; only the page's address differs.
TEST(EventModule, HostedPageGetsNothingAndLeavesNoRecord) {
  Host host;
  // The scripts run in the main page since the last clear().
  const auto page = [&] { return host.backend.scripts("main"); };
  const auto clear = [&] { host.backend.clear_scripts("main"); };
  clear();
  const auto refused = host.call("plugin:event|listen",
                                 {{"event", "x"}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
                                 "main", "https://app.tsy.io/");
  EXPECT_EQ(refused.value, "Command plugin:event|listen not allowed by ACL");
  // The gate refuses before the handler runs, so neither the page's registry nor the shell's hub
  // has a record of the attempt.
  EXPECT_TRUE(page().empty());
  EXPECT_EQ(host.shell->events().listener_count(), 0u);
  // These commands answer the local page in the tests above. The empty arguments do not matter, as
  // the refusal comes before they are read.
  for (const char* key :
       {"plugin:app|name", "plugin:window|title", "plugin:path|join", "plugin:event|emit"}) {
    EXPECT_EQ(host.call(key, Json::object(), "main", "https://app.tsy.io/").value,
              std::string("Command ") + key + " not allowed by ACL");
  }
}

TEST(WebviewModule, ClearingBrowsingDataAnswersOnceTheClearingHasFinished) {
  Host host;
  auto& view = host.main_webview();
  // Counts by name because the view may have recorded other calls too. The record is not cleared
  // between steps, so the count goes from 1 to 2.
  const auto clearings = [&] {
    return std::count_if(view.applied().begin(), view.applied().end(),
                         [](const auto& a) { return a.first == "clear_all_browsing_data"; });
  };
  // The gate leaves the command out; the module is asked directly, as a granted call would be.
  auto clear = [&] {
    // The reply comes after this helper has returned, so the list is shared with the sink. A list
    // also shows whether there was none, one or more than one answer.
    auto answers = std::make_shared<std::vector<CallReply>>();
    CallRequest request;
    request.command = "plugin:webview|clear_all_browsing_data";
    request.page_url = testing::kLocalPage;
    request.body = Json{{"label", "main"}};
    Invocation inv{*host.shell,
                   "clear_all_browsing_data",
                   std::move(request),
                   "main",
                   "main",
                   {},
                   ReplySink([answers](CallReply reply) { answers->push_back(std::move(reply)); })};
    for (const auto& m : host.shell->modules()) {
      if (m->name() == "webview") {
        // The module must accept the command even though the answer is still to come: true here
        // means handled, not finished.
        EXPECT_TRUE(m->handle(inv));
      }
    }
    return answers;
  };
  const auto done = clear();
  // The clearing has already been started at this point; just the answer waits for the loop.
  EXPECT_EQ(clearings(), 1);
  EXPECT_TRUE(done->empty()) << "answered while the data was still there";
  host.backend.run_pending();  // the clearing finishes
  ASSERT_EQ(done->size(), 1u);
  EXPECT_NE((*done)[0].kind, CallReply::Kind::Error);

  // Makes the next clearing fail with this reason. The failure must also wait for the loop, so a
  // started clearing is not mistaken for a finished one.
  view.fail_clearing("the profile is locked");
  const auto failed = clear();
  EXPECT_EQ(clearings(), 2);
  EXPECT_TRUE(failed->empty());
  host.backend.run_pending();
  ASSERT_EQ(failed->size(), 1u);
  EXPECT_EQ((*failed)[0].kind, CallReply::Kind::Error);
  // The reply holds JSON text here, not a parsed value, which is why the expected reason has
  // quotes around it.
  EXPECT_EQ((*failed)[0].json, "\"the profile is locked\"");
}

}  // namespace
}  // namespace tessary::modules
