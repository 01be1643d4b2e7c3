#!/usr/bin/env python3
"""Benchmarks of the Linux host, printed as figures (not a test).

  bench_gtk.py <build-dir>

Needs tessary-gui-app and tessary-host-probe built in <build-dir> (ninja tessary-gui-app
tessary-host-probe). Runs itself under xvfb-run when there is no display.

  1. invoke round trip of a granted, trivial command (plugin:app|version) from a local page in
     the real shell, against the floor: a plain fetch of the same ipc scheme answered by an empty
     handler in the host probe (same backend, same engine, no shell).
  2. 1 MiB raw reply throughput over the ipc scheme (host probe).
  3. process start to first paint of the local placeholder page (the real shell with its start
     address set to the local origin; painted = the placeholder's black background on screen).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
from gui_checks import close_and_wait, find_window, isolated_env  # noqa: E402
from gui_programs import ReportServer  # noqa: E402


def invoke_round_trip(build, n):
    server = ReportServer(lambda path: None)
    report = f"http://127.0.0.1:{server.port}"
    with tempfile.TemporaryDirectory() as home:
        env = isolated_env(home)
        env["TESSARY_TEST_START_URL"] = f"shell://localhost/bench.html?mode=invoke&n={n}&report={report}"
        env["TESSARY_TEST_FRONTEND_DIR"] = os.path.join(HERE, "pages")
        proc = subprocess.Popen([os.path.join(build, "tests", "gui", "tessary-gui-app")], env=env)
        window = find_window("^Tessary", proc, interval=0.02)
        try:
            return server.reports.get(timeout=300)[1]
        finally:
            close_and_wait(proc, window)
            server.stop()


def probe_floor(build, n):
    with tempfile.TemporaryDirectory() as home:
        proc = subprocess.Popen([os.path.join(build, "tests", "gui", "tessary-host-probe"),
                                 f"shell://localhost/bench.html?mode=floor&n={n}", os.path.join(HERE, "pages")],
                                env=isolated_env(home), stdout=subprocess.PIPE, text=True)
        window = find_window("^Tessary", proc, interval=0.02)
        try:
            deadline = time.time() + 300
            for line in proc.stdout:
                if line.startswith("report "):
                    return json.loads(line[len("report "):])
                if time.time() > deadline:
                    break
            return None
        finally:
            close_and_wait(proc, window)


def centre_pixel(window):
    out = subprocess.run(["import", "-window", window, "-crop", "1x1+720+450", "txt:-"],
                         capture_output=True, text=True).stdout
    return out.splitlines()[-1] if out else ""


def first_paint(build, runs=3):
    times = []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as home:
            env = isolated_env(home)
            env["TESSARY_TEST_START_URL"] = "shell://localhost/index.html"
            t0 = time.perf_counter()
            proc = subprocess.Popen([os.path.join(build, "tests", "gui", "tessary-gui-app")], env=env)
            window = find_window("^Tessary", proc, interval=0.02)
            painted = None
            deadline = time.time() + 60
            while window and time.time() < deadline:
                if "#000000" in centre_pixel(window):
                    painted = time.perf_counter() - t0
                    break
            close_and_wait(proc, window)
            if painted is not None:
                times.append(painted * 1000)
    return times


def main():
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp",
                               sys.executable, *sys.argv])
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    n = int(os.environ.get("BENCH_CALLS", "2000"))
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    # Alternate the two so a busy machine weighs on both alike; keep each one's best round.
    invokes, floors = [], []
    for _ in range(rounds):
        invokes.append(invoke_round_trip(build, n))
        floors.append(probe_floor(build, n))
    paints = first_paint(build)
    print("Tessary on GTK + WebKitGTK: benchmark figures")
    inv = [r["invoke"]["mean_us"] for r in invokes if r and "invoke" in r]
    flo = [r["fetch"]["mean_us"] for r in floors if r and "fetch" in r]
    if inv:
        print(f"invoke round trip (plugin:app|version from a local page, {n} calls a round): "
              f"best {min(inv):.0f} us, rounds {', '.join(f'{v:.0f}' for v in inv)} us")
    else:
        print(f"invoke round trip: no result ({invokes})")
    if flo:
        print(f"plain fetch of the ipc scheme, empty handler ({n} calls a round): "
              f"best {min(flo):.0f} us, rounds {', '.join(f'{v:.0f}' for v in flo)} us")
        if inv:
            print(f"invoke / floor (best rounds): {min(inv) / min(flo):.2f}x")
        raw = [r["raw_1mib"] for r in floors if r and "raw_1mib" in r]
        best = max(raw, key=lambda r: r["mib_per_s"])
        print(f"1 MiB raw reply over ipc: {best['mib_per_s']:.0f} MiB/s ({best['ms_each']:.1f} ms each, best round)")
    else:
        print(f"floor: no result ({floors})")
    if paints:
        print(f"process start to first paint of the placeholder: median {statistics.median(paints):.0f} ms "
              f"(runs: {', '.join(f'{t:.0f}' for t in paints)})")
    else:
        print("first paint: not observed")


if __name__ == "__main__":
    main()
