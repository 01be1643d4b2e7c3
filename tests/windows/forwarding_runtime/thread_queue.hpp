// Work handed to a thread through its message queue: how the runtime raises events and
// completions on the thread that created the controller, never inside a call from the host.
#pragma once

#include <windows.h>

#include <functional>

namespace tessary::testing::forwarding {

// The calling thread's queue: a message-only window, made on first use and kept for the life of
// the process.
HWND current_thread_queue();

// Runs `task` on the thread that owns `queue` once that thread pumps its messages. Safe from any
// thread. False when the queue is gone (the task is dropped).
bool post_task(HWND queue, std::function<void()> task);

}  // namespace tessary::testing::forwarding
