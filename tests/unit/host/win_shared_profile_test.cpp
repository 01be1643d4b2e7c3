// The profile-wide colour scheme and autofill of windows that each set their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win32/policy/shared_profile.hpp"

namespace tessary::host {
namespace {

using S = ProfileScheme;

// What one web view's engine was asked to write, as "scheme=N" and "autofill=B".
struct Engine {
  bool alive = true;
  std::vector<std::string> written;
  SharedProfileSettings::Apply apply() {
    return [this](const ProfileChange& change) {
      if (!alive) return false;
      if (change.scheme) written.push_back("scheme=" + std::to_string(int(*change.scheme)));
      if (change.autofill)
        written.push_back(std::string("autofill=") + (*change.autofill ? "1" : "0"));
      return true;
    };
  }
};

TEST(SharedProfile, WindowsThatDisagreeLeaveThePagesToTheSystemAndAutofillOff) {
  SharedProfileSettings profile;
  Engine a, b;
  EXPECT_EQ(profile.join(1, false, {Theme::Dark, true}, a.apply()), (ProfileValues{S::dark, true}));
  // A second window, light and without autofill: the first window's pages are not made light.
  EXPECT_EQ(profile.join(2, false, {Theme::Light, false}, b.apply()),
            (ProfileValues{S::follow_system, false}));
  // They come to agree: the profile takes their theme; autofill stays off for both.
  const ProfileChange change = profile.change(2, {Theme::Dark, false});
  EXPECT_EQ(change.scheme, S::dark);
  EXPECT_FALSE(change.autofill);
  EXPECT_TRUE(profile.change(2, {Theme::Dark, false}).empty());
  // The window without autofill closes: the one left gets its own values back, through its
  // engine.
  profile.change(2, {Theme::Light, false});
  profile.leave(2);
  EXPECT_EQ(a.written, (std::vector<std::string>{"scheme=2", "autofill=1"}));
  EXPECT_TRUE(b.written.empty());
}

TEST(SharedProfile, InPrivateWebViewsHaveAProfileOfTheirOwn) {
  SharedProfileSettings profile;
  Engine normal, in_private;
  profile.join(1, false, {Theme::Dark, true}, normal.apply());
  EXPECT_EQ(profile.join(2, true, {Theme::Light, false}, in_private.apply()),
            (ProfileValues{S::light, false}));
  EXPECT_EQ(profile.change(1, {Theme::Light, true}).scheme, S::light);
  EXPECT_FALSE(profile.change(1, {Theme::Light, true}).autofill);
}

TEST(SharedProfile, AChangeLeftWithNoEngineIsWrittenWholeByTheNextToJoin) {
  SharedProfileSettings profile;
  Engine a, b, c;
  profile.join(1, false, {Theme::Dark, true}, a.apply());
  profile.join(2, false, {Theme::Light, true}, b.apply());
  // The other window's engine died: the change waits for an engine of the profile.
  a.alive = false;
  profile.leave(2);
  EXPECT_TRUE(a.written.empty());
  // Its rebuilt engine (or any new one) writes every value as it is built.
  EXPECT_EQ(profile.join(1, false, {Theme::Dark, true}, a.apply()), (ProfileValues{S::dark, true}));
  profile.leave(1);
  EXPECT_EQ(profile.join(3, false, {Theme::Light, false}, c.apply()),
            (ProfileValues{S::light, false}));
}

}  // namespace
}  // namespace tessary::host
