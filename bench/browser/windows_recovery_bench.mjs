// Recovery time of tessary.exe (under Wine, with the forwarding runtime): from the runtime's
// failure report to the page answering a call again, for a crashed renderer and for a browser
// process that exited. Prints the median and the spread over repeated failures; asserts nothing.
//   TESSARY_WIN_LOCAL_EXE=build-win32-local/tessary.exe \
//     node bench/browser/windows_recovery_bench.mjs
// The stand-in only bounds the real runtime's figure: its failures are real ones in Chromium, but
// Wine, the forwarding connection and the driver's new browser are paid too.
process.env.TESSARY_HOST = 'windows';
const { LOCAL_URL, Shell } = await import('../../tests/browser/driver.mjs');

const ROUNDS = Number(process.env.BENCH_ROUNDS || 6);
// The shell gives up after a few failures within a minute; each shell takes fewer than that.
const PER_SHELL = 3;
const DEADLINE_MS = 60000;

// Calls until one is answered; resolves with the time it was.
async function answeredAt(shell, label) {
  const end = Date.now() + DEADLINE_MS;
  while (Date.now() < end) {
    // A new web view has no page until the driver opened one.
    const view = [...shell.driver.webviews.values()].find((v) => v.label === label && !v.closed && v.page);
    if (view) {
      const ok = await Promise.race([
        view.page
          .evaluate(() => window.__SHELL_INTERNALS__?.invoke('plugin:app|version').then(() => !window.beforeFailure))
          .catch(() => false),
        new Promise((resolve) => setTimeout(() => resolve(false), 500)),
      ]);
      if (ok) return Date.now();
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`no answer within ${DEADLINE_MS} ms`);
}

async function failureReported(shell, kind, before) {
  const end = Date.now() + DEADLINE_MS;
  while (Date.now() < end) {
    const report = shell.driver.failures.slice(before).find((f) => f.kind === kind);
    if (report) return report.at;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error('the failure was not reported');
}

async function measure(kind, fail) {
  const times = [];
  while (times.length < ROUNDS) {
    const shell = await Shell.start({ url: LOCAL_URL });
    try {
      await shell.webview('main');
      for (let i = 0; i < PER_SHELL && times.length < ROUNDS; i++) {
        const view = await shell.webview('main', { timeout: DEADLINE_MS });
        await view.page.evaluate(() => (window.beforeFailure = true));
        const before = shell.driver.failures.length;
        await fail(shell, view);
        const reported = await failureReported(shell, kind, before);
        times.push((await answeredAt(shell, 'main')) - reported);
      }
    } finally {
      await shell.stop();
    }
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], min: times[0], max: times.at(-1), n: times.length };
}

const line = (name, r) =>
  console.log(`  ${name.padEnd(28)} median ${String(r.median).padStart(6)} ms  (min ${r.min}, max ${r.max}, n ${r.n})`);

console.log('tessary.exe + forwarding runtime: failure report -> page answers a call');
line('renderer crashed', await measure(1, (_, view) => view.crashRenderer()));
for (const order of ['failed-first', 'exited-first']) {
  line(`browser exited (${order})`, await measure(0, async (shell) => {
    shell.driver.exitOrder = order;
    await shell.driver.killBrowser();
  }));
}
