// Prints what a local page in the main window gets back from plugin:app|bundle_type in this very
// executable (key check, gate, module). The packaging tests patch a copy's installer-kind letters
// the way the packages do and run it: the answer must follow the letters.
#include <cstdio>

#include "unit/modules/module_host.hpp"

int main() {
  tessary::modules::testing::Host host;
  const auto outcome = host.call("plugin:app|bundle_type");
  std::printf("%s\n", outcome.value.dump().c_str());
  return outcome.ok ? 0 : 1;
}
