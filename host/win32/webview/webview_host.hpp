// What a web view asks of the backend that made it: the loop's tasks, and the browser process
// and profile it shares with every other web view of the program.
#pragma once

#include <functional>
#include <string>

#include "host/win32/policy/browser_process_options.hpp"
#include "host/win32/policy/shared_profile.hpp"

namespace tessary::host::win32 {

class WebviewHost {
 public:
  // Runs `task` on the loop; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // The browser process every web view of this program shares (one profile folder).
  virtual SharedBrowserProcess& browser_process() = 0;
  // The colour scheme and autofill of the profile every web view shares.
  virtual SharedProfileSettings& profile_settings() = 0;
  // The application identifier, which names the profile folder.
  virtual const std::string& identifier() const = 0;

 protected:
  ~WebviewHost() = default;
};

}  // namespace tessary::host::win32
