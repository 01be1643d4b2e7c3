"""What every GUI test script shares: the check log, a private home for the program, and the
X helpers (xdotool, finding a window and reading its geometry, waiting with a deadline, closing
it)."""
import os
import re
import subprocess
import sys
import time

# Every failed check, in order; a script exits non-zero when this is not empty.
failures = []
# Parts that could not run here, with the reason; under CI=true each is a failure instead.
skips = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def skip(what, reason):
    """A part that cannot run on this machine. CI installs every tool the suites need (tools/deps.sh),
    so there the same part fails and names the missing tool."""
    if os.environ.get("CI") == "true":
        check(False, f"{what}: {reason}")
    else:
        print(f"skip {what}: {reason}", flush=True)
        skips.append(what)


def finish(suite):
    """Prints the outcome and exits: 1 on a failure, 77 (skipped, for ctest) when a part could
    not run, 0 otherwise."""
    if failures:
        print(f"{suite}: failures: " + ", ".join(failures), flush=True)
        sys.exit(1)
    if skips:
        print(f"{suite}: all checks that ran passed; skipped: " + ", ".join(skips), flush=True)
        sys.exit(77)
    print(f"{suite}: all checks passed", flush=True)
    sys.exit(0)


def isolated_env(home):
    """The environment for a program whose data, cache and settings stay under `home`."""
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"))
    for sub in ("data", "cache", "config"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


def xdotool(*args):
    """xdotool's standard output, stripped ("" when it found nothing)."""
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout.strip()


def wait_for(predicate, timeout=20, interval=0.1):
    """The predicate's first true value within `timeout` seconds, else its last value."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def find_window(name, proc=None, timeout=60, interval=0.2):
    """The newest visible window whose name matches `name`, or None after `timeout` or once `proc`
    has ended."""
    def found():
        if proc is not None and proc.poll() is not None:
            return "gone"
        ids = xdotool("search", "--onlyvisible", "--name", name).split()
        return ids[-1] if ids else None
    window = wait_for(found, timeout, interval)
    return None if window == "gone" else window


def close_and_wait(proc, window, timeout=20):
    """Asks the window to close as its close button does; the process's exit status, or None
    when it has not ended within `timeout` (it is then killed)."""
    from xclose import request_close
    if window:
        request_close(window)
    try:
        status = proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        status = None
    stop(proc)
    return status


def close_checked(proc, window, what):
    """close_and_wait, checking that the process ends with status 0."""
    status = close_and_wait(proc, window)
    check(status == 0, f"{what}: closing the window ends the process with status 0 (got {status})")


def stop(proc):
    """Ends the process if it still runs."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()


def geometry(window):
    """The window's position and size as xdotool reads them (each None when not read)."""
    text = xdotool("getwindowgeometry", window)
    pos = re.search(r"Position: (-?\d+),(-?\d+)", text)
    size = re.search(r"Geometry: (\d+)x(\d+)", text)
    return (tuple(map(int, pos.groups())) if pos else None, tuple(map(int, size.groups())) if size else None)


def size_becomes(window, want, timeout=20):
    """Waits until the window's size is `want`; answers the size it has then."""
    wait_for(lambda: geometry(window)[1] == want, timeout)
    return geometry(window)[1]
