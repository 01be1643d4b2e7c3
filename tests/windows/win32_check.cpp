// Drives the Windows backend the way the shell does at start: one main window, then its web
// view, then the event loop. A creation failure ends with the start-up failure line and status
// 101; closing the window ends with 0. Web view traffic is logged to standard output, one line
// per event, for the Wine tests.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "host/win32/win32_backend.hpp"
#include "idle_observer.hpp"

using namespace tessary;

namespace {

class Observer final : public IdleObserver {
 public:
  explicit Observer(Backend& backend) : backend_(backend) {}
  void destroyed() override { backend_.exit(0); }

 private:
  Backend& backend_;
};

class Requests final : public WebviewRequests {
 public:
  void ipc_request(HttpRequest request, const bridge::BodyStream& body,
                   std::function<void(HttpResponse)> respond) override {
    bridge::RequestBody read = bridge::read_request_body(body, bridge::kMaxRawBody);
    if (read.status != bridge::BodyStatus::Complete) {
      respond(bridge::body_error_response(read.status, bridge::kMaxRawBody));
      return;
    }
    request.body = std::move(read.bytes);
    std::printf("ipc %s %s %zu\n", request.method.c_str(), request.url.c_str(),
                request.body.size());
    std::fflush(stdout);
    HttpResponse response;
    response.headers = {{"Content-Type", "application/json"}};
    if (request.body.size() <= 1024) response.body.assign(request.body.begin(), request.body.end());
    // A command's reply may come from any thread.
    std::thread([respond = std::move(respond), response = std::move(response)]() mutable {
      respond(std::move(response));
    }).join();
  }
  HttpResponse local_request(const std::string& url) override {
    std::printf("local %s\n", url.c_str());
    std::fflush(stdout);
    HttpResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    const std::string page = "<!DOCTYPE html><p>check</p>";
    response.body.assign(page.begin(), page.end());
    return response;
  }
  void web_message(const std::string& page_url, const std::string& text) override {
    std::printf("message %s %s\n", page_url.c_str(), text.c_str());
    std::fflush(stdout);
  }
  bool navigation_starting(const std::string& url) override {
    const bool allow = url.find("/refused") == std::string::npos;
    std::printf("navigation starting %s %s\n", url.c_str(), allow ? "allowed" : "refused");
    std::fflush(stdout);
    return allow;
  }
  void close_requested() override {
    std::printf("page closed\n");
    std::fflush(stdout);
    if (on_close) on_close();
  }
  std::function<void()> on_close;
};

IconImage check_icon() {
  IconImage icon{32, 32, {}};
  for (std::uint32_t i = 0; i < 32 * 32; ++i) icon.rgba.insert(icon.rgba.end(), {40, 90, 200, 255});
  return icon;
}

// The process's explicit Application User Model ID, read back from shell32.
void print_taskbar_identity() {
  using Get = HRESULT(WINAPI*)(PWSTR*);
  const auto get = reinterpret_cast<Get>(reinterpret_cast<void*>(
      GetProcAddress(LoadLibraryW(L"shell32.dll"), "GetCurrentProcessExplicitAppUserModelID")));
  PWSTR id = nullptr;
  if (!get || FAILED(get(&id)) || !id) {
    std::printf("app user model id: none\n");
  } else {
    std::string narrow;
    for (const wchar_t* c = id; *c; ++c) narrow += *c < 0x80 ? static_cast<char>(*c) : '?';
    std::printf("app user model id: %s\n", narrow.c_str());
    CoTaskMemFree(id);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // "quit-before-webview" / "quit-after-webview": a quit message with a parameter other than 0
  // arrives while the web view is being created, or once it is; the loop still ends with 0.
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    // As the program does: the backend first, the application's identity once it is known.
    auto backend = host::make_win32_backend();
    host::set_win32_app_info(*backend, {"io.tsy.app", check_icon()});
    Observer observer(*backend);
    Requests requests;
    WindowDefinition definition = main_window_definition();
    if (mode == "two-windows") {
      definition.theme = Theme::Light;
      definition.general_autofill_enabled = false;
    }
    std::unique_ptr<NativeWindow> window;
    std::unique_ptr<NativeWebview> webview;
    WindowDefinition second_definition = main_window_definition();
    IdleObserver second_observer;
    Requests second_requests;
    std::unique_ptr<NativeWindow> second_window;
    std::unique_ptr<NativeWebview> second_webview;
    const int status = backend->run([&] {
      window = backend->create_window(definition, observer);
      print_taskbar_identity();
      WebviewSetup setup;
      setup.label = "main";
      setup.window_label = "main";
      setup.definition = &definition;
      setup.start_url = "https://app.tsy.io/";
      setup.scripts = {{"window.__check = 1;", true}};
      if (mode == "quit-before-webview") PostQuitMessage(7);
      try {
        webview = backend->create_webview(*window, setup, requests);
      } catch (...) {
        window->destroy();
        throw;
      }
      std::printf("webview created\n");
      std::fflush(stdout);
      if (mode == "quit-after-webview") PostQuitMessage(7);
      if (mode == "two-windows") {
        // A second window, dark where the first is light, and autofill on where the first has
        // it off: both web views share one profile, which must not take the second window's
        // values for the first one's pages.
        second_definition.label = "second";
        second_definition.theme = Theme::Dark;
        second_definition.general_autofill_enabled = true;
        second_window = backend->create_window(second_definition, second_observer);
        WebviewSetup second_setup = setup;
        second_setup.label = "second";
        second_setup.window_label = "second";
        second_setup.definition = &second_definition;
        second_webview = backend->create_webview(*second_window, second_setup, second_requests);
        std::printf("second webview created\n");
        std::fflush(stdout);
        second_window->destroy();
        window->destroy();
        return;
      }
      // Commands the web view carries out on the runtime: zoom factors, taken or refused, and
      // two editing commands, whose key events go one completion at a time.
      for (const double zoom : {1.5, 0.0, -2.0, 13.0}) {
        try {
          webview->apply("set_webview_zoom", zoom);
          std::printf("zoom %g set\n", zoom);
        } catch (const std::exception& e) {
          std::printf("zoom %g refused: %s\n", zoom, e.what());
        }
      }
      webview->apply("edit", "copy");
      webview->apply("edit", "paste");
      std::fflush(stdout);
      // Scripts may be evaluated from any thread; the backend carries them to this one.
      std::thread([&] { webview->eval("document.title"); }).join();
      requests.on_close = [&] { window->destroy(); };
    });
    second_webview.reset();
    second_window.reset();
    webview.reset();
    window.reset();
    return status;
  } catch (const std::exception& e) {
    std::cerr << "Failed to setup app: " << e.what() << std::endl;
    return 101;
  }
}
