/*
 * Keeps a process-wide table of members, each tied to a numbered group and a thread queue, and
 * tells them when their group ends. A group ends when its last controller leaves or when a browser
 * exit is reported; both paths meet in one function that records the outcome, moves on the current
 * number and posts the callbacks. One mutex guards the whole table, and callbacks run without it.
 */
#include "tests/windows/forwarding_runtime/browser_group.hpp"

#include <map>
#include <mutex>
#include <vector>

#include "tests/windows/forwarding_runtime/thread_queue.hpp"

namespace tessary::testing::forwarding {

namespace {

struct Member {
  int group;
  HWND queue;
  bool controller;
  std::function<void(const GroupExit&)> on_exit;
};

struct Groups {
  std::mutex mutex;
  int current = 1;
  // A group missing here has not ended; false means it ended normally.
  std::map<int, bool> ended;  // group -> whether its browser failed
  std::map<std::string, Member> members;
};

Groups& groups() {
  static Groups* g = new Groups();  // never destroyed: the reader may still run at exit
  return *g;
}

// Ends `group`: its controllers hear of it first, then its environments, each on its thread;
// with `environments_first`, the other way round (the runtime promises neither order for a
// failed browser). Called with the lock held.
void end_group(Groups& g, int group, const GroupExit& exit, bool environments_first = false) {
  // Recorded under the lock each posted task must take, so a callback already sees the group as
  // ended.
  g.ended[group] = exit.failed;
  if (g.current == group) ++g.current;
  std::vector<std::pair<std::string, HWND>> order;
  // By default the passes run with true, then false: controllers before environments.
  for (bool controllers : {!environments_first, environments_first}) {
    for (const auto& [key, member] : g.members) {
      if (member.group == group && member.controller == controllers && member.on_exit) {
        order.emplace_back(key, member.queue);
      }
    }
  }
  for (const auto& [key, queue] : order) {
    post_task(queue, [key = key, exit] {
      std::function<void(const GroupExit&)> call;
      {
        std::lock_guard lock(groups().mutex);
        const auto it = groups().members.find(key);
        if (it == groups().members.end()) return;
        // Copied so that the call happens after the lock is released; the mutex is not recursive,
        // and a callback may call leave_group.
        call = it->second.on_exit;
      }
      call(exit);
    });
  }
}

}  // namespace

int current_group() {
  std::lock_guard lock(groups().mutex);
  return groups().current;
}

void join_group(int group, const std::string& key, HWND queue, bool controller,
                std::function<void(const GroupExit&)> on_exit) {
  std::lock_guard lock(groups().mutex);
  groups().members[key] = Member{group, queue, controller, std::move(on_exit)};
}

void leave_group(const std::string& key) {
  Groups& g = groups();
  std::lock_guard lock(g.mutex);
  const auto it = g.members.find(key);
  if (it == g.members.end()) return;
  // Copied because erasing destroys the entry; erasing first also keeps the scan below from
  // finding the leaver itself.
  const Member gone = it->second;
  g.members.erase(it);
  // An environment's leaving never ends a group, and a group that has ended is not ended again.
  if (!gone.controller || g.ended.count(gone.group)) return;
  for (const auto& [other, member] : g.members) {
    if (member.group == gone.group && member.controller) return;
  }
  // With two controllers in group 1, the first to leave returns above; the second gets here, and
  // group 1 ends with failed = false.
  end_group(g, gone.group, GroupExit{});
}

bool group_failed(int group) {
  std::lock_guard lock(groups().mutex);
  const auto it = groups().ended.find(group);
  return it != groups().ended.end() && it->second;
}

void browser_exited(const Json& message) {
  GroupExit exit;
  exit.failed = true;
  // A missing or non-integer field leaves the default 0.
  if (const auto it = message.find("reason"); it != message.end() && it->is_number_integer())
    exit.reason = it->get<int>();
  if (const auto it = message.find("exitCode"); it != message.end() && it->is_number_integer())
    exit.exit_code = it->get<int>();
  const auto first = message.find("exitedFirst");
  const bool environments_first =
      first != message.end() && first->is_boolean() && first->get<bool>();
  Groups& g = groups();
  std::lock_guard lock(g.mutex);
  end_group(g, g.current, exit, environments_first);
}

}  // namespace tessary::testing::forwarding
