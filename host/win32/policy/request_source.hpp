// Where a request the runtime raised comes from, and what the shell lets each source do. With
// filters for every source the runtime raises the requests of the page's frames of any origin
// and of its workers; a service or shared worker belongs to no window, so it may load the
// shell's own pages but never call the shell.
#pragma once

#include <cstdint>

namespace tessary::host {

enum class RequestSource {
  Document,  // the page: its frames of any origin and its dedicated workers
  Worker,    // a shared or service worker, or a source the runtime did not name
};

// The runtime's source kind flags (1 document, 2 shared worker, 4 service worker) to a source.
// A runtime that cannot tell (no source on its arguments) raises only the page's own requests.
RequestSource request_source_of(std::uint32_t kind);

// Whether a request from `source` may call the shell on its ipc address: only a window's
// document may; a worker's call is refused, never left to the network.
constexpr bool may_call_shell(RequestSource source) {
  return source == RequestSource::Document;
}

}  // namespace tessary::host
