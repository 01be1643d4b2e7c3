/*
 * Carries a start through fixed stages: the invoke key and its script, the context, the shell with
 * its modules, then the event loop, whose status is returned. A std::exception caught at one of
 * these stages becomes one line through `fail` and kStartupFailureStatus, so later stages can rely
 * on what earlier ones built.
 */
#include <string>
#include <system_error>

#include "bridge/scripts.hpp"
#include "modules/register.hpp"
#include "shell/shell.hpp"
#include "src/run.hpp"

namespace tessary {
namespace {

int fail(const ErrorLines& err, std::string_view message, const std::string& description) {
  err(std::string(message) + ": " + description);
  return kStartupFailureStatus;
}

}  // namespace

int start(Backend& backend, const StartupParts& parts, const ErrorLines& err) {
  // The application builder: the per-process invoke key and the script that carries it.
  std::string invoke_key;
  std::string post_message_script;
  try {
    invoke_key = bridge::generate_invoke_key();
    post_message_script = bridge::render_post_message_script(invoke_key, backend.forms());
  } catch (const std::exception& e) {
    return fail(err, kRunFailed, e.what());
  }

  std::optional<ApplicationContext> context;
  try {
    context = build_on_context_thread(parts.build_context, parts.context_stack_size, err);
  } catch (const std::system_error& e) {
    return fail(err, kThreadCreateFailed, e.code().message());
  }
  // An empty result brings no exception text, so the sentence goes out alone, without the colon
  // and description `fail` adds.
  if (!context) {
    err(kContextFailedSentence);
    return kStartupFailureStatus;
  }

  std::unique_ptr<Shell> shell;
  try {
    // The hook is optional and must run first: the next statement moves the context out.
    if (parts.context_ready) parts.context_ready(backend, *context);
    shell = std::make_unique<Shell>(std::make_shared<const ApplicationContext>(std::move(*context)),
                                    backend, std::move(invoke_key), std::move(post_message_script));
    register_builtin_modules(*shell);
  } catch (const std::exception& e) {
    return fail(err, kRunFailed, e.what());
  }

  // Handlers are tried in order, so WindowSetupError comes before the general one to keep its own
  // text.
  try {
    return shell->run();
  } catch (const WindowSetupError& e) {
    return fail(err, kSetupFailed, e.what());
  } catch (const std::exception& e) {
    return fail(err, kRunFailed, e.what());
  }
}

}  // namespace tessary
