// Menus as a native menu shows them, read from the menu snapshots that windows receive
// ("set_menu", "popup_menu"), with the label and accelerator forms of each platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace tessary::host {

// A key combination: modifiers and one key, by its canonical name ("S", "5", "F5", "Enter",
// "Up", "PageDown", "Plus", ...).
struct Accelerator {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

// Reads "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+Plus", ... Modifier names are case-insensitive;
// the command key of another platform means Ctrl here. Nothing for text that names no key,
// names two, or names a key this reader does not know.
std::optional<Accelerator> parse_accelerator(std::string_view text);
// "Ctrl+Alt+Shift+S": the order and names a menu shows.
std::string accelerator_text(const Accelerator& accelerator);
// The GTK accelerator name ("<Control><Shift>s"), for gtk_accelerator_parse.
std::string gtk_accelerator_name(const Accelerator& accelerator);

struct MenuLine {
  enum class Kind { Item, Check, Separator, Submenu };
  Kind kind = Kind::Item;
  std::uint32_t rid = 0;  // what the window reports when the line is chosen
  std::string text;       // with '&' before a mnemonic letter and "&&" for a literal '&'
  std::optional<Accelerator> accelerator;
  // The accelerator also works from the keyboard. Off for the predefined editing items, whose
  // keys the page's own editing already answers.
  bool binds_keys = false;
  bool enabled = true;
  bool checked = false;
  std::vector<MenuLine> items;  // Submenu
};

// The lines of a menu or submenu snapshot. Entries it cannot read are left out.
std::vector<MenuLine> describe_menu(const Json& snapshot);

// Whether a user can choose the line `rid` in this menu snapshot: it is there, it is not a
// separator or a submenu, and it is enabled together with every submenu above it.
bool menu_offers(const Json& snapshot, std::uint32_t rid);

// The label of a Win32 menu item: the text, a tab, the accelerator text.
std::string win32_menu_label(const MenuLine& line);
// The label of a GTK menu item with a mnemonic: '_' before the mnemonic letter, "__" for a
// literal underscore.
std::string gtk_mnemonic_label(std::string_view text);

}  // namespace tessary::host
