// The context thread as Windows sees it: its description and its stack reserve.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "src/context_thread.hpp"

namespace tessary {
namespace {

TEST(WinContextThread, NameAndStack) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (!get) GTEST_SKIP() << "this system has no thread descriptions";
  std::wstring seen;
  ULONG_PTR low = 0, high = 0;
  const auto outcome = build_on_context_thread(
      [&]() -> ApplicationContext {
        PWSTR description = nullptr;
        if (SUCCEEDED(get(GetCurrentThread(), &description)) && description) {
          seen = description;
          LocalFree(description);
        }
        GetCurrentThreadStackLimits(&low, &high);
        // Nothing to build here: the thread's failure path ends it.
        throw std::runtime_error("stop");
      },
      kContextStackSize, [](std::string_view) {});
  EXPECT_FALSE(outcome);
  EXPECT_EQ(seen, L"tessary-generated-context-create");
  EXPECT_GE(high - low, kContextStackSize);
}

}  // namespace
}  // namespace tessary
