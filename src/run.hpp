// The start-up sequence: the application builder, the context thread, the hand-over to the
// window shell and the exit status.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "context/application_context.hpp"
#include "shell/backend.hpp"
#include "src/context_thread.hpp"

namespace tessary {

inline constexpr int kStartupFailureStatus = 101;

// The failure texts of start-up.
inline constexpr std::string_view kContextFailedSentence =
    "failed to create the generated application context";
inline constexpr std::string_view kThreadCreateFailed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kRunFailed = "error while running the Tessary desktop shell";
inline constexpr std::string_view kSetupFailed = "Failed to setup app";

struct StartupParts {
  std::function<ApplicationContext()> build_context = build_application_context;
  // Called on the main thread with the built context before the shell starts, to give the
  // platform what it needs from the context (identifier, window icon).
  std::function<void(Backend&, const ApplicationContext&)> context_ready;
  std::size_t context_stack_size = kContextStackSize;
};

// Runs the whole start on `backend` and returns the exit status: what the event loop ended
// with, or 101 after one failure line on `err`.
int start(Backend& backend, const StartupParts& parts, const ErrorLines& err);

// The process: the platform's backend and the build's context. Ends the process.
[[noreturn]] void run();

}  // namespace tessary
