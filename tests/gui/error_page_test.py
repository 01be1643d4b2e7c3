#!/usr/bin/env python3
"""GUI tests of the page shown when a load fails (GTK + WebKitGTK, under xvfb-run).

  error_page_test.py <tessary-gui-error-app> <screenshot.png>

A script added to every page reports what the page shows and what a bridge call from it gets.
Screenshots of the page go to <screenshot.png> (light) and <screenshot>-dark.png.
"""
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_checks import check, finish, skip, xdotool  # noqa: E402
from gui_programs import ReportServer, ShellApp  # noqa: E402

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
    app = ShellApp(exe, home, script, address)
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
        server = ReportServer({"/": SERVED_PAGE}.get, port)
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
    app = ShellApp(exe, home, script, f"http://127.0.0.1:{reports.port}/remote", TESSARY_TEST_THEME="dark")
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
    app = ShellApp(exe, home, script, address, TESSARY_TEST_NETWORK="offline")
    page = reports.wait("error-page", app.proc)
    check(page is not None and page.get("href") == address, "offline: the load error page is shown")
    if page:
        app.network("online")
        again = reports.wait("error-page", app.proc)
        check(again is not None and again.get("href") == address,
              "the network coming back retries the load by itself (it fails again: nothing listens yet)")
        server = ReportServer({"/": SERVED_PAGE}.get, port)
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
    server = ReportServer({"/": SERVED_PAGE}.get, tls=context)
    address = f"https://127.0.0.1:{server.port}/"
    app = ShellApp(exe, home, script, address)
    try:
        page = app.wait("error-page", timeout=90)
        check(page is not None and page.get("reason") == "TLS error",
              f"self-signed certificate: the page says \"TLS error\" (got {page and page.get('reason')})")
        if page:
            check(page.get("controls") == 1, f"TLS error: Retry is the page's only control, nothing bypasses the error (got {page.get('controls')})")
        check(page is not None and page.get("retry") is not None and app.window is not None,
              f"TLS error: the page has a Retry button in a window (got {page and page.get('retry')}, window {app.window})")
        again = None
        if page and page.get("retry") and app.window:
            click_retry(app, page)
            again = app.wait("error-page", timeout=90)
        check(again is not None and again.get("reason") == "TLS error",
              "TLS error: Retry meets the same error; the page is never shown")
    finally:
        app.close("TLS error")
        server.stop()


def main():
    exe, shot = sys.argv[1], sys.argv[2]
    reports = ReportServer({"/remote": REMOTE_PAGE}.get)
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
