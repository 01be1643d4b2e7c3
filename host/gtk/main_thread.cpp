/*
 * Hands a task to the GLib main loop by moving it to the heap, where the source's destroy callback
 * deletes it once it has run.
 */
#include "host/gtk/main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace tessary::host::gtk {

void post_to_main(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  // Default priority (not idle) so replies are not starved by redraws under load.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        // An exception must not unwind through GLib's C code, which calls this function.
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "tessary: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "tessary: unknown error in a main-loop task\n");
        }
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tessary::host::gtk
