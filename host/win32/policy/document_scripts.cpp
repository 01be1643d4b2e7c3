/*
 * Passes a script straight back when no navigation is under way, and otherwise queues it with its
 * document's token until the last navigation finishes or the document ends.
 */
#include "host/win32/policy/document_scripts.hpp"

#include <utility>

namespace tessary::host::win32 {

std::optional<std::string> DocumentScripts::submit(std::string script,
                                                   const DocumentToken& document) {
  if (!document.live()) return std::nullopt;
  if (!under_way_.empty()) {
    waiting_bytes_ += script.size();
    waiting_.push_back({std::move(script), document});
    // A single script over the limit drops itself too; the loop then stops, as an empty queue
    // counts zero bytes.
    while (waiting_bytes_ > kMaxWaitingScriptBytes) {
      waiting_bytes_ -= waiting_.front().script.size();
      waiting_.pop_front();
    }
    return std::nullopt;
  }
  return script;
}

void DocumentScripts::navigation_started(std::uint64_t navigation_id) {
  // A redirect reporting the same id again adds nothing to the set, so one completion still clears
  // it.
  under_way_.insert(navigation_id);
}

void DocumentScripts::ended() {
  generation_->fetch_add(1);
  under_way_.clear();
  waiting_.clear();
  waiting_bytes_ = 0;
}

std::vector<std::string> DocumentScripts::navigation_completed(std::uint64_t navigation_id) {
  under_way_.erase(navigation_id);
  std::vector<std::string> due;
  if (!under_way_.empty()) return due;
  waiting_bytes_ = 0;
  for (auto& entry : std::exchange(waiting_, {})) {
    if (entry.document.live()) due.push_back(std::move(entry.script));
  }
  return due;
}

}  // namespace tessary::host::win32
