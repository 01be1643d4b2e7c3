/*
 * Menu entries form trees: a container owns its items through shared pointers, and each item
 * points back weakly to its container. Insertion does the checking that keeps the trees free of
 * cycles and within the depth limit, and the recursive walks for snapshots, searches and heights
 * rely on that. The tree functions do not take the mutex themselves, so callers hold menu_mutex()
 * around reads and changes of a tree.
 */
#include "modules/menu_model.hpp"

#include <algorithm>

namespace tessary::modules {
namespace {

struct KindName {
  MenuKind kind;
  std::string_view name;
};
constexpr KindName kKinds[] = {
    {MenuKind::Menu, "Menu"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::Check, "Check"},
    {MenuKind::Predefined, "Predefined"},
    {MenuKind::Icon, "Icon"},
};

struct Predefined {
  std::string_view name;
  std::string_view text;
};
// An empty text is still a known name: Separator yields an empty string, while an unknown name
// yields nothing.
constexpr Predefined kPredefined[] = {
    {"Separator", ""},
    {"Copy", "&Copy"},
    {"Cut", "Cu&t"},
    {"Paste", "&Paste"},
    {"SelectAll", "Select &All"},
    {"Undo", "&Undo"},
    {"Redo", "&Redo"},
    {"Minimize", "&Minimize"},
    {"Maximize", "Ma&ximize"},
    {"Fullscreen", "Toggle Full Screen"},
    {"Hide", "&Hide"},
    {"HideOthers", "Hide &Others"},
    {"ShowAll", "Show All"},
    {"CloseWindow", "C&lose Window"},
    {"Quit", "&Exit"},
    {"About", "&About"},
    {"Services", "Services"},
    {"BringAllToFront", "Bring All to Front"},
};

}  // namespace

std::mutex& menu_mutex() {
  // Created on first use. It is not recursive, so code already holding it must not call anything
  // that locks it again.
  static std::mutex mu;
  return mu;
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "Menu";
}

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& k : kKinds) {
    if (k.name == name) return k.kind;
  }
  return std::nullopt;
}

std::optional<std::string> predefined_item_text(std::string_view name) {
  for (const auto& p : kPredefined) {
    if (p.name == name) return std::string(p.text);
  }
  return std::nullopt;
}

Json MenuEntry::ref() const {
  return Json::array({rid, std::string(menu_kind_name(kind))});
}

Json MenuEntry::snapshot() const {
  Json out = {{"rid", rid}, {"kind", std::string(menu_kind_name(kind))}, {"id", id}};
  if (kind != MenuKind::Menu) out["text"] = text;
  if (kind != MenuKind::Menu && kind != MenuKind::Predefined) out["enabled"] = enabled;
  if (kind == MenuKind::Check) out["checked"] = checked;
  if (accelerator) out["accelerator"] = *accelerator;
  if (kind == MenuKind::Predefined) out["item"] = predefined;
  if (icon) {
    out["icon"] = {
        {"width", icon->width}, {"height", icon->height}, {"rgba", Json::binary(icon->rgba)}};
  }
  if (is_container()) {
    out["items"] = Json::array();
    for (const auto& item : items) out["items"].push_back(item->snapshot());
  }
  return out;
}

std::shared_ptr<MenuEntry> MenuEntry::find(std::string_view wanted) const {
  for (const auto& item : items) {
    if (item->id == wanted) return item;
    // A match inside an earlier submenu wins over a later sibling with the same id.
    if (auto found = item->find(wanted)) return found;
  }
  return nullptr;
}

int MenuEntry::height() const {
  int h = 0;
  for (const auto& item : items) h = std::max(h, item->height() + 1);
  return h;
}

int MenuEntry::depth() const {
  int d = 0;
  for (auto p = parent.lock(); p; p = p->parent.lock()) ++d;
  return d;
}

std::shared_ptr<const MenuEntry> MenuEntry::root() const {
  // Works only for an entry owned by a shared pointer; otherwise shared_from_this throws.
  std::shared_ptr<const MenuEntry> top = shared_from_this();
  for (auto p = parent.lock(); p; p = p->parent.lock()) top = p;
  return top;
}

void insert_menu_item(MenuEntry& container, const std::shared_ptr<MenuEntry>& item,
                      std::size_t position) {
  // All checks come before the insertion, so a refused item leaves both sides unchanged.
  if (!container.is_container()) throw std::invalid_argument("only menus and submenus hold items");
  if (item->kind == MenuKind::Menu)
    throw std::invalid_argument("a menu cannot be an item of another menu");
  // The walk starts at the container itself, which catches a submenu put into itself as well as
  // into its descendants.
  for (auto p = container.shared_from_this(); p; p = p->parent.lock()) {
    if (p == item)
      throw std::invalid_argument("a submenu cannot be an item of itself or of its own items");
  }
  if (item->parent.lock())
    throw std::invalid_argument("the item already belongs to a menu; remove it there first");
  // A container at depth 30 accepts a submenu holding plain items, as 30 + 1 + 1 is 32; one level
  // more makes 33 and is refused.
  if (container.depth() + 1 + item->height() > kMaxMenuDepth) {
    throw std::invalid_argument("menus nest at most " + std::to_string(kMaxMenuDepth) +
                                " levels deep");
  }
  position = std::min(position, container.items.size());
  container.items.insert(container.items.begin() + static_cast<std::ptrdiff_t>(position), item);
  item->parent = container.weak_from_this();
}

bool remove_menu_item(MenuEntry& container, const MenuEntry& item) {
  auto it = std::find_if(container.items.begin(), container.items.end(),
                         [&](const auto& p) { return p.get() == &item; });
  if (it == container.items.end()) return false;
  (*it)->parent.reset();
  // This may release the last owner of the item, so `item` must not be used afterwards unless the
  // caller holds it.
  container.items.erase(it);
  return true;
}

}  // namespace tessary::modules
