/*
 * Pages build and change menus here by resource id. A typical call resolves its entry, takes the
 * menu mutex, changes the tree and, for a menu set as a window's menu bar, sends a fresh snapshot
 * to that window. Creating and adding work as transactions: new resource ids are collected in a
 * Created object and closed again unless keep() is reached. Inline option objects are turned into
 * entries recursively, while [rid, kind] pairs place entries that already exist. The map of shown
 * menus ties window labels to menus so later changes reach the right windows.
 */
#include "modules/menu_module.hpp"

#include <map>
#include <mutex>

#include "bridge/channel.hpp"
#include "host/menu_description.hpp"
#include "modules/image.hpp"
#include "modules/menu_model.hpp"
#include "modules/table_module.hpp"
#include "modules/targets.hpp"
#include "shell/channel_shell.hpp"
#include "shell/shell.hpp"

namespace tessary::modules {
namespace {

// An accelerator is kept only when a native menu can bind it: text that names no key, or two,
// would otherwise be accepted here and silently dropped by the window that shows the menu.
std::string read_accelerator(const Json& value) {
  std::string text = read_string(value);
  // Parsing serves only as a check; the text is stored as the page wrote it.
  if (!host::parse_accelerator(text)) {
    throw std::invalid_argument("invalid accelerator `" + text + "`");
  }
  return text;
}

using Entry = std::shared_ptr<MenuEntry>;

MenuKind read_kind(const Json& value) {
  const std::string name = read_string(value);
  auto kind = menu_kind_from_name(name);
  if (!kind) {
    throw std::invalid_argument("unknown variant `" + name +
                                "`, expected one of `Menu`, `Submenu`, `MenuItem`, `Check`, "
                                "`Predefined`, `Icon`");
  }
  return *kind;
}

Entry lookup(const ResourceTable& resources, std::uint32_t rid, MenuKind kind) {
  auto entry = resources.get<MenuEntry>(rid);
  // A rid that belongs to another kind of entry is reported just like one that does not exist. The
  // kind is const, so it can be read before the mutex is taken.
  if (!entry || entry->kind != kind) {
    throw CommandError(std::string(menu_kind_name(kind)) + " with rid " + std::to_string(rid) +
                       " not found");
  }
  return entry;
}

// The entry named by the call's "rid" and "kind".
Entry named_entry(const Call& c) {
  // Callers do this before locking; the shared pointer then keeps the entry alive even if its id
  // is closed while they wait for the mutex.
  const std::uint32_t rid = c.args.u32("rid");
  const MenuKind kind = c.args.read("kind", read_kind);
  return lookup(c.shell().resources(), rid, kind);
}

void require_kind(const Call& c, const MenuEntry& entry, const std::vector<MenuKind>& kinds) {
  for (MenuKind k : kinds) {
    if (entry.kind == k) return;
  }
  throw CommandError(std::string(menu_kind_name(entry.kind)) + " has no " + c.args.command());
}

class MenuModule : public TableModule {
 public:
  MenuModule() : TableModule("menu") {
    on("new", [this](const Call& c) -> Result {
      const MenuKind kind = c.args.read("kind", read_kind);
      const Json* options = c.args.find("options");
      auto channel = handler_channel(c, c.args.find("handler"));
      std::lock_guard lock(mu_);
      // Declared after the lock, so on an exception the ids are closed first, while the mutex is
      // still held.
      Created created(c.shell().resources());
      Entry entry = create(c, kind, options ? *options : Json(nullptr), "options", 0, created);
      // A handler passed as its own argument replaces one given inside the options.
      if (channel) entry->handler = std::move(channel);
      created.keep();
      return Json::array({entry->rid, entry->id});
    });
    on("create_default", [this](const Call& c) -> Result {
      std::lock_guard lock(mu_);
      Created created(c.shell().resources());
      Entry menu = create_default(c, created);
      created.keep();
      return Json::array({menu->rid, menu->id});
    });
    on("append", [this](const Call& c) -> Result { return add_items(c, std::nullopt, false); });
    on("prepend", [this](const Call& c) -> Result { return add_items(c, std::size_t{0}, false); });
    on("insert", [this](const Call& c) -> Result { return add_items(c, std::nullopt, true); });
    on("remove", [this](const Call& c) -> Result {
      Entry container = named_entry(c);
      const auto [rid, kind] = c.args.read("item", read_ref);
      std::lock_guard lock(mu_);
      require_kind(c, *container, {MenuKind::Menu, MenuKind::Submenu});
      Entry item = lookup(c.shell().resources(), rid, kind);
      // Only direct items count: an entry deeper in a submenu must be removed from that submenu.
      if (!remove_menu_item(*container, *item)) throw CommandError("the item is not in this menu");
      show_again(c, *container);
      return nullptr;
    });
    on("remove_at", [this](const Call& c) -> Result {
      Entry container = named_entry(c);
      const std::uint32_t position = c.args.u32("position");
      std::lock_guard lock(mu_);
      require_kind(c, *container, {MenuKind::Menu, MenuKind::Submenu});
      // A position past the end is answered with null, not an error. With two items, 0 and 1
      // remove something and 2 does not.
      if (position >= container->items.size()) return nullptr;
      // This copy keeps the item alive after the container lets go of it, since its reference is
      // still returned below.
      Entry item = container->items[position];
      remove_menu_item(*container, *item);
      show_again(c, *container);
      return item->ref();
    });
    on("items", [this](const Call& c) -> Result {
      Entry container = named_entry(c);
      std::lock_guard lock(mu_);
      require_kind(c, *container, {MenuKind::Menu, MenuKind::Submenu});
      Json list = Json::array();
      for (const auto& item : container->items) list.push_back(item->ref());
      return list;
    });
    on("get", [this](const Call& c) -> Result {
      Entry container = named_entry(c);
      const std::string id = c.args.string("id");
      std::lock_guard lock(mu_);
      require_kind(c, *container, {MenuKind::Menu, MenuKind::Submenu});
      // The search covers nested submenus too, and a missing id gives null.
      Entry found = container->find(id);
      return found ? found->ref() : Json(nullptr);
    });
    entry_accessors();
    placement();
  }

 private:
  using Ref = std::pair<std::uint32_t, MenuKind>;
  static Ref read_ref(const Json& value) {
    if (!value.is_array() || value.size() != 2) {
      throw std::invalid_argument(unexpected_value(value, "a menu item as [rid, kind]"));
    }
    return {read_u32(value[0]), read_kind(value[1])};
  }

  // `changes` marks the commands after which a menu on show is shown again.
  template <typename F>
  void entry_command(const char* name, std::vector<MenuKind> kinds, F f, bool changes = false) {
    // The closure copies kinds and f because it runs after this function has returned. f runs with
    // the mutex held, and if it throws nothing is shown again.
    on(name, [this, kinds, f, changes](const Call& c) -> Result {
      Entry entry = named_entry(c);
      std::lock_guard lock(mu_);
      require_kind(c, *entry, kinds);
      Result result = f(c, *entry);
      if (changes) show_again(c, *entry);
      return result;
    });
  }

  // Where each window's menu bar comes from: the menu last set for it, by either command.
  // Called with mu_ held; a change inside a menu on show rebuilds that menu bar.
  void show_again(const Call& c, const MenuEntry& changed) {
    // A change anywhere in the tree is traced to its outermost container. If that is not a Menu,
    // the entry is not part of a menu bar.
    const auto root = changed.root();
    if (root->kind != MenuKind::Menu) return;
    Json snapshot;
    for (const auto& [label, shown] : shown_) {
      // A menu that no longer exists locks to null and so never matches.
      if (shown.lock() != root) continue;
      // Taken at the first match and reused, so a menu shown in three windows is walked once and a
      // menu shown in none not at all.
      if (snapshot.is_null()) snapshot = root->snapshot();
      if (NativeWindow* window = c.shell().window(label)) window->apply("set_menu", snapshot);
    }
  }

  // The page's handler for an entry: a channel argument ("__CHANNEL__:" + id) bound to the
  // calling web view, or none.
  static std::shared_ptr<bridge::PageChannel> handler_channel(const Call& c, const Json* value) {
    if (!value || value->is_null()) return nullptr;
    // The value is wrapped in a small request of its own so the bridge's channel parser can be
    // applied to one nested value.
    CallRequest request;
    request.page_url = c.inv.request.page_url;
    request.body = Json{{"handler", *value}};
    auto parsed = bridge::parse_channel_argument(request, c.args.command(), "handler");
    if (!parsed.id) throw CommandError(parsed.error);
    return std::make_shared<bridge::PageChannel>(bridge::channel_target(c.inv), *parsed.id);
  }

  void entry_accessors() {
    using K = MenuKind;
    const std::vector<K> texts = {K::Submenu, K::MenuItem, K::Check, K::Predefined, K::Icon};
    // Predefined entries have text but no enabled state to query or set; the accelerator list
    // further leaves out submenus.
    const std::vector<K> enables = {K::Submenu, K::MenuItem, K::Check, K::Icon};
    const std::vector<K> accelerators = {K::MenuItem, K::Check, K::Icon};
    entry_command("text", texts, [](const Call&, MenuEntry& e) -> Result { return e.text; });
    entry_command(
        "set_text", texts,
        [](const Call& c, MenuEntry& e) -> Result {
          e.text = c.args.string("text");
          return nullptr;
        },
        true);
    entry_command("is_enabled", enables,
                  [](const Call&, MenuEntry& e) -> Result { return e.enabled; });
    entry_command(
        "set_enabled", enables,
        [](const Call& c, MenuEntry& e) -> Result {
          e.enabled = c.args.boolean("enabled");
          return nullptr;
        },
        true);
    entry_command("is_checked", {K::Check},
                  [](const Call&, MenuEntry& e) -> Result { return e.checked; });
    entry_command(
        "set_checked", {K::Check},
        [](const Call& c, MenuEntry& e) -> Result {
          e.checked = c.args.boolean("checked");
          return nullptr;
        },
        true);
    entry_command(
        "set_accelerator", accelerators,
        [](const Call& c, MenuEntry& e) -> Result {
          // When no value is read the optional is empty, which removes the accelerator.
          e.accelerator = c.args.read_optional("accelerator", read_accelerator);
          return nullptr;
        },
        true);
    entry_command(
        "set_icon", {K::Icon},
        [](const Call& c, MenuEntry& e) -> Result {
          // The pixels are copied into the entry, so closing the image's id later does not affect
          // the menu.
          e.icon = c.args.read_optional(
              "icon", [&](const Json& v) { return read_image(v, c.shell().resources()); });
          return nullptr;
        },
        true);
  }

  void placement() {
    on("popup", [this](const Call& c) -> Result {
      Entry menu = named_entry(c);
      const auto window_label = c.args.optional_string("window");
      // An empty label counts as absent, and then the calling window is used.
      const std::string label =
          (window_label && !window_label->empty()) ? *window_label : c.inv.window_label;
      NativeWindow* window = c.shell().window(label);
      if (!window) throw CommandError("window not found");
      const double scale = window->state().scale_factor;
      // The window is found first because its scale factor is needed to read the position.
      const auto at = c.args.read_optional(
          "at", [scale](const Json& v) { return position_json(read_position(v, scale)); });
      Json snapshot;
      {
        std::lock_guard lock(mu_);
        require_kind(c, *menu, {MenuKind::Menu, MenuKind::Submenu});
        snapshot = menu->snapshot();
      }
      // Applied after the mutex is released, from a snapshot. The popup is not recorded in shown_,
      // so later changes are not sent to it.
      window->apply("popup_menu", {{"menu", snapshot}, {"at", at ? *at : Json(nullptr)}});
      return nullptr;
    });
    on("set_as_window_menu", [this](const Call& c) -> Result {
      Entry menu = lookup(c.shell().resources(), c.args.u32("rid"), MenuKind::Menu);
      const auto window_label = c.args.optional_string("window");
      const std::string label =
          (window_label && !window_label->empty()) ? *window_label : c.inv.window_label;
      NativeWindow* window = c.shell().window(label);
      if (!window) throw CommandError("window not found");
      Json snapshot;
      {
        std::lock_guard lock(mu_);
        snapshot = menu->snapshot();
        // Recorded under the same lock as the snapshot, replacing the label's previous menu. From
        // then on show_again finds this window.
        shown_[label] = menu;
      }
      window->apply("set_menu", snapshot);
      return nullptr;
    });
    // On this platform the application menu is every window's menu bar.
    on("set_as_app_menu", [this](const Call& c) -> Result {
      Entry menu = lookup(c.shell().resources(), c.args.u32("rid"), MenuKind::Menu);
      Json snapshot;
      const auto labels = c.shell().window_labels();
      {
        std::lock_guard lock(mu_);
        snapshot = menu->snapshot();
        for (const auto& label : labels) shown_[label] = menu;
      }
      for (const auto& label : labels) {
        // A window may have closed since the labels were listed, so each is looked up again.
        if (NativeWindow* window = c.shell().window(label)) window->apply("set_menu", snapshot);
      }
      return nullptr;
    });
    // Application-menu roles of another platform: checked and accepted, nothing to show here.
    for (const char* name : {"set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"}) {
      on(name, [](const Call& c) -> Result {
        // The result is dropped; the call matters because it throws for an id that is not a
        // submenu.
        lookup(c.shell().resources(), c.args.u32("rid"), MenuKind::Submenu);
        return nullptr;
      });
    }
  }

  // Adds the call's "items" to the named container; `insert` reads "position".
  Result add_items(const Call& c, std::optional<std::size_t> position, bool insert) {
    Entry container = named_entry(c);
    const Json& items = c.args.require("items");
    if (!items.is_array()) {
      throw invalid_args(c.args.command(), "items", unexpected_value(items, "a sequence"));
    }
    if (insert) position = c.args.u32("position");
    std::lock_guard lock(mu_);
    require_kind(c, *container, {MenuKind::Menu, MenuKind::Submenu});
    // All or nothing: a failing item undoes the items added before it.
    Created created(c.shell().resources());
    std::vector<Entry> added;
    try {
      // A position beyond the end is clamped on each insertion, so the order still holds. For [A,
      // B], adding X and Y at 1 gives [A, X, Y, B].
      std::size_t at = position.value_or(container->items.size());
      for (const auto& value : items) {
        // An object describes a new entry; anything else must be a reference to an existing one.
        Entry item = value.is_object()
                         ? create(c, kind_of_options(value), value, "items", 1, created)
                         : resolve_ref(c, value);
        // The item itself was well formed, so a refusal by the tree is reported as a command
        // error.
        try {
          insert_menu_item(*container, item, at++);
        } catch (const std::invalid_argument& e) {
          throw CommandError(e.what());
        }
        added.push_back(item);
      }
    } catch (...) {
      // Runs before the new ids are closed. Entries that existed before the call stay in the table
      // and can be placed again.
      for (const auto& item : added) remove_menu_item(*container, *item);
      throw;
    }
    created.keep();
    show_again(c, *container);
    return nullptr;
  }

  Entry resolve_ref(const Call& c, const Json& value) {
    Ref ref;
    try {
      ref = read_ref(value);
    } catch (const std::invalid_argument& e) {
      throw invalid_args(c.args.command(), "items", e.what());
    }
    return lookup(c.shell().resources(), ref.first, ref.second);
  }

  static MenuKind kind_of_options(const Json& options) {
    // The first match decides, so options with both items and icon make a Submenu. Presence is
    // enough even for null: {"checked": null} makes an unchecked Check entry.
    if (options.contains("items")) return MenuKind::Submenu;
    if (options.contains("checked")) return MenuKind::Check;
    if (options.contains("item")) return MenuKind::Predefined;
    if (options.contains("icon")) return MenuKind::Icon;
    return MenuKind::MenuItem;
  }

  // Resource ids made by one call; released again unless the call succeeds.
  class Created {
   public:
    explicit Created(ResourceTable& resources) : resources_(resources) {}
    ~Created() {
      for (auto rid : rids_) resources_.close(rid);
    }
    void add(std::uint32_t rid) { rids_.push_back(rid); }
    void keep() { rids_.clear(); }

   private:
    ResourceTable& resources_;
    std::vector<std::uint32_t> rids_;
  };

  // Creates an entry from its options (null: all defaults) and stores it in the resource table.
  // `level` counts the inline option objects around this one. Called with mu_ held.
  Entry create(const Call& c, MenuKind kind, const Json& options, std::string_view key, int level,
               Created& created) {
    auto fail = [&](const std::string& reason) {
      return invalid_args(c.args.command(), key, reason);
    };
    if (!options.is_null() && !options.is_object()) throw fail(unexpected_value(options, "a map"));
    auto member = [&](const char* name) -> const Json* {
      if (options.is_null()) return nullptr;
      auto it = options.find(name);
      // A null member is treated as absent, so defaults apply.
      return it == options.end() || it->is_null() ? nullptr : &*it;
    };
    // An inline entry is inserted only after its own items are built, so the insertion check alone
    // would come after the whole recursion. This stops it on the way down: from level 0, level 32
    // is accepted and 33 is refused.
    if (level > kMaxMenuDepth) {
      throw fail("menus nest at most " + std::to_string(kMaxMenuDepth) + " levels deep");
    }
    auto entry = std::make_shared<MenuEntry>(kind);
    try {
      if (const Json* v = member("id")) entry->id = read_string(*v);
      if (const Json* v = member("text")) entry->text = read_string(*v);
      if (const Json* v = member("enabled")) entry->enabled = read_bool(*v);
      if (const Json* v = member("checked")) entry->checked = read_bool(*v);
      if (const Json* v = member("accelerator")) entry->accelerator = read_accelerator(*v);
      entry->handler = handler_channel(c, member("handler"));
      if (kind == MenuKind::Icon) {
        if (const Json* v = member("icon")) entry->icon = read_image(*v, c.shell().resources());
      }
      if (kind == MenuKind::Predefined) {
        entry->predefined = predefined_name(member("item"));
        // The lookup has a value because predefined_name has already rejected unknown names. A
        // given text wins, even an empty one.
        if (!member("text")) entry->text = *predefined_item_text(entry->predefined);
      }
    } catch (const std::invalid_argument& e) {
      throw fail(e.what());
    }
    entry->rid = c.shell().resources().add(entry);
    // Noted before the items are created, so a failing item also releases this entry.
    created.add(entry->rid);
    // The default id needs the rid, which exists only after the entry is stored: rid 12 gives
    // `menu-12`. An empty id from the page is replaced too.
    if (entry->id.empty()) entry->id = "menu-" + std::to_string(entry->rid);
    // Items given for a kind that holds none are not looked at.
    if (entry->is_container()) {
      if (const Json* items = member("items")) {
        if (!items->is_array()) throw fail(unexpected_value(*items, "a sequence"));
        for (const auto& value : *items) {
          Entry item = value.is_object()
                           ? create(c, kind_of_options(value), value, key, level + 1, created)
                           : resolve_ref(c, value);
          try {
            insert_menu_item(*entry, item, entry->items.size());
          } catch (const std::invalid_argument& e) {
            throw CommandError(e.what());
          }
        }
      }
    }
    return entry;
  }

  // "Copy", or {"About": {...}} for items that carry metadata.
  static std::string predefined_name(const Json* item) {
    if (!item) throw std::invalid_argument("missing field `item`");
    std::string name;
    if (item->is_string()) {
      name = item->get<std::string>();
    } else if (item->is_object() && item->size() == 1) {
      // The metadata object is not read; {"About": {...}} yields just `About`.
      name = item->begin().key();
    } else {
      throw std::invalid_argument(unexpected_value(*item, "a predefined menu item"));
    }
    if (!predefined_item_text(name)) {
      throw std::invalid_argument("unknown variant `" + name +
                                  "`, expected a predefined menu item");
    }
    return name;
  }

  Entry create_default(const Call& c, Created& created) {
    // These objects go through the same kind detection as a page's own: `item` makes a Predefined
    // entry, `items` a Submenu.
    auto predefined = [](const char* name) { return Json{{"item", name}}; };
    const Json options = {
        {"items",
         Json::array({
             {{"text", "File"},
              {"items", Json::array({predefined("CloseWindow"), predefined("Quit")})}},
             {{"text", "Edit"},
              {"items",
               Json::array({predefined("Undo"), predefined("Redo"), predefined("Separator"),
                            predefined("Cut"), predefined("Copy"), predefined("Paste"),
                            predefined("Separator"), predefined("SelectAll")})}},
             {{"text", "View"}, {"items", Json::array({predefined("Fullscreen")})}},
             {{"text", "Window"},
              {"items", Json::array({predefined("Minimize"), predefined("Maximize"),
                                     predefined("Separator"), predefined("CloseWindow")})}},
             {{"text", "Help"}, {"items", Json::array({predefined("About")})}},
         })}};
    return create(c, MenuKind::Menu, options, "options", 0, created);
  }

  // The mutex is the one activation uses, so a chosen entry and a command cannot change a tree at
  // the same time.
  std::mutex& mu_ = menu_mutex();
  // Weak, so being shown does not by itself keep a menu alive.
  std::map<std::string, std::weak_ptr<MenuEntry>> shown_;  // window label -> its menu bar
};

}  // namespace

std::unique_ptr<CommandModule> make_menu_module() {
  return std::make_unique<MenuModule>();
}

}  // namespace tessary::modules
