#!/usr/bin/env python3
"""Window and web view commands on GTK, read back from the X server. Run under xvfb-run with a
screen large enough for a window at scale 2 (3840 x 2160).

  gui_window_commands_test.py <tessary-host-probe> <commands-assets-dir>

scaled:   under GDK_SCALE=2, sizes and positions as the window module hands them on (physical
          pixels) land as given: set_size, set_min_size, set_max_size, set_position and
          set_cursor_position.
rescale:  a scale change made by the desktop (an XSETTINGS manager) reaches the window's
          observer as a resize to the new physical size, then the scale change.
commands: cursor icon, visibility, grab and position; clicks passing through; the window icon
          and background; the web view's size, place and zoom; developer tools switched off; and
          the values GTK cannot show, answered as errors.
"""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_checks import check, finish, geometry, isolated_env, size_becomes, wait_for, xdotool  # noqa: E402
from gui_programs import Probe  # noqa: E402
import xlib  # noqa: E402


def mouse():
    m = re.search(r"x:(-?\d+) y:(-?\d+)", xdotool("getmouselocation"))
    return tuple(map(int, m.groups())) if m else None


class CommandProbe(Probe):
    """The host probe with its window, and window commands written to it."""

    def __init__(self, exe, args, env):
        super().__init__(exe, args, env)
        self.seen = []
        self.window = None

    def wait_line(self, predicate, timeout=60):
        """The first line not yet claimed that matches, waiting for it until the deadline."""
        for i, line in enumerate(self.seen):
            if predicate(line):
                return self.seen.pop(i)
        deadline = time.time() + timeout
        while (line := self.next_line(deadline)) is not None:
            if predicate(line):
                return line
            self.seen.append(line)
        return None

    def forget(self, prefix):
        """Drops the unclaimed lines that start with `prefix`: what comes later is the answer."""
        self.seen = [l for l in self.seen if not l.startswith(prefix)]

    def start(self):
        if not self.wait_line(lambda l: l == "ready"):
            return False
        ids = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^Tessary$").split(), 30)
        self.window = ids[-1] if ids else None
        return self.window is not None

    def send(self, command, value=None, webview=False):
        """Applies a command; answers None when applied, else the error text."""
        name = command
        self.command(("webview " if webview else "") + command + ("" if value is None else " " + value))
        answer = self.wait_line(lambda l: l.startswith(("applied " + name, "refused " + name + " ")), 30)
        if answer is None:
            return "(no answer)"
        return None if answer.startswith("applied") else answer[len("refused " + name + " "):]


def test_scaled(exe, home):
    env = isolated_env(home)
    env["GDK_SCALE"] = "2"
    probe = CommandProbe(exe, ["about:blank"], env)
    try:
        check(probe.start(), "scaled: the probe's window appears")
        if not probe.window:
            return
        w = probe.window
        size = size_becomes(w, (2880, 1800))
        check(size == (2880, 1800), f"scaled: 1440 x 900 logical is 2880 x 1800 physical at scale 2 (got {size})")
        cases = [
            ("set_size", '{"width":2400,"height":1600}', (2400, 1600), "set_size takes physical pixels"),
            ("set_min_size", '{"width":2600,"height":1700}', (2600, 1700),
             "set_min_size grows the window to a physical minimum"),
            ("set_min_size", "null", None, None),
            ("set_max_size", '{"width":2000,"height":1300}', (2000, 1300),
             "set_max_size shrinks the window to a physical maximum"),
        ]
        for command, value, want, what in cases:
            error = probe.send(command, value)
            check(error is None, f"scaled: {command} {value} is applied (got {error})")
            if want:
                got = size_becomes(w, want)
                check(got == want, f"scaled: {what} ({want}, got {got})")
        probe.send("set_position", '{"x":100,"y":60}')
        pos = wait_for(lambda: geometry(w)[0] == (100, 60) and geometry(w)[0])
        check(pos == (100, 60), f"scaled: set_position takes physical pixels (got {geometry(w)[0]})")
        probe.send("set_cursor_position", '{"x":300,"y":200}')
        origin = geometry(w)[0]
        want = (origin[0] + 300, origin[1] + 200)
        got = wait_for(lambda: mouse() == want and mouse())
        check(got == want, f"scaled: set_cursor_position takes physical client pixels ({want}, got {mouse()})")
    finally:
        probe.stop()


def test_rescale(exe, home):
    display = xlib.Display()
    manager = xlib.SettingsManager(display, 1)
    env = isolated_env(home)
    env.pop("GDK_SCALE", None)
    probe = CommandProbe(exe, ["about:blank"], env)
    try:
        check(probe.start(), "rescale: the probe's window appears")
        if not probe.window:
            return
        size_becomes(probe.window, (1440, 900))
        manager.set_scale(2)
        line = probe.wait_line(lambda l: l.startswith(("resized 2880 1800", "scale")), 30)
        check(line == "resized 2880 1800",
              f"rescale: a scale change is reported as a resize to the new physical size first (got {line})")
        line = line if line and line.startswith("scale") else probe.wait_line(lambda l: l.startswith("scale"), 30)
        check(line is not None and line.startswith("scale 2"), f"rescale: then as the scale change (got {line})")
    finally:
        probe.stop()
        display.close()  # the next program must not find this settings manager


def test_commands(exe, assets, home):
    display = xlib.Display()
    env = isolated_env(home)
    env["TESSARY_PROBE_DEVTOOLS"] = "off"
    # The probe serves the page from the asset folder given after the address.
    probe = CommandProbe(exe, ["shell://localhost/index.html", assets], env)
    try:
        check(probe.start(), "commands: the probe's window appears")
        if not probe.window:
            return
        w = probe.window
        size_becomes(w, (1440, 900))
        origin = geometry(w)[0]

        # The pointer, first placed by the command itself.
        error = probe.send("set_cursor_position", '{"x":50,"y":40}')
        want = (origin[0] + 50, origin[1] + 40)
        got = wait_for(lambda: mouse() == want and mouse())
        check(error is None and got == want, f"set_cursor_position warps the pointer ({want}, got {mouse()}, {error})")

        # The engine sets the page's cursor after a pointer move: let it finish before ours.
        check(probe.wait_line(lambda l: l == "report moved", 30) is not None, "the page sees the pointer move")
        before = wait_for(display.cursor_image)
        error = probe.send("set_cursor_icon", '"crosshair"')
        cross = wait_for(lambda: display.cursor_image() != before and display.cursor_image())
        check(error is None and bool(cross), f"set_cursor_icon changes the cursor the server shows ({error})")
        probe.send("set_cursor_visible", "false")
        hidden = wait_for(lambda: (lambda c: c and all(p >> 24 == 0 for p in c[4]) and c)(display.cursor_image()))
        check(bool(hidden), "set_cursor_visible false shows a blank cursor")
        probe.send("set_cursor_visible", "true")
        shown = wait_for(lambda: display.cursor_image() == cross)
        check(bool(shown), "set_cursor_visible true brings the chosen cursor back")
        error = probe.send("set_cursor_icon", '"noSuchCursor"')
        check(error is not None and "Linux" in error, f"an unknown cursor icon is refused, naming the platform ({error})")

        error = probe.send("set_cursor_grab", "true")
        check(error is None, f"set_cursor_grab true is applied ({error})")
        check(display.try_grab_pointer() == xlib.ALREADY_GRABBED, "set_cursor_grab true holds the pointer")
        probe.send("set_cursor_grab", "false")
        check(wait_for(lambda: display.try_grab_pointer() == xlib.GRAB_SUCCESS),
              "set_cursor_grab false lets the pointer go")

        probe.send("set_ignore_cursor_events", "true")
        check(wait_for(lambda: display.input_rectangles(w) == 0, 10) or display.input_rectangles(w) == 0,
              "set_ignore_cursor_events true leaves the window no input area")
        probe.send("set_ignore_cursor_events", "false")
        check(wait_for(lambda: display.input_rectangles(w) > 0, 10), "set_ignore_cursor_events false gives it back")

        red = "[" + ",".join(["255,0,0,255"] * 4) + "]"
        error = probe.send("set_icon", '{"width":2,"height":2,"rgba":' + red + "}")
        icon = wait_for(lambda: display.cardinals(w, "_NET_WM_ICON"))
        check(error is None and icon is not None and icon[:6] == [2, 2] + [0xFFFF0000] * 4,
              f"set_icon sets the window's icon (got {icon and icon[:6]}, {error})")
        check(probe.send("set_icon", '{"width":2,"height":3,"rgba":' + red + "}") is not None,
              "set_icon refuses an image whose bytes do not match its size")

        # The web view's own size and place, seen by the page (its CSS width) and on the screen
        # (the window's red background where the web view no longer covers it).
        check(probe.wait_line(lambda l: l == "report width:1440") is not None, "the page reports its width")
        error = probe.send("set_background_color", "[255,0,0,255]")
        check(error is None, f"set_background_color is applied ({error})")
        probe.forget("report width:")
        error = probe.send("set_webview_size", '{"width":600,"height":400}', webview=True)
        check(error is None and probe.wait_line(lambda l: l == "report width:600", 30) is not None,
              f"set_webview_size gives the page its width ({error})")
        error = probe.send("set_webview_position", '{"x":200,"y":100}', webview=True)
        bare = wait_for(lambda: display.pixel(w, 100, 50) == 0xFF0000, 10)
        check(error is None and bool(bare),
              f"set_webview_position moves the web view; set_background_color shows where it left "
              f"(pixel {display.pixel(w, 100, 50)!r}, {error})")
        check(wait_for(lambda: display.pixel(w, 400, 300) != 0xFF0000, 10), "the web view covers its new place")
        probe.forget("report width:")
        error = probe.send("set_webview_auto_resize", "true", webview=True)
        check(error is None and probe.wait_line(lambda l: l == "report width:1440", 30) is not None,
              f"set_webview_auto_resize true makes the web view fill the window again ({error})")
        check(wait_for(lambda: display.pixel(w, 100, 50) != 0xFF0000, 10), "and cover it")

        # Zoom: the page's CSS width follows the factor, also above 10.
        probe.forget("report width:")
        error = probe.send("set_webview_zoom", "12", webview=True)
        check(error is None and probe.wait_line(lambda l: l == "report width:120", 30) is not None,
              f"set_webview_zoom 12 zooms the page ({error})")
        error = probe.send("internal_toggle_devtools", webview=True)
        check(error is not None and "switched off" in error,
              f"internal_toggle_devtools with the tools switched off is refused ({error})")

        # What GTK cannot show is refused, naming the platform; what every GTK window already is
        # passes.
        image = '{"width":2,"height":2,"rgba":' + red + "}"
        table = [
            ("set_content_protected", "true", False), ("set_content_protected", "false", True),
            ("set_shadow", "false", False), ("set_shadow", "true", False),
            ("set_effects", '{"effects":["blur"]}', False), ("set_effects", "null", True),
            ("set_progress_bar", '{"status":"normal","progress":40}', False),
            ("set_progress_bar", '{"status":"none"}', True), ("set_progress_bar", "null", True),
            ("set_badge_count", "3", False), ("set_badge_count", "null", True),
            ("set_overlay_icon", image, False), ("set_overlay_icon", "null", True),
            ("set_title_bar_style", '"overlay"', False), ("set_title_bar_style", '"visible"', True),
        ]
        for command, value, passes in table:
            error = probe.send(command, value)
            ok = error is None if passes else (error is not None and "Linux" in error)
            check(ok, f"{command} {value}: {'applied' if passes else 'refused naming Linux'} (got {error})")
    finally:
        probe.stop()
        display.close()


def main():
    exe, assets = sys.argv[1], sys.argv[2]
    for name, run in (("scaled", lambda h: test_scaled(exe, h)), ("rescale", lambda h: test_rescale(exe, h)),
                      ("commands", lambda h: test_commands(exe, assets, h))):
        with tempfile.TemporaryDirectory() as home:
            print(f"--- {name}", flush=True)
            run(home)
    finish("gui")


if __name__ == "__main__":
    main()
