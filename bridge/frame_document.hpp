// An iframe's document that talks to the shell over a message channel of its own. What the shell
// sends it in answer to its calls (replies, event deliveries, channel messages) goes to that
// document alone: never to the top document, never to a later document of the same iframe.
#pragma once

#include <functional>
#include <string>

#include "bridge/document_token.hpp"

namespace tessary::bridge {

struct FrameDocument {
  // Names the document among its web view's frame documents while it lives.
  std::string key;
  // Runs a script in that document (any thread); runs nothing once the document has ended.
  std::function<void(std::string script)> eval;
  // Ends with the document (the iframe navigated, went away, or its top document ended).
  DocumentToken document;
};

}  // namespace tessary::bridge
