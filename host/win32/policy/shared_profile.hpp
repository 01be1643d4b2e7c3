// Settings the runtime keeps once per browsing profile although each window has its own: the
// page's preferred colour scheme and general autofill. Every web view of the program runs on
// the profile folder's default profile (an InPrivate one on its off-the-record profile), so a
// value one window writes would reach every other window's pages. The profile takes only what
// all of its web views' windows agree on:
// - colour scheme: the windows' common theme; when they differ, none of them decides and the
//   pages follow the system's scheme, so no window's theme changes another window's pages;
// - autofill: on only while every window has it on; one that switched it off keeps it off for
//   all (what a page types is never offered to a window that asked for no autofill).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "base/types.hpp"

namespace tessary::host {

enum class ProfileScheme { follow_system, light, dark };

struct ProfileWish {
  Theme theme = Theme::Light;  // the window's current theme
  bool autofill = true;        // its definition's generalAutofillEnabled
};

struct ProfileValues {
  ProfileScheme scheme = ProfileScheme::follow_system;
  bool autofill = true;
  bool operator==(const ProfileValues&) const = default;
};

// What changed in a profile's values: only those fields are written again.
struct ProfileChange {
  std::optional<ProfileScheme> scheme;
  std::optional<bool> autofill;
  bool empty() const { return !scheme && !autofill; }
};

class SharedProfileSettings {
 public:
  // Writes a change through one web view of the profile; false when that web view has no engine
  // now (the next web view of the profile is asked).
  using Apply = std::function<bool(const ProfileChange&)>;

  // A web view joins its profile (again, after its engine was rebuilt) with its window's wishes.
  // Returns the values it sets as it is built; they hold for the whole profile from then on.
  ProfileValues join(std::uint64_t webview, bool in_private, const ProfileWish& wish, Apply apply);
  // Its window's wishes changed. Returns what the caller writes, empty when nothing changed.
  ProfileChange change(std::uint64_t webview, const ProfileWish& wish);
  // The web view closed: what the others agree on without it is written through one of them.
  void leave(std::uint64_t webview);

 private:
  struct Member {
    bool in_private = false;
    ProfileWish wish;
    Apply apply;
  };
  ProfileValues agreed(bool in_private) const;
  ProfileChange settle(bool in_private);

  std::map<std::uint64_t, Member> members_;
  std::map<bool, ProfileValues> written_;  // by InPrivate
};

}  // namespace tessary::host
