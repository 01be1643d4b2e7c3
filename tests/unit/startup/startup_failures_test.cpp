// Which failures of a start end it, and with which line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/headless/headless_backend.hpp"
#include "src/run.hpp"

namespace tessary {
namespace {

using host::HeadlessBackend;

// The returned function holds a reference, so the string must outlive it. Each line gets a break,
// which lets the tests compare several lines as one text.
ErrorLines collect_into(std::string& text) {
  return [&text](std::string_view line) {
    text += line;
    text += '\n';
  };
}

StartupParts with_start_address(std::string address) {
  StartupParts parts;
  // The address is captured by value because the builder runs only after this function has
  // returned.
  parts.build_context = [address] {
    return build_application_context_with([&] { return main_window_definition(address); });
  };
  return parts;
}

TEST(StartupFailures, AStartAddressThatIsNotAnAbsoluteUrlEndsContextCreationWith101) {
  // The cases cover a bare path, a host without a scheme, an empty text, a scheme without a host
  // and a scheme-relative address. The empty one leaves nothing after the colon in the expected
  // line.
  for (const std::string address : {"index.html", "app.tsy.io/", "", "http://", "//app.tsy.io/"}) {
    HeadlessBackend backend;
    // Should the start go on regardless, the loop ends at once instead of waiting.
    backend.post([&] { backend.simulate_quit(); });
    std::string err;
    EXPECT_EQ(start(backend, with_start_address(address), collect_into(err)), 101) << address;
    EXPECT_EQ(err,
              "thread 'tessary-generated-context-create' failed: the main window's start address "
              "is not an absolute URL: " +
                  address + "\nfailed to create the generated application context\n")
        << address;
    EXPECT_EQ(backend.windows_created(), 0u) << address;
  }
}

TEST(StartupFailures, AnAbsoluteStartAddressOpensAsGiven) {
  // A scheme other than http or https is accepted too, and neither address is rewritten.
  for (const std::string address : {"https://elsewhere.example/app", "tessary://start/"}) {
    HeadlessBackend backend;
    std::string url;
    backend.post([&] {
      // If the web view is missing, url stays empty and the comparison below fails.
      if (auto* view = backend.webview("main")) url = view->url();
      backend.simulate_quit();
    });
    std::string err;
    EXPECT_EQ(start(backend, with_start_address(address), collect_into(err)), 0) << err;
    EXPECT_EQ(url, address);
  }
}

TEST(StartupFailures, AFailureLaterInTheLoopIsNotASetupFailure) {
  HeadlessBackend backend;
  bool windows_were_up = false;
  backend.post([&] {
    // Recorded before the throw, this proves that setup had finished. The failure is therefore
    // reported with the running text and not as a setup failure, though the status is 101 in both
    // cases.
    windows_were_up = backend.webview("main") != nullptr;
    throw std::runtime_error("a task of the loop failed");
  });
  std::string err;
  EXPECT_EQ(start(backend, StartupParts{}, collect_into(err)), 101);
  EXPECT_TRUE(windows_were_up);
  EXPECT_EQ(err, "error while running the Tessary desktop shell: a task of the loop failed\n");
}

}  // namespace
}  // namespace tessary
