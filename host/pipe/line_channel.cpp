#include "host/pipe/line_channel.hpp"

#include <glib.h>

#include <cstdlib>
#include <thread>

namespace tessary::host {

void LineWriter::send(const Json& message) {
  std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  line.push_back('\n');
  std::lock_guard lock(mu_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void start_line_reader(std::FILE* in, std::function<void(std::string)> on_line,
                       std::function<void()> on_end) {
  std::thread([in, on_line = std::move(on_line), on_end = std::move(on_end)] {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&buffer, &capacity, in)) >= 0) {
      std::string line(buffer, static_cast<std::size_t>(length));
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (!line.empty()) on_line(std::move(line));
    }
    std::free(buffer);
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

std::optional<Bytes> base64_decode(const std::string& text) {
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
  gsize length = 0;
  guchar* data = g_base64_decode(text.c_str(), &length);
  Bytes out(data, data + length);
  g_free(data);
  return out;
}

}  // namespace tessary::host
