// The one loopback connection of this process to the driver: JSON lines out, and lines in routed
// to the thread queue of the web view (or the pending call) they belong to.
#pragma once

#include <windows.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace tessary::testing::forwarding {

using Json = nlohmann::json;

// Connects to 127.0.0.1:$TESSARY_FORWARD_PORT the first time; later calls answer whether that
// connection is still up. The text explains a failure.
bool connect_driver(std::string& error);
bool connected();

// Sends one line; false when the connection is down (the line is dropped).
bool send(const Json& message);

// A fresh id for a question to the driver.
long long next_id();

// Messages with "webview" == `id` run `handle` on `queue`'s thread, in arrival order.
void add_route(const std::string& id, HWND queue, std::function<void(const Json&)> handle);
void remove_route(const std::string& id);

// The top-level window of `window`, for the driver's close-window and window-command lines about
// web view `id`; `queue` is the thread that owns it, where the commands run.
void remember_window(const std::string& id, HWND window, HWND queue);

// The "done" answer with this id runs `answer` on `queue`'s thread. When the connection drops
// first, `answer` gets {"error": "..."} instead.
void await_answer(long long id, HWND queue, std::function<void(const Json&)> answer);

}  // namespace tessary::testing::forwarding
