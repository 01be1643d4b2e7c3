// Opening a further window (and its web view) from a page's window-definition object.
#pragma once

#include "modules/table_module.hpp"

namespace tessary::modules {

// Reads the argument "options" as a window definition and creates the window. Answers null.
Result create_window_from_options(const Call& call);

}  // namespace tessary::modules
