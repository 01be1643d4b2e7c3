#include "host/win32/policy/menu_keys.hpp"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

// A menu bar as the menu module sends it, with one line for each kind of key.
const std::vector<MenuLine>& bar() {
  static const std::vector<MenuLine> lines = describe_menu(Json::parse(R"({
    "rid": 1, "kind": "Menu", "items": [
      {"rid": 2, "kind": "Submenu", "text": "File", "enabled": true, "items": [
        {"rid": 10, "kind": "MenuItem", "text": "Save", "enabled": true, "accelerator": "CmdOrCtrl+S"},
        {"rid": 11, "kind": "MenuItem", "text": "Save as", "enabled": true,
         "accelerator": "Ctrl+Shift+S"},
        {"rid": 12, "kind": "Check", "text": "Wrap", "enabled": true, "checked": false,
         "accelerator": "Alt+5"},
        {"rid": 13, "kind": "MenuItem", "text": "Off", "enabled": false, "accelerator": "Ctrl+D"},
        {"rid": 14, "kind": "Predefined", "text": "Copy", "item": "Copy"},
        {"rid": 15, "kind": "Predefined", "text": "", "item": "Separator"},
        {"rid": 16, "kind": "MenuItem", "text": "Reload", "enabled": true, "accelerator": "F5"},
        {"rid": 17, "kind": "MenuItem", "text": "Zoom in", "enabled": true, "accelerator": "Ctrl+Plus"},
        {"rid": 18, "kind": "MenuItem", "text": "Next", "enabled": true, "accelerator": "Alt+Down"},
        {"rid": 19, "kind": "MenuItem", "text": "Start", "enabled": true, "accelerator": "Super+Home"},
        {"rid": 20, "kind": "Predefined", "text": "Close", "item": "CloseWindow",
         "accelerator": "Ctrl+W"},
        {"rid": 21, "kind": "MenuItem", "text": "Again", "enabled": true, "accelerator": "Ctrl+S"}
      ]},
      {"rid": 3, "kind": "Submenu", "text": "Hidden", "enabled": false, "items": [
        {"rid": 30, "kind": "MenuItem", "text": "Inside", "enabled": true, "accelerator": "Ctrl+E"}
      ]},
      {"rid": 4, "kind": "Submenu", "text": "Keyed", "enabled": true, "accelerator": "Ctrl+K",
       "items": []},
      {"rid": 5, "kind": "MenuItem", "text": "Top", "enabled": true, "accelerator": "Ctrl+Num1"}
    ]})"));
  return lines;
}

TEST(MenuKeys, ChoosesTheLineOfExactlyThatKey) {
  struct Case {
    const char* what;
    KeyPress press;
    std::uint32_t rid;  // 0: no line, the page gets the key
  };
  const Case cases[] = {
      {"letter; the first of two lines with that key", {'S', true}, 10},
      {"shift makes it another key", {'S', true, false, true}, 11},
      {"digit with alt", {'5', false, true}, 12},
      {"keypad digit", {0x65, false, true}, 12},
      {"function key", {0x74}, 16},
      {"function key with a modifier it lacks", {0x74, true}, 0},
      {"plus on the main keys, shifted as typed", {0xBB, true, false, true}, 17},
      {"plus on the main keys, unshifted", {0xBB, true}, 17},
      {"plus on the keypad", {0x6B, true}, 17},
      {"arrow", {0x28, false, true}, 18},
      {"arrow without its modifier", {0x28}, 0},
      {"windows key", {0x24, false, false, false, true}, 19},
      {"predefined item with its own accelerator", {'W', true}, 20},
      {"letter without modifier", {'S'}, 0},
      {"extra modifier", {'S', true, true}, 0},
      {"disabled line", {'D', true}, 0},
      {"line in a disabled submenu", {'E', true}, 0},
      {"submenu's own accelerator", {'K', true}, 0},
      {"editing item: the page's own key", {'C', true}, 0},
      {"accelerator that names no key", {'1', true}, 0},
      {"modifier key itself", {0x11, true}, 0},
      {"key no line has", {'Q', true}, 0},
  };
  for (const auto& c : cases) {
    const MenuLine* line = accelerator_line(bar(), c.press);
    if (c.rid == 0) {
      EXPECT_EQ(line, nullptr) << c.what << ": rid " << (line ? line->rid : 0);
    } else {
      ASSERT_NE(line, nullptr) << c.what;
      EXPECT_EQ(line->rid, c.rid) << c.what;
    }
  }
}

TEST(MenuKeys, VirtualKeyNamesAreTheAcceleratorReadersNames) {
  // Every name a virtual key gives must be one parse_accelerator produces, or no line could ever
  // match it.
  for (std::uint32_t vk = 0; vk < 0x100; ++vk) {
    for (const auto& name : virtual_key_names(vk)) {
      const auto parsed = parse_accelerator("Ctrl+" + name);
      ASSERT_TRUE(parsed) << "vk " << vk << " " << name;
      EXPECT_EQ(parsed->key, name) << "vk " << vk;
    }
  }
  EXPECT_EQ(virtual_key_names(0x87), std::vector<std::string>{"F24"});
  EXPECT_TRUE(virtual_key_names(0x10).empty());  // Shift
}

}  // namespace
}  // namespace tessary::host
