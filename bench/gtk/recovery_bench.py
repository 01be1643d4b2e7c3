#!/usr/bin/env python3
"""Recovery time of the Linux host, printed as figures (not a test): the window's web process is
killed (SIGKILL) again and again, and each time the time from the shell's failure report on
standard error to the reloaded page answering a bridge call is taken.

  recovery_bench.py <build-dir>

Needs tessary-gui-error-app built in <build-dir>. Runs itself under xvfb-run when there is no
display. The shell gives up after a few failures within a minute, so each program takes three
kills and a new one is started for the next three.
"""
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
from recovery_test import PAGE_SCRIPT, START, App, ModeServer, answers  # noqa: E402

PER_PROGRAM = 3


def reported_at(app, before, timeout=30):
    """When the program's failure line after the first `before` lines was read."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        lines = app.failure_times[before:]
        if lines:
            return lines[0]
        time.sleep(0.005)
    return None


class TimedApp(App):
    def __init__(self, *args):
        self.failure_times = []
        super().__init__(*args)

    def read_stderr(self):
        for line in self.proc.stderr:
            if "engine failure: renderer exited" in line:
                self.failure_times.append(time.time())
            self.stderr.append(line)


def main():
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp",
                               sys.executable, *sys.argv])
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    exe = os.path.join(build, "tests", "gui", "tessary-gui-error-app")
    rounds = int(os.environ.get("BENCH_ROUNDS", "9"))
    modes = ModeServer()
    times, from_kill = [], []
    with tempfile.TemporaryDirectory() as home:
        script = os.path.join(home, "page-script.js")
        with open(script, "w") as f:
            f.write(PAGE_SCRIPT.replace("%(port)d", str(modes.port)))
        while len(times) < rounds:
            app = TimedApp(exe, home, script, START)
            if not answers(app.wait("loaded")):
                sys.exit("the page did not load")
            for _ in range(min(PER_PROGRAM, rounds - len(times))):
                before = len(app.failure_times)
                killed = time.time()
                if not app.kill_web_process("bench"):
                    sys.exit("no web process found")
                page = app.wait("loaded")
                answered = time.time()
                failed = reported_at(app, before)
                if not answers(page) or failed is None:
                    sys.exit(f"the page did not come back (got {page})")
                times.append((answered - failed) * 1000)
                from_kill.append((answered - killed) * 1000)
            app.close("bench")
    modes.stop()
    print(f"web process killed {len(times)} times")
    print(f"from the failure line to a call answered: median {statistics.median(times):.0f} ms "
          f"({min(times):.0f} - {max(times):.0f} ms) (goal: under 2000 ms)")
    print(f"kill to a call answered: median {statistics.median(from_kill):.0f} ms "
          f"({min(from_kill):.0f} - {max(from_kill):.0f} ms)")


if __name__ == "__main__":
    main()
