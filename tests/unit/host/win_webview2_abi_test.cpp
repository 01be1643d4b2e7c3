// Nobody here can run the real runtime, so a method declared one slot off would only show as a
// crash on a user's machine. This reads the vtable slot of every declared method back from its
// member-function pointer (Itanium C++ ABI: 1 + byte offset into the vtable, the same layout
// mingw-w64's g++ uses) and compares it with the slot the ABI gives.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/win32/webview2/webview2_abi.hpp"

namespace tessary::host::wv2 {
namespace {

template <typename F>
std::ptrdiff_t vtable_slot(F method) {
  struct Representation {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  };
  static_assert(sizeof(F) == sizeof(Representation));
  Representation r{};
  std::memcpy(&r, &method, sizeof r);
  if ((r.ptr & 1) == 0 || r.adj != 0) return -1;  // not a virtual function of a primary base
  return (r.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

struct Slot {
  const char* name;
  std::ptrdiff_t declared;
  std::ptrdiff_t expected;
};

TEST(WinWebView2Abi, EveryMethodSitsInItsSlot) {
  const std::vector<Slot> slots{
#define TESSARY_SLOT(Interface, Method, Number) \
  {#Interface "::" #Method, vtable_slot(&Interface::Method), Number},
#include "unit/host/win_webview2_slots.inc"
#undef TESSARY_SLOT
  };
  ASSERT_GT(slots.size(), 300u);
  for (const Slot& s : slots) EXPECT_EQ(s.declared, s.expected) << s.name;
}

TEST(WinWebView2Abi, InterfacesCarryOnlyAVtablePointer) {
  EXPECT_EQ(sizeof(ICoreWebView2_13), sizeof(void*));
  EXPECT_EQ(sizeof(ICoreWebView2Settings9), sizeof(void*));
  EXPECT_EQ(sizeof(COREWEBVIEW2_COLOR), 4u);
  EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
}

}  // namespace
}  // namespace tessary::host::wv2
