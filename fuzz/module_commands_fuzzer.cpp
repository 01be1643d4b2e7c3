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
#include "access/catalogue.hpp"
#include "access/grants.hpp"
#include "bridge/text_checks.hpp"
#include "context/application_context.hpp"
#include "fuzz/input_lines.hpp"
#include "host/headless/headless_backend.hpp"
#include "modules/register.hpp"
#include "shell/shell.hpp"

namespace {

using namespace tessary;

constexpr const char* kKey = "fuzz-key-0123456789x";
constexpr const char* kPage = "http://shell.localhost/index.html";
constexpr std::size_t kMaxCalls = 16;

// Every command of the modules the shell registers, in catalogue order, then the channel fetch.
const std::vector<std::string>& command_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    for (const auto& module : access::builtin_catalogue()) {
      if (!module.registered) continue;
      for (const auto& command : module.commands) {
        all.push_back("plugin:" + std::string(module.name) + "|" + std::string(command.name));
      }
    }
    all.emplace_back("plugin:__SHELL_CHANNEL__|fetch");
    return all;
  }();
  return keys;
}

// Every command granted to local pages in any window, so the arguments are what decides.
std::shared_ptr<const access::AccessAuthority> grant_everything() {
  access::ResolvedGrants grants;
  for (const std::string& key : command_keys()) {
    grants.allowed[key] = {
        access::GrantEntry{{access::GrantContext::Kind::Local, ""}, {"*"}, {"*"}, std::nullopt}};
  }
  return std::make_shared<const access::AccessAuthority>(access::ModuleManifests{}, grants);
}

std::shared_ptr<const ApplicationContext> fuzz_context() {
  auto context = std::make_shared<ApplicationContext>(build_application_context());
  context->authority = grant_everything();
  return context;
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
    const std::string_view line = fuzz::next_line(rest);
    if (line.empty()) continue;
    if (!ensure_main(shell, backend, main)) break;

    CallRequest request;
    const auto& keys = command_keys();
    request.command = keys[static_cast<std::uint8_t>(line[0]) % keys.size()];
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
