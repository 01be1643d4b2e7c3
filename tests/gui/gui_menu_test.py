#!/usr/bin/env python3
"""GUI test of native menus and of the profile folder on GTK + WebKitGTK. Run under xvfb-run.

  gui_menu_test.py <tessary-gui-app> <menu-assets-dir>

The local page builds a menu bar with page channels as handlers; the test chooses its entries
with the mouse and the keyboard (xdotool) and waits for the page's reports. The page also opens
a window whose definition names a dataDirectory: the folder must not appear.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_checks import check, find_window, finish, isolated_env, stop, wait_for, xdotool  # noqa: E402
from gui_programs import ReportServer, frontend_folders  # noqa: E402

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


def main():
    exe, assets = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        env = isolated_env(home)
        page_dir = os.path.join(home, "chosen-by-page")
        server = ReportServer(lambda path: REMOTE_PAGE)
        env["TESSARY_TEST_START_URL"] = f"http://127.0.0.1:{server.port}/?dir={page_dir}"
        env["TESSARY_TEST_FRONTEND_DIR"] = frontend_folders(assets)
        proc = subprocess.Popen([exe], env=env)
        try:
            run(proc, server, home, page_dir)
        finally:
            stop(proc)
            server.stop()
    finish("gui menus")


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
