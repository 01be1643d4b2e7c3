// The browser process group: every environment and controller made while one browser of the
// driver lives. When that browser exits, every web view of the group raises ProcessFailed (browser
// process exited) and is dead from then on; every environment of the group raises
// BrowserProcessExited (failed), after the web views' reports or, as the driver asks, before. When
// the group's last controller closes, its environments raise BrowserProcessExited (normal). Either
// way the next environment starts a new group.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "tests/windows/forwarding_runtime/connection.hpp"

namespace tessary::testing::forwarding {

// The group's end, as a member hears it, on the member's own thread.
struct GroupExit {
  bool failed = false;
  int reason = 0;
  int exit_code = 0;
};

// Members are called by key on the thread of `queue`, looked up again there, so a member that
// has left by then is not called. Keys are unique within the process.
int current_group();
void join_group(int group, const std::string& key, HWND queue, bool controller,
                std::function<void(const GroupExit&)> on_exit);
// A controller that closed (its group may end normally) or any member that went away.
void leave_group(const std::string& key);
// Whether `group` ended by its browser's failure: its members' calls fail from then on.
bool group_failed(int group);

// The driver's `browser-exited` line (from the connection's reader thread); with `exitedFirst`
// the environments hear of the exit before the web views hear of their failure.
void browser_exited(const Json& message);

}  // namespace tessary::testing::forwarding
