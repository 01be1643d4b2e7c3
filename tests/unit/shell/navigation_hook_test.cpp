// The navigation hook: the window's own handler, then every module in registration order; the
// first refusal cancels. Driven through the web view's request seam, as every host drives it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "context/application_context.hpp"
#include "host/headless/headless_backend.hpp"
#include "shell/shell.hpp"

namespace tessary {
namespace {

// One question put to a handler or module. It owns its strings, so an entry stays valid after the
// request is gone, and the defaulted equality lets a test compare a whole log at once.
struct Asked {
  std::string who, window, webview, url;
  bool operator==(const Asked&) const = default;
};

// Modules in a test share one log by reference, which is what makes the order between them
// visible. The log must outlive every call to the hook.
class HookModule : public CommandModule {
 public:
  HookModule(std::string name, std::vector<Asked>& log, std::string refused = {},
             bool fails = false)
      : name_(std::move(name)), log_(log), refused_(std::move(refused)), fails_(fails) {}
  std::string_view name() const override { return name_; }
  bool handle(Invocation&) override { return false; }
  bool on_navigation(const NavigationRequest& r) override {
    // Logged before the throw or the refusal, so the log also holds the call that ended the chain.
    log_.push_back(
        {name_, std::string(r.window_label), std::string(r.webview_label), std::string(r.url)});
    if (fails_) throw std::runtime_error("hook broke");
    // An empty refused_ allows everything; otherwise just an exact match of the whole URL is
    // refused.
    return refused_.empty() || r.url != refused_;
  }

 private:
  std::string name_;
  std::vector<Asked>& log_;
  std::string refused_;
  bool fails_;
};

// A module that keeps the default answer.
class QuietModule : public CommandModule {
 public:
  std::string_view name() const override { return "quiet"; }
  bool handle(Invocation&) override { return false; }
};

struct NavigationHook : ::testing::Test {
  NavigationHook() {
    auto context = std::make_shared<ApplicationContext>(build_application_context());
    shell = std::make_unique<Shell>(context, backend, "0123456789abcdefghij", "");
  }
  // What a host does when the page's main frame is about to leave.
  bool navigate(const std::string& label, const std::string& url) {
    // Returns the shell's verdict: true lets the page leave, false keeps it where it is. The label
    // must belong to a window already opened.
    return backend.webview(label)->requests().navigation_starting(url);
  }
  void open(const std::string& label) {
    WindowDefinition definition;
    definition.label = label;
    shell->create_window(definition);
  }

  // Declared before the shell, which is built on it, so that it is destroyed after the shell.
  host::HeadlessBackend backend;
  std::unique_ptr<Shell> shell;
  std::vector<Asked> log;
};

TEST_F(NavigationHook, ModulesKeepingTheDefaultAllowEveryNavigation) {
  shell->register_module(std::make_unique<QuietModule>());
  open("main");
  for (const char* url : {"https://app.tsy.io/next", "http://shell.localhost/", "about:blank"}) {
    EXPECT_TRUE(navigate("main", url)) << url;
  }
}

TEST_F(NavigationHook, TheWindowHandlerThenEachModuleInOrderAndTheFirstRefusalCancels) {
  const std::string blocked = "https://blocked.example/";
  // Set before the window exists: the handler is tied to the label and applies once a window of
  // that name opens.
  shell->set_navigation_handler("main", [this](const NavigationRequest& r) {
    log.push_back(
        {"window", std::string(r.window_label), std::string(r.webview_label), std::string(r.url)});
    // A different address from the one "second" refuses, so the test can tell a refusal by the
    // window from one by a module.
    return r.url != "https://window-refuses.example/";
  });
  shell->register_module(std::make_unique<HookModule>("first", log));
  // The refusing module sits in the middle, so the log can show both that "first" was still asked
  // and that "third" was not.
  shell->register_module(std::make_unique<HookModule>("second", log, blocked));
  shell->register_module(std::make_unique<HookModule>("third", log));
  open("main");

  const std::string next = "https://app.tsy.io/next";
  EXPECT_TRUE(navigate("main", next));
  EXPECT_EQ(log, (std::vector<Asked>{{"window", "main", "main", next},
                                     {"first", "main", "main", next},
                                     {"second", "main", "main", next},
                                     {"third", "main", "main", next}}));

  log.clear();
  EXPECT_FALSE(navigate("main", blocked));
  EXPECT_EQ(log, (std::vector<Asked>{{"window", "main", "main", blocked},
                                     {"first", "main", "main", blocked},
                                     {"second", "main", "main", blocked}}));

  log.clear();
  // The window's handler comes first, so its refusal leaves a single entry and no module is asked.
  EXPECT_FALSE(navigate("main", "https://window-refuses.example/"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].who, "window");
}

TEST_F(NavigationHook, AWindowsHandlerIsAskedOnlyForItsOwnWebViews) {
  // Refuses everything, so a navigation allowed in "other" can only mean that this handler was not
  // asked there.
  shell->set_navigation_handler("main", [](const NavigationRequest&) { return false; });
  shell->register_module(std::make_unique<HookModule>("module", log));
  open("main");
  open("other");
  EXPECT_TRUE(navigate("other", "https://app.tsy.io/"));
  EXPECT_EQ(log, (std::vector<Asked>{{"module", "other", "other", "https://app.tsy.io/"}}));
  // Shows that the handler is really installed; without this, the check on "other" would also pass
  // if it had been lost.
  EXPECT_FALSE(navigate("main", "https://app.tsy.io/"));
}

TEST_F(NavigationHook, AHookThatFailsRefusesAndTheLaterModulesAreNotAsked) {
  // With no refused URL this module would answer true, so the refusal below can come only from the
  // exception.
  shell->register_module(std::make_unique<HookModule>("broken", log, "", true));
  shell->register_module(std::make_unique<HookModule>("after", log));
  open("main");
  ::testing::internal::CaptureStderr();
  // The exception does not reach the host: it becomes a refusal, and its text goes to stderr,
  // where the test looks for it.
  EXPECT_FALSE(navigate("main", "https://app.tsy.io/"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("hook broke"), std::string::npos) << err;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].who, "broken");
}

}  // namespace
}  // namespace tessary
