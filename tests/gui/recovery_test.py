#!/usr/bin/env python3
"""GUI tests of engine failures on GTK + WebKitGTK (under xvfb-run): the web process of the window
is killed for real (SIGKILL) or hung by an endless loop, and the shell must bring the page back.

  recovery_test.py <tessary-gui-error-app>

A script added to every top document reports through the page title (printed by the program)
what the page shows, how it was loaded and what a bridge call from it gets. The start page is the
product's local page. It asks the test's server what to do: "hold" the close request, hold it and
reload ("hold-reload") or navigate ("hold-navigate") once the request reaches it, "loop" forever,
or nothing; the test says it for one load at a time.
"""
import os
import queue
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from error_page_test import click_retry  # noqa: E402
from gui_checks import check, finish, xdotool  # noqa: E402
from gui_programs import ReportServer, ShellApp, page_helpers_script  # noqa: E402
from xclose import request_close  # noqa: E402

START = "shell://localhost/"

PAGE_SCRIPT = page_helpers_script() + r"""(function () {
  if (window.top !== window) return;
  var report = function (kind, body) { document.title = 'report ' + kind + ' ' + JSON.stringify(body); };
  var entry = performance.getEntriesByType('navigation')[0];
  var nav = entry ? entry.type : 'unknown';
  addEventListener('load', function () {
    setTimeout(async function () {
      var I = window.__SHELL_INTERNALS__;
      var failure = document.documentElement.getAttribute('data-shell-engine-failure');
      var r = { href: location.href, origin: location.origin, nav: nav, failure: failure };
      r.title = I ? await within(failure ? 3000 : 20000, I.invoke('plugin:window|title')) : { noBridge: true };
      if (failure) {
        var box = document.getElementById('retry').getBoundingClientRect();
        r.retry = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
        r.innerHeight = innerHeight;
        r.text = document.body.innerText;
        report('failure-page', r);
        return;
      }
      var mode = await fetch('http://127.0.0.1:%(port)d/mode').then(function (x) { return x.text(); },
                                                                  function () { return ''; });
      if (mode.indexOf('hold') === 0) {
        r.hold = await within(20000, I.invoke('plugin:event|listen', {
          event: 'shell://close-requested', target: { kind: 'Window', label: 'main' },
          handler: I.transformCallback(function () {
            report('close-heard', {});
            setTimeout(function () {
              if (mode === 'hold-reload') location.reload();
              if (mode === 'hold-navigate') location.href = '?navigated';
            }, 0);
          }) }));
      }
      report('loaded', r);
      if (mode === 'loop') setTimeout(function () { for (;;) {} }, 300);
      if (mode === 'watch') {
        // Asks the network and the shell again and again, so the test sees what the page gets.
        var n = 0;
        setInterval(async function () {
          var fetched = await within(2000, fetch('http://127.0.0.1:%(port)d/tick?' + n).then(
              function (x) { return x.status; }));
          report('tick', { n: n++, fetch: fetched, title: await within(2000, I.invoke('plugin:window|title')) });
        }, 500);
      }
    }, 0);
  });
})();
"""


class ModeServer(ReportServer):
    """Tells the page what to do on its next load (GET /mode)."""

    def __init__(self):
        self.mode = ""
        super().__init__(lambda path: self.mode.encode())


class App(ShellApp):
    """The product on the test's pages, with its web processes at hand."""

    def wait(self, kind, timeout=60, poke=False):
        """The next report of `kind`; None after `timeout` or once the program ended. With `poke`
        the pointer moves over the window meanwhile, as a user would (WebKit notices a hung page
        when it does not answer input)."""
        x = 0

        def nudge():
            nonlocal x
            if self.window:
                x = (x + 37) % 300
                xdotool("mousemove", "--window", self.window, str(200 + x), "200")
                xdotool("click", "1")
                xdotool("key", "--window", self.window, "Shift_L")
                xdotool("windowsize", self.window, str(700 + x), "500")
        return super().wait(kind, timeout, nudge if poke else None)

    def web_processes(self, prefix="WebKitWebProces"):
        """The pids under the program in the process tree whose name starts with `prefix` (names
        are cut to 15 characters)."""
        parents = {}
        names = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
            names[int(entry)] = name

        def under(pid):
            while pid > 1:
                pid = parents.get(pid, 0)
                if pid == self.proc.pid:
                    return True
            return False

        return [pid for pid, name in names.items() if name.startswith(prefix) and under(pid)]

    def kill_web_process(self, what, name="WebKitWebProces"):
        pids = self.web_processes(name)
        check(bool(pids), f"{what}: the window's {name} is found under the program")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        return bool(pids)

    def failure_lines(self, kind):
        return [line for line in self.stderr if f"engine failure: {kind}" in line]


def answers(page):
    return page is not None and page.get("title") == {"ok": "Tessary"}


def test_kills_bound_and_retry(exe, home, script, modes):
    app = App(exe, home, script, START)
    check(answers(app.wait("loaded")), "the local page loads and answers a call")
    for n in range(1, 4):
        if not app.kill_web_process(f"kill {n}"):
            break
        page = app.wait("loaded")
        check(answers(page), f"kill {n}: the page is loaded again and answers a call (got {page})")
    check(len(app.failure_lines("renderer exited")) == 3,
          f"one line on standard error per failure (got {len(app.failure_lines('renderer exited'))})")
    if app.kill_web_process("kill 4"):
        page = app.wait("failure-page")
        check(page is not None, "the fourth kill within a minute shows the shell's failure page")
        if page:
            check(page.get("origin") not in ("shell://localhost", None) and page.get("href") == "about:blank",
                  f"the failure page is not the local origin (got {page.get('origin')}, {page.get('href')})")
            check("ok" not in page.get("title", {}),
                  f"a bridge call from the failure page is not carried out (got {page.get('title')})")
            check("ended unexpectedly" in page.get("text", "") and "Retry" in page.get("text", ""),
                  "the failure page says what happened and offers Retry")
            click_retry(app, page)
            again = app.wait("loaded")
            check(answers(again), f"Retry brings the app back (got {again})")
            check(again is None or again.get("href") == START,
                  f"Retry loads the application's last address (got {again and again.get('href')})")
    app.close("after the failure page")


def test_endless_loop(exe, home, script, modes):
    modes.mode = "loop"
    app = App(exe, home, script, START)
    first = app.wait("loaded")
    modes.mode = ""
    check(answers(first), "the looping page loads first")
    started = time.time()
    page = app.wait("loaded", timeout=90, poke=True)
    check(answers(page), f"a page stuck in an endless loop is reloaded after the grace period (got {page})")
    if page:
        print(f"     reloaded {time.time() - started:.1f} s after the loop began", flush=True)
        check(time.time() - started >= 10, "the busy page was left alone for the grace period")
    check(len(app.failure_lines("renderer unresponsive")) >= 1, "the hang is reported on standard error")
    app.close("after the hang")


def test_held_close_then_kill(exe, home, script, modes):
    modes.mode = "hold"
    app = App(exe, home, script, START)
    page = app.wait("loaded")
    modes.mode = ""
    check(page is not None and "ok" in page.get("hold", {}), "the page holds the close request")
    if app.window:
        request_close(app.window)
        check(app.wait("close-heard") is not None and app.proc.poll() is None,
              "the held close request reaches the page and the window stays")
    if app.kill_web_process("held close"):
        check(answers(app.wait("loaded")), "the page holding the close is reloaded after the kill")
    app.close("killed page that held the close")


def test_held_close_then_new_document(exe, home, script, modes):
    """The listener that holds the close request belongs to its document: a reload or a navigation
    of the page lets the next close request through."""
    for mode, nav, href in (("hold-reload", "reload", START), ("hold-navigate", "navigate", START + "?navigated")):
        modes.mode = mode
        app = App(exe, home, script, START)
        page = app.wait("loaded")
        modes.mode = ""
        check(page is not None and "ok" in page.get("hold", {}), f"{mode}: the page holds the close request")
        if app.window:
            request_close(app.window)
            check(app.wait("close-heard") is not None and app.proc.poll() is None,
                  f"{mode}: the held close request reaches the page and the window stays")
        again = app.wait("loaded")
        check(again is not None and (again.get("nav"), again.get("href")) == (nav, href),
              f"{mode}: the page's {nav} loads {href} (got {again and (again.get('nav'), again.get('href'))})")
        app.close(f"{mode}: the new document holds nothing")


def test_network_process_killed(exe, home, script, modes):
    modes.mode = "watch"
    app = App(exe, home, script, START)
    page = app.wait("loaded")  # the mode stays: a reloaded page watches too
    check(answers(page), "the watching page loads and answers a call")
    tick = app.wait("tick")
    check(tick is not None and tick.get("fetch") == {"ok": 200}, f"the page fetches before the kill (got {tick})")
    while not app.reports.empty():  # only what comes after the kill counts
        app.reports.get()
    if not app.kill_web_process("network", name="WebKitNetworkP"):
        app.close("network process not found")
        return
    # What the page gets: its next ticks, or a reload of the page. It must answer a call and
    # reach the network again within the deadline either way.
    deadline = time.time() + 30
    seen = []
    working = None
    while time.time() < deadline and app.proc.poll() is None:
        try:
            kind, body = app.reports.get(timeout=1)
        except queue.Empty:
            continue
        seen.append((kind, body.get("fetch"), body.get("title")))
        if kind == "tick" and body.get("fetch") == {"ok": 200} and answers(body):
            working = body
            break
    print(f"     after the network process was killed the page reported: {seen}", flush=True)
    check(working is not None, f"the page reaches the network and answers a call again (saw {seen})")
    check(not app.failure_lines("renderer exited"), "losing the network process is no web process failure")
    modes.mode = ""
    app.close("after the network process was killed")


def main():
    exe = sys.argv[1]
    modes = ModeServer()
    with tempfile.TemporaryDirectory() as home:
        script = os.path.join(home, "page-script.js")
        with open(script, "w") as f:
            f.write(PAGE_SCRIPT.replace("%(port)d", str(modes.port)))
        only = os.environ.get("TESSARY_RECOVERY_ONLY")
        chosen = [test for test in (test_kills_bound_and_retry, test_held_close_then_kill,
                                    test_held_close_then_new_document, test_network_process_killed,
                                    test_endless_loop)
                  if not only or only in test.__name__]
        check(bool(chosen), f"TESSARY_RECOVERY_ONLY={only!r} names a test of this script")
        for test in chosen:
            test(exe, home, script, modes)
    modes.stop()
    finish("gui")


if __name__ == "__main__":
    main()
