// The taskbar identity (Application User Model ID) the process and the installers' shortcuts
// carry, so that every install of the product, per user or per machine, of any version, groups
// and pins as one application.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::host {

// Windows takes at most 128 characters.
inline constexpr std::size_t kMaxAppUserModelIdLength = 128;

// The application identifier itself (for example "io.tsy.app"): it is already one per product
// and the same for every install. Characters an ID may not hold (spaces, control characters,
// anything outside printable ASCII) become '-', and the result is cut to 128 characters. Empty
// when the identifier is empty: the process then keeps the system's own identity.
std::string app_user_model_id(std::string_view identifier);

}  // namespace tessary::host
