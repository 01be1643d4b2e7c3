#!/usr/bin/env python3
"""The shell's failed-load and failure pages as assistive technology finds them: the
accessibility tree WebKitGTK exposes over AT-SPI, under Xvfb.

  failure_page_a11y_test.py <tessary-gui-error-app>

It runs itself in a D-Bus session of its own (dbus-run-session) with the accessibility bus
started (at-spi-bus-launcher). For each page the tree must hold a push button named "Retry" and
the page's message (its heading and what went wrong), and Tab from the keyboard must reach the
button (its FOCUSED state, read from AT-SPI).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_checks import check, finish, skip, stop, wait_for, xdotool  # noqa: E402

SESSION_MARK = "TESSARY_A11Y_SESSION"
LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


def in_own_session():
    """Runs this script again inside a new D-Bus session unless it already is; None when
    dbus-run-session is missing, else the exit status to end with."""
    if os.environ.get(SESSION_MARK) == "1":
        return False
    runner = shutil.which("dbus-run-session")
    if not runner:
        return None
    env = dict(os.environ, **{SESSION_MARK: "1"})
    for name in ("NO_AT_BRIDGE", "GTK_A11Y"):  # either may switch the tree off
        env.pop(name, None)
    return subprocess.run([runner, "--", sys.executable, *sys.argv], env=env).returncode


def start_accessibility_bus():
    """Starts the accessibility bus and switches accessibility on, as a screen reader does;
    the launcher's process, or None with the reason."""
    launcher = next((p for p in LAUNCHERS if os.path.exists(p)), None)
    if not launcher:
        return None, "at-spi-bus-launcher is not installed (Debian's at-spi2-core)"
    proc = subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def switched_on():
        done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                               "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                               "org.a11y.Status", "IsEnabled", "<true>"], capture_output=True, timeout=10)
        address = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                  "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                                 capture_output=True, text=True, timeout=10)
        return done.returncode == 0 and "unix:" in address.stdout
    if not wait_for(switched_on, 30, 0.2):
        stop(proc)
        return None, "the accessibility bus did not come up within 30 s"
    return proc, None


def walk(node, depth=0):
    """Every node of the tree under `node` (children that vanish meanwhile are passed over)."""
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def app_nodes(pyatspi, pid):
    """The accessible nodes of the program and its web processes (WebKit exposes the page from
    the web process, plugged into the program's tree)."""
    desktop = pyatspi.Registry.getDesktop(0)
    nodes = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            owner = app.get_process_id()
        except Exception:
            continue
        if owner == pid or parent_chain_has(owner, pid):
            nodes.extend(walk(app))
    return nodes


def parent_chain_has(pid, ancestor):
    while pid > 1:
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            return False
        pid = int(stat[stat.rindex(")") + 2:].split()[1])
        if pid == ancestor:
            return True
    return False


def text_of(pyatspi, node):
    parts = []
    try:
        parts.append(node.name or "")
    except Exception:
        pass
    try:
        text = node.queryText()
        parts.append(text.getText(0, -1))
    except Exception:
        pass
    return " ".join(p for p in parts if p)


class Tree:
    """What the tree shows of a page: its Retry push button and its texts."""

    def __init__(self, pyatspi, pid):
        self.pyatspi, self.pid = pyatspi, pid

    def retry_button(self):
        for node in app_nodes(self.pyatspi, self.pid):
            try:
                if node.getRole() == self.pyatspi.ROLE_PUSH_BUTTON and node.name == "Retry":
                    return node
            except Exception:
                continue
        return None

    def texts(self):
        return [text_of(self.pyatspi, n) for n in app_nodes(self.pyatspi, self.pid)]

    def headings(self):
        found = []
        for node in app_nodes(self.pyatspi, self.pid):
            try:
                if node.getRole() == self.pyatspi.ROLE_HEADING:
                    found.append(text_of(self.pyatspi, node))
            except Exception:
                continue
        return found

    def focused(self, node):
        try:
            return node.getState().contains(self.pyatspi.STATE_FOCUSED)
        except Exception:
            return False


def check_page(tree, app, where, heading, message):
    """The page's tree: a push button named Retry, its heading as a heading, its message; Tab
    reaches the button."""
    button = wait_for(tree.retry_button, 60, 0.5)
    check(button is not None, f"{where}: the tree shows a push button named \"Retry\"")
    headings = wait_for(lambda: [h for h in tree.headings() if heading in h], 20, 0.5)
    check(bool(headings), f"{where}: the tree shows the heading {heading!r} (headings: {tree.headings()})")
    texts = " | ".join(tree.texts())
    check(message in texts, f"{where}: the tree shows the message {message!r}")
    if button is None or app.window is None:
        return
    # Tab moves the keyboard through the page and around the window: from wherever it is now,
    # Tab presses first leave the button, then come back to it.
    xdotool("windowfocus", "--sync", app.window)
    left = False
    reached = False
    for _ in range(8):
        xdotool("key", "--window", app.window, "Tab")
        if not left:
            left = wait_for(lambda: not tree.focused(button), 2, 0.1)
            continue
        reached = wait_for(lambda: tree.focused(button), 2, 0.1)
        if reached:
            break
    check(left and reached, f"{where}: Tab reaches the Retry button (the button's FOCUSED state; left {left}, reached {reached})")


def test_load_error_page(pyatspi, exe, home):
    from error_page_test import PAGE_SCRIPT, closed_port
    from gui_programs import ReportServer, ShellApp
    reports = ReportServer(lambda path: None)
    script = os.path.join(home, "page.js")
    with open(script, "w") as f:
        f.write(PAGE_SCRIPT % {"port": reports.port})
    address = f"http://127.0.0.1:{closed_port()}/"
    app = ShellApp(exe, home, script, address, DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"])
    try:
        page = reports.wait("error-page", app.proc)
        check(page is not None, "failed load: the load error page is shown")
        if page:
            check_page(Tree(pyatspi, app.proc.pid), app, "failed load", "The server refused the connection",
                       "Reason: connection refused")
    finally:
        stop(app.proc)
        reports.stop()


def test_failure_page(pyatspi, exe, home):
    from recovery_test import PAGE_SCRIPT, START, App, ModeServer
    modes = ModeServer()
    script = os.path.join(home, "page.js")
    with open(script, "w") as f:
        f.write(PAGE_SCRIPT % {"port": modes.port})
    app = App(exe, home, script, START, DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"])
    try:
        check(app.wait("loaded") is not None, "failure page: the local page loads")
        for n in range(1, 5):  # the fourth failure within a minute is past the bound
            if not app.kill_web_process(f"failure page: kill {n}"):
                return
            if n < 4:
                app.wait("loaded")
        page = app.wait("failure-page")
        check(page is not None, "failure page: the shell's failure page is shown")
        if page:
            check_page(Tree(pyatspi, app.proc.pid), app, "failure page", "This window stopped working",
                       "ended unexpectedly")
    finally:
        stop(app.proc)
        modes.stop()


def main():
    status = in_own_session()
    if status is None:
        skip("failure pages over AT-SPI", "dbus-run-session is not installed (Debian's dbus)")
        finish("gui a11y")
    if status is not False:
        sys.exit(status)
    try:
        import pyatspi
    except ImportError:
        skip("failure pages over AT-SPI", "pyatspi is not installed (Debian's python3-pyatspi)")
        finish("gui a11y")
    bus, reason = start_accessibility_bus()
    if bus is None:
        skip("failure pages over AT-SPI", reason)
        finish("gui a11y")
    try:
        for name, run in (("load error page", test_load_error_page), ("failure page", test_failure_page)):
            print(f"--- {name}", flush=True)
            with tempfile.TemporaryDirectory() as home:
                run(pyatspi, sys.argv[1], home)
    finally:
        stop(bus)
    finish("gui a11y")


if __name__ == "__main__":
    main()
