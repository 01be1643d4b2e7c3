// Where our code is called by the system or the web view runtime (a window procedure, a handler's
// Invoke), an exception cannot go on: those frames were not built to pass it, and unwinding
// through them ends the process or corrupts it. It stops here, is written to standard error, and
// the caller gets the answer given for a failure.
#pragma once

#include <cstdio>
#include <exception>
#include <utility>

namespace tessary::host::win32 {

inline void report_stopped_exception(const char* where) noexcept {
  const char* what = "an exception that is not a std::exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "tessary: %s failed: %s\n", where, what);
  std::fflush(stderr);
}

// Runs `body` and answers its result, or `failed` when it throws.
template <typename Result, typename Body>
Result stop_exceptions(const char* where, Result failed, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    report_stopped_exception(where);
    return failed;
  }
}

}  // namespace tessary::host::win32
