/*
 * Keeps what the shell asks of a web view as plain data: scripts go to the backend's record under
 * the label, and commands are stored in order, with size, position and navigation also taking
 * effect. A navigation asks the requests object first and reports the new document afterwards. The
 * backend and the requests object are held by reference and must outlive the web view.
 */
#include <algorithm>

#include "host/headless/headless_backend.hpp"

namespace tessary::host {
namespace {

// A whole-number field of a command's value; 0 when it is missing or not a number.
std::int64_t whole(const Json& value, const char* key) {
  const auto it = value.find(key);
  if (it == value.end() || !it->is_number()) return 0;
  const double d = it->get<double>();
  // Limited while still a double, since converting an out-of-range double to an integer is
  // undefined: 3e9 gives 2147483647, and 12.9 gives 12.
  return d > 2147483647.0 ? 2147483647 : d < -2147483648.0 ? -2147483648 : std::int64_t(d);
}

}  // namespace

HeadlessWebview::HeadlessWebview(HeadlessBackend& backend, const WebviewSpec& spec,
                                 WebviewRequests& requests)
    : backend_(backend),
      requests_(requests),
      label_(spec.label),
      window_label_(spec.window_label),
      url_(spec.start_url),
      document_scripts_(spec.scripts) {}

HeadlessWebview::~HeadlessWebview() {
  backend_.forget(this);
}

void HeadlessWebview::eval(std::string script) {
  backend_.record_script(label_, std::move(script));
}

void HeadlessWebview::apply(std::string_view command, const Json& value) {
  applied_.emplace_back(std::string(command), value);
  if (command == "set_webview_size" && value.is_object()) {
    // A negative number would wrap in the unsigned fields, so -5 becomes 0.
    size_ = PhysicalSize{std::uint32_t(std::max<std::int64_t>(0, whole(value, "width"))),
                         std::uint32_t(std::max<std::int64_t>(0, whole(value, "height")))};
  } else if (command == "set_webview_position" && value.is_object()) {
    position_ = PhysicalPosition{std::int32_t(whole(value, "x")), std::int32_t(whole(value, "y"))};
  } else if (command == "navigate" && value.is_string()) {
    navigate(value.get<std::string>());
  }
}

void HeadlessWebview::clear_browsing_data(std::function<void(std::optional<std::string>)> done) {
  applied_.emplace_back("clear_all_browsing_data", nullptr);
  // The completion holds nothing of this web view, which may be gone when it runs.
  backend_.post([done = std::move(done), error = clearing_error_] { done(error); });
}

bool HeadlessWebview::navigate(const std::string& url) {
  if (!requests_.navigation_starting(url)) return false;
  // Changed before the report, so a listener that reads url() gets the new address; a refusal
  // leaves it untouched.
  url_ = url;
  requests_.top_level_document_replaced();
  return true;
}

void HeadlessWebview::reload() {
  requests_.top_level_document_replaced();
}

PhysicalPosition HeadlessWebview::position() const {
  return position_.value_or(PhysicalPosition{});
}

PhysicalSize HeadlessWebview::size() const {
  if (size_) return *size_;
  // The web view fills its window's client area.
  const HeadlessWindow* window = backend_.window(window_label_);
  // The lookup skips destroyed windows, so the size is empty once the window is destroyed.
  return window ? window->state().inner_size : PhysicalSize{};
}

}  // namespace tessary::host
