// A resource that a native menu can activate. Backends report the resource id of the entry the
// user chose; the shell hands the activation to that entry, so the layers below the modules need
// not know what a menu entry is.
#pragma once

#include <string_view>

#include "shell/resources.hpp"

namespace tessary {

class Shell;

class MenuAction : public Resource {
 public:
  // Runs on the main thread. `window_label` names the window whose menu was used.
  virtual void activate(Shell& shell, std::string_view window_label) = 0;
};

}  // namespace tessary
