#!/usr/bin/env python3
"""What a page lives through while its window is hidden, per backgroundThrottling, in WebKitGTK.

  gui_throttle_test.py <tessary-host-probe> <throttle-assets-dir>

For each setting the probe opens a window on the page in <throttle-assets-dir>, the test hides
the window (a window command on the probe's standard input), waits until the page is told it is
hidden, leaves it hidden for a few seconds and shows it again. The page reports how often its
20 ms interval ran meanwhile. "disabled" must keep it at about its own pace; no setting,
"throttle" and "suspend" (WebKitGTK has no call that suspends a page) leave WebKit's own
hidden-page behaviour, which slows it to a few runs a second but does not stop it. Rates are
shares of the page's own pace measured while it was shown, in the same run, so a slow or loaded
machine moves the baseline with them; the bounds are several times wider than what the engine does.

Not shown by the page, only read back from the web view's settings: that CSS animations are no
longer suspended. A hidden page draws no frames, so its animations' time stands still while it is
hidden whatever the setting, and catches up with the clock once it is shown again in every case.
Minimizing is measured the same way under twm, started on the test's X server; without it no
window manager iconifies the window and WebKit is never told: that part is reported as skipped
(a failure under CI=true, where twm is installed). With twm running, a window that stays mapped
is a failure.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_checks import check, finish, isolated_env, skip, wait_for, xdotool  # noqa: E402
from gui_programs import Probe  # noqa: E402

HIDDEN_SECONDS = 3.0  # each measured interval (shown, then hidden); everything else waits on events
# Shares of the page's pace while shown (its own pace: 50 runs a second).
FULL_SHARE = 0.5  # at least, for an unthrottled hidden page (WebKit here: about 1)
THROTTLED_SHARE = 0.2  # at most, for a throttled one (WebKit here: about 0.06)
FEATURES = ("HiddenPageDOMTimerThrottling", "HiddenPageCSSAnimationSuspension")


def window_shown():
    return bool(xdotool("search", "--onlyvisible", "--name", "^Tessary$"))


class ThrottleProbe(Probe):
    """The host probe on the test page, with the web view's feature settings noted as it prints
    them."""

    def __init__(self, exe, assets, setting, home):
        env = isolated_env(home)
        if setting is not None:
            env["TESSARY_PROBE_THROTTLING"] = setting
        super().__init__(exe, ["shell://localhost/index.html", assets], env)
        self.features = {}

    def report(self, key, timeout=30):
        """The next report of the page that has `key`, or None; notes feature lines on the way."""
        deadline = time.time() + timeout
        while (line := self.next_line(deadline)) is not None:
            if line.startswith("feature "):
                parts = line.split()
                if len(parts) == 3:
                    self.features[parts[1]] = parts[2] == "1"
            elif line.startswith("report "):
                body = json.loads(line[len("report "):])
                if key in body:
                    return body
        return None


def away_and_back(probe, name, away, back):
    """Sends the window away (unless it already went), waits for the page to be hidden, measures,
    brings it back. Answers the reports of going (hidden) and of coming back (shown)."""
    if away:
        probe.command(away)
    hidden = probe.report("visibility", timeout=20)
    if hidden is None:
        return None, None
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
    return hidden, shown


def shown_pace(hidden):
    """The page's interval runs a second while it was shown, before it first went away."""
    seconds = hidden.get("secondsBefore") or 0
    return (hidden.get("ticksBefore") or 0) / seconds if seconds > 0 else 0


def check_pace(name, shown, unthrottled, baseline):
    seconds = shown.get("secondsAway") or 0
    ticks = shown.get("ticksAway") or 0
    rate = ticks / seconds if seconds > 0 else 0
    share = rate / baseline if baseline > 0 else 0
    print(f"     {name}: {ticks} interval runs in {seconds:.2f} s hidden ({rate:.1f}/s, "
          f"{share:.2f} of the {baseline:.1f}/s shown)", flush=True)
    check(baseline > 0, f"{name}: the page's interval ran while it was shown ({baseline:.1f}/s)")
    check(seconds >= HIDDEN_SECONDS * 0.9, f"{name}: the page was hidden for the measured time ({seconds:.2f} s)")
    if unthrottled:
        check(share >= FULL_SHARE,
              f"{name}: the hidden page's interval keeps its pace (>= {FULL_SHARE} of shown, got {share:.2f})")
    else:
        check(1 <= ticks and share <= THROTTLED_SHARE,
              f"{name}: the hidden page's interval is slowed, not stopped "
              f"(1 run to {THROTTLED_SHARE} of shown, got {ticks} runs, {share:.2f})")


def run_case(exe, assets, setting, window_manager):
    name = f'backgroundThrottling {json.dumps(setting) if setting else "unset"}'
    unthrottled = setting == "disabled"
    with tempfile.TemporaryDirectory() as home:
        probe = ThrottleProbe(exe, assets, setting, home)
        try:
            ready = probe.report("ready", timeout=60)
            check(ready is not None and ready.get("hidden") is False, f"{name}: the page loads, visible (got {ready})")
            if ready is None:
                return
            for feature in FEATURES:
                check(probe.features.get(feature) is (not unthrottled),
                      f"{name}: the web view's settings have {feature} {'off' if unthrottled else 'on'} "
                      f"(got {probe.features.get(feature)})")

            # The baseline: the page's own pace while shown, measured over the same length of time.
            time.sleep(HIDDEN_SECONDS)
            hidden, shown = away_and_back(probe, f"{name}, hidden", "hide", "show")
            check(shown is not None, f"{name}, hidden: the page is told its window is hidden")
            if shown:
                check(wait_for(window_shown, 20), f"{name}: the window is on screen again")
                check_pace(f"{name}, hidden", shown, unthrottled, shown_pace(hidden))
                try_minimized(probe, name, unthrottled, window_manager, shown_pace(hidden))
        finally:
            probe.stop()


def try_minimized(probe, name, unthrottled, window_manager, baseline):
    if window_manager is None:
        # Without a window manager nothing iconifies the window, so WebKit is never told.
        skip(f"{name}, minimized", "twm missing, the window manager that iconifies the window (Debian package twm)")
        return
    probe.command("minimize")
    unmapped = wait_for(lambda: not window_shown(), 10)
    check(unmapped, f"{name}, minimized: twm takes the window off screen")
    if not unmapped:
        return
    _, shown = away_and_back(probe, f"{name}, minimized", None, "unminimize")
    check(shown is not None, f"{name}, minimized: the page is told its window is minimized")
    if shown:
        check(wait_for(window_shown, 20), f"{name}: the window is on screen again after minimized")
        check_pace(f"{name}, minimized", shown, unthrottled, baseline)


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
                run_case(exe, assets, setting, manager)
        finally:
            if manager:
                manager.kill()
                manager.wait()
    finish("gui throttling")


if __name__ == "__main__":
    main()
