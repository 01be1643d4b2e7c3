"""The display a GUI check runs its program on: the X server it was started under (xvfb-run), or a
headless Wayland compositor (Debian's weston) that this module starts and stops.

    with open_display("wayland", width=1920, height=1080, scale=2) as display:
        env = display.env(isolated_env(home))  # the program then runs on that display

A missing weston or openbox is a skip (`display.missing` names it), a failure under CI=true, where
tools/deps.sh installs it.
"""
import os
import shutil
import subprocess
import tempfile

from gui_checks import wait_for

KINDS = ("x11", "wayland")


class X11:
    """The X server this program runs under; with `window_manager`, openbox manages its windows
    (full screen and moves asked for by a client are carried out by a window manager)."""

    kind = "x11"
    missing = None

    def __init__(self, scale, window_manager=False, timeout=30):
        self.scale, self.window_manager, self.timeout = scale, window_manager, timeout
        self.wm = None

    def env(self, env):
        env = dict(env)
        env["GDK_BACKEND"] = "x11"
        env.pop("WAYLAND_DISPLAY", None)
        env["GDK_SCALE"] = str(self.scale)
        return env

    def __enter__(self):
        if not os.environ.get("DISPLAY"):
            self.missing = "no X server (run under xvfb-run)"
        elif self.window_manager:
            self.start_window_manager()
        return self

    def start_window_manager(self):
        openbox = shutil.which("openbox")
        if not openbox:
            self.missing = "openbox is not installed"
            return
        import xlib
        display = xlib.Display()
        try:
            self.wm = subprocess.Popen([openbox, "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # The window manager announces itself on the root window once it manages the screen.
            if not wait_for(lambda: display.cardinals(display.root, "_NET_SUPPORTING_WM_CHECK"),
                            self.timeout, 0.05):
                self.missing = f"openbox did not start within {self.timeout} s"
        finally:
            display.close()

    def __exit__(self, *exc):
        if self.wm and self.wm.poll() is None:
            self.wm.terminate()
            self.wm.wait(timeout=10)
        return False


class Weston:
    """A headless weston on a socket of its own, in a runtime folder of its own."""

    kind = "wayland"

    def __init__(self, width, height, scale, timeout=30):
        self.width, self.height, self.scale, self.timeout = width, height, scale, timeout
        self.proc = None
        self.missing = None
        self.runtime = None
        self.socket = f"tessary-test-{os.getpid()}-{scale}"

    def __enter__(self):
        weston = shutil.which("weston")
        if not weston:
            self.missing = "weston is not installed"
            return self
        self.runtime = tempfile.mkdtemp(prefix="tessary-wayland-")
        os.chmod(self.runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("WAYLAND_DISPLAY", None)
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+")
        self.proc = subprocess.Popen(
            [weston, "--backend=headless-backend.so", f"--socket={self.socket}", "--idle-time=0",
             f"--width={self.width}", f"--height={self.height}", f"--scale={self.scale}", "--no-config"],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        path = os.path.join(self.runtime, self.socket)
        # Weston opens its socket once it serves clients; an early exit ends the wait too.
        wait_for(lambda: os.path.exists(path) or self.proc.poll() is not None, self.timeout, 0.05)
        if not os.path.exists(path):
            self.log.seek(0)
            self.missing = f"weston did not open its socket within {self.timeout} s: {self.log.read()[-500:]}"
        return self

    def env(self, env):
        env = dict(env)
        env.update(GDK_BACKEND="wayland", WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.runtime)
        env.pop("DISPLAY", None)  # nothing may fall back to the X server
        env.pop("GDK_SCALE", None)  # the compositor's output scale is the scale
        return env

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.runtime:
            self.log.close()
            shutil.rmtree(self.runtime, ignore_errors=True)
        return False


def open_display(kind, width=1920, height=1080, scale=1, window_manager=False):
    """A context manager for the display `kind` ("x11": the running X server, whose size is set
    by whoever started it, GDK_SCALE giving the scale, openbox managing it with `window_manager`;
    "wayland": a new headless weston of that size, in physical pixels, and output scale, whose
    shell manages its windows)."""
    if kind == "wayland":
        return Weston(width, height, scale)
    if kind == "x11":
        return X11(scale, window_manager)
    raise ValueError(f"unknown display {kind}")
