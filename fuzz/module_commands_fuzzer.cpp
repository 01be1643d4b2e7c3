// Every built-in command with hostile arguments, through a real shell on the headless backend.
// Input: one call per line; a line's first byte picks the command, the rest is its payload (JSON,
// or raw bytes when it is not JSON). The page is local and in "main" and every command is granted,
// so each call reaches its handler's argument reading. Checks that nothing crashes and that every
// call is answered exactly once, with a reply that is JSON text. A call that closes or destroys
// "main" is allowed; the window is made again before the next call.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/authority.hpp"
#include "access/grants.hpp"
#include "bridge/text_checks.hpp"
#include "context/application_context.hpp"
#include "host/headless/headless_backend.hpp"
#include "modules/register.hpp"
#include "shell/shell.hpp"

namespace {

using namespace tessary;

constexpr const char* kKey = "fuzz-key-0123456789x";
constexpr const char* kPage = "http://shell.localhost/index.html";
constexpr std::size_t kMaxCalls = 16;

constexpr std::string_view kCommands[] = {
    "plugin:app|app_hide",
    "plugin:app|app_show",
    "plugin:app|bundle_type",
    "plugin:app|default_window_icon",
    "plugin:app|fetch_data_store_identifiers",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_data_store",
    "plugin:app|remove_listener",
    "plugin:app|set_app_theme",
    "plugin:app|set_dock_visibility",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:webview|clear_all_browsing_data",
    "plugin:webview|create_webview",
    "plugin:webview|create_webview_window",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|print",
    "plugin:webview|reparent",
    "plugin:webview|set_webview_auto_resize",
    "plugin:webview|set_webview_background_color",
    "plugin:webview|set_webview_focus",
    "plugin:webview|set_webview_position",
    "plugin:webview|set_webview_size",
    "plugin:webview|set_webview_zoom",
    "plugin:webview|webview_close",
    "plugin:webview|webview_hide",
    "plugin:webview|webview_position",
    "plugin:webview|webview_show",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|center",
    "plugin:window|close",
    "plugin:window|create",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|destroy",
    "plugin:window|get_all_windows",
    "plugin:window|hide",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|maximize",
    "plugin:window|minimize",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|request_user_attention",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|set_always_on_bottom",
    "plugin:window|set_always_on_top",
    "plugin:window|set_background_color",
    "plugin:window|set_badge_count",
    "plugin:window|set_badge_label",
    "plugin:window|set_closable",
    "plugin:window|set_content_protected",
    "plugin:window|set_cursor_grab",
    "plugin:window|set_cursor_icon",
    "plugin:window|set_cursor_position",
    "plugin:window|set_cursor_visible",
    "plugin:window|set_decorations",
    "plugin:window|set_effects",
    "plugin:window|set_enabled",
    "plugin:window|set_focus",
    "plugin:window|set_focusable",
    "plugin:window|set_fullscreen",
    "plugin:window|set_icon",
    "plugin:window|set_ignore_cursor_events",
    "plugin:window|set_max_size",
    "plugin:window|set_maximizable",
    "plugin:window|set_min_size",
    "plugin:window|set_minimizable",
    "plugin:window|set_overlay_icon",
    "plugin:window|set_position",
    "plugin:window|set_progress_bar",
    "plugin:window|set_resizable",
    "plugin:window|set_shadow",
    "plugin:window|set_simple_fullscreen",
    "plugin:window|set_size",
    "plugin:window|set_size_constraints",
    "plugin:window|set_skip_taskbar",
    "plugin:window|set_theme",
    "plugin:window|set_title",
    "plugin:window|set_title_bar_style",
    "plugin:window|set_visible_on_all_workspaces",
    "plugin:window|show",
    "plugin:window|start_dragging",
    "plugin:window|start_resize_dragging",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|toggle_maximize",
    "plugin:window|unmaximize",
    "plugin:window|unminimize",
    "plugin:__SHELL_CHANNEL__|fetch",
};
constexpr std::size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

// Every command granted to local pages in any window, so the arguments are what decides.
std::shared_ptr<const access::AccessAuthority> grant_everything() {
  access::ResolvedGrants grants;
  for (std::string_view key : kCommands) {
    grants.allowed[std::string(key)] = {
        access::GrantEntry{{access::GrantContext::Kind::Local, ""}, {"*"}, {"*"}, std::nullopt}};
  }
  return std::make_shared<const access::AccessAuthority>(access::ModuleManifests{}, grants);
}

std::shared_ptr<const ApplicationContext> fuzz_context() {
  auto context = std::make_shared<ApplicationContext>(build_application_context());
  context->authority = grant_everything();
  return context;
}

std::string_view next_line(std::string_view& rest) {
  const auto newline = rest.find('\n');
  const std::string_view line = rest.substr(0, newline);
  rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
  return line;
}

// Makes "main" (window and web view) again when a call closed it; false when that fails.
bool ensure_main(Shell& shell, host::HeadlessBackend& backend, const WindowDefinition& main) {
  if (shell.webview("main") && shell.window("main")) return true;
  if (shell.window("main")) shell.destroy_window("main");
  backend.run_pending();
  try {
    shell.create_window(main);
  } catch (const std::exception&) {
    return false;  // a page-made window took the label
  }
  backend.run_pending();
  return shell.webview("main") != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::shared_ptr<const ApplicationContext> context = fuzz_context();
  const WindowDefinition& main = context->config.app.windows.at(0);

  host::HeadlessBackend backend;
  Shell shell(context, backend, kKey, "/* post message */");
  register_builtin_modules(shell);
  shell.create_window(main);
  backend.run_pending();

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (std::size_t n = 0; n < kMaxCalls && !rest.empty(); ++n) {
    const std::string_view line = next_line(rest);
    if (line.empty()) continue;
    if (!ensure_main(shell, backend, main)) break;

    CallRequest request;
    request.command = std::string(kCommands[static_cast<std::uint8_t>(line[0]) % kCommandCount]);
    request.callback = static_cast<std::uint32_t>(2 * n);
    request.error = static_cast<std::uint32_t>(2 * n + 1);
    request.page_url = kPage;
    request.invoke_key = kKey;
    const std::string_view payload = line.substr(1);
    // The routes refuse deeper JSON before parsing; a call never carries it.
    Json body = bridge::json_depth_within_limit(payload) ? Json::parse(payload, nullptr, false)
                                                         : Json(Json::value_t::discarded);
    if (body.is_discarded()) {
      request.body = Bytes(payload.begin(), payload.end());
    } else {
      if (body.is_object()) {
        if (auto id = body.find("channelId"); id != body.end() && id->is_string()) {
          request.headers.emplace_back("Shell-Channel-Id", id->get<std::string>());
        }
      }
      request.body = std::move(body);
    }

    std::size_t replies = 0;
    CallReply last;
    shell.dispatch(std::move(request), "main", "main", ReplySink([&](CallReply reply) {
                     ++replies;
                     last = std::move(reply);
                   }));
    backend.run_pending();
    if (replies != 1) {
      std::fprintf(stderr, "%zu replies to one call\n", replies);
      std::abort();
    }
    if (last.kind != CallReply::Kind::OkRaw && !Json::accept(last.json)) std::abort();
    if (last.kind == CallReply::Kind::Error && last.json == "\"command produced no reply\"") {
      std::abort();
    }
  }
  return 0;
}
