#include "host/menu_description.hpp"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

TEST(Accelerator, ReadsWhatPagesWrite) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: refused
    const char* gtk;
  };
  const Case cases[] = {
      {"CmdOrCtrl+S", "Ctrl+S", "<Control>s"},
      {"CommandOrControl+Shift+z", "Ctrl+Shift+Z", "<Control><Shift>z"},
      {"alt+F4", "Alt+F4", "<Alt>F4"},
      {"Shift+Alt+Ctrl+KeyP", "Ctrl+Alt+Shift+P", "<Control><Alt><Shift>p"},
      {"Ctrl+Digit1", "Ctrl+1", "<Control>1"},
      {"Ctrl++", "Ctrl+Plus", "<Control>plus"},
      {"Ctrl+Plus", "Ctrl+Plus", "<Control>plus"},
      {"Ctrl+-", "Ctrl+-", "<Control>minus"},
      {"Super+PageDown", "Win+PageDown", "<Super>Page_Down"},
      {"Ctrl + Enter", "Ctrl+Enter", "<Control>Return"},
      {"F24", "F24", "F24"},
      {"Escape", "Escape", "Escape"},
      {"", nullptr, nullptr},
      {"Ctrl", nullptr, nullptr},          // no key
      {"Ctrl+S+T", nullptr, nullptr},      // two keys
      {"Ctrl+", nullptr, nullptr},         // nothing after the separator
      {"Ctrl+Hyper+S", nullptr, nullptr},  // an unknown name
      {"F25", nullptr, nullptr},
      {"F0", nullptr, nullptr},
      {"Ctrl+\xC3\xA9", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_accelerator(c.text);
    if (!c.shown) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(accelerator_text(*parsed), c.shown) << c.text;
    EXPECT_EQ(gtk_accelerator_name(*parsed), c.gtk) << c.text;
  }
}

TEST(MenuLabels, MnemonicsInEachPlatformsForm) {
  EXPECT_EQ(gtk_mnemonic_label("&File"), "_File");
  EXPECT_EQ(gtk_mnemonic_label("Save && Quit"), "Save & Quit");
  EXPECT_EQ(gtk_mnemonic_label("snake_case"), "snake__case");
  EXPECT_EQ(gtk_mnemonic_label("trailing&"), "trailing");

  MenuLine line;
  line.text = "&Save\tnow";
  line.accelerator = parse_accelerator("CmdOrCtrl+S");
  EXPECT_EQ(win32_menu_label(line), "&Save now\tCtrl+S");
  line.accelerator.reset();
  EXPECT_EQ(win32_menu_label(line), "&Save now");
}

TEST(MenuDescription, FromTheSnapshotAWindowReceives) {
  // The form the menu module sends with "set_menu".
  const Json snapshot = Json::parse(R"({
    "rid": 1, "kind": "Menu", "id": "bar", "items": [
      {"rid": 2, "kind": "Submenu", "id": "file", "text": "&File", "enabled": true, "items": [
        {"rid": 3, "kind": "MenuItem", "id": "save", "text": "Save", "enabled": false,
         "accelerator": "CmdOrCtrl+S"},
        {"rid": 4, "kind": "Predefined", "id": "s", "text": "", "item": "Separator"},
        {"rid": 5, "kind": "Check", "id": "wrap", "text": "Wrap", "enabled": true,
         "checked": true},
        {"rid": 6, "kind": "Predefined", "id": "c", "text": "&Copy", "item": "Copy"},
        {"rid": 7, "kind": "Icon", "id": "i", "text": "Pic", "enabled": true,
         "accelerator": "not a key"},
        {"kind": "MenuItem", "text": "no rid"},
        {"rid": 8, "kind": "Tray", "text": "unknown kind"}
      ]},
      {"rid": 9, "kind": "Submenu", "id": "off", "text": "Off", "enabled": false, "items": []}
    ]})");
  const auto lines = describe_menu(snapshot);
  ASSERT_EQ(lines.size(), 2u);
  const MenuLine& file = lines[0];
  EXPECT_EQ(file.kind, MenuLine::Kind::Submenu);
  EXPECT_EQ(file.text, "&File");
  ASSERT_EQ(file.items.size(), 5u);

  const MenuLine& save = file.items[0];
  EXPECT_EQ(save.rid, 3u);
  EXPECT_FALSE(save.enabled);
  ASSERT_TRUE(save.accelerator);
  EXPECT_EQ(accelerator_text(*save.accelerator), "Ctrl+S");
  EXPECT_TRUE(save.binds_keys);

  EXPECT_EQ(file.items[1].kind, MenuLine::Kind::Separator);
  EXPECT_EQ(file.items[2].kind, MenuLine::Kind::Check);
  EXPECT_TRUE(file.items[2].checked);

  // Editing items show their keys, but the page's own editing keeps them.
  const MenuLine& copy = file.items[3];
  EXPECT_EQ(copy.kind, MenuLine::Kind::Item);
  ASSERT_TRUE(copy.accelerator);
  EXPECT_EQ(accelerator_text(*copy.accelerator), "Ctrl+C");
  EXPECT_FALSE(copy.binds_keys);

  // An accelerator that names no key is not shown.
  EXPECT_EQ(file.items[4].text, "Pic");
  EXPECT_FALSE(file.items[4].accelerator);

  EXPECT_FALSE(lines[1].enabled);
  EXPECT_TRUE(describe_menu(nullptr).empty());
  EXPECT_TRUE(describe_menu(Json::array({1, 2})).empty());
}

}  // namespace
}  // namespace tessary::host
