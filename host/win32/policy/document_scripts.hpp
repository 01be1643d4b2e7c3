// The scripts the shell runs in one frame of a web view (the top document, or an iframe), as the
// runtime runs them. A script the runtime is given after a navigation of that frame has started
// runs in the document the navigation commits, not in the one that asked. So from the start of
// a navigation the scripts wait: when the navigation commits a document, the old one has ended and
// its scripts are dropped; when it ends without one (a download, a 204 answer, a cancel, a
// failure), the document is still shown and its scripts run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/document_token.hpp"

namespace tessary::host::win32 {

// The most script bytes that wait for one document. A page decides how long its navigation is
// under way (a server that never answers) and may keep calling meanwhile; every reply and event
// for it waits here. Past this the oldest are dropped. 8 MiB is twice the largest text one call
// may send, far more than the replies and events a document is sent while it navigates.
inline constexpr std::size_t kMaxWaitingScriptBytes = 8u * 1024 * 1024;

class DocumentScripts {
 public:
  DocumentScripts() = default;

  // The document shown now; its token ends when a navigation commits (safe from any thread).
  DocumentToken current() const { return DocumentToken(generation_); }

  // A script for the document `document`: the script to run now, or nothing when it waits or its
  // document has ended. Waiting scripts past kMaxWaitingScriptBytes are dropped, oldest first.
  std::optional<std::string> submit(std::string script, const DocumentToken& document);

  // A navigation of this frame started (again, after a redirect).
  void navigation_started(std::uint64_t navigation_id);
  // A navigation committed a new document, or the document went with its renderer: the shown one
  // has ended, with its waiting scripts. A navigation still reported as under way then was
  // superseded, and what is sent from now on is for the new document.
  void ended();
  // A navigation finished, committed or not. Answers the waiting scripts that are now due, in the
  // order they came.
  std::vector<std::string> navigation_completed(std::uint64_t navigation_id);

  bool waiting() const { return !under_way_.empty(); }

 private:
  struct Waiting {
    std::string script;
    DocumentToken document;
  };
  std::shared_ptr<DocumentToken::Counter> generation_ = std::make_shared<DocumentToken::Counter>(0);
  std::set<std::uint64_t> under_way_;
  std::deque<Waiting> waiting_;
  std::size_t waiting_bytes_ = 0;
};

}  // namespace tessary::host::win32
