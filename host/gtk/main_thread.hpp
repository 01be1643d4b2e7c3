// Running work on the GLib main loop from any thread.
#pragma once

#include <functional>

namespace tessary::host::gtk {

// Queues `task` on the default main context; it runs on the loop's thread, in order, never
// synchronously inside this call. An exception escaping the task is written to standard error.
void post_to_main(std::function<void()> task);

}  // namespace tessary::host::gtk
