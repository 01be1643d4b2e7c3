#!/usr/bin/env python3
"""What a page lives through while its window is hidden, per backgroundThrottling, in WebKitGTK.

  gui_throttle_test.py <tessary-host-probe> <throttle-assets-dir>

For each setting the probe opens a window on the page in <throttle-assets-dir>, the test hides
the window (a window command on the probe's standard input), waits until the page is told it is
hidden, leaves it hidden for a few seconds and shows it again. The page reports how often its
20 ms interval ran meanwhile. "disabled" must keep it at about its own pace; no setting,
"throttle" and "suspend" (WebKitGTK has no call that suspends a page) leave WebKit's own
hidden-page behaviour, which slows it to a few runs a second but does not stop it. The bounds are several times wider than what the engine does here, so a loaded machine cannot push
one case into the other: load only slows a page, and the slowed case has an upper bound.

Not shown by the page, only read back from the web view's settings: that CSS animations are no
longer suspended. A hidden page draws no frames, so its animations' time stands still while it is
hidden whatever the setting, and catches up with the clock once it is shown again in every case.
Minimizing is measured the same way under twm, started on the test's X server; without it no
window manager iconifies the window, WebKit is never told, and that part is reported as skipped.
"""
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_checks import check, failures, isolated_env  # noqa: E402

HIDDEN_SECONDS = 3.0  # the measured interval; everything else waits on events
FULL_RATE = 15.0  # interval runs a second that only an unthrottled page reaches (its own pace: 50)
THROTTLED_RATE = 8.0  # at most, for a throttled page (WebKit here: about 3)
FEATURES = ("HiddenPageDOMTimerThrottling", "HiddenPageCSSAnimationSuspension")


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout.strip()


def window_shown():
    return bool(xdotool("search", "--onlyvisible", "--name", "^Tessary$"))


def wait_for(predicate, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Probe:
    """The host probe on the test page, with its output lines collected as they come."""

    def __init__(self, exe, assets, setting, home):
        env = isolated_env(home)
        if setting is not None:
            env["TESSARY_PROBE_THROTTLING"] = setting
        self.proc = subprocess.Popen([exe, "shell://localhost/index.html", assets], env=env, text=True,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(l.strip()) for l in self.proc.stdout],
                         daemon=True).start()
        self.features = {}

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def report(self, key, timeout=30):
        """The next report of the page that has `key`, or None; notes feature lines on the way."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.time()))
            except queue.Empty:
                break
            if line.startswith("feature "):
                parts = line.split()
                if len(parts) == 3:
                    self.features[parts[1]] = parts[2] == "1"
            elif line.startswith("report "):
                body = json.loads(line[len("report "):])
                if key in body:
                    return body
        return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def away_and_back(probe, name, away, back):
    """Sends the window away (unless it already went), waits for the page to be hidden, measures,
    brings it back."""
    if away:
        probe.command(away)
    hidden = probe.report("visibility", timeout=20)
    if hidden is None:
        return None
    check(wait_for(lambda: not window_shown(), 10), f"{name}: the window is off screen")
    check(hidden.get("visibility") == "hidden" and hidden.get("hidden") is True,
          f"{name}: the page becomes document.hidden (got {hidden})")
    time.sleep(HIDDEN_SECONDS)
    probe.command(back)
    shown = probe.report("visibility", timeout=30)
    check(shown is not None and shown.get("visibility") == "visible" and shown.get("hidden") is False,
          f"{name}: the page is visible again when the window is back (got {shown})")
    if shown:
        check(shown.get("changes") == hidden.get("changes", 0) + 1,
              f"{name}: one visibilitychange each way (got {hidden.get('changes')}, then {shown.get('changes')})")
    return shown


def check_pace(name, shown, unthrottled):
    seconds = shown.get("secondsAway") or 0
    ticks = shown.get("ticksAway") or 0
    rate = ticks / seconds if seconds > 0 else 0
    print(f"     {name}: {ticks} interval runs in {seconds:.2f} s hidden ({rate:.1f}/s)", flush=True)
    check(seconds >= HIDDEN_SECONDS * 0.9, f"{name}: the page was hidden for the measured time ({seconds:.2f} s)")
    if unthrottled:
        check(rate >= FULL_RATE, f"{name}: the hidden page's interval keeps its pace (>= {FULL_RATE}/s, got {rate:.1f})")
    else:
        check(1 <= ticks and rate <= THROTTLED_RATE,
              f"{name}: the hidden page's interval is slowed, not stopped "
              f"(1 run to {THROTTLED_RATE}/s, got {ticks} runs, {rate:.1f}/s)")


def run_case(exe, assets, setting):
    name = f'backgroundThrottling {json.dumps(setting) if setting else "unset"}'
    unthrottled = setting == "disabled"
    with tempfile.TemporaryDirectory() as home:
        probe = Probe(exe, assets, setting, home)
        try:
            ready = probe.report("ready", timeout=60)
            check(ready is not None and ready.get("hidden") is False, f"{name}: the page loads, visible (got {ready})")
            if ready is None:
                return
            for feature in FEATURES:
                check(probe.features.get(feature) is (not unthrottled),
                      f"{name}: the web view's settings have {feature} {'off' if unthrottled else 'on'} "
                      f"(got {probe.features.get(feature)})")

            shown = away_and_back(probe, f"{name}, hidden", "hide", "show")
            check(shown is not None, f"{name}, hidden: the page is told its window is hidden")
            if shown:
                check(wait_for(window_shown, 20), f"{name}: the window is on screen again")
                check_pace(f"{name}, hidden", shown, unthrottled)

            try_minimized(probe, name, unthrottled)
        finally:
            probe.stop()


def try_minimized(probe, name, unthrottled):
    probe.command("minimize")
    # A window manager unmaps an iconified window; without one the request goes unanswered.
    if wait_for(lambda: not window_shown(), 5):
        shown = away_and_back(probe, f"{name}, minimized", None, "unminimize")
        check(shown is not None, f"{name}, minimized: the page is told its window is minimized")
        if shown:
            check(wait_for(window_shown, 20), f"{name}: the window is on screen again after minimized")
            check_pace(f"{name}, minimized", shown, unthrottled)
    else:
        print(f"skip {name}, minimized: no window manager iconified the window (twm is not installed?), "
              "so WebKit is never told; the minimized case is not shown here", flush=True)


def start_window_manager(folder):
    """twm on the test's X server, placing windows by itself, or None when it is not installed."""
    twm = shutil.which("twm")
    if not twm:
        return None
    rc = os.path.join(folder, "twmrc")
    with open(rc, "w") as out:
        out.write('RandomPlacement\nUsePPosition "on"\n')
    # A window mapped while twm starts is adopted by it, so nothing waits for it here.
    return subprocess.Popen([twm, "-f", rc], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    exe, assets = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        manager = start_window_manager(folder)
        try:
            for setting in (None, "throttle", "suspend", "disabled"):
                run_case(exe, assets, setting)
        finally:
            if manager:
                manager.kill()
                manager.wait()
    print("gui throttling: failures: " + ", ".join(failures) if failures else "gui throttling: all checks passed",
          flush=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
