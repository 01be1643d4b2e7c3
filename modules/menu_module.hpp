// Module "menu": menus built by pages, held in the resource table, shown by backends that can.
//
// Result forms: new and create_default answer [rid, id]; items answers a list of [rid, kind];
// get answers [rid, kind] or null; remove_at answers the removed [rid, kind] or null;
// the set_ commands, append, prepend, insert, remove and popup answer null.
// An "items" argument lists [rid, kind] pairs or option objects of new entries (an object with
// "items" makes a submenu, with "checked" a check item, with "item" a predefined item, with
// "icon" an icon item, otherwise a plain item).
// An entry's handler ("handler" of new, or the member "handler" of an inline option object) is a
// page channel; when the user chooses the entry, the entry's id is sent on it.
// Backends receive menus through NativeWindow::apply: "set_menu" with a snapshot of the menu (or
// null) and "popup_menu" with {"menu": snapshot, "at": position or null}. A change to a menu that
// is some window's menu bar sends that window a fresh "set_menu". Backends report the chosen
// entry's rid to WindowObserver::menu_activated.
#pragma once

#include <memory>

#include "shell/module.hpp"

namespace tessary::modules {

std::unique_ptr<CommandModule> make_menu_module();

}  // namespace tessary::modules
