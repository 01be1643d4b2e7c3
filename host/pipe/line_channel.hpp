// JSON lines between the test host and its driver: one writer shared by every thread, and a
// reader thread that hands each line to a callback until the input ends.
#pragma once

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
// once when the input ends. Both run on the reader thread.
void start_line_reader(std::FILE* in, std::function<void(std::string)> on_line,
                       std::function<void()> on_end);

std::string base64_encode(const Bytes& data);
// Returns nullopt when `text` is not base64.
std::optional<Bytes> base64_decode(const std::string& text);

}  // namespace tessary::host
