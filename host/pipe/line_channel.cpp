#include "host/pipe/line_channel.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tessary::host {

void LineWriter::send(const Json& message) {
  std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  line.push_back('\n');
  std::lock_guard lock(mu_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void start_line_reader(std::FILE* in, std::size_t max_line,
                       std::function<void(std::string)> on_line, std::function<void()> on_end) {
  std::thread([in, max_line, on_line = std::move(on_line), on_end = std::move(on_end)] {
    std::string line;
    bool overlong = false;
    const auto finish = [&] {
      if (overlong) {
        std::fprintf(stderr, "tessary-pipe: dropped a driver line longer than %zu bytes\n",
                     max_line);
      } else {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) on_line(std::move(line));
      }
      line = std::string();
      overlong = false;
    };
    // read(2), not stdio: a read returns what the driver has sent so far instead of waiting for a
    // whole buffer, and nothing is held beyond the line being read.
    char chunk[64 * 1024];
    const int fd = ::fileno(in);
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::size_t start = 0;
      const auto size = static_cast<std::size_t>(n);
      while (start <= size) {
        const void* found = std::memchr(chunk + start, '\n', size - start);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk) : size;
        if (!overlong && line.size() + (end - start) > max_line) {
          overlong = true;
          line = std::string();
        }
        if (!overlong) line.append(chunk + start, end - start);
        if (!found) break;
        finish();
        start = end + 1;
      }
    }
    if (!line.empty() || overlong) finish();
    on_end();
  }).detach();
}

std::string base64_encode(const Bytes& data) {
  if (data.empty()) return {};
  gchar* text = g_base64_encode(data.data(), data.size());
  std::string out(text);
  g_free(text);
  return out;
}

std::optional<Bytes> base64_decode(const std::string& text, std::size_t max_bytes) {
  // g_base64_decode skips characters outside the alphabet; the driver never sends any, so
  // anything else is a protocol error rather than data.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '+' || c == '/';
    if (c == '=') {
      ++padding;
    } else if (!alpha || padding > 0) {
      return std::nullopt;
    }
  }
  if (text.size() % 4 != 0 || padding > 2) return std::nullopt;
  if (text.empty()) return Bytes{};
  // Four characters make three bytes; a cut at a multiple of four keeps the text base64.
  const std::size_t keep = max_bytes / 3 * 4 + 4;
  const std::string cut = text.size() > keep ? text.substr(0, keep) : std::string();
  gsize length = 0;
  guchar* data = g_base64_decode(cut.empty() ? text.c_str() : cut.c_str(), &length);
  Bytes out(data, data + length);
  g_free(data);
  return out;
}

}  // namespace tessary::host
