// Menus held in the shell's resource table: menus, submenus, items, check items, predefined items
// and icon items. Pages name an entry by [rid, kind].
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/icon_image.hpp"
#include "shell/resources.hpp"
#include "base/types.hpp"

namespace tessary::modules {

enum class MenuKind { Menu, Submenu, MenuItem, Check, Predefined, Icon };
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);

// Nesting is bounded so every walk over a menu stays shallow whatever a page builds.
inline constexpr int kMaxMenuDepth = 32;

class MenuEntry : public Resource, public std::enable_shared_from_this<MenuEntry> {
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
  Json handler;                                   // the page's click handler, as given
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
