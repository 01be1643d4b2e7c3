// A stand-in shell around the GTK backend, for tests and benchmarks of the host alone.
//
//   tessary-host-probe <start-url> [<asset-folder>]
//
// Opens the main window's definition with a web view at <start-url>. The "shell" scheme serves
// files from <asset-folder>. Every "ipc" request is answered at once with an empty 200 reply,
// except ipc://localhost/report, whose body is printed as "report <body>", and
// ipc://localhost/bytes/<n>, answered with n bytes. Window reports are printed one per line
// ("resized 1440 900", "focus 1", "close", ...). Closing the window ends the probe with status 0.
// Environment (test-only): TESSARY_PROBE_IDENTIFIER names the profile folder;
// TESSARY_PROBE_THEME ("dark" or "light") forces the window's theme.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "host/gtk/gtk_backend.hpp"

namespace {

using namespace tessary;

void say(const std::string& line) {
  std::cout << line << std::endl;  // flushed: a test reads this as it comes
}

HttpResponse cors(HttpResponse r) {
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  r.headers.emplace_back("Access-Control-Allow-Headers", "*");
  r.headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
  return r;
}

class Observer : public WindowObserver {
 public:
  explicit Observer(Backend& backend) : backend_(backend) {}
  void resized(PhysicalSize s) override {
    say("resized " + std::to_string(s.width) + " " + std::to_string(s.height));
  }
  void moved(PhysicalPosition p) override {
    say("moved " + std::to_string(p.x) + " " + std::to_string(p.y));
  }
  void focus_changed(bool f) override { say(std::string("focus ") + (f ? "1" : "0")); }
  void scale_changed(double s, PhysicalSize) override { say("scale " + std::to_string(s)); }
  void theme_changed(Theme t) override {
    say(std::string("theme ") + (t == Theme::Dark ? "dark" : "light"));
  }
  bool close_requested() override {
    say("close");
    return true;
  }
  void destroyed() override {
    say("destroyed");
    webview.reset();
    backend_.exit(0);
  }
  void drag(const DragEvent& e) override {
    say("drag " + std::to_string(int(e.kind)) + " " + std::to_string(e.paths.size()));
  }
  std::unique_ptr<NativeWebview> webview;

 private:
  Backend& backend_;
};

class Requests : public WebviewRequests {
 public:
  explicit Requests(std::string assets) : assets_(std::move(assets)) {}
  void ipc_request(HttpRequest request, std::function<void(HttpResponse)> respond) override {
    HttpResponse r;
    if (request.method == "OPTIONS") return respond(cors(r));
    const std::string prefix = "ipc://localhost/";
    const std::string path =
        request.url.rfind(prefix, 0) == 0 ? request.url.substr(prefix.size()) : "";
    if (path == "report") {
      say("report " + std::string(request.body.begin(), request.body.end()));
    } else if (path.rfind("bytes/", 0) == 0) {
      r.body.assign(std::strtoul(path.c_str() + 6, nullptr, 10), 7);
      r.headers.emplace_back("Content-Type", "application/octet-stream");
    }
    respond(cors(std::move(r)));
  }
  HttpResponse local_request(const std::string& url) override {
    HttpResponse r;
    std::string path = url.substr(url.find("localhost") + 9);
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    if (path.empty() || path == "/") path = "/index.html";
    std::ifstream in(assets_ + path, std::ios::binary);
    if (assets_.empty() || path.find("..") != std::string::npos || !in) {
      r.status = 404;
      return r;
    }
    r.body.assign(std::istreambuf_iterator<char>(in), {});
    r.headers.emplace_back("Content-Type",
                           path.ends_with(".html") ? "text/html" : "application/octet-stream");
    return r;
  }
  void web_message(const std::string& url, const std::string& text) override {
    say("message " + url + " " + text);
  }
  void close_requested() override { say("page-close"); }

 private:
  std::string assets_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <start-url> [<asset-folder>]\n", argv[0]);
    return 2;
  }
  const char* id = std::getenv("TESSARY_PROBE_IDENTIFIER");
  try {
    auto backend = host::make_gtk_backend({id ? id : "io.tsy.probe", std::nullopt, "Tessary"});
    WindowDefinition definition;
    definition.title = "Tessary";
    definition.width = 1440;
    definition.height = 900;
    definition.min_width = 960;
    definition.min_height = 640;
    definition.center = true;
    if (const char* theme = std::getenv("TESSARY_PROBE_THEME")) {
      definition.theme = std::string(theme) == "dark" ? Theme::Dark : Theme::Light;
    }
    Observer observer(*backend);
    Requests requests(argc > 2 ? argv[2] : "");
    std::unique_ptr<NativeWindow> window;
    const int status = backend->run([&] {
      window = backend->create_window(definition, observer);
      WebviewSpec spec;
      spec.label = "main";
      spec.window_label = "main";
      spec.definition = &definition;
      spec.start_url = argv[1];
      observer.webview = backend->create_webview(*window, spec, requests);
      say("ready");
    });
    observer.webview.reset();
    window.reset();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 101;
  }
}
