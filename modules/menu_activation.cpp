// What choosing a menu entry does.
#include "bridge/channel.hpp"
#include "modules/menu_model.hpp"
#include "shell/shell.hpp"

namespace tessary::modules {
namespace {

struct EditItem {
  std::string_view item;
  std::string_view command;
};
// Editing items act on the page, through the web view's own editing commands.
constexpr EditItem kEditItems[] = {
    {"Copy", "copy"}, {"Cut", "cut"},   {"Paste", "paste"},
    {"Undo", "undo"}, {"Redo", "redo"}, {"SelectAll", "select_all"},
};

void run_predefined(Shell& shell, std::string_view window_label, std::string_view item) {
  NativeWindow* window = shell.window(window_label);
  if (!window) return;
  if (item == "CloseWindow") {
    shell.request_close(window_label);
  } else if (item == "Quit") {
    shell.exit(0);
  } else if (item == "Minimize") {
    window->apply("minimize", nullptr);
  } else if (item == "Maximize") {
    window->apply("toggle_maximize", nullptr);
  } else if (item == "Fullscreen") {
    window->apply("set_fullscreen", !window->state().fullscreen);
  } else if (item == "Hide") {
    window->apply("hide", nullptr);
  } else {
    for (const auto& edit : kEditItems) {
      if (edit.item != item) continue;
      for (const auto& info : shell.webviews()) {
        if (info.window_label != window_label) continue;
        if (NativeWebview* webview = shell.webview(info.label)) {
          webview->apply("edit", std::string(edit.command));
        }
      }
    }
  }
  // The items of another platform's application menu (About, Services, ...) have no job here.
}

}  // namespace

void MenuEntry::activate(Shell& shell, std::string_view window_label) {
  std::shared_ptr<bridge::PageChannel> channel;
  std::string entry_id;
  std::string item;
  {
    std::lock_guard lock(menu_mutex());
    if (is_container()) return;
    if (!enabled) return;
    for (auto p = parent.lock(); p; p = p->parent.lock()) {
      if (!p->enabled) return;
    }
    if (kind == MenuKind::Check) checked = !checked;
    if (kind == MenuKind::Predefined) item = predefined;
    channel = handler;
    entry_id = id;
  }
  // The page hears of the choice before a predefined item may close its window.
  if (channel) channel->send(entry_id);
  if (!item.empty()) run_predefined(shell, window_label, item);
}

}  // namespace tessary::modules
