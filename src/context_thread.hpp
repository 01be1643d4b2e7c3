// The thread that builds the application context: its own 8 MiB stack and a name that says
// what it does.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "context/application_context.hpp"

namespace tessary {

// Receives failure lines, one call per line, without the line break. A function rather than a
// stream: the program then carries no stream library, which on Windows is much of its size.
using ErrorLines = std::function<void(std::string_view line)>;

// The process's standard error, flushed after every line.
void write_standard_error_line(std::string_view line);

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
// 32 characters; platforms that keep shorter thread names get its beginning.
inline constexpr std::string_view kContextThreadName = "tessary-generated-context-create";

// Runs `build` on a new thread with a stack of `stack_size` bytes and waits for it. Returns the
// context, or nothing when `build` failed; the thread then writes its failure report to `err`.
// Throws std::system_error when the thread cannot be created.
std::optional<ApplicationContext> build_on_context_thread(
    const std::function<ApplicationContext()>& build, std::size_t stack_size,
    const ErrorLines& err);

}  // namespace tessary
