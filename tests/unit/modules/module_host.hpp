// A shell with the built-in modules over the headless backend, for module tests: calls go
// through key check, gate and module as a page's do.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "context/application_context.hpp"
#include "host/headless/headless_backend.hpp"
#include "modules/register.hpp"
#include "shell/shell.hpp"

namespace tessary::modules::testing {

using Backend = host::HeadlessBackend;
using Window = host::HeadlessWindow;

inline constexpr const char* kKey = "0123456789abcdefghij";
inline constexpr const char* kLocalPage = "http://shell.localhost/index.html";

// A shell with the built-in modules and the main window open.
struct Host {
  explicit Host(bool windows_paths = true,
                std::function<void(Shell&)> setup = register_builtin_modules,
                host::HeadlessOptions options = {})
      : backend(with_forms(std::move(options), windows_paths)) {
    context = std::make_shared<ApplicationContext>(build_application_context());
    shell = std::make_unique<Shell>(context, backend, kKey, "/* post message */");
    setup(*shell);
    shell->create_window(context->config.app.windows.front());
  }

  struct Outcome {
    bool ok = false;
    Json value;  // the JSON result, or the failure value
    Bytes raw;   // a raw result
    bool answered = false;
  };

  static void record(Outcome& out, CallReply reply) {
    out.answered = true;
    out.ok = reply.kind != CallReply::Kind::Error;
    if (reply.kind == CallReply::Kind::OkRaw) {
      out.raw = std::move(reply.bytes);
    } else {
      out.value = Json::parse(reply.json);
    }
  }
  // For calls answered before they return: `out` outlives the sink's use.
  static ReplySink filling(Outcome& out) {
    return ReplySink([&out](CallReply reply) { record(out, std::move(reply)); });
  }

  // Dispatches a call as the local page in `window` makes it, through key check, gate and module.
  Outcome call(const std::string& key, Json args = Json::object(),
               const std::string& window = "main", const std::string& page = kLocalPage) {
    CallRequest request;
    request.command = key;
    request.page_url = page;
    request.invoke_key = kKey;
    request.body = std::move(args);
    Outcome out;
    shell->dispatch(std::move(request), window, window, filling(out));
    return out;
  }

  // The same for a call that may be answered after it returns.
  std::shared_ptr<Outcome> call_answered_later(const std::string& key, Json args) {
    auto out = std::make_shared<Outcome>();
    CallRequest request;
    request.command = key;
    request.page_url = kLocalPage;
    request.invoke_key = kKey;
    request.body = std::move(args);
    shell->dispatch(std::move(request), "main", "main",
                    ReplySink([out](CallReply reply) { record(*out, std::move(reply)); }));
    return out;
  }

  // Runs a module's handler directly, past the gate (for commands the grants leave out).
  Outcome direct(const std::string& module, const std::string& command, Json args = Json::object(),
                 const std::string& window = "main") {
    Outcome out;
    CallRequest request;
    request.command = "plugin:" + module + "|" + command;
    request.page_url = kLocalPage;
    request.body = std::move(args);
    Invocation inv{*shell, command, std::move(request), window, window, {}, filling(out)};
    for (const auto& m : shell->modules()) {
      if (m->name() == module && !m->handle(inv)) {
        inv.reply.discard();
        out.answered = true;
        out.value = "(no handler)";
      }
    }
    return out;
  }

  Window& main_window() { return *backend.window("main"); }
  host::HeadlessWebview& main_webview() { return *backend.webview("main"); }

  static host::HeadlessOptions with_forms(host::HeadlessOptions options, bool windows_paths) {
    options.forms = windows_paths ? host::windows_forms() : host::linux_forms();
    return options;
  }

  std::shared_ptr<ApplicationContext> context;
  Backend backend;
  std::unique_ptr<Shell> shell;
};

}  // namespace tessary::modules::testing
