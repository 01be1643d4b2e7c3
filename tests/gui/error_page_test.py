#!/usr/bin/env python3
"""GUI tests of the page shown when a load fails (GTK + WebKitGTK, under xvfb-run).

  error_page_test.py <tessary-gui-error-app> <screenshot.png>

A script added to every page reports what the page shows and what a bridge call from it gets.
Screenshots of the page go to <screenshot.png> (light) and <screenshot>-dark.png.
"""
import http.server
import json
import os
import queue
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_checks import check, close_and_wait, find_window, finish, isolated_env, skip, xdotool  # noqa: E402

NOT_ALLOWED = "Command {} not allowed by ACL"
LIGHT_BACKGROUND = "rgb(246, 246, 247)"
DARK_BACKGROUND = "rgb(27, 27, 30)"

# Runs in every top document at its start. Once the page has loaded and painted, it reports the
# page and the outcome of a bridge call made from it.
PAGE_SCRIPT = """(function () {
  if (window.top !== window) return;
  var report = function (kind, body) {
    fetch('http://127.0.0.1:%(port)d/report/' + kind,
          { method: 'POST', body: JSON.stringify(body), keepalive: true });
    // https pages may not reach the http server; the test program prints title changes.
    if (location.protocol === 'https:') document.title = 'report ' + kind + ' ' + JSON.stringify(body);
  };
  addEventListener('load', function () {
    requestAnimationFrame(function () { requestAnimationFrame(async function () {
      var reason = document.documentElement.getAttribute('data-shell-load-error');
      var r = { href: location.href, origin: location.origin, history: history.length,
                text: document.body.innerText, reason: reason, innerHeight: innerHeight,
                controls: document.querySelectorAll('a, button, form, input').length,
                dark: matchMedia('(prefers-color-scheme: dark)').matches,
                background: getComputedStyle(document.body).backgroundColor };
      r.title = await window.__SHELL_INTERNALS__.invoke('plugin:window|title')
          .then(function (v) { return { ok: v }; }, function (e) { return { err: String(e) }; });
      var retry = document.getElementById('retry');
      if (retry) {
        var box = retry.getBoundingClientRect();
        r.retry = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
      }
      report(reason ? 'error-page' : 'page', r);
    }); });
  });
})();
"""

REMOTE_PAGE = b"""<!doctype html><title>remote</title><p>remote</p>
<script>addEventListener('load', () => setTimeout(() => { location.href = 'http://nowhere.invalid/'; }, 0));</script>"""
SERVED_PAGE = b"<!doctype html><title>served</title><p>served by the application</p>"


def closed_port():
    """A loopback port with nothing listening (bound, then released)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """Serves `pages` by path on `port` (0: any) and queues the pages' reports."""

    def __init__(self, pages, port=0, tls=None):
        self.reports = queue.Queue()
        reports = self.reports

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                body = pages.get(self.path)
                self.send_response(200 if body else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body or b"not found")

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                try:
                    reports.put((self.path.rsplit("/", 1)[-1], json.loads(body)))
                except ValueError:
                    reports.put(("unparsable", body.decode("utf-8", "replace")))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        if tls:
            self.httpd.socket = tls.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait(self, kind, proc, timeout=90):
        """The next report of `kind`; None after `timeout` or once `proc` has ended."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                got, body = self.reports.get(timeout=1)
            except queue.Empty:
                if proc.poll() is not None:
                    print(f"     (the program ended with status {proc.returncode})", flush=True)
                    break
                continue
            if got == kind:
                return body
            print(f"     (report {got} while waiting for {kind}: {json.dumps(body)[:300]})", flush=True)
        return None

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class App:
    def __init__(self, exe, home, script_path, start_url, **extra):
        env = isolated_env(home)
        env.update(TESSARY_TEST_START_URL=start_url, TESSARY_TEST_SCRIPT=script_path, **extra)
        self.proc = subprocess.Popen([exe], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.titles = queue.Queue()
        threading.Thread(target=self.read_output, daemon=True).start()
        self.window = find_window("^Tessary$", self.proc)

    def read_output(self):
        for line in self.proc.stdout:
            print("     app: " + line.rstrip()[:200], flush=True)
            if line.startswith("title report "):
                kind, _, body = line[len("title report "):].partition(" ")
                self.titles.put((kind, json.loads(body)))

    def title_report(self, kind, timeout=90):
        """A report that an https page gave through its title."""
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            try:
                got, body = self.titles.get(timeout=1)
            except queue.Empty:
                continue
            if got == kind:
                return body
        return None

    def network(self, state):
        self.proc.stdin.write(state + "\n")
        self.proc.stdin.flush()

    def close(self, what):
        status = close_and_wait(self.proc, self.window)
        check(status == 0, f"{what}: closing the window ends the process with status 0 (got {status})")


def screenshot(window, path, expected, timeout=30):
    """Screenshots of the window until its bottom corner shows `expected` (the page's own
    background; the window's own is different, the engine's page white): the page reports once
    it has painted, but the frame can reach the X window a little later."""
    deadline = time.time() + timeout
    while True:
        subprocess.run(["import", "-window", window, path], check=True, timeout=30)
        pixel = subprocess.run(["convert", path, "-gravity", "SouthWest", "-crop", "1x1+5+5", "-format",
                                "%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]", "info:"],
                               capture_output=True, text=True, timeout=30).stdout.strip()
        if pixel == expected or time.time() > deadline:
            print(f"     screenshot {path}: corner {pixel}", flush=True)
            return pixel
        time.sleep(0.5)


def check_error_page(page, where, address, reason, dark):
    check(page is not None, f"{where}: the load error page is shown")
    if not page:
        return
    check(page.get("href") == address, f"{where}: the failed address stays the page's address (got {page.get('href')})")
    check(page.get("reason") == reason, f"{where}: the reason is \"{reason}\" (got {page.get('reason')})")
    text = page.get("text", "")
    for part in ("Tessary", address, f"Reason: {reason}", "Retry"):
        # The product name is set in capitals by the page's style.
        check(part.lower() in text.lower() if part == "Tessary" else part in text, f"{where}: the page shows {part!r}")
    check(page.get("title") == {"err": NOT_ALLOWED.format("plugin:window|title")},
          f"{where}: a bridge call from the page is refused as from any remote page (got {page.get('title')})")
    expected = DARK_BACKGROUND if dark else LIGHT_BACKGROUND
    check(page.get("dark") is dark and page.get("background") == expected,
          f"{where}: the page follows the window's {'dark' if dark else 'light'} theme "
          f"(got dark={page.get('dark')}, {page.get('background')})")


def click_retry(app, page):
    """Clicks the page's Retry button with the pointer, as a user would."""
    size = xdotool("getwindowgeometry", app.window)
    height = int(size.split("Geometry: ")[1].split("x")[1].split()[0])
    top = height - page["innerHeight"]  # whatever the window shows above the web view
    xdotool("mousemove", "--window", app.window, str(page["retry"]["x"]), str(page["retry"]["y"] + top))
    xdotool("click", "1")


def test_closed_port_then_retry(exe, home, script, reports, shot):
    port = closed_port()
    address = f"http://127.0.0.1:{port}/"
    app = App(exe, home, script, address)
    check(app.window is not None, "closed port: the window appears")
    page = reports.wait("error-page", app.proc)
    check_error_page(page, "closed port", address, "connection refused", dark=False)
    if page and app.window:
        pixel = screenshot(app.window, shot, "246,246,247")
        check(pixel == "246,246,247", f"closed port: the screenshot shows the page (corner {pixel})")
        check(page.get("history") == 1, f"closed port: the page adds no history entry (got {page.get('history')})")
    served = None
    check(page is not None and page.get("retry") is not None,
          f"closed port: the page has a Retry button (got {page and page.get('retry')})")
    if page and page.get("retry") and app.window:
        server = Server({"/": SERVED_PAGE}, port)
        try:
            click_retry(app, page)
            served = reports.wait("page", app.proc)
        finally:
            server.stop()
    check(served is not None and "served by the application" in served.get("text", ""),
          "Retry loads the address once a server listens there")
    if served:
        check(served.get("href") == address and served.get("history") == 1,
              f"after Retry the address and history are those of a reload (got {served.get('href')}, {served.get('history')})")
    app.close("closed port")


def test_remote_to_unresolvable(exe, home, script, reports, shot):
    address = "http://nowhere.invalid/"
    app = App(exe, home, script, f"http://127.0.0.1:{reports.port}/remote", TESSARY_TEST_THEME="dark")
    check(app.window is not None, "unresolvable host: the window appears")
    page = reports.wait("error-page", app.proc)
    check_error_page(page, "unresolvable host", address, "name not resolved", dark=True)
    if page:
        check(page.get("origin") == "http://nowhere.invalid",
              f"unresolvable host: the page has the failed address's origin, not the local one (got {page.get('origin')})")
        check(page.get("history") == 2, f"unresolvable host: back leads to the remote page (history {page.get('history')})")
    if page and app.window:
        pixel = screenshot(app.window, shot.replace(".png", "-dark.png"), "27,27,30")
        check(pixel == "27,27,30", f"unresolvable host: the dark screenshot shows the page (corner {pixel})")
    app.close("unresolvable host")


def test_network_returns(exe, home, script, reports):
    port = closed_port()
    address = f"http://127.0.0.1:{port}/"
    app = App(exe, home, script, address, TESSARY_TEST_NETWORK="offline")
    page = reports.wait("error-page", app.proc)
    check(page is not None and page.get("href") == address, "offline: the load error page is shown")
    if page:
        app.network("online")
        again = reports.wait("error-page", app.proc)
        check(again is not None and again.get("href") == address,
              "the network coming back retries the load by itself (it fails again: nothing listens yet)")
        server = Server({"/": SERVED_PAGE}, port)
        try:
            app.network("offline")
            app.network("online")
            served = reports.wait("page", app.proc)
        finally:
            server.stop()
        check(served is not None and "served by the application" in served.get("text", ""),
              "the next return of the network loads the address once a server listens there")
    app.close("network returns")


def test_tls_error(exe, home, script, reports):
    if not shutil.which("openssl"):
        skip("TLS error", "openssl missing, it makes the self-signed certificate (Debian package openssl)")
        return
    cert, key = os.path.join(home, "cert.pem"), os.path.join(home, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True, timeout=60)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server({"/": SERVED_PAGE}, tls=context)
    address = f"https://127.0.0.1:{server.port}/"
    app = App(exe, home, script, address)
    try:
        page = app.title_report("error-page")
        check(page is not None and page.get("reason") == "TLS error",
              f"self-signed certificate: the page says \"TLS error\" (got {page and page.get('reason')})")
        if page:
            check(page.get("controls") == 1, f"TLS error: Retry is the page's only control, nothing bypasses the error (got {page.get('controls')})")
        check(page is not None and page.get("retry") is not None and app.window is not None,
              f"TLS error: the page has a Retry button in a window (got {page and page.get('retry')}, window {app.window})")
        again = None
        if page and page.get("retry") and app.window:
            click_retry(app, page)
            again = app.title_report("error-page")
        check(again is not None and again.get("reason") == "TLS error",
              "TLS error: Retry meets the same error; the page is never shown")
    finally:
        app.close("TLS error")
        server.stop()


def main():
    exe, shot = sys.argv[1], sys.argv[2]
    reports = Server({"/remote": REMOTE_PAGE})
    with tempfile.TemporaryDirectory() as home:
        script = os.path.join(home, "page-script.js")
        with open(script, "w") as f:
            f.write(PAGE_SCRIPT % {"port": reports.port})
        test_closed_port_then_retry(exe, home, script, reports, shot)
        test_remote_to_unresolvable(exe, home, script, reports, shot)
        test_network_returns(exe, home, script, reports)
        test_tls_error(exe, home, script, reports)
    reports.stop()
    finish("gui")


if __name__ == "__main__":
    main()
