/*
 * Runs the whole start on a headless backend and checks the exit status, the failure lines and the
 * windows left behind. Each test may replace parts of the start, such as the context builder or
 * its stack size, to make one stage fail. Stages run in order: the context is built on its own
 * thread, the context_ready hook is called, then the loop opens the main window. A failure before
 * that window is made must leave the count of created windows at zero. Tasks posted before the
 * start run inside the loop, which is how a test inspects live windows and ends the run.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "host/headless/headless_backend.hpp"
#include "src/run.hpp"

namespace tessary {
namespace {

using host::HeadlessBackend;
using host::HeadlessOptions;

// Collects failure lines into `text`, each ending with a line break as on standard error.
ErrorLines collect_into(std::string& text) {
  // Captures the string by reference, so it has to live until the start returns.
  return [&text](std::string_view line) {
    text += line;
    text += '\n';
  };
}

// The final line break adds no empty entry: "a\nb\n" gives two lines, and an empty text gives
// none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Startup, OpensTheMainWindowAndEndsWithStatusZeroWhenItIsClosed) {
  HeadlessBackend backend;
  // A failed ASSERT inside the posted task leaves only that task, so this flag shows that it got
  // through its checks.
  bool checked = false;
  // Runs once the loop is up, after the windows of the first ready event exist.
  backend.post([&] {
    ASSERT_EQ(backend.window_labels(), std::vector<std::string>{"main"});
    const WindowState s = backend.window("main")->state();
    EXPECT_EQ(s.title, "Tessary");
    EXPECT_EQ(s.inner_size, (PhysicalSize{1440, 900}));
    EXPECT_TRUE(s.visible);
    EXPECT_TRUE(s.focused);
    EXPECT_EQ(backend.window("main")->min_size(), (PhysicalSize{960, 640}));
    host::HeadlessWebview* view = backend.webview("main");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->url(), "https://app.tsy.io/");
    EXPECT_FALSE(view->document_scripts().empty());
    checked = true;
    // Closing the only window is what ends the loop, with status zero.
    EXPECT_TRUE(backend.simulate_close("main"));
  });
  std::string err;
  EXPECT_EQ(start(backend, StartupParts{}, collect_into(err)), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(err, "");
  EXPECT_EQ(backend.windows_created(), 1u);
}

TEST(Startup, AQuitMessageEndsTheLoopWithStatusZero) {
  HeadlessBackend backend;
  backend.post([&] { backend.simulate_quit(); });
  std::string err;
  EXPECT_EQ(start(backend, StartupParts{}, collect_into(err)), 0);
  EXPECT_EQ(err, "");
}

TEST(Startup, AFailingContextThreadGives101AndNoWindow) {
  HeadlessBackend backend;
  StartupParts parts;
  // The exception is thrown on the context thread and comes back as two lines, the thread's own
  // and then the start's, instead of escaping from start.
  parts.build_context = []() -> ApplicationContext {
    throw std::runtime_error("version text does not parse");
  };
  std::string err;
  EXPECT_EQ(start(backend, parts, collect_into(err)), 101);
  EXPECT_EQ(lines_of(err),
            (std::vector<std::string>{
                "thread 'tessary-generated-context-create' failed: version text does not parse",
                "failed to create the generated application context"}));
  EXPECT_EQ(backend.windows_created(), 0u);
}

TEST(Startup, WithoutAWebViewPlatformTheStartEndsWithOneLineAnd101) {
  HeadlessOptions options;
  options.webviews = false;
  HeadlessBackend backend(options);
  std::string err;
  EXPECT_EQ(start(backend, StartupParts{}, collect_into(err)), 101);
  const auto lines = lines_of(err);
  ASSERT_EQ(lines.size(), 1u) << err;
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the line open.
  EXPECT_EQ(lines[0].rfind("Failed to setup app: no web view platform in this build", 0), 0u)
      << lines[0];
  // The window made for the web view does not stay behind.
  EXPECT_TRUE(backend.window_labels().empty());
}

TEST(Startup, AContextThreadThatCannotBeCreatedGives101) {
  HeadlessBackend backend;
  StartupParts parts;
  parts.context_stack_size = std::size_t{1} << 60;  // no system can map this
  std::string err;
  EXPECT_EQ(start(backend, parts, collect_into(err)), 101);
  const auto lines = lines_of(err);
  ASSERT_EQ(lines.size(), 1u);
  // The text says 8MiB although this test asks for 2^60 bytes, so the wording does not follow the
  // requested size.
  EXPECT_EQ(lines[0].rfind("unable to create thread with 8MiB stack: ", 0), 0u) << lines[0];
  EXPECT_EQ(backend.windows_created(), 0u);
}

TEST(Startup, AShellThatCannotBeBuiltGives101) {
  HeadlessBackend backend;
  StartupParts parts;
  // The context is already built when this hook throws, so there is a single line with the running
  // text and none from the context thread.
  parts.context_ready = [](Backend&, const ApplicationContext&) {
    throw std::runtime_error("platform refused the context");
  };
  std::string err;
  EXPECT_EQ(start(backend, parts, collect_into(err)), 101);
  EXPECT_EQ(err, "error while running the Tessary desktop shell: platform refused the context\n");
}

TEST(Startup, TheContextIsBuiltOnANamedThreadWithAnEightMebibyteStack) {
  EXPECT_EQ(kContextThreadName.size(), 32u);
  std::size_t stack = 0;
  std::string name;
  bool other_thread = false;
  // Taken before the builder runs, to be compared with the thread that runs it.
  const pthread_t main_thread = pthread_self();
  std::string err;
  const auto context = build_on_context_thread(
      [&] {
        other_thread = !pthread_equal(pthread_self(), main_thread);
        pthread_attr_t attr;
        // Reads the attributes of the running thread, so the size is the one really in force and
        // not just the one requested.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
        return build_application_context();
      },
      kContextStackSize, collect_into(err));
  // The result is empty when building fails, so it is checked before it is dereferenced below.
  ASSERT_TRUE(context);
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  // Linux keeps at most 15 characters of a thread name plus the terminator, so the 32-character
  // name is cut here. Failure lines still print it in full.
  EXPECT_EQ(name, "tessary-generat");
  EXPECT_EQ(context->config.identity.product_name, "Tessary");
}

}  // namespace
}  // namespace tessary
