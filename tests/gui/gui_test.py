#!/usr/bin/env python3
"""GUI tests of Tessary on GTK + WebKitGTK. Run under an X server (xvfb-run).

  gui_test.py window <tessary>          the window: title, size, minimum size, close -> status 0
  gui_test.py webview <tessary-host-probe>
                                        web view behaviour: downloads, new windows, window.close()
  gui_test.py bridge <tessary-gui-app> <remote.html> <assets-dir>
                                        end to end in WebKit against a local stand-in server
  gui_test.py bodies <tessary-gui-app> <assets-dir>
                                        a refused call with a 200 MB body costs the program no
                                        copy of the body beyond the engine's own
  gui_test.py fallback <tessary-gui-app> <fallback_soak.html> <assets-dir>
                                        thousands of calls over window.ipc under a CSP that
                                        blocks the ipc scheme (TESSARY_FALLBACK_CALLS, default 3000)

Every run gets its own HOME and XDG folders, so the profile starts empty and is thrown away.
"""
import http.server
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_checks import (check, close_checked, find_window, finish, geometry, isolated_env, size_becomes,  # noqa: E402
                        stop, wait_for, xdotool)
from gui_programs import ReportServer, frontend_folders, peak_mib, with_page_helpers  # noqa: E402

NOT_ALLOWED = "Command {} not allowed by ACL"


def test_window(exe):
    with tempfile.TemporaryDirectory() as home:
        proc = subprocess.Popen([exe], env=isolated_env(home))
        try:
            window = find_window("^Tessary$", proc)
            check(window is not None, "a window titled \"Tessary\" appears")
            if window is None:
                return
            check(xdotool("getwindowname", window) == "Tessary", "window name is exactly \"Tessary\"")
            size = size_becomes(window, (1440, 900))
            check(size == (1440, 900), f"client area is 1440 x 900 at scale 1 (got {size})")
            pos = geometry(window)[0]
            check(pos == (240, 90), f"window is centred on the 1920 x 1080 screen (got {pos})")
            # Something other than the user's drag, with no window manager to hold the hints.
            xdotool("windowsize", window, "500", "300")
            size = size_becomes(window, (960, 640))
            check(size == (960, 640), f"a smaller size is held at the 960 x 640 minimum (got {size})")
            xdotool("windowsize", window, "1200", "700")
            size = size_becomes(window, (1200, 700))
            check(size == (1200, 700), f"the window stays resizable above the minimum (got {size})")
            close_checked(proc, window, "window")
            check(os.path.isdir(os.path.join(home, "data", "io.tsy.app")),
                  "the profile folder is named by the identifier under the XDG data home")
        finally:
            stop(proc)


def app_env(home, reports, assets):
    """The test app's environment: its start page on the report server, the assets as its frontend."""
    env = isolated_env(home)
    env["TESSARY_TEST_START_URL"] = f"http://127.0.0.1:{reports.port}/"
    env["TESSARY_TEST_FRONTEND_DIR"] = frontend_folders(assets)
    return env


def test_bridge(exe, remote_html, assets):
    reports = ReportServer(with_page_helpers(open(remote_html, "rb").read()))
    with tempfile.TemporaryDirectory() as home:
        env = app_env(home, reports, assets)

        proc = subprocess.Popen([exe], env=env)
        try:
            window = find_window("^Tessary$", proc)
            remote = reports.wait("remote")
            check(remote is not None, "the remote page runs and reports")
            if remote:
                check(remote.get("isShell") is True, "the remote page sees the bridge (isShell)")
                check(remote.get("title") == {"err": NOT_ALLOWED.format("plugin:window|title")},
                      f"a remote call is refused with the not-allowed text (got {remote.get('title')})")
                check(remote.get("listen") == {"err": NOT_ALLOWED.format("plugin:event|listen")},
                      f"the remote page cannot listen (got {remote.get('listen')})")
                check(remote.get("cookieBefore") == "", "a fresh profile has no cookie")
            local = reports.wait("local")
            check(local is not None, "the local page in \"main\" runs and reports")
            if local:
                check_local(local, "local page")
            again = reports.wait("local-reloaded", timeout=180)
            check(again is not None, "the local page reports again after a reload")
            if again:
                check_local(again, "after reload")
            if window:
                close_checked(proc, window, "bridge run 1")
        finally:
            stop(proc)

        # Second start on the same profile: the cookie the page set is still there.
        proc = subprocess.Popen([exe], env=env)
        try:
            window = find_window("^Tessary$", proc)
            remote = reports.wait("remote")
            check(remote is not None and "gui=persisted" in remote.get("cookieBefore", ""),
                  f"a cookie set by the page survives a restart (got {remote and remote.get('cookieBefore')})")
            check(os.path.isfile(os.path.join(home, "data", "io.tsy.app", "cookies.sqlite")),
                  "cookies are kept in the profile folder")
            reports.wait("local-reloaded")
            if window:
                close_checked(proc, window, "bridge run 2")
        finally:
            stop(proc)
    reports.stop()


BODY_PAGE = b"""<!doctype html><title>bodies</title><script src="within.js"></script><script>
const report = (kind, body) => fetch('/report/' + kind, { method: 'POST', body: JSON.stringify(body) });
(async () => {
  await report('ready', {});
  // The test reads the program's peak memory before the body is sent, then lets the page go on.
  const go = async () => (await fetch('/go')).ok;
  const deadline = Date.now() + 60000;
  while (!(await go()) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  const big = 'y'.repeat(%d);
  const r = await within(120000, window.__SHELL_INTERNALS__.invoke('plugin:window|title', { big }));
  await report('refused', r);
})();
</script>"""


def test_bodies(exe, assets):
    """A remote page's call with a 200 MB body, which the access rules refuse before anything is
    read. WebKit itself holds the body twice in the program when it hands it to a scheme handler
    (seen here: 390 MiB for 200 MB); a host that read it all before the shell looked would add a
    third copy and more."""
    size = 200_000_000
    measured = threading.Event()
    page = with_page_helpers(BODY_PAGE % size)
    reports = ReportServer(lambda path: (b"go" if measured.is_set() else None) if path == "/go" else page(path))
    with tempfile.TemporaryDirectory() as home:
        proc = subprocess.Popen([exe], env=app_env(home, reports, assets))
        try:
            window = find_window("^Tessary$", proc)
            ready = reports.wait("ready")
            check(ready is not None, "the remote page runs")
            before = peak_mib(proc.pid)
            measured.set()
            refused = reports.wait("refused", timeout=180)
            check(refused == {"err": NOT_ALLOWED.format("plugin:window|title")},
                  f"the call is refused with the not-allowed text (got {str(refused)[:200]})")
            growth = peak_mib(proc.pid) - before
            print(f"     peak growth {growth:.0f} MiB for a {size / 2**20:.0f} MiB body", flush=True)
            check(growth < 2.5 * size / 2**20,
                  f"the program's peak grew by less than 2.5 times the body (grew {growth:.0f} MiB)")
            if window:
                close_checked(proc, window, "bodies")
        finally:
            stop(proc)
    reports.stop()


def test_fallback(exe, soak_html, assets, calls):
    """Thousands of calls in one document over window.ipc, the only route a page has whose
    Content-Security-Policy blocks the ipc scheme: refused calls from a remote page, then
    granted ones from a local page."""
    reports = ReportServer(with_page_helpers(open(soak_html, "rb").read()),
                           headers=[("Content-Security-Policy", "connect-src 'self'")])
    with tempfile.TemporaryDirectory() as home:
        env = isolated_env(home)
        env["TESSARY_TEST_START_URL"] = f"http://127.0.0.1:{reports.port}/soak?calls={calls}"
        env["TESSARY_TEST_FRONTEND_DIR"] = frontend_folders(assets)
        proc = subprocess.Popen([exe], env=env, stderr=subprocess.PIPE, text=True)
        errors = []
        threading.Thread(target=lambda: [errors.append(l) or sys.stderr.write(l) for l in proc.stderr],
                         daemon=True).start()
        try:
            window = find_window("^Tessary$", proc)
            for kind, what in (("fallback-remote", "refused"), ("fallback-local", "granted")):
                started = time.time()
                r = reports.wait(kind, timeout=600)
                check(r is not None, f"{kind}: the soak page reports")
                if not r:
                    continue
                print(f"     {kind}: {r['answered']} calls answered in {time.time() - started:.1f} s", flush=True)
                check(r["answered"] == calls and r["firstUnanswered"] is None,
                      f"{kind}: every one of {calls} {what} calls over window.ipc is answered "
                      f"(answered {r['answered']}, first unanswered {r['firstUnanswered']})")
                check(r["wrong"] == [], f"{kind}: every answer is the right one (got {r['wrong']})")
                if kind == "fallback-remote":
                    # Both wrong-key messages were posted before the first call was answered.
                    dropped = [l for l in errors if "wrong invoke key" in l]
                    check(len(dropped) == 1, "a message posted past window.ipc, without the web view's "
                          f"token, never reaches the shell ({len(dropped)} wrong-key calls seen, 1 sent through window.ipc)")
            if window:
                close_checked(proc, window, "fallback soak")
        finally:
            stop(proc)
    reports.stop()


# Each step waits for the one before it. The page reports before it navigates, since a navigation
# may cancel the document's requests in flight. The download is on disk when the test server
# answers /saved; a request that is in flight while the navigation turns into a download fails
# in WebKit ("Load failed"), so the page asks again until it is answered.
DOWNLOAD_PAGE = b"""<!doctype html><title>downloads</title><script>
const report = (text) => fetch('ipc://localhost/report', { method: 'POST', body: text });
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
(async () => {
  window.open('/opened');
  await report('opened:' + String(window.open('/opened-too')));
  await report('dark:' + matchMedia('(prefers-color-scheme: dark)').matches);
  location.href = '/file';
  for (;;) {
    try {
      if ((await fetch('/saved')).ok) break;
    } catch (e) {
      await pause(100);  // bounds the retries, waits for nothing
    }
  }
  await report('still-here:' + location.pathname);
  window.close();
})();
</script>"""
DOWNLOAD_BODY = "saved without a prompt"


def test_webview(probe):
    """The web view's own behaviour, behind the host probe (no shell): what WebKit gets told."""
    hits = []
    saved = []  # the path the download must reach, once known

    def download_saved():
        return saved and os.path.exists(saved[0]) and open(saved[0]).read() == DOWNLOAD_BODY

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            hits.append(self.path)
            if self.path == "/saved":
                done = wait_for(download_saved, 60)
                try:
                    self.send_response(200 if done else 504)
                    self.end_headers()
                except OSError:
                    pass  # the page's request was cancelled meanwhile
            elif self.path == "/file":
                body = DOWNLOAD_BODY.encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", 'attachment; filename="../../escape/report.txt"')
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            else:
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(DOWNLOAD_PAGE)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with tempfile.TemporaryDirectory() as home:
        downloads = os.path.join(home, "Downloads")
        os.makedirs(downloads)
        with open(os.path.join(downloads, "report.txt"), "w") as existing:
            existing.write("older file")
        saved.append(os.path.join(downloads, "report (1).txt"))
        env = isolated_env(home)
        env["TESSARY_PROBE_THEME"] = "dark"
        proc = subprocess.Popen([probe, f"http://127.0.0.1:{server.server_address[1]}/"],
                                env=env, stdout=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l.strip()) for l in proc.stdout], daemon=True).start()
        seen = []
        deadline = time.time() + 90
        try:
            while time.time() < deadline and "page-close" not in seen:
                try:
                    seen.append(lines.get(timeout=1))
                except queue.Empty:
                    pass
            check("report dark:true" in seen, "a window forced dark gives its pages prefers-color-scheme: dark")
            check("report opened:null" in seen, "window.open answers null and opens nothing")
            check(not any(p.startswith("/opened") for p in hits), "new-window requests load nothing")
            check("report still-here:/" in seen, "the page stays where it was after a download")
            check(download_saved(),
                  "a download is saved in the download folder under its suggested name, beside an existing file")
            check(open(os.path.join(downloads, "report.txt")).read() == "older file", "an existing file is not replaced")
            check(not os.path.exists(os.path.join(home, "escape")), "a suggested name cannot leave the download folder")
            check("page-close" in seen, "window.close() reaches the shell")
            window = find_window("^Tessary$", proc, timeout=10)
            check(window is not None, "the window stays open after the page asked to close")
            if window:
                close_checked(proc, window, "webview")
        finally:
            stop(proc)
    server.shutdown()


def check_local(r, where):
    check(r.get("tokenHidden") is True, f"{where}: window.ipc's source text does not carry the web view's token")
    check(r.get("title") == {"ok": "Tessary"}, f"{where}: window title (got {r.get('title')})")
    check(r.get("name") == {"ok": "Tessary"}, f"{where}: app name (got {r.get('name')})")
    check(r.get("version") == {"ok": "0.1.0"}, f"{where}: app version (got {r.get('version')})")
    check(r.get("join") == {"ok": "a/b/c.txt"}, f"{where}: path join with \"/\" (got {r.get('join')})")
    check(r.get("isAbsolute") == {"ok": True}, f"{where}: path is_absolute (got {r.get('isAbsolute')})")
    check(r.get("denied") == {"err": NOT_ALLOWED.format("plugin:window|set_title")},
          f"{where}: an ungranted command is refused (got {r.get('denied')})")
    check(r.get("pastBound") == {"err": "the request body is larger than 4194304 bytes"},
          f"{where}: a body past the JSON bound is refused (got {str(r.get('pastBound'))[:200]})")
    check(r.get("inBound") == 3 * 1024 * 1024 + 2,
          f"{where}: a 3 MiB body arrives whole (got {str(r.get('inBound'))[:200]})")
    check(isinstance(r.get("listen", {}).get("ok"), int), f"{where}: listen answers an id (got {r.get('listen')})")
    event = r.get("event") or {}
    check(event.get("event") == "gui-test" and event.get("payload") == {"n": 7},
          f"{where}: an emitted event reaches the listener (got {event})")
    check(r.get("bigDirect") == 200005, f"{where}: a large reply over the ipc scheme (got {r.get('bigDirect')})")
    check(r.get("bigChannel") == 200006, f"{where}: a large reply through channel fetch (got {r.get('bigChannel')})")
    check(r.get("afterFallbackTitle") == {"ok": "Tessary"},
          f"{where}: calls keep working on the message channel (got {r.get('afterFallbackTitle')})")


def main():
    mode = sys.argv[1]
    if mode == "window":
        test_window(sys.argv[2])
    elif mode == "webview":
        test_webview(sys.argv[2])
    elif mode == "fallback":
        test_fallback(sys.argv[2], sys.argv[3], sys.argv[4], int(os.environ.get("TESSARY_FALLBACK_CALLS", "3000")))
    elif mode == "bridge":
        test_bridge(sys.argv[2], sys.argv[3], sys.argv[4])
    elif mode == "bodies":
        test_bodies(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(f"unknown mode {mode}")
    finish("gui")


if __name__ == "__main__":
    main()
