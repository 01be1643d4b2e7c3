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
import http.server
import json
import os
import queue
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
from xclose import request_close  # noqa: E402


def env_for(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


def find_window(proc, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline and proc.poll() is None:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tessary"],
                             capture_output=True, text=True).stdout.split()
        if out:
            return out[-1]
        time.sleep(0.02)
    return None


def finish(proc, window):
    if window:
        request_close(window)
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def invoke_round_trip(build, n):
    results = queue.Queue()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_OPTIONS(self):
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Allow-Headers", "*")
            self.end_headers()

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            results.put(json.loads(body))
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    report = f"http://127.0.0.1:{server.server_address[1]}"
    with tempfile.TemporaryDirectory() as home:
        env = env_for(home)
        env["TESSARY_TEST_START_URL"] = f"shell://localhost/bench.html?mode=invoke&n={n}&report={report}"
        env["TESSARY_TEST_FRONTEND_DIR"] = os.path.join(HERE, "pages")
        proc = subprocess.Popen([os.path.join(build, "tests", "gui", "tessary-gui-app")], env=env)
        window = find_window(proc)
        try:
            return results.get(timeout=300)
        finally:
            finish(proc, window)
            server.shutdown()


def probe_floor(build, n):
    with tempfile.TemporaryDirectory() as home:
        proc = subprocess.Popen([os.path.join(build, "tests", "gui", "tessary-host-probe"),
                                 f"shell://localhost/bench.html?mode=floor&n={n}", os.path.join(HERE, "pages")],
                                env=env_for(home), stdout=subprocess.PIPE, text=True)
        window = find_window(proc)
        try:
            deadline = time.time() + 300
            for line in proc.stdout:
                if line.startswith("report "):
                    return json.loads(line[len("report "):])
                if time.time() > deadline:
                    break
            return None
        finally:
            finish(proc, window)


def centre_pixel(window):
    out = subprocess.run(["import", "-window", window, "-crop", "1x1+720+450", "txt:-"],
                         capture_output=True, text=True).stdout
    return out.splitlines()[-1] if out else ""


def first_paint(build, runs=3):
    times = []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as home:
            env = env_for(home)
            env["TESSARY_TEST_START_URL"] = "shell://localhost/index.html"
            t0 = time.perf_counter()
            proc = subprocess.Popen([os.path.join(build, "tests", "gui", "tessary-gui-app")], env=env)
            window = find_window(proc)
            painted = None
            deadline = time.time() + 60
            while window and time.time() < deadline:
                if "#000000" in centre_pixel(window):
                    painted = time.perf_counter() - t0
                    break
            finish(proc, window)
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
