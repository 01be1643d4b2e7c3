#!/usr/bin/env python3
"""What a flooding page costs the Linux host, printed as figures (not a test).

  flood_bench.py <build-dir> [seconds]

A remote page (no grants, nothing but what every page has) floods the shell for `seconds`
(default 15) with one kind of hostile input at a time while it times a cheap call (a refused
plugin:window|title) every 50 ms. For each kind: the cheap call's median round trip before the
flood, its 95th percentile and maximum during it, the program's peak resident memory and the CPU
seconds it spent during the flood. Needs tessary-gui-app built in <build-dir>; runs itself under
xvfb-run when there is no display.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
from gui_checks import close_and_wait, find_window, isolated_env  # noqa: E402
from gui_programs import ReportServer, peak_mib  # noqa: E402

KINDS = {
    "wrong-key ipc POSTs, 1 MiB each": "wrongKey",
    "refused calls with the key, 4 MiB JSON each": "refused",
    "keyless message texts of 4 MiB": "keyless",
    "refused message calls with the key, 4 MiB each": "refusedMessage",
}

FLOOD_SCRIPT = os.path.join(HERE, "..", "flood_page.js")
PAGE = b"""<!doctype html><title>flood</title><script src="flood_page.js"></script><script>
const params = new URLSearchParams(location.search);
const report = (body) => fetch('/report/flood', { method: 'POST', body: JSON.stringify(body) });
floodInPage(params.get('kind'), Number(params.get('seconds')), () => report({ phase: 'start' }))
  .then(({ quiet, busy }) => report({ phase: 'end', quiet, busy }));
</script>"""


def page(path):
    if path == "/flood_page.js":
        with open(FLOOD_SCRIPT, "rb") as f:
            return f.read()
    return PAGE


def stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def flood(build, kind, seconds):
    server = ReportServer(page)
    with tempfile.TemporaryDirectory() as home:
        env = isolated_env(home)
        env["TESSARY_TEST_START_URL"] = f"http://127.0.0.1:{server.port}/?kind={kind}&seconds={seconds}"
        proc = subprocess.Popen([os.path.join(build, "tests", "gui", "tessary-gui-app")], env=env,
                                stderr=subprocess.DEVNULL)
        window = find_window("^Tessary", proc)
        try:
            server.wait("flood", timeout=60)
            cpu_before = stat(proc.pid)
            end = server.wait("flood", timeout=seconds + 120)
            cpu = stat(proc.pid) - cpu_before
            return end, peak_mib(proc.pid), cpu
        finally:
            close_and_wait(proc, window)
            server.stop()


def main():
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", sys.executable] + sys.argv)
    build = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    print(f"{'flood':48} {'quiet median':>13} {'p95':>9} {'max':>9} {'peak':>9} {'CPU':>7}")
    for name, kind in KINDS.items():
        end, peak, cpu = flood(build, kind, seconds)
        if not end or not end.get("busy"):
            print(f"{name:48} no report")
            continue
        busy = sorted(end["busy"])
        p95 = busy[min(len(busy) - 1, int(0.95 * len(busy)))]
        print(f"{name:48} {statistics.median(end['quiet']):10.1f} ms {p95:6.1f} ms {busy[-1]:6.0f} ms "
              f"{peak:5.0f} MiB {cpu:5.1f} s", flush=True)


if __name__ == "__main__":
    main()
