// Menus shown by a window and chosen by the user, end to end on the headless backend: the page's
// calls go through the shell's dispatch, the window receives the menu, the user's choice comes
// back as the observer's report and reaches the page on the entry's handler channel.
#include <gtest/gtest.h>

#include "module_host.hpp"

namespace tessary::modules {
namespace {

struct MenuHost : testing::Host {
  MenuHost() { backend.run_pending(); }

  // A menu call as the local page in the main window makes it, with what it set off run.
  std::pair<bool, Json> call(const std::string& command, Json args) {
    const auto out = call_answered_later("plugin:menu|" + command, std::move(args));
    backend.run_pending();
    return {out->ok, out->value};
  }
  Json ok(const std::string& command, Json args) {
    auto [fine, value] = call(command, std::move(args));
    EXPECT_TRUE(fine) << command << ": " << value.dump();
    return value;
  }
  host::HeadlessWindow& window() { return main_window(); }
  // Scripts the main web view ran that deliver to callback `id`.
  std::vector<std::string> delivered_to(std::uint32_t id) {
    const std::string prefix =
        "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(id) + ", ";
    std::vector<std::string> out;
    for (const auto& s : backend.scripts("main")) {
      if (s.starts_with(prefix) && s.ends_with(")")) {
        out.push_back(s.substr(prefix.size(), s.size() - prefix.size() - 1));
      }
    }
    return out;
  }
};

TEST(MenuActivation, TheChosenEntryReachesItsHandlerChannel) {
  MenuHost host;
  const Json bar = host.ok(
      "new",
      {{"kind", "Menu"},
       {"options",
        {{"items", Json::array({{{"text", "&File"},
                                 {"items", Json::array({{{"id", "save"},
                                                         {"text", "Save"},
                                                         {"accelerator", "CmdOrCtrl+S"},
                                                         {"handler", "__CHANNEL__:41"}},
                                                        {{"id", "wrap"},
                                                         {"text", "Wrap"},
                                                         {"checked", false},
                                                         {"handler", "__CHANNEL__:42"}}})}}})}}}});
  const Json save = host.ok("get", {{"rid", bar[0]}, {"kind", "Menu"}, {"id", "save"}});
  const Json wrap = host.ok("get", {{"rid", bar[0]}, {"kind", "Menu"}, {"id", "wrap"}});
  const auto save_rid = save[0].get<std::uint32_t>();
  const auto wrap_rid = wrap[0].get<std::uint32_t>();

  // Nothing is shown yet, so nothing can be chosen.
  EXPECT_FALSE(host.backend.simulate_menu_choice("main", save_rid));
  EXPECT_EQ(host.ok("set_as_window_menu", {{"rid", bar[0]}}), nullptr);
  EXPECT_EQ(host.window().menu_bar()["items"][0]["items"][0]["accelerator"], "CmdOrCtrl+S");

  ASSERT_TRUE(host.backend.simulate_menu_choice("main", save_rid));
  EXPECT_EQ(host.delivered_to(41), std::vector<std::string>{R"({ message: "save", index: 0 })"});

  // A check item flips when chosen, and the page hears of it as of any other entry.
  ASSERT_TRUE(host.backend.simulate_menu_choice("main", wrap_rid));
  EXPECT_EQ(host.ok("is_checked", {{"rid", wrap_rid}, {"kind", "Check"}}), true);
  EXPECT_EQ(host.delivered_to(42), std::vector<std::string>{R"({ message: "wrap", index: 0 })"});

  // A change to a menu on show reaches the window at once; a disabled entry cannot be chosen,
  // even when a report names it.
  host.ok("set_enabled", {{"rid", save_rid}, {"kind", "MenuItem"}, {"enabled", false}});
  EXPECT_EQ(host.window().menu_bar()["items"][0]["items"][0]["enabled"], false);
  EXPECT_FALSE(host.backend.simulate_menu_choice("main", save_rid));
  host.window().observer().menu_activated(save_rid);
  EXPECT_EQ(host.delivered_to(41).size(), 1u);

  // Messages keep counting on the same channel.
  host.backend.simulate_menu_choice("main", wrap_rid);
  EXPECT_EQ(host.delivered_to(42).back(), R"({ message: "wrap", index: 1 })");
}

TEST(MenuActivation, PopupsAndPredefinedItems) {
  MenuHost host;
  const Json menu = host.ok("new", {{"kind", "Menu"},
                                    {"options",
                                     {{"items", Json::array({{{"id", "open"}, {"text", "Open"}},
                                                             {{"item", "Fullscreen"}},
                                                             {{"item", "CloseWindow"}}})}}}});
  const Json items = host.ok("items", {{"rid", menu[0]}, {"kind", "Menu"}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(host.ok("popup", {{"rid", menu[0]}, {"kind", "Menu"}, {"at", nullptr}}), nullptr);
  ASSERT_FALSE(host.window().open_popup().is_null());

  // A predefined item does its job in the window that showed it; choosing closes the popup.
  ASSERT_TRUE(host.backend.simulate_menu_choice("main", items[1][0].get<std::uint32_t>()));
  EXPECT_TRUE(host.window().state().fullscreen);
  EXPECT_TRUE(host.window().open_popup().is_null());

  host.ok("popup", {{"rid", menu[0]}, {"kind", "Menu"}});
  ASSERT_TRUE(host.backend.simulate_menu_choice("main", items[2][0].get<std::uint32_t>()));
  host.backend.run_pending();
  EXPECT_TRUE(host.backend.window_labels().empty());
}

TEST(MenuActivation, HandlersAreChannelsOrNothing) {
  MenuHost host;
  const auto bad = host.call("new", {{"kind", "MenuItem"}, {"handler", "7"}});
  EXPECT_FALSE(bad.first);
  EXPECT_EQ(bad.second,
            "invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format");
  const auto inline_bad = host.call(
      "new", {{"kind", "Menu"}, {"options", {{"items", Json::array({{{"handler", 5}}})}}}});
  EXPECT_FALSE(inline_bad.first);
  EXPECT_TRUE(host.call("new", {{"kind", "MenuItem"}, {"handler", nullptr}}).first);
}

TEST(MenuActivation, AppMenuGoesToEveryWindowAndAnswersNull) {
  MenuHost host;
  const Json menu = host.ok("create_default", Json::object());
  EXPECT_EQ(host.ok("set_as_app_menu", {{"rid", menu[0]}}), nullptr);
  EXPECT_EQ(host.ok("set_as_app_menu", {{"rid", menu[0]}}), nullptr);
  EXPECT_EQ(host.window().menu_bar()["items"].size(), 5u);
}

}  // namespace
}  // namespace tessary::modules
