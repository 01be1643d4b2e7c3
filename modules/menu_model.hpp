// Menus held in the shell's resource table: menus, submenus, items, check items, predefined items
// and icon items. Pages name an entry by [rid, kind].
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "context/icon_image.hpp"
#include "shell/menu_action.hpp"

namespace tessary::bridge {
class PageChannel;
}

namespace tessary::modules {

enum class MenuKind { Menu, Submenu, MenuItem, Check, Predefined, Icon };
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);

// Guards every menu tree: the commands change them from calls, activations from the main loop.
std::mutex& menu_mutex();

// Nesting is bounded so every walk over a menu stays shallow whatever a page builds.
inline constexpr int kMaxMenuDepth = 32;

class MenuEntry : public MenuAction, public std::enable_shared_from_this<MenuEntry> {
 public:
  explicit MenuEntry(MenuKind entry_kind) : kind(entry_kind) {}

  const MenuKind kind;
  std::uint32_t rid = 0;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;                           // Check
  std::optional<std::string> accelerator;         // MenuItem, Check, Icon
  std::optional<IconImage> icon;                  // Icon
  std::string predefined;                         // Predefined: "Copy", "Separator", ...
  std::shared_ptr<bridge::PageChannel> handler;   // where activations go, when the page gave one
  std::vector<std::shared_ptr<MenuEntry>> items;  // Menu, Submenu
  std::weak_ptr<MenuEntry> parent;                // an entry sits in one container at a time

  bool is_container() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
  // [rid, kind]
  Json ref() const;
  // The whole entry with its items, for a backend to show.
  Json snapshot() const;
  // Depth-first search for an entry with this id among the items (not the entry itself).
  std::shared_ptr<MenuEntry> find(std::string_view id) const;
  int height() const;  // 0 for an entry without items
  int depth() const;   // containers above this entry
  // The outermost container this entry sits in (the entry itself when it sits in none).
  std::shared_ptr<const MenuEntry> root() const;

  // The user chose this entry: a check item flips, a predefined item does its job in the window,
  // and the entry's id goes to the page's handler channel. Nothing happens for a disabled entry,
  // or one inside a disabled submenu.
  void activate(Shell& shell, std::string_view window_label) override;
};

// Inserts `item` into `container` at `position` (clamped to the end). Throws std::invalid_argument
// when the item cannot go there: a Menu as an item, the container itself or one of its ancestors,
// an item already in a menu, or nesting deeper than kMaxMenuDepth.
void insert_menu_item(MenuEntry& container, const std::shared_ptr<MenuEntry>& item,
                      std::size_t position);
// Removes `item` from `container`; false when it is not there.
bool remove_menu_item(MenuEntry& container, const MenuEntry& item);

// The texts the predefined items show; nothing for an unknown name.
std::optional<std::string> predefined_item_text(std::string_view name);

}  // namespace tessary::modules
