#include "src/run.hpp"

#include <cstdio>
#include <cstdlib>

#if defined(TESSARY_HAVE_WIN32)
#include "host/win32/win32_backend.hpp"
#elif defined(TESSARY_HAVE_GTK)
#include "host/gtk/gtk_backend.hpp"
#else
#include "host/headless/headless_backend.hpp"
#endif

namespace tessary {
namespace {

// Win32 + WebView2 in the Windows build, GTK + WebKitGTK when this build has them. Otherwise
// the headless backend, on which the start ends when the first web view is due: nothing could
// show it.
std::unique_ptr<Backend> make_platform_backend() {
#if defined(TESSARY_HAVE_WIN32)
  return host::make_win32_backend();
#elif defined(TESSARY_HAVE_GTK)
  return host::make_gtk_backend();
#else
  host::HeadlessOptions options;
  options.webviews = false;
  return host::make_headless_backend(std::move(options));
#endif
}

void hand_context_to_platform([[maybe_unused]] Backend& backend,
                              [[maybe_unused]] const ApplicationContext& context) {
#if defined(TESSARY_HAVE_WIN32)
  host::set_win32_app_info(backend,
                           {context.config.identity.identifier, context.default_window_icon});
#elif defined(TESSARY_HAVE_GTK)
  host::set_gtk_app_info(backend, {context.config.identity.identifier, context.default_window_icon,
                                   context.config.identity.product_name});
#endif
}

}  // namespace

void run() {
  int status = kStartupFailureStatus;
  std::unique_ptr<Backend> backend;
  try {
    backend = make_platform_backend();
  } catch (const std::exception& e) {
    write_standard_error_line(std::string(kRunFailed) + ": " + e.what());
  }
  if (backend) {
    StartupParts parts;
    parts.context_ready = hand_context_to_platform;
    status = start(*backend, parts, write_standard_error_line);
  }
  std::fflush(nullptr);
  // The loop has ended: leave from here, as the platform loop would, without unwinding into
  // the entry point.
  std::exit(status);
}

}  // namespace tessary
