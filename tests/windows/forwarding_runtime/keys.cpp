/*
 * Plays key presses and menu clicks from the driver's JSON lines into the host process. Each entry
 * point reads its members leniently, acts if they make sense, and sends one answer with the line's
 * id on either outcome. For keys, a scoped object sets the thread's modifier state, two argument
 * objects go through the handler list, and Handled is read back from the first. For menus, a
 * depth-first search turns a label into a command id, which is posted to the window. Both must run
 * on the host's window thread, because the keyboard state they touch belongs to the calling
 * thread.
 */
#include "tests/windows/forwarding_runtime/keys.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "tests/windows/runtime_common/com_object.hpp"

namespace tessary::testing::forwarding {

using namespace host::wv2;
using runtime::Object;

namespace {

// Arguments for one half of a key press. Handlers write handled_ through put_Handled during the
// raise, and the raiser reads it back with handled(), so it keeps its reference until then.
class KeyArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs,
                                    ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  KeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, INT lparam,
          COREWEBVIEW2_PHYSICAL_KEY_STATUS status)
      : kind_(kind), key_(key), lparam_(lparam), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override {
    return runtime::answer(value, kind_);
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override {
    return runtime::answer(value, key_);
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override {
    return runtime::answer(value, lparam_);
  }
  HRESULT STDMETHODCALLTYPE
  get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) override {
    return runtime::answer(value, status_);
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    return runtime::answer(value, handled_ ? TRUE : FALSE);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled_ = value != FALSE;
    return S_OK;
  }
  bool handled() const { return handled_; }

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  INT lparam_;
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status_;
  bool handled_ = false;
};

// A missing or non-boolean member counts as false, so an incomplete line cannot make the JSON
// library throw.
bool member_true(const Json& message, const char* name) {
  const auto it = message.find(name);
  return it != message.end() && it->is_boolean() && it->get<bool>();
}
long long id_of(const Json& message) {
  const auto it = message.find("id");
  return it != message.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// The runtime's rule: a key is offered as an accelerator while Ctrl or Alt is held, or when it
// types no character (function keys, arrows, ...).
bool is_accelerator(UINT key, bool ctrl, bool alt) {
  // MapVirtualKeyW gives 0 for a key without a character. F5 is therefore offered on its own,
  // while the letter S needs Ctrl or Alt; Shift alone does not make it an accelerator.
  return ctrl || alt || MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) == 0;
}

// The modifiers held in this thread's keyboard state, which GetKeyState answers from, as the
// runtime's own thread has them while it reports a key.
class HeldModifiers {
 public:
  HeldModifiers(bool ctrl, bool alt, bool shift) {
    // If the state cannot be read, held_ stays false and neither the constructor nor the
    // destructor writes anything.
    held_ = GetKeyboardState(saved_) != FALSE;
    if (!held_) return;
    BYTE state[256];
    std::copy(std::begin(saved_), std::end(saved_), std::begin(state));
    // The high bit is what GetKeyState reports as down. Modifiers that are not part of the press
    // are written as 0, so a stale one does not show through.
    auto set = [&](int key, bool down) { state[key] = down ? 0x80 : 0; };
    set(VK_CONTROL, ctrl);
    set(VK_LCONTROL, ctrl);
    set(VK_MENU, alt);
    set(VK_LMENU, alt);
    set(VK_SHIFT, shift);
    set(VK_LSHIFT, shift);
    SetKeyboardState(state);
  }
  ~HeldModifiers() {
    if (held_) SetKeyboardState(saved_);
  }
  HeldModifiers(const HeldModifiers&) = delete;
  HeldModifiers& operator=(const HeldModifiers&) = delete;

 private:
  BYTE saved_[256]{};
  bool held_ = false;
};

// Gives the label as the user reads it: "Save && E&xit\tAlt+F4" becomes "Save & Exit". A doubled
// mark yields one '&', a single mark is dropped, and the tab ends the label.
std::wstring plain_label(const wchar_t* text) {
  std::wstring out;
  for (const wchar_t* p = text; *p && *p != L'\t'; ++p) {
    if (*p == L'&') {
      if (p[1] != L'&') continue;
      ++p;
    }
    out.push_back(*p);
  }
  return out;
}

// Returns the command id of the first match, or 0 for none. Disabled items are skipped before the
// descent, so nothing under a disabled submenu can match.
UINT find_line(HMENU menu, const std::wstring& label) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[512]{};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = text;
    // GetMenuItemInfoW overwrites cch with the text length, so info is built afresh for each item.
    // Text beyond 511 characters is cut.
    info.cch = static_cast<UINT>(std::size(text) - 1);
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if ((info.fType & MFT_SEPARATOR) || (info.fState & MFS_DISABLED)) continue;
    // A submenu's own label is not compared, since it has no command to post.
    if (info.hSubMenu) {
      if (const UINT id = find_line(info.hSubMenu, label)) return id;
    } else if (plain_label(text) == label) {
      return info.wID;
    }
  }
  return 0;
}

}  // namespace

void raise_accelerator_key(const Json& message, ICoreWebView2Controller* sender,
                           AcceleratorKeyHandlers& handlers) {
  const long long id = id_of(message);
  const auto member = message.find("key");
  // A negative, fractional or missing key becomes 0, which the range test below turns away; the
  // answer then says handled false.
  const UINT key =
      member != message.end() && member->is_number_unsigned() ? member->get<UINT>() : 0;
  const bool ctrl = member_true(message, "ctrl");
  const bool alt = member_true(message, "alt");
  const bool shift = member_true(message, "shift");
  bool handled = false;
  if (key > 0 && key < 0xFF && is_accelerator(key, ctrl, alt)) {
    const HeldModifiers modifiers(ctrl, alt, shift);
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    // With Alt held the system reports keys as system keys.
    const auto down =
        alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    const auto up =
        alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP : COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
    const INT context = alt ? (1 << 29) : 0;
    // The key data follows WM_KEYDOWN: repeat count 1 in the low word, the scan code from bit 16,
    // and bit 29 for Alt. Alt with scan code 0x1F gives 0x201F0001.
    auto* args = new KeyArgs(down, key, static_cast<INT>(1 | (scan << 16)) | context,
                             {1, scan, FALSE, alt ? TRUE : FALSE, FALSE, FALSE});
    handlers.raise(sender, static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
    // Must be read before Release, which may free the object.
    handled = args->handled();
    args->Release();
    // Bits 30 and 31 mark a key that was down and is now released: scan code 0x1F without Alt
    // gives 0xC01F0001. What handlers set on this half does not change the answer.
    auto* release = new KeyArgs(up, key, static_cast<INT>(1 | (scan << 16) | (3u << 30)) | context,
                                {1, scan, FALSE, alt ? TRUE : FALSE, TRUE, TRUE});
    handlers.raise(sender, static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(release));
    release->Release();
  }
  send({{"type", "key-done"}, {"id", id}, {"handled", handled}});
}

void choose_menu_line(const Json& message, HWND window) {
  const long long id = id_of(message);
  const auto member = message.find("label");
  const std::string label =
      member != message.end() && member->is_string() ? member->get<std::string>() : "";
  UINT line = 0;
  HWND root = IsWindow(window) ? GetAncestor(window, GA_ROOT) : nullptr;
  DWORD owner = 0;
  // Only a window of this process: the line is outside input.
  if (root && GetWindowThreadProcessId(root, &owner) && owner == GetCurrentProcessId()) {
    if (HMENU bar = GetMenu(root)) line = find_line(bar, runtime::widen(label));
  }
  // Posted, not sent, so menu-done goes out without waiting for the host's command to finish, even
  // if that opens a modal dialog.
  if (line) PostMessageW(root, WM_COMMAND, MAKEWPARAM(line, 0), 0);
  send({{"type", "menu-done"}, {"id", id}, {"chosen", line != 0}});
}

}  // namespace tessary::testing::forwarding
