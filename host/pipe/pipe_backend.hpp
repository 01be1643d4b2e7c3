// The test backend: simulated windows whose web views are pages in a browser that an external
// driver controls over JSON lines (the protocol is described in host/pipe/README.md).
#pragma once

#include <cstdio>
#include <memory>

#include "shell/backend.hpp"

namespace tessary::host {

// `in` carries the driver's messages, `out` the shell's. Nothing else may write to `out`.
std::unique_ptr<Backend> make_pipe_backend(std::FILE* in, std::FILE* out);

}  // namespace tessary::host
