#include "host/win32/policy/menu_keys.hpp"

#include <string_view>

namespace tessary::host {
namespace {

struct VirtualKey {
  std::uint32_t code;
  std::string_view name;
};
// Keys by the name an accelerator gives them. The punctuation keys are those of the US layout,
// the layout Windows names its OEM keys after.
constexpr VirtualKey kVirtualKeys[] = {
    {0x08, "Backspace"}, {0x09, "Tab"},      {0x0D, "Enter"}, {0x1B, "Escape"}, {0x20, "Space"},
    {0x21, "PageUp"},    {0x22, "PageDown"}, {0x23, "End"},   {0x24, "Home"},   {0x25, "Left"},
    {0x26, "Up"},        {0x27, "Right"},    {0x28, "Down"},  {0x2D, "Insert"}, {0x2E, "Delete"},
    {0x6B, "Plus"},      {0x6D, "-"},        {0x6E, "."},     {0x6F, "/"},      {0xBA, ";"},
    {0xBC, ","},         {0xBD, "-"},        {0xBE, "."},     {0xBF, "/"},      {0xC0, "`"},
    {0xDB, "["},         {0xDC, "\\"},       {0xDD, "]"},     {0xDE, "'"},
};

constexpr std::uint32_t kOemPlus = 0xBB;  // the key that carries '+' (and '=' on US keyboards)

bool same_modifiers(const Accelerator& a, const KeyPress& p, bool ignore_shift) {
  return a.ctrl == p.ctrl && a.alt == p.alt && a.super == p.super &&
         (ignore_shift || a.shift == p.shift);
}

bool matches(const Accelerator& accelerator, const KeyPress& press) {
  for (const auto& name : virtual_key_names(press.virtual_key)) {
    if (accelerator.key != name) continue;
    // '+' is a shifted key on most layouts: "Ctrl+Plus" answers Ctrl+'+' with or without the
    // Shift that typing it takes, unless the accelerator itself asks for Shift.
    const bool ignore_shift = press.virtual_key == kOemPlus && name == "Plus" && !accelerator.shift;
    if (same_modifiers(accelerator, press, ignore_shift)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> virtual_key_names(std::uint32_t vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
    return {std::string(1, static_cast<char>(vk))};
  }
  if (vk >= 0x60 && vk <= 0x69) return {std::string(1, static_cast<char>('0' + (vk - 0x60)))};
  if (vk >= 0x70 && vk <= 0x87) return {"F" + std::to_string(vk - 0x70 + 1)};
  if (vk == kOemPlus) return {"Plus", "="};
  for (const auto& key : kVirtualKeys) {
    if (key.code == vk) return {std::string(key.name)};
  }
  return {};
}

const MenuLine* accelerator_line(const std::vector<MenuLine>& lines, const KeyPress& press) {
  for (const auto& line : lines) {
    if (!line.enabled) continue;
    if (line.kind == MenuLine::Kind::Submenu) {
      if (const MenuLine* found = accelerator_line(line.items, press)) return found;
      continue;
    }
    if (line.kind == MenuLine::Kind::Separator || !line.binds_keys || !line.accelerator) continue;
    if (matches(*line.accelerator, press)) return &line;
  }
  return nullptr;
}

}  // namespace tessary::host
