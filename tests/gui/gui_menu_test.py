#!/usr/bin/env python3
"""GUI test of native menus and of the profile folder on GTK + WebKitGTK. Run under xvfb-run.

  gui_menu_test.py <tessary-gui-app> <menu-assets-dir>

The local page builds a menu bar with page channels as handlers; the test chooses its entries
with the mouse and the keyboard (xdotool) and waits for the page's reports. The page also opens
a window whose definition names a dataDirectory: the folder must not appear.
"""
import http.server
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

from gui_checks import check, failures, find_window, wait_for, xdotool  # noqa: E402

REMOTE_PAGE = b"""<!doctype html><title>remote</title><script>
location.href = 'shell://localhost/index.html?report=' + encodeURIComponent(location.origin) +
  '&dir=' + encodeURIComponent(new URLSearchParams(location.search).get('dir') || '');
</script>"""


def visible_windows():
    return set(xdotool("search", "--onlyvisible", "--name", "").split())


def open_menu(action, what, before=None):
    """Does `action` and waits until a window that `before` lacks, the menu, is mapped."""
    before = visible_windows() if before is None else before
    action()
    opened = wait_for(lambda: visible_windows() - before, 20)
    check(bool(opened), f"{what}: the menu opens")
    return bool(opened)


class Server:
    """Serves the remote page and collects the local page's reports, in order."""

    def __init__(self, home_dir_param):
        self.reports = queue.Queue()
        reports = self.reports

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.end_headers()
                self.wfile.write(REMOTE_PAGE)

            def do_OPTIONS(self):
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.end_headers()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                reports.put((self.path.rsplit("/", 1)[-1], json.loads(body or b"null")))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.start_url = f"http://127.0.0.1:{self.server.server_address[1]}/?dir={home_dir_param}"

    def wait(self, kind, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                got, body = self.reports.get(timeout=max(0.1, deadline - time.time()))
            except queue.Empty:
                break
            if got == kind:
                return body
            print(f"     (report {got} while waiting for {kind}: {json.dumps(body)[:300]})", flush=True)
        return None


def main():
    exe, assets = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ)
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        page_dir = os.path.join(home, "chosen-by-page")
        server = Server(page_dir)
        env["TESSARY_TEST_START_URL"] = server.start_url
        env["TESSARY_TEST_FRONTEND_DIR"] = assets
        proc = subprocess.Popen([exe], env=env)
        try:
            run(proc, server, home, page_dir)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            server.server.shutdown()
    print("gui menus: failures: " + ", ".join(failures) if failures else "gui menus: all checks passed",
          flush=True)
    sys.exit(1 if failures else 0)


def run(proc, server, home, page_dir):
    window = find_window("^Tessary$", proc)
    check(window is not None, "the main window appears")
    ready = server.wait("ready")
    check(ready is not None, "the local page builds its menu and reports")
    if not ready or not window:
        return
    check(ready.get("setMenu") == {"ok": None}, f"set_as_window_menu answers null (got {ready.get('setMenu')})")
    before, after = ready.get("heightBefore", 0), ready.get("heightAfter", 0)
    check(0 < after < before, f"the menu bar takes room above the page (inner height {before} -> {after})")
    check(ready.get("created") == {"ok": None}, f"the second window is created (got {ready.get('created')})")

    # The profile stays the application's own, whatever the definition names.
    check(find_window("^Second$", proc) is not None, "the second window appears")
    check(not os.path.exists(page_dir), "a dataDirectory named by a page creates no folder there")
    check(os.path.isdir(os.path.join(home, "data", "io.tsy.app")), "the profile is the application's folder")

    # The mouse: open "Tools" in the menu bar (top left of the client area), then the keyboard
    # inside the open menu: the first line.
    plain = visible_windows()
    click_tools = lambda: xdotool("mousemove", "--window", window, "20", "10", "click", "1")  # noqa: E731
    if open_menu(click_tools, "menu bar"):
        xdotool("key", "Down", "Return")  # the open menu holds the keyboard
    chosen = server.wait("menu")
    check(chosen is not None and chosen.get("id") == "hello",
          f"choosing an entry in the menu bar reaches the page's handler (got {chosen})")
    # The page answers that choice with a popup menu of its own.
    popup = {}
    if open_menu(lambda: popup.update(server.wait("popup") or {}), "popup", plain):
        xdotool("key", "Down", "Return")
    check(popup.get("shown") == {"ok": None}, f"popup answers null (got {popup})")
    chosen = server.wait("menu")
    check(chosen is not None and chosen.get("id") == "ctx",
          f"choosing an entry in a popup menu reaches the page's handler (got {chosen})")

    # The accelerator works while the page has the focus.
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "--clearmodifiers", "ctrl+shift+h")
    chosen = server.wait("menu")
    check(chosen is not None and chosen.get("id") == "hello",
          f"the entry's accelerator chooses it (got {chosen})")

    # A check item: its state flips in the shell too.
    if open_menu(click_tools, "menu bar again"):
        xdotool("key", "Down", "Down", "Return")
    chosen = server.wait("menu")
    check(chosen is not None and chosen.get("id") == "wrap" and chosen.get("wrapChecked") is True,
          f"a check item flips when chosen (got {chosen})")


if __name__ == "__main__":
    main()
