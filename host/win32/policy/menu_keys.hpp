// Which menu bar line a key press chooses, from Windows virtual-key codes and the modifier state.
// Portable, so the decision is tested anywhere; the Windows host feeds it the keys its window and
// its web view receive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/menu_description.hpp"

namespace tessary::host {

struct KeyPress {
  std::uint32_t virtual_key = 0;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
};

// The accelerator key names a virtual key stands for ("S", "5", "F5", "Up", "Plus", ...), the
// first the usual one. Empty for keys no accelerator names (modifiers themselves, ...).
std::vector<std::string> virtual_key_names(std::uint32_t virtual_key);

// The line the key press chooses: the first line, in menu order, that is an item or a check item,
// is enabled together with every submenu above it, binds keys, and whose accelerator is exactly
// this key with exactly these modifiers. None when nothing matches; the key then belongs to the
// page.
const MenuLine* accelerator_line(const std::vector<MenuLine>& lines, const KeyPress& press);

}  // namespace tessary::host
