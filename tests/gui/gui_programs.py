"""What the GUI test scripts talk to: a local server that serves their pages and collects the
pages' reports, the product built for tests (its pages report through their titles), and the
host probe driven through its standard input and output."""
import http.server
import json
import os
import queue
import subprocess
import threading
import time

from gui_checks import check, close_and_wait, find_window, isolated_env, stop

HERE = os.path.dirname(os.path.abspath(__file__))
# The page-side helpers every test page loads (`within`, a call's outcome with a deadline).
PAGE_HELPERS = os.path.join(HERE, "page_helpers")


def page_helpers_script():
    with open(os.path.join(PAGE_HELPERS, "within.js")) as f:
        return f.read()


def peak_mib(pid):
    """The process's peak resident memory so far (VmHWM), in MiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def frontend_folders(assets):
    """TESSARY_TEST_FRONTEND_DIR for a test page folder: its files and the page helpers."""
    return os.pathsep.join((assets, PAGE_HELPERS))


def next_report(reports, kind, timeout, running=None, idle=None):
    """The body of the next (kind, body) of `kind` in the queue `reports`; the others are printed
    and dropped. None after `timeout` seconds, or once `running()` is false. `idle` runs about
    every second while nothing comes."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if running is not None and not running():
            break
        try:
            got, body = reports.get(timeout=max(0.1, min(1.0, deadline - time.time())))
        except queue.Empty:
            if idle:
                idle()
            continue
        if got == kind:
            return body
        print(f"     (report {got} while waiting for {kind}: {json.dumps(body)[:300]})", flush=True)
    return None


class ReportServer:
    """A loopback HTTP server: GET answers `pages(path)` (path without the query; 404 for None),
    POST /report/<kind> queues (kind, the JSON body). Its answers allow any origin, so that pages
    of the shell's own origins may report."""

    def __init__(self, pages, port=0, tls=None, headers=()):
        self.reports = queue.Queue()
        reports = self.reports

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def cors(self):
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")

            def do_OPTIONS(self):
                self.send_response(204)
                self.cors()
                self.end_headers()

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                body = pages(path)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", "text/javascript" if path.endswith(".js") else "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                self.cors()
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(b"not found" if body is None else body)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                kind = self.path.rsplit("/", 1)[-1]
                try:
                    reports.put((kind, json.loads(body or b"null")))
                except ValueError:
                    reports.put((kind, {"unparsable": body.decode("utf-8", "replace")}))
                self.send_response(204)
                self.cors()
                self.end_headers()

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        if tls:
            self.httpd.socket = tls.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait(self, kind, proc=None, timeout=90):
        """The next report of `kind`; None after `timeout` or once `proc` (when given) has ended."""
        def running():
            if proc is None or proc.poll() is None:
                return True
            print(f"     (the program ended with status {proc.returncode})", flush=True)
            return False
        return next_report(self.reports, kind, timeout, running)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def with_page_helpers(page):
    """`pages` for a ReportServer that answers `page` at every path but the page helpers'."""
    helpers = page_helpers_script().encode()
    return lambda path: helpers if path == "/within.js" else page


class ShellApp:
    """The product built for tests (tessary-gui-error-app) on `start_url` with a script added to
    every top document; the reports the pages give through their titles, as the program prints
    them, are queued. The lines "online" and "offline" on its standard input switch its network."""

    def __init__(self, exe, home, script_path, start_url, display=None, **extra):
        env = isolated_env(home)
        env.update(TESSARY_TEST_START_URL=start_url, TESSARY_TEST_SCRIPT=script_path, **extra)
        if display is not None:  # a displays.open_display(...); X11 when None
            env = display.env(env)
        self.proc = subprocess.Popen([exe], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.reports = queue.Queue()
        self.stderr = []
        threading.Thread(target=self.read_stdout, daemon=True).start()
        threading.Thread(target=self.read_stderr, daemon=True).start()
        # Wayland has no window ids a test can look up: its checks read the pages' reports.
        on_x11 = display is None or display.kind == "x11"
        self.window = find_window("^Tessary$", self.proc) if on_x11 else None

    def read_stdout(self):
        for line in self.proc.stdout:
            print("     app: " + line.rstrip()[:200], flush=True)
            if line.startswith("title report "):
                kind, _, body = line[len("title report "):].rstrip("\n").partition(" ")
                self.reports.put((kind, json.loads(body)))

    def read_stderr(self):
        for line in self.proc.stderr:
            print("     app: " + line.rstrip()[:200], flush=True)
            self.stderr.append(line)

    def wait(self, kind, timeout=60, idle=None):
        """The next report of `kind`; None after `timeout` or once the program ended."""
        return next_report(self.reports, kind, timeout, lambda: self.proc.poll() is None, idle)

    def network(self, state):
        self.proc.stdin.write(state + "\n")
        self.proc.stdin.flush()

    def close(self, what):
        status = close_and_wait(self.proc, self.window)
        check(status == 0, f"{what}: closing the window ends the process with status 0 (got {status})")


class Probe:
    """The host probe (tessary-host-probe `args`): its output lines as they come, and lines
    written to its standard input."""

    def __init__(self, exe, args, env):
        self.proc = subprocess.Popen([exe, *args], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(l.strip()) for l in self.proc.stdout],
                         daemon=True).start()

    def next_line(self, deadline):
        """The next output line, or None once `deadline` (a time.time()) has passed."""
        try:
            return self.lines.get(timeout=max(0.1, deadline - time.time()))
        except queue.Empty:
            return None

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
        stop(self.proc)
