// Module manifests, resolved grants and the lookups over them.
#pragma once

#include <memory>

namespace tessary::access {

class AccessAuthority;

// The authority of this program: the ten module manifests and the grants of capability "default".
std::shared_ptr<const AccessAuthority> build_default_authority();

}  // namespace tessary::access
