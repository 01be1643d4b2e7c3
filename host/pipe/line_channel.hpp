// JSON lines between the test host and its driver: one writer shared by every thread, and a
// reader thread that hands each line to a callback until the input ends.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "base/types.hpp"

namespace tessary::host {

class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}
  // Writes one message as a single line and flushes. Safe from any thread; texts that are not
  // valid UTF-8 are written with U+FFFD in place of the broken sequences.
  void send(const Json& message);

 private:
  std::mutex mu_;
  std::FILE* out_;
};

// Starts a detached thread that reads `in` line by line. `on_line` gets each line, `on_end` runs
// once when the input ends. Both run on the reader thread. A line longer than `max_line` bytes is
// never held: it is skipped, with one line on standard error.
void start_line_reader(std::FILE* in, std::size_t max_line,
                       std::function<void(std::string)> on_line, std::function<void()> on_end);

std::string base64_encode(const Bytes& data);
// Returns nullopt when `text` is not base64. At most the first `max_bytes` bytes plus up to three
// more are decoded: a body longer than its bound stays longer than it, so it is refused as such.
std::optional<Bytes> base64_decode(const std::string& text, std::size_t max_bytes);

}  // namespace tessary::host
