#!/usr/bin/env python3
"""The window checks that take other protocol paths on X11 and on Wayland, run on either display.

  gui_display_test.py <x11|wayland> <tessary-host-probe> <display-assets-dir> <tessary-gui-error-app>

x11 runs on the X server it was started under (xvfb-run, 3840 x 2160); wayland starts a headless
weston of that size itself (displays.py). Every fact is read from the program's own reports
(the probe's window reports, the page's sizes), so the same check runs on both:

window:   the first paint, the size and the minimum size, the window's position (read and set on
          X11; refused, naming Wayland, on Wayland), a drag started from a drag region, full screen,
          and a close request held once and then let through.
scaled:   at scale 2 (GDK_SCALE on X11, the output's scale on Wayland): sizes in physical pixels,
          the page's device pixel ratio; a close request that is not held ends the program.
product:  the window module's position queries from the local page, and the page shown when the
          start address cannot be loaded.
"""
import os
import re
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from displays import open_display  # noqa: E402
from error_page_test import PAGE_SCRIPT as ERROR_PAGE_SCRIPT  # noqa: E402
from error_page_test import check_error_page, closed_port  # noqa: E402
from gui_checks import check, finish, geometry, isolated_env, skip, stop, xdotool  # noqa: E402
from gui_programs import ReportServer, ShellApp  # noqa: E402
from gui_window_commands_test import CommandProbe  # noqa: E402

LOGICAL = (1440, 900)
MINIMUM = (960, 640)
SCREEN = (3840, 2160)


def not_on(display, what, reason):
    """An assertion that cannot be made on this display, said with its reason (not a skip: the
    display cannot tell the fact, whatever is installed)."""
    print(f"n/a  ({display.kind}) {what}: {reason}", flush=True)


def page_size(probe, kind, timeout=30):
    """The (css width, css height, screen width, screen height, dpr) of the page's next `kind`
    report, or None."""
    line = probe.wait_line(lambda l: l.startswith(f"report {kind} "), timeout)
    m = line and re.match(r"report \w+ (\d+) (\d+) screen (\d+) (\d+) dpr ([\d.]+)", line)
    return (int(m[1]), int(m[2]), int(m[3]), int(m[4]), float(m[5])) if m else None


def page_size_becomes(probe, want, timeout=30):
    """Waits for a "size" report of the page's CSS size `want`; the last size seen."""
    deadline = time.time() + timeout
    got = None
    while time.time() < deadline:
        got = page_size(probe, "size", max(0.1, deadline - time.time()))
        if got and got[:2] == want:
            return got[:2]
    return got and got[:2]


def start_probe(exe, assets, display, home, **extra):
    env = display.env(isolated_env(home))
    env.update(extra)
    probe = CommandProbe(exe, ["shell://localhost/index.html", assets], env)
    ready = probe.wait_line(lambda l: l == "ready", 60)
    check(ready is not None, f"{display.kind}: the probe's window is made")
    return probe if ready else None


def check_positions(probe, display):
    """X11 reads and sets the window's place; Wayland refuses both, naming itself."""
    where = display.kind
    if display.kind == "x11":
        probe.forget("moved")
        error = probe.send("set_position", '{"x":100,"y":60}')
        moved = probe.wait_line(lambda l: l == "moved 100 60", 20)
        check(error is None and moved is not None, f"{where}: set_position moves the window ({error})")
        probe.command("outer_position")
        line = probe.wait_line(lambda l: l.startswith("position outer_position"), 20)
        check(line == "position outer_position 100 60", f"{where}: outer_position reads the place (got {line})")
        return
    for command, value in (("outer_position", None), ("inner_position", None), ("set_position", '{"x":100,"y":60}'),
                           ("center", None), ("set_cursor_position", '{"x":5,"y":5}')):
        error = probe.send(command, value)
        check(error is not None and "Wayland" in error and command in error,
              f"{where}: {command} is refused, naming Wayland, never answered with a made-up place (got {error})")
    check(not any(l.startswith("moved") for l in probe.seen),
          f"{where}: no move is reported, as none was seen ({[l for l in probe.seen if l.startswith('moved')]})")


def check_drag(probe, display):
    """A drag region's press becomes start_dragging while the button is held: on X11 the window
    manager then moves the window with the pointer."""
    where = display.kind
    if display.kind != "x11":
        error = probe.send("start_dragging")
        check(error is None, f"{where}: start_dragging, a drag region's press, is carried out ({error})")
        not_on(display, "the window follows the pointer while dragged",
               "headless weston has no pointer to press a button with and move")
        return
    window = (xdotool("search", "--onlyvisible", "--name", "^Tessary$").split() or [None])[-1]
    check(window is not None, f"{where}: the window is found")
    if window is None:
        return
    probe.command("outer_position")
    line = probe.wait_line(lambda l: l.startswith("position outer_position"), 20) or ""
    x, y = map(int, line.split()[2:4]) if line else (0, 0)
    # Screen coordinates: the window moves under the pointer.
    (wx, wy), _ = geometry(window)
    xdotool("mousemove", str(wx + 300), str(wy + 200))
    xdotool("mousedown", "1")
    probe.forget("moved")
    error = probe.send("start_dragging")

    def followed(line):  # the window manager may hold a move back by a few pixels at an edge
        m = re.match(r"moved (-?\d+) (-?\d+)$", line)
        return bool(m) and int(m[1]) - x >= 140 and int(m[2]) - y >= 80

    # The pointer goes on moving while the button is held until the window (as the X server
    # has it) has followed: the window manager starts the move a little after the request.
    deadline = time.time() + 20
    step = 0
    while time.time() < deadline:
        step = min(step + 1, 5)
        jitter = int(time.time() * 10) % 2
        xdotool("mousemove", str(wx + 30 * step + 300 + jitter), str(wy + 200 + 20 * step))
        if (geometry(window)[0] or (wx, wy))[0] - wx >= 140:
            break
    xdotool("mouseup", "1")
    # The window manager tells the window its new place when the move ends.
    moved = probe.wait_line(followed, 20)
    check(error is None and moved is not None,
          f"{where}: start_dragging with the button held moves the window with the pointer by about 150, 100 "
          f"from {x}, {y} (got {moved}; {error})")


def test_window(exe, assets, display_kind):
    with tempfile.TemporaryDirectory() as home, \
            open_display(display_kind, *SCREEN, scale=1, window_manager=True) as display:
        if display.missing:
            return skip(f"{display_kind}: window", display.missing)
        where = display.kind
        probe = start_probe(exe, assets, display, home, TESSARY_PROBE_HOLD_CLOSE="1")
        if not probe:
            return
        try:
            painted = page_size(probe, "painted", 60)
            check(painted is not None, f"{where}: the page paints its first frame (got {painted})")
            check(painted is not None and painted[:2] == LOGICAL,
                  f"{where}: the page has the window's {LOGICAL} CSS pixels (got {painted})")
            resized = probe.wait_line(lambda l: l == "resized 1440 900", 20)
            check(resized is not None, f"{where}: the window reports its size, 1440 x 900 at scale 1")

            check_positions(probe, display)

            # Below the minimum the window stays at the minimum.
            error = probe.send("set_size", '{"width":500,"height":300}')
            got = page_size_becomes(probe, MINIMUM)
            check(error is None and got == MINIMUM, f"{where}: a smaller size is held at the {MINIMUM} minimum (got {got}, {error})")

            check_drag(probe, display)

            error = probe.send("set_fullscreen", "true")
            full = page_size_becomes(probe, (SCREEN[0], SCREEN[1]))
            check(error is None and full == SCREEN, f"{where}: set_fullscreen true fills the screen (got {full}, {error})")
            error = probe.send("set_fullscreen", "false")
            back = page_size_becomes(probe, MINIMUM)
            check(error is None and back == MINIMUM, f"{where}: set_fullscreen false gives the size back (got {back}, {error})")

            # A close request held once (as by a page listening for it), then let through.
            probe.send("close-request")
            held = probe.wait_line(lambda l: l == "close held", 20)
            check(held is not None, f"{where}: the close request reaches the shell, which holds it")
            check(probe.send("set_title", '"still open"') is None and probe.proc.poll() is None,
                  f"{where}: the held window stays open")
            probe.send("close-request")
            gone = probe.wait_line(lambda l: l == "destroyed", 20)
            status = probe.proc.wait(timeout=20) if gone else None
            check(gone is not None and status == 0, f"{where}: the next close request closes it, status 0 (got {status})")
        finally:
            probe.stop()


def test_scaled(exe, assets, display_kind):
    with tempfile.TemporaryDirectory() as home, open_display(display_kind, *SCREEN, scale=2) as display:
        if display.missing:
            return skip(f"{display_kind}: scaled", display.missing)
        where = f"{display.kind} scale 2"
        probe = start_probe(exe, assets, display, home)
        if not probe:
            return
        try:
            painted = page_size(probe, "painted", 60)
            check(painted is not None and painted[:2] == LOGICAL and painted[4] == 2,
                  f"{where}: the page paints at {LOGICAL} CSS pixels and device pixel ratio 2 (got {painted})")
            resized = probe.wait_line(lambda l: l == "resized 2880 1800", 20)
            check(resized is not None, f"{where}: the window reports 2880 x 1800 physical pixels")
            error = probe.send("set_size", '{"width":2400,"height":1600}')
            got = page_size_becomes(probe, (1200, 800))
            check(error is None and got == (1200, 800), f"{where}: set_size takes physical pixels (got {got}, {error})")
            probe.send("close-request")
            gone = probe.wait_line(lambda l: l == "destroyed", 20)
            status = probe.proc.wait(timeout=20) if gone else None
            check(gone is not None and status == 0, f"{where}: a close request nobody holds closes the window, status 0 (got {status})")
        finally:
            probe.stop()


# Added to every top document of the product: the window module's position queries from the
# local page (granted to it by default).
POSITION_SCRIPT = """(function () {
  if (window.top !== window || location.protocol !== 'shell:') return;
  addEventListener('load', async function () {
    var I = window.__SHELL_INTERNALS__, r = {};
    for (var q of ['outer_position', 'inner_position', 'current_monitor', 'inner_size']) {
      r[q] = await I.invoke('plugin:window|' + q).then(function (v) { return { ok: v }; },
                                                      function (e) { return { err: String(e) }; });
    }
    fetch('http://127.0.0.1:%(port)d/report/positions', { method: 'POST', body: JSON.stringify(r) });
  });
})();
"""


def test_product(exe, display_kind):
    reports = ReportServer(lambda path: None)
    with tempfile.TemporaryDirectory() as home, open_display(display_kind, *SCREEN, scale=1) as display:
        if display.missing:
            return skip(f"{display_kind}: product", display.missing)
        where = display.kind
        script = os.path.join(home, "page.js")
        with open(script, "w") as f:
            f.write((POSITION_SCRIPT + ERROR_PAGE_SCRIPT) % {"port": reports.port})

        app = ShellApp(exe, home, script, "shell://localhost/", display=display)
        try:
            r = reports.wait("positions", app.proc)
            check(r is not None, f"{where}: the local page reports the position queries")
            r = r or {}
            check("ok" in r.get("inner_size", {}), f"{where}: inner_size is answered (got {r.get('inner_size')})")
            for query in ("outer_position", "inner_position", "current_monitor"):
                got = r.get(query, {})
                if display.kind == "x11":
                    check("ok" in got and got["ok"] is not None, f"{where}: {query} is answered (got {got})")
                else:
                    check("Wayland" in got.get("err", ""),
                          f"{where}: {query} answers an error naming Wayland, not a made-up place (got {got})")
        finally:
            stop(app.proc)

        port = closed_port()
        address = f"http://127.0.0.1:{port}/"
        app = ShellApp(exe, os.path.join(home, "second"), script, address, display=display)
        try:
            page = reports.wait("error-page", app.proc)
            check_error_page(page, f"{where}: closed port", address, "connection refused", dark=False)
        finally:
            stop(app.proc)
    reports.stop()


def main():
    kind, probe, assets, app = sys.argv[1:5]
    for name, run in (("window", lambda: test_window(probe, assets, kind)),
                      ("scaled", lambda: test_scaled(probe, assets, kind)),
                      ("product", lambda: test_product(app, kind))):
        print(f"--- {kind}: {name}", flush=True)
        run()
    finish(f"gui {kind}")


if __name__ == "__main__":
    main()
