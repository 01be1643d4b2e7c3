// tessary-pipe: the shell's start-up over the pipe backend, for the browser tests.
// Usage: tessary-pipe [--start-url URL]
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "context/application_context.hpp"
#include "host/pipe/pipe_backend.hpp"
#include "src/run.hpp"

namespace {

// Takes standard output for the protocol and sends whatever else would be printed there to
// standard error, so a stray line can never corrupt the driver's stream.
std::FILE* claim_protocol_output() {
  std::fflush(stdout);
  const int fd = ::dup(STDOUT_FILENO);
  if (fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return nullptr;
  return ::fdopen(fd, "w");
}

}  // namespace

int main(int argc, char** argv) {
  std::string start_url;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--start-url" && i + 1 < argc) {
      start_url = argv[++i];
    } else {
      std::cerr << "usage: tessary-pipe [--start-url URL]\n";
      return 2;
    }
  }

  std::FILE* out = claim_protocol_output();
  if (!out) {
    std::perror("tessary-pipe: cannot set up the protocol stream");
    return 2;
  }
  auto backend = tessary::host::make_pipe_backend(stdin, out);

  // The product's own start-up and context, with the main window's start address replaced when
  // asked.
  tessary::StartupParts parts;
  parts.build_context = [start_url] {
    tessary::ApplicationContext context = tessary::build_application_context();
    if (!start_url.empty()) {
      for (auto& window : context.config.app.windows) {
        if (window.label == "main") window.url = tessary::StartAddress::parse(start_url);
      }
    }
    return context;
  };
  return tessary::start(*backend, parts, tessary::write_standard_error_line);
}
