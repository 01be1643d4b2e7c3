// Exceptions thrown by our code where the runtime calls it stop at the handler object's Invoke.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/win32/webview2/com_ptr.hpp"
#include "host/win32/webview2/webview2_abi.hpp"

namespace tessary::host::win32 {
namespace {

using Cleared = Handler<wv2::ICoreWebView2ClearBrowsingDataCompletedHandler>;

TEST(RuntimeHandler, AnExceptionStopsAtInvokeAsAFailure) {
  auto handler = Cleared::make([](HRESULT) -> HRESULT { throw std::runtime_error("handler bug"); });
  HRESULT result = S_OK;
  bool escaped = false;
  try {
    result = handler->Invoke(S_OK);
  } catch (...) {
    escaped = true;
  }
  EXPECT_FALSE(escaped);
  EXPECT_TRUE(FAILED(result));
  // A handler that returns keeps its own answer.
  auto fine = Cleared::make([](HRESULT) { return S_FALSE; });
  EXPECT_EQ(fine->Invoke(S_OK), S_FALSE);
}

}  // namespace
}  // namespace tessary::host::win32
