/*
 * Turns the JSON snapshot of a menu into a tree of MenuLine values, and those values into labels
 * and key names for Win32 and GTK. describe_menu walks the entries recursively, and accelerator
 * texts in them go through parse_accelerator, which reduces the key to one canonical name that the
 * display and GTK forms start from. menu_offers uses the same walk, so a choice is tested against
 * the same lines that describe_menu yields. Nothing is kept between calls.
 */
#include "host/menu_description.hpp"

#include <array>
#include <cctype>

namespace tessary::host {
namespace {

// The cast to unsigned char is needed: tolower is undefined for most negative values, which
// non-ASCII bytes become where char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// key_name searches by alias and gtk_key by name, and both take the first match. Rows that share a
// name must therefore share the GDK name, and an alias must be lower case or it is never found.
struct NamedKey {
  std::string_view alias;  // lower case
  std::string_view name;   // canonical, also what a menu shows
  std::string_view gtk;    // GDK key name
};
constexpr NamedKey kNamedKeys[] = {
    {"enter", "Enter", "Return"},
    {"return", "Enter", "Return"},
    {"tab", "Tab", "Tab"},
    {"space", "Space", "space"},
    {"backspace", "Backspace", "BackSpace"},
    {"delete", "Delete", "Delete"},
    {"del", "Delete", "Delete"},
    {"insert", "Insert", "Insert"},
    {"home", "Home", "Home"},
    {"end", "End", "End"},
    {"pageup", "PageUp", "Page_Up"},
    {"pagedown", "PageDown", "Page_Down"},
    {"up", "Up", "Up"},
    {"arrowup", "Up", "Up"},
    {"down", "Down", "Down"},
    {"arrowdown", "Down", "Down"},
    {"left", "Left", "Left"},
    {"arrowleft", "Left", "Left"},
    {"right", "Right", "Right"},
    {"arrowright", "Right", "Right"},
    {"escape", "Escape", "Escape"},
    {"esc", "Escape", "Escape"},
    {"plus", "Plus", "plus"},
    {"minus", "-", "minus"},
    {"-", "-", "minus"},
    {"=", "=", "equal"},
    {",", ",", "comma"},
    {".", ".", "period"},
    {"/", "/", "slash"},
    {";", ";", "semicolon"},
    {"'", "'", "apostrophe"},
    {"[", "[", "bracketleft"},
    {"]", "]", "bracketright"},
    {"\\", "\\", "backslash"},
    {"`", "`", "grave"},
};

// Gives one spelling per key, so equal combinations compare equal: "esc" becomes "Escape", and
// both "s" and "KeyS" become "S".
std::optional<std::string> key_name(std::string_view token) {
  const std::string low = lower(token);
  for (const auto& k : kNamedKeys) {
    if (k.alias == low) return std::string(k.name);
  }
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (token.size() == 1 && alnum(token[0])) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(token[0]))));
  }
  // Key codes as pages know them from keyboard events: KeyS, Digit5.
  if (low.size() == 4 && low.starts_with("key") && std::isalpha(static_cast<unsigned char>(low[3])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(low[3]))));
  if (low.size() == 6 && low.starts_with("digit") &&
      std::isdigit(static_cast<unsigned char>(low[5])))
    return std::string(1, low[5]);
  // F1 to F24.
  if (low.size() >= 2 && low.size() <= 3 && low[0] == 'f') {
    int n = 0;
    for (char c : low.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      n = n * 10 + (c - '0');
    }
    // "f24" is read as 2, then 2 * 10 + 4 = 24, and accepted. "f25" is out of range, and "f05" is
    // refused for its leading zero.
    if (n >= 1 && n <= 24 && low[1] != '0') return "F" + std::to_string(n);
  }
  return std::nullopt;
}

// The table comes first, so "-" becomes "minus"; only then is a single character taken as a letter
// or digit, "S" becoming "s".
std::string gtk_key(std::string_view name) {
  for (const auto& k : kNamedKeys) {
    if (k.name == name) return std::string(k.gtk);
  }
  if (name.size() == 1) return lower(name);  // letters and digits
  return std::string(name);                  // F1 ... F24
}

// Declared ahead because describe_items and describe_entry call each other for submenus.
std::optional<MenuLine> describe_entry(const Json& entry);

std::vector<MenuLine> describe_items(const Json& items) {
  std::vector<MenuLine> lines;
  if (!items.is_array()) return lines;
  for (const auto& item : items) {
    if (auto line = describe_entry(item)) lines.push_back(std::move(*line));
  }
  return lines;
}

// The keys a menu shows beside the predefined editing items.
std::optional<Accelerator> predefined_accelerator(std::string_view item) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKeys = {{
      {"Copy", "C"},
      {"Cut", "X"},
      {"Paste", "V"},
      {"SelectAll", "A"},
      {"Undo", "Z"},
      {"Redo", "Y"},
  }};
  for (const auto& [name, key] : kKeys) {
    // The values follow the field order ctrl, alt, shift, super, key; reordering the fields would
    // silently change the modifier.
    if (name == item) return Accelerator{true, false, false, false, std::string(key)};
  }
  return std::nullopt;
}

// An entry needs an unsigned rid and a string kind, so a negative or fractional rid drops it.
// Optional fields that are absent or of the wrong type leave the MenuLine defaults: a line is
// enabled unless the entry says false.
std::optional<MenuLine> describe_entry(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto rid = entry.find("rid");
  const auto kind = entry.find("kind");
  if (rid == entry.end() || !rid->is_number_unsigned() || kind == entry.end() ||
      !kind->is_string()) {
    return std::nullopt;
  }
  MenuLine line;
  line.rid = rid->get<std::uint32_t>();
  const std::string& k = kind->get_ref<const std::string&>();
  if (auto it = entry.find("text"); it != entry.end() && it->is_string()) line.text = *it;
  if (auto it = entry.find("enabled"); it != entry.end() && it->is_boolean()) line.enabled = *it;
  if (auto it = entry.find("accelerator"); it != entry.end() && it->is_string()) {
    // An accelerator that cannot be read costs the line its keys, not its place in the menu.
    line.accelerator = parse_accelerator(it->get_ref<const std::string&>());
    line.binds_keys = line.accelerator.has_value();
  }
  if (k == "Submenu") {
    line.kind = MenuLine::Kind::Submenu;
    if (auto it = entry.find("items"); it != entry.end()) line.items = describe_items(*it);
  } else if (k == "Check") {
    line.kind = MenuLine::Kind::Check;
    if (auto it = entry.find("checked"); it != entry.end() && it->is_boolean()) line.checked = *it;
  } else if (k == "Predefined") {
    const auto it = entry.find("item");
    const std::string item = it != entry.end() && it->is_string() ? it->get<std::string>() : "";
    if (item == "Separator") {
      line.kind = MenuLine::Kind::Separator;
      // Text and accelerator were read before the kind was looked at, so a separator has to drop
      // them again.
      line.text.clear();
      line.accelerator.reset();
      line.binds_keys = false;
    } else if (!line.accelerator) {
      // binds_keys stays false here. An accelerator given in the snapshot itself is kept instead,
      // and does bind.
      line.accelerator = predefined_accelerator(item);
    }
  } else if (k != "MenuItem" && k != "Icon") {
    // MenuItem and Icon keep the default kind Item; an entry of an unknown kind is left out.
    return std::nullopt;
  }
  return line;
}

}  // namespace

// Splits at '+' and takes the parts in whatever order they come: "Shift+Ctrl+S" sets two modifiers
// and the key "S". Repeating a modifier changes nothing, but a second key, as in "A+B", gives no
// result.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator out;
  bool have_key = false;
  // A '+' after the separator is the key itself: "Ctrl++".
  if (text == "+" || text.ends_with("++")) {
    // Must be the name used in kNamedKeys, or gtk_key would not find "plus". For "Ctrl++" both
    // signs are then cut off and "Ctrl" goes through the loop.
    out.key = "Plus";
    have_key = true;
    if (text.size() <= 2) return out;
    text.remove_suffix(2);
  }
  std::size_t start = 0;
  // The <= lets the loop see the empty part after a final '+', so "S+" is refused, as is empty
  // text.
  while (start <= text.size()) {
    std::size_t end = text.find('+', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view token = text.substr(start, end - start);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token.empty()) return std::nullopt;
    const std::string low = lower(token);
    if (low == "ctrl" || low == "control" || low == "cmdorctrl" || low == "commandorcontrol" ||
        low == "cmd" || low == "command") {
      out.ctrl = true;
    } else if (low == "alt" || low == "option") {
      out.alt = true;
    } else if (low == "shift") {
      out.shift = true;
    } else if (low == "super" || low == "meta" || low == "win") {
      out.super = true;
    } else {
      auto name = key_name(token);
      if (!name || have_key) return std::nullopt;
      out.key = *name;
      have_key = true;
    }
    start = end + 1;
  }
  if (!have_key) return std::nullopt;
  return out;
}

std::string accelerator_text(const Accelerator& a) {
  std::string out;
  if (a.ctrl) out += "Ctrl+";
  if (a.alt) out += "Alt+";
  if (a.shift) out += "Shift+";
  if (a.super) out += "Win+";
  return out + a.key;
}

std::string gtk_accelerator_name(const Accelerator& a) {
  std::string out;
  if (a.ctrl) out += "<Control>";
  if (a.alt) out += "<Alt>";
  if (a.shift) out += "<Shift>";
  if (a.super) out += "<Super>";
  return out + gtk_key(a.key);
}

std::vector<MenuLine> describe_menu(const Json& snapshot) {
  if (!snapshot.is_object()) return {};
  const auto items = snapshot.find("items");
  return items == snapshot.end() ? std::vector<MenuLine>{} : describe_items(*items);
}

namespace {
// A disabled submenu is skipped with all its lines, and a submenu's own rid never matches. If a
// rid occurs twice, one enabled line is enough.
bool lines_offer(const std::vector<MenuLine>& lines, std::uint32_t rid) {
  for (const auto& line : lines) {
    if (!line.enabled || line.kind == MenuLine::Kind::Separator) continue;
    if (line.kind == MenuLine::Kind::Submenu) {
      if (lines_offer(line.items, rid)) return true;
    } else if (line.rid == rid) {
      return true;
    }
  }
  return false;
}
}  // namespace

bool menu_offers(const Json& snapshot, std::uint32_t rid) {
  return lines_offer(describe_menu(snapshot), rid);
}

// '&' stays as it is, since Win32 marks mnemonics the same way: "&Save" with Ctrl+S gives "&Save",
// a tab and "Ctrl+S".
std::string win32_menu_label(const MenuLine& line) {
  std::string out;
  // A tab would start the accelerator column early.
  for (char c : line.text) out.push_back(c == '\t' ? ' ' : c);
  if (line.accelerator) out += "\t" + accelerator_text(*line.accelerator);
  return out;
}

// "&Save_as" becomes "_Save__as", and "A && B" becomes "A & B".
std::string gtk_mnemonic_label(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out += "__";
    } else if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out.push_back('&');
        // Skips the second '&' of the pair, so "&&&S" becomes "&_S": a literal sign, then a
        // mnemonic.
        ++i;
      } else if (i + 1 < text.size()) {
        // Reached only when a character follows; a final '&' has no letter to mark and is dropped.
        out.push_back('_');
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace tessary::host
