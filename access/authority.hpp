// Module manifests, resolved grants and the lookups over them.
#pragma once

#include <memory>

#include "access/capability.hpp"

namespace tessary::access {

class AccessAuthority;

// The program's one capability: "default", local pages in the window labelled "main", the
// default sets of all built-in modules plus the creation of further web view windows.
Capability default_capability();

// The authority of this program: the ten module manifests and the grants of capability "default".
std::shared_ptr<const AccessAuthority> build_default_authority();

}  // namespace tessary::access
