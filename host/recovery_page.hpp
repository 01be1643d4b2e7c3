// The shell's own page for a web view whose engine kept failing: what happened in plain words and
// a Retry button that loads the application's page again. It is not the application's page: the
// hosts show it where the bridge refuses everything, never under the local origin.
#pragma once

#include <string>
#include <string_view>

#include "host/engine_recovery.hpp"

namespace tessary::host {

struct RecoveryPage {
  std::string product_name;
  EngineFailure failure = EngineFailure::renderer_exited;
  std::string detail;         // the engine's reason, as reported
  std::string retry_address;  // what Retry loads: the last committed address, else the start
};

// The page's HTML, from the template host/recovery_page.html; every value is escaped.
std::string render_recovery_page(const RecoveryPage& page);

// What happened, in plain words ("The page's process ended unexpectedly.").
std::string_view failure_words(EngineFailure failure);

}  // namespace tessary::host
