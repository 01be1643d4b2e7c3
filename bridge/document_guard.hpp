// Which document a script of the shell's is for. Each document's bridge draws an id of its own at
// creation and sends it with every call; what the shell evaluates in answer starts by asking the
// document whether it is that one, and does nothing anywhere else: in a later document of the
// same frame, or in a document a page put in its place without any navigation the engine reports.
#pragma once

#include <string>
#include <string_view>

namespace tessary::bridge {

// A document id as the bridge writes it: 16 random bytes in lower-case hexadecimal.
bool is_document_id(std::string_view text);

struct DocumentGuard {
  // The asking document's origin as its scripts see it (`location.origin`), for an http or https
  // document; empty for any other, whose origin the guard does not check.
  std::string origin;
  std::string id;  // empty: the call named no document, and its scripts are not guarded
};

// The guard for a call from `page_url` (an address, or an origin) that named `document_id`.
DocumentGuard document_guard(std::string_view page_url, std::string_view document_id);

// `script`, run only in the guarded document. The origin is read from `location`, which a page
// cannot replace, before any page global is asked: a document of another origin that a page
// made (an about:blank or srcdoc frame of its own) never reaches the id check, where a bridge of
// its making could answer yes.
std::string guarded_script(const DocumentGuard& guard, std::string_view script);

}  // namespace tessary::bridge
