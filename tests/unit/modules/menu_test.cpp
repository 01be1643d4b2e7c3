/*
 * Takes the menu commands through the shell's dispatch and checks the tree of entries they keep. A
 * builder answers a rid, and later calls pair that rid with a kind name to edit, read or nest the
 * entry, until the finished bar is handed to the window. The steps of a test share one host and
 * build on each other: each expected index or count follows from the edits before it. The
 * remaining tests cover refusals: nesting that would break the tree, with the rollback of a
 * half-done append, and accelerator text that does not parse.
 */
#include <gtest/gtest.h>

#include "module_host.hpp"
#include "modules/menu_model.hpp"

namespace tessary::modules {
namespace {

using testing::Host;

TEST(MenuModule, BuildAndReadBack) {
  Host host;
  // For calls that must succeed. A failure is reported with its value but does not stop the test,
  // and a null answer still counts as success.
  auto call = [&](const char* command, Json args) {
    auto out = host.call(std::string("plugin:menu|") + command, std::move(args));
    EXPECT_TRUE(out.ok) << command << ": " << out.value.dump();
    return out.value;
  };
  // `new` answers an array: the rid in slot 0, the entry's id in slot 1.
  const Json menu = call("new", {{"kind", "Menu"}, {"options", {{"id", "bar"}}}});
  ASSERT_TRUE(menu.is_array());
  EXPECT_EQ(menu[1], "bar");
  const Json file = call("new", {{"kind", "Submenu"}, {"options", {{"text", "File"}}}});
  const Json save =
      call("new", {{"kind", "MenuItem"},
                   {"options", {{"id", "save"}, {"text", "Save"}, {"accelerator", "Ctrl+S"}}}});
  const Json wrap =
      call("new", {{"kind", "Check"}, {"options", {{"text", "Wrap"}, {"checked", true}}}});
  const Json copy = call("new", {{"kind", "Predefined"}, {"options", {{"item", "Copy"}}}});

  // The tree commands take [rid, kind], not the [rid, id] pair that `new` answers. They answer in
  // the same form, so these values also serve as expected results below.
  const Json file_ref = Json::array({file[0], "Submenu"});
  const Json save_ref = Json::array({save[0], "MenuItem"});
  const Json wrap_ref = Json::array({wrap[0], "Check"});
  const Json copy_ref = Json::array({copy[0], "Predefined"});
  // The submenu joins the bar while still empty. What is added to it afterwards is found through
  // the bar as well.
  call("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", Json::array({file_ref})}});
  call("append",
       {{"rid", file[0]}, {"kind", "Submenu"}, {"items", Json::array({save_ref, copy_ref})}});
  // Position 1 puts Wrap between the two: Save, Copy becomes Save, Wrap, Copy. The prepend below
  // then moves all three up by one.
  call(
      "insert",
      {{"rid", file[0]}, {"kind", "Submenu"}, {"items", Json::array({wrap_ref})}, {"position", 1}});
  // Inline options make new entries.
  call("prepend", {{"rid", file[0]},
                   {"kind", "Submenu"},
                   {"items", Json::array({{{"id", "new"}, {"text", "New"}}})}});

  const Json items = call("items", {{"rid", file[0]}, {"kind", "Submenu"}});
  // The order is now New, Save, Wrap, Copy. Slot 0 was made inline and its rid was not kept, so
  // just the other three are compared.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1], save_ref);
  EXPECT_EQ(items[2], wrap_ref);
  EXPECT_EQ(items[3], copy_ref);
  // The search goes below the top level: Save sits in the File submenu, not in the bar itself. An
  // id that matches nothing is a null answer, not a failure.
  EXPECT_EQ(call("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "save"}}), save_ref);
  EXPECT_EQ(call("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "nothing"}}), nullptr);
  EXPECT_EQ(call("text", {{"rid", save[0]}, {"kind", "MenuItem"}}), "Save");
  // No text was given for this one, so the predefined kind supplies its own label, mnemonic mark
  // included.
  EXPECT_EQ(call("text", {{"rid", copy[0]}, {"kind", "Predefined"}}), "&Copy");
  EXPECT_EQ(call("is_checked", {{"rid", wrap[0]}, {"kind", "Check"}}), true);
  call("set_checked", {{"rid", wrap[0]}, {"kind", "Check"}, {"checked", false}});
  EXPECT_EQ(call("is_checked", {{"rid", wrap[0]}, {"kind", "Check"}}), false);
  call("set_enabled", {{"rid", save[0]}, {"kind", "MenuItem"}, {"enabled", false}});
  EXPECT_EQ(call("is_enabled", {{"rid", save[0]}, {"kind", "MenuItem"}}), false);
  call("set_text", {{"rid", save[0]}, {"kind", "MenuItem"}, {"text", "Save As"}});
  EXPECT_EQ(call("text", {{"rid", save[0]}, {"kind", "MenuItem"}}), "Save As");

  // Of New, Save, Wrap, Copy, position 2 is Wrap, and its reference is answered. Position 9 is
  // past the end, which answers null and changes nothing; removing Copy then leaves two.
  EXPECT_EQ(call("remove_at", {{"rid", file[0]}, {"kind", "Submenu"}, {"position", 2}}), wrap_ref);
  EXPECT_EQ(call("remove_at", {{"rid", file[0]}, {"kind", "Submenu"}, {"position", 9}}), nullptr);
  call("remove", {{"rid", file[0]}, {"kind", "Submenu"}, {"item", copy_ref}});
  EXPECT_EQ(call("items", {{"rid", file[0]}, {"kind", "Submenu"}}).size(), 2u);

  // The window gets a snapshot of the whole menu.
  EXPECT_EQ(call("set_as_window_menu", {{"rid", menu[0]}}), nullptr);
  const auto& applied = host.main_window().applied();
  // Just one record: the edits above were made before any window showed this menu, so none of them
  // reached the window.
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].first, "set_menu");
  EXPECT_EQ(applied[0].second["items"][0]["items"][1]["text"], "Save As");
  EXPECT_EQ(applied[0].second["items"][0]["items"][1]["accelerator"], "Ctrl+S");

  const Json defaults = call("create_default", Json::object());
  EXPECT_EQ(call("items", {{"rid", defaults[0]}, {"kind", "Menu"}}).size(), 5u);
}

TEST(MenuModule, RefusesWhatWouldBreakTheTree) {
  Host host;
  // Keeps just the rid; the kind is passed again with each use, since a lookup needs both.
  auto make = [&](const char* kind) {
    return host.call("plugin:menu|new", {{"kind", kind}}).value[0];
  };
  const Json a = make("Submenu");
  const Json b = make("Submenu");
  const Json bar = make("Menu");
  // Answers the whole outcome instead of expecting success, as most of the calls below must fail.
  auto append = [&](const Json& to, const char* to_kind, const Json& item, const char* kind) {
    return host.call(
        "plugin:menu|append",
        {{"rid", to}, {"kind", to_kind}, {"items", Json::array({Json::array({item, kind})})}});
  };
  // This has to come first: the cycle and the second-parent refusals below depend on b being
  // inside a.
  EXPECT_TRUE(append(a, "Submenu", b, "Submenu").ok);
  EXPECT_FALSE(append(b, "Submenu", a, "Submenu").ok);  // a cycle
  EXPECT_FALSE(append(a, "Submenu", a, "Submenu").ok);  // itself
  EXPECT_FALSE(append(a, "Submenu", bar, "Menu").ok);   // a menu is never an item
  EXPECT_FALSE(append(bar, "Menu", b, "Submenu").ok);   // b already sits in a
  // The rid exists, but as a Submenu. Asked for under another kind it counts as not found.
  EXPECT_EQ(append(a, "Menu", b, "Submenu").value, "Menu with rid " + a.dump() + " not found");

  // A chain deeper than the limit is refused, and a failing append leaves nothing behind.
  Json chain = make("Submenu");
  const Json top = chain;
  int depth = 0;
  // The bound of 40 ends the loop even if no append is ever refused, and the comparison after it
  // then fails. A refused `next` is not made part of the chain.
  for (; depth < 40; ++depth) {
    const Json next = make("Submenu");
    if (!append(chain, "Submenu", next, "Submenu").ok) break;
    chain = next;
  }
  EXPECT_EQ(depth, kMaxMenuDepth);
  EXPECT_FALSE(append(bar, "Menu", top, "Submenu").ok);  // would make the menu one level deeper

  // Taken after all the submenus above were made, so that the difference counts just what the two
  // appends below add.
  const std::size_t before = host.shell->resources().size();
  const auto failed = host.call("plugin:menu|append",
                                {{"rid", bar},
                                 {"kind", "Menu"},
                                 {"items", Json::array({{{"text", "ok"}}, {{"text", "x"}}})}});
  EXPECT_TRUE(failed.ok) << failed.value.dump();
  // The first two items are acceptable on their own; the third repeats a, which by then has a
  // parent. The refusal must therefore take back both the new "late" entry and the placing of a.
  const auto undone =
      host.call("plugin:menu|append", {{"rid", bar},
                                       {"kind", "Menu"},
                                       {"items", Json::array({{{"text", "late"}},
                                                              Json::array({a, "Submenu"}),
                                                              Json::array({a, "Submenu"})})}});
  EXPECT_FALSE(undone.ok);
  EXPECT_EQ(host.call("plugin:menu|items", {{"rid", bar}, {"kind", "Menu"}}).value.size(), 2u);
  EXPECT_EQ(host.shell->resources().size(), before + 2);  // only the two items of the good append
}

// An accelerator a native menu could not bind is refused when it is set, not dropped later by
// the window; a good one, and its removal, still go through.
TEST(MenuModule, AcceleratorTextMustParse) {
  Host host;
  const Json item =
      host.call("plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"text", "Save"}}}}).value;
  auto set = [&](Json accelerator) {
    return host.call("plugin:menu|set_accelerator",
                     {{"rid", item[0]}, {"kind", "MenuItem"}, {"accelerator", accelerator}});
  };
  // In order: empty text, a modifier without a key, two keys, an unknown modifier and an unknown
  // key. Empty text is an error, while null below is the way to remove an accelerator.
  for (const char* bad : {"", "Ctrl+", "Ctrl+S+T", "Hyper+S", "Ctrl+NoSuchKey"}) {
    const auto out = set(bad);
    EXPECT_FALSE(out.ok) << bad;
    EXPECT_NE(out.value.dump().find("invalid accelerator"), std::string::npos) << out.value.dump();
  }
  EXPECT_TRUE(set("CmdOrCtrl+Shift+S").ok);
  EXPECT_TRUE(set(nullptr).ok);
  // Creation applies the same check as the setter. The doubled plus leaves an empty part between
  // Ctrl and S.
  const auto made =
      host.call("plugin:menu|new",
                {{"kind", "MenuItem"}, {"options", {{"text", "x"}, {"accelerator", "Ctrl++S"}}}});
  EXPECT_FALSE(made.ok) << made.value.dump();
}

}  // namespace
}  // namespace tessary::modules
