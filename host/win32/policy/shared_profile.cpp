/*
 * Reduces the wishes of a profile's web views to one set of values and reports only the fields
 * that differ from the last settled ones. join, change and leave update members_ first, then call
 * settle, which recomputes through agreed and compares with written_. The InPrivate flag splits
 * the web views into two groups that do not affect each other. join and change leave the writing
 * to their caller, while leave looks for a remaining member to do it.
 */
#include "host/win32/policy/shared_profile.hpp"

#include <utility>

namespace tessary::host {

namespace {

ProfileScheme scheme_of(Theme theme) {
  return theme == Theme::Dark ? ProfileScheme::dark : ProfileScheme::light;
}

}  // namespace

ProfileValues SharedProfileSettings::agreed(bool in_private) const {
  ProfileValues values;
  bool first = true;
  for (const auto& [id, member] : members_) {
    if (member.in_private != in_private) continue;
    const ProfileScheme scheme = scheme_of(member.wish.theme);
    if (first) {
      values.scheme = scheme;
    } else if (values.scheme != scheme) {
      // Once set, this stays: scheme_of gives only light or dark, so light, dark, light still ends
      // as follow_system.
      values.scheme = ProfileScheme::follow_system;
    }
    values.autofill = values.autofill && member.wish.autofill;
    first = false;
  }
  return values;
}

ProfileChange SharedProfileSettings::settle(bool in_private) {
  const ProfileValues now = agreed(in_private);
  const auto before = written_.find(in_private);
  ProfileChange change;
  if (before == written_.end() || before->second.scheme != now.scheme) change.scheme = now.scheme;
  if (before == written_.end() || before->second.autofill != now.autofill) {
    change.autofill = now.autofill;
  }
  // Recorded before the engine has it, so whoever receives the change must write it.
  written_[in_private] = now;
  return change;
}

ProfileValues SharedProfileSettings::join(std::uint64_t webview, bool in_private,
                                          const ProfileWish& wish, Apply apply) {
  members_[webview] = Member{in_private, wish, std::move(apply)};
  // The difference is dropped because the joining web view gets the full values below.
  settle(in_private);
  return written_[in_private];
}

ProfileChange SharedProfileSettings::change(std::uint64_t webview, const ProfileWish& wish) {
  const auto it = members_.find(webview);
  if (it == members_.end()) return {};
  it->second.wish = wish;
  return settle(it->second.in_private);
}

void SharedProfileSettings::leave(std::uint64_t webview) {
  const auto it = members_.find(webview);
  if (it == members_.end()) return;
  const bool in_private = it->second.in_private;
  members_.erase(it);
  const ProfileChange change = settle(in_private);
  if (change.empty()) return;
  for (const auto& [id, member] : members_) {
    // A member whose apply returns false is passed over; one success is enough, as the group
    // shares the profile.
    if (member.in_private == in_private && member.apply && member.apply(change)) return;
  }
  // No engine of the profile is left to write it: the next web view to join writes it whole.
  written_.erase(in_private);
}

}  // namespace tessary::host
