#include "host/win32/policy/request_source.hpp"

namespace tessary::host {

RequestSource request_source_of(std::uint32_t kind) {
  // Exactly the document flag: a combination or an unknown flag is not a window's.
  return kind == 1 ? RequestSource::Document : RequestSource::Worker;
}

}  // namespace tessary::host
