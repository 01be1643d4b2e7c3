/*
 * Exercises event delivery from the matching rule up to the hub. Tables check which listener
 * targets qualify under which delivery rule and how a target reads and writes JSON; the hub tests
 * then register listeners, emit, and compare the scripts the hub hands to its eval callback. That
 * callback stands in for a web view: Recorder stores the scripts, while the threaded test just
 * counts them. Since listen evaluates a script of its own, recorded scripts are cleared between
 * registering and emitting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "shell/event_hub.hpp"
#include "unit/modules/delivery_text.hpp"

namespace tessary::bridge {
namespace {

using K = ListenerTarget::Kind;
using R = DeliveryRule::Kind;

// Equal labels are not enough to qualify: an AnyLabel listener with an empty label still misses
// the App rule, whose label is empty too.
TEST(ListenerMatching, Table) {
  struct Case {
    ListenerTarget listener;
    DeliveryRule rule;
    bool qualifies;
  };
  const Case cases[] = {
      // Any listeners take every delivery.
      {{K::Any, ""}, {R::App, ""}, true},
      {{K::Any, ""}, {R::WindowEvent, "main"}, true},
      // emit / emit_to Any reach everything.
      {{K::App, ""}, {R::All, ""}, true},
      {{K::Webview, "x"}, {R::All, ""}, true},
      // AnyLabel L: every labelled kind with L.
      {{K::AnyLabel, "main"}, {R::AnyLabel, "main"}, true},
      {{K::Window, "main"}, {R::AnyLabel, "main"}, true},
      {{K::Webview, "main"}, {R::AnyLabel, "main"}, true},
      {{K::WebviewWindow, "main"}, {R::AnyLabel, "main"}, true},
      {{K::Window, "other"}, {R::AnyLabel, "main"}, false},
      {{K::App, ""}, {R::AnyLabel, "main"}, false},
      // App reaches App only.
      {{K::App, ""}, {R::App, ""}, true},
      {{K::AnyLabel, ""}, {R::App, ""}, false},
      // Window / Webview / WebviewWindow L: that kind or AnyLabel.
      {{K::AnyLabel, "main"}, {R::Window, "main"}, true},
      {{K::Window, "main"}, {R::Window, "main"}, true},
      {{K::Webview, "main"}, {R::Window, "main"}, false},
      {{K::WebviewWindow, "main"}, {R::Window, "main"}, false},
      {{K::Webview, "main"}, {R::Webview, "main"}, true},
      {{K::Window, "main"}, {R::Webview, "main"}, false},
      {{K::WebviewWindow, "main"}, {R::WebviewWindow, "main"}, true},
      {{K::AnyLabel, "main"}, {R::WebviewWindow, "main"}, true},
      {{K::Window, "main"}, {R::WebviewWindow, "main"}, false},
      // Window events: Window or WebviewWindow, never AnyLabel or Webview.
      {{K::Window, "main"}, {R::WindowEvent, "main"}, true},
      {{K::WebviewWindow, "main"}, {R::WindowEvent, "main"}, true},
      {{K::AnyLabel, "main"}, {R::WindowEvent, "main"}, false},
      {{K::Webview, "main"}, {R::WindowEvent, "main"}, false},
      {{K::Window, "Main"}, {R::WindowEvent, "main"}, false},  // labels compare exactly
      // Web view events: Webview or WebviewWindow.
      {{K::Webview, "main"}, {R::WebviewEvent, "main"}, true},
      {{K::WebviewWindow, "main"}, {R::WebviewEvent, "main"}, true},
      {{K::Window, "main"}, {R::WebviewEvent, "main"}, false},
  };
  for (const auto& c : cases) {
    // One assertion serves the whole table, so the message spells out the row that failed.
    EXPECT_EQ(listener_qualifies(c.listener, c.rule), c.qualifies)
        << listener_kind_name(c.listener.kind) << "(" << c.listener.label << ") under rule "
        << static_cast<int>(c.rule.kind) << "(" << c.rule.label << ")";
  }
}

TEST(ListenerTarget, JsonFormAndErrors) {
  EXPECT_EQ(ListenerTarget::from_json({{"kind", "Window"}, {"label", "main"}}),
            (ListenerTarget{K::Window, "main"}));
  EXPECT_EQ(ListenerTarget::from_json({{"kind", "App"}}), (ListenerTarget{K::App, ""}));
  EXPECT_EQ((ListenerTarget{K::WebviewWindow, "w"}).to_json(),
            (Json{{"kind", "WebviewWindow"}, {"label", "w"}}));
  // Any carries no label in its JSON form, so a label set on such a target is lost when it is
  // written out.
  EXPECT_EQ((ListenerTarget{K::Any, "ignored"}).to_json(), (Json{{"kind", "Any"}}));

  struct Bad {
    Json value;
    std::string message;
  };
  // The rows go from the whole value inwards: not an object, then kind missing, of the wrong type
  // or unknown, then label missing or null. The texts are compared exactly, including the list of
  // variants.
  const Bad bad[] = {
      {"Any", "invalid type: string \"Any\", expected internally tagged enum ListenerTarget"},
      {Json::object(), "missing field `kind`"},
      {{{"kind", 1}}, "invalid type: integer `1`, expected variant identifier"},
      {{{"kind", "Everything"}},
       "unknown variant `Everything`, expected one of `Any`, `AnyLabel`, `App`, `Window`, "
       "`Webview`, `WebviewWindow`"},
      {{{"kind", "Window"}}, "missing field `label`"},
      {{{"kind", "Webview"}, {"label", nullptr}}, "invalid type: null, expected a string"},
  };
  for (const auto& b : bad) {
    try {
      ListenerTarget::from_json(b.value);
      // Reached only when from_json did not throw; the failure is recorded and the loop goes on to
      // the remaining rows.
      ADD_FAILURE() << b.value.dump() << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), b.message);
    }
  }
}

TEST(ListenerIds, WrapAfterTheLargestValue) {
  // Starting two below the wrap point makes the third call roll over, so 0 is handed out as an
  // ordinary id.
  ListenerIdCounter ids(0xFFFFFFFEu);
  EXPECT_EQ(ids.next(), 0xFFFFFFFEu);
  EXPECT_EQ(ids.next(), 0xFFFFFFFFu);
  EXPECT_EQ(ids.next(), 0u);
}

// Records scripts per web view.
struct Recorder {
  // Guards the writes made through eval. The reads in to() and in the tests take no lock, so they
  // belong after the emitting is done.
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> scripts;
  // The callback captures this, so the Recorder has to outlive the hub; the tests declare it first
  // for that reason.
  EventHub::Eval eval() {
    return [this](const std::string& label, std::string script) {
      std::lock_guard lock(mu);
      scripts.emplace_back(label, std::move(script));
    };
  }
  std::vector<std::string> to(const std::string& label) {
    std::vector<std::string> out;
    for (const auto& [l, s] : scripts) {
      if (l == label) out.push_back(s);
    }
    return out;
  }
};

TEST(EventHub, ListenRecordsInThePageThenDeliversPerWebview) {
  Recorder rec;
  EventHub hub(rec.eval());
  const auto a = hub.listen("main", "shell://resize", {K::WebviewWindow, "main"}, 11);
  // Registering alone evaluates one script, in the page that listens. The assertion stops the test
  // before scripts[0] is read from an empty vector.
  ASSERT_EQ(rec.scripts.size(), 1u);
  EXPECT_EQ(rec.scripts[0].first, "main");
  EXPECT_NE(rec.scripts[0].second.find("__internal_unstable_listeners_object_id__"),
            std::string::npos);
  const auto b = hub.listen("main", "shell://resize", {K::Webview, "main"}, 12);
  const auto c = hub.listen("other", "shell://resize", {K::Any, ""}, 13);
  hub.listen("third", "something-else", {K::Any, ""}, 14);
  // Two listeners of one page and one event still get separate ids, which is what lets unlisten
  // below remove a and keep b.
  EXPECT_NE(a, b);
  rec.scripts.clear();

  // This is the WindowEvent rule for "main": a qualifies as WebviewWindow and c as Any, while b is
  // a Webview target and is left out. The payload's keys come out sorted, so height precedes width
  // in the expected text.
  hub.emit_to_window("main", "shell://resize", {{"width", 10}, {"height", 20}});
  // One script per web view that has listeners of the name, with its qualifying ids only.
  ASSERT_EQ(rec.scripts.size(), 2u);
  const auto main = rec.to("main");
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0], written_delivery_script(R"("shell://resize")", R"({"height":20,"width":10})",
                                             std::to_string(a)));
  EXPECT_EQ(rec.to("other"),
            std::vector<std::string>{written_delivery_script(
                R"("shell://resize")", R"({"height":20,"width":10})", std::to_string(c))});
  EXPECT_TRUE(rec.to("third").empty());

  // A web view whose listeners all miss still gets a script, with an empty list.
  rec.scripts.clear();
  hub.listen("fourth", "shell://move", {K::Webview, "fourth"}, 15);
  // Drops the script that listen just recorded for "fourth"; otherwise the count below would be 2.
  rec.scripts.clear();
  hub.emit_to_window("fourth", "shell://move", nullptr);
  ASSERT_EQ(rec.to("fourth").size(), 1u);
  EXPECT_EQ(rec.to("fourth")[0], written_delivery_script(R"("shell://move")", "null", ""));

  // Unlisten drops the id everywhere without a script.
  rec.scripts.clear();
  hub.unlisten("shell://resize", a);
  EXPECT_TRUE(rec.scripts.empty());
  // emit reaches every kind of target, so b, passed over by the window event, is now delivered,
  // and the list holds b alone because a is gone.
  hub.emit("shell://resize", nullptr);
  EXPECT_EQ(rec.to("main"), std::vector<std::string>{written_delivery_script(
                                R"("shell://resize")", "null", std::to_string(b))});
}

TEST(EventHub, DeliveryScriptEmbedsTextsSafely) {
  // The event name goes in as a plain string and is turned into JSON here, so its double quote
  // gains a backslash. The payload is already JSON text and is embedded unchanged, </script> and
  // U+2028 included.
  EXPECT_EQ(delivery_script("a'b\"c", Json("</script>\u2028").dump(), {1, 2}),
            written_delivery_script(R"("a'b\"c")", "\"</script>\u2028\"", "1,2"));

  // Broken UTF-8 in a payload (a file name, say) is replaced rather than stopping the delivery.
  Recorder rec;
  EventHub hub(rec.eval());
  const auto id = hub.listen("main", "shell://drag-drop", {K::Any, ""}, 1);
  rec.scripts.clear();
  hub.emit("shell://drag-drop", {{"paths", Json::array({std::string("\xFF.txt")})}});
  EXPECT_EQ(rec.to("main"),
            std::vector<std::string>{written_delivery_script(
                R"("shell://drag-drop")", R"({"paths":["\ufffd.txt"]})", std::to_string(id))});
}

TEST(EventHub, CloseHoldCountsOnlyWindowListenersOfThatLabel) {
  Recorder rec;
  EventHub hub(rec.eval());
  // All four listeners live in the page "main", but only the last has a window kind, and its
  // target label is "other". So "other" is held and "main" is not: the target's label counts, not
  // the page that listens.
  hub.listen("main", "shell://close-requested", {K::Any, ""}, 1);
  hub.listen("main", "shell://close-requested", {K::AnyLabel, "main"}, 2);
  hub.listen("main", "shell://close-requested", {K::Webview, "main"}, 3);
  hub.listen("main", "shell://close-requested", {K::Window, "other"}, 4);
  EXPECT_FALSE(hub.holds_close("main"));
  EXPECT_TRUE(hub.holds_close("other"));

  // The reverse case: a listener in the page "second" whose target is "main" holds "main" until it
  // is removed.
  const auto id = hub.listen("second", "shell://close-requested", {K::WebviewWindow, "main"}, 5);
  EXPECT_TRUE(hub.holds_close("main"));
  hub.unlisten("shell://close-requested", id);
  EXPECT_FALSE(hub.holds_close("main"));

  // Forgetting goes by the listening page, so it takes all four remaining listeners, including the
  // one that held "other".
  hub.forget_webview("main");
  EXPECT_FALSE(hub.holds_close("other"));
  EXPECT_EQ(hub.listener_count(), 0u);
}

TEST(EventHubConcurrent, ListenUnlistenEmitFromSeveralThreads) {
  std::atomic<std::size_t> evaluated{0};
  // The callback can run on several threads at once, hence an atomic counter.
  EventHub hub([&](const std::string&, std::string) { evaluated.fetch_add(1); });
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  // Sized before the threads start, so each thread appends to its own inner vector and the outer
  // one never moves.
  std::vector<std::vector<std::uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string label = "view" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        const auto id = hub.listen(label, "tick", {K::Any, ""}, 1);
        ids[t].push_back(id);
        // The thread's own listener is still registered here, so every emit has at least one web
        // view to deliver to.
        hub.emit("tick", i);
        (void)hub.holds_close(label);
        if (i % 2) hub.unlisten("tick", id);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint32_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kRounds));  // ids are distinct
  // Odd rounds unlisten and even rounds keep their listener: 250 of 500 stay per thread, 1000 of
  // 2000 in all.
  EXPECT_EQ(hub.listener_count(), static_cast<std::size_t>(kThreads * kRounds / 2));
  // Only a lower bound is possible, since how many other threads' views are registered at each
  // emit depends on timing.
  EXPECT_GE(evaluated.load(), static_cast<std::size_t>(kThreads * kRounds));
}

}  // namespace
}  // namespace tessary::bridge
