// When a script the host runs (ExecuteScript) reaches a document, by the runtime's documented
// rule: a script called after NavigationStarting runs in the new document, around its
// ContentLoading; when the navigation commits nothing (cancelled later, a download, a 204), it
// runs in the document that stays. One per web view and one per frame object.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "tests/windows/forwarding_runtime/connection.hpp"

namespace tessary::testing::forwarding {

class DocumentScripts {
 public:
  // A navigation the host let go ahead (its NavigationStarting was not cancelled).
  void navigation_started(unsigned long long navigation) { under_way_.insert(navigation); }

  // Sends the `eval` line now, or holds it for the document the navigation under way brings.
  void run(Json line) {
    if (under_way_.empty()) {
      send(line);
    } else {
      held_.push_back(std::move(line));
    }
  }

  // A new document committed (ContentLoading): what was held runs in it. Navigations that
  // started before it and have not ended were replaced by it.
  void committed() {
    under_way_.clear();
    release();
  }

  // A navigation ended (NavigationCompleted). With no other one under way, what was held runs in
  // the document that is there, which stayed when this navigation committed nothing.
  void completed(unsigned long long navigation) {
    under_way_.erase(navigation);
    if (under_way_.empty()) release();
  }

  // The document went with its renderer, or the web view or frame is gone: nothing waits for a
  // commit any more. `deliver` false drops what was held (its completions fail with the
  // connection).
  void reset(bool deliver) {
    under_way_.clear();
    if (deliver) {
      release();
    } else {
      held_.clear();
    }
  }

 private:
  void release() {
    for (Json& line : std::exchange(held_, {})) send(line);
  }

  std::set<unsigned long long> under_way_;
  std::vector<Json> held_;
};

}  // namespace tessary::testing::forwarding
