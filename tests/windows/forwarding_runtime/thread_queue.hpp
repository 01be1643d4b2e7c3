// Work handed to a thread through its message queue: how the runtime raises events and
// completions on the thread that created the controller, never inside a call from the host, and
// never while another of its handlers runs there.
#pragma once

#include <windows.h>

#include <functional>

namespace tessary::testing::forwarding {

// The calling thread's queue: a message-only window, made on first use and kept for the life of
// the process.
HWND current_thread_queue();

// Runs `task`, which raises an event or a completion in the host, on the thread that owns
// `queue` once that thread pumps its messages. Handlers are never re-entered: while a task runs
// (also inside a nested message loop the host starts in its handler), later tasks wait and run,
// in order, after it returns. Safe from any thread. False when the queue is gone (the task is
// dropped).
bool post_task(HWND queue, std::function<void()> task);

// The same, `delay_ms` from now. Call on the queue's own thread.
bool post_task_after(HWND queue, UINT delay_ms, std::function<void()> task);

// Runs `task` on the queue's thread as the system's own work (window messages a user or the
// system causes), which a running handler does not hold back. Safe from any thread.
bool post_system_task(HWND queue, std::function<void()> task);

}  // namespace tessary::testing::forwarding
