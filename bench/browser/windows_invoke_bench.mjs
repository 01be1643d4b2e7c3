// Invoke round trips from a local page of tessary.exe (under Wine, with the forwarding runtime),
// next to plain fetches of a URL that the same page routes, and their ratio. Prints figures;
// asserts nothing.
//   TESSARY_WIN_LOCAL_EXE=build-win32-local/tessary.exe \
//     node bench/browser/windows_invoke_bench.mjs
// Both sides pay the same routing through the driver; the invoke side also pays the forwarding
// connection, Wine, the runtime library and the shell.
process.env.TESSARY_HOST = 'windows';
const { LOCAL_URL, Shell } = await import('../../tests/browser/driver.mjs');

const SECONDS = Number(process.env.BENCH_SECONDS || 5);

// Runs `body` (a page function) in the page for about SECONDS with `inFlight` operations at a
// time; returns operations per second.
async function rate(page, body, inFlight) {
  return page.evaluate(
    async ([source, seconds, parallel]) => {
      // eslint-disable-next-line no-new-func
      const op = new Function(`return (${source})`)();
      for (let i = 0; i < 20; i++) await op(); // warm up
      let count = 0;
      const start = performance.now();
      const end = start + seconds * 1000;
      const lane = async () => {
        while (performance.now() < end) {
          await op();
          count++;
        }
      };
      await Promise.all(Array.from({ length: parallel }, lane));
      return count / ((performance.now() - start) / 1000);
    },
    [body.toString(), SECONDS, inFlight],
  );
}

const shell = await Shell.start({ url: LOCAL_URL });
try {
  const main = await shell.webview('main');
  const page = main.page;
  // Answered by the driver alone, through the same page route as every request of the page.
  await page.route('http://bench.localhost/**', (route) =>
    route.fulfill({
      status: 200,
      headers: { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' },
      body: '"0.1.0"',
    }),
  );
  const invokeVersion = () => window.__SHELL_INTERNALS__.invoke('plugin:app|version');
  const fetchRouted = () => fetch('http://bench.localhost/small', { method: 'POST', body: '{}' }).then((r) => r.json());

  console.log(`tessary.exe + forwarding runtime (${SECONDS} s per figure)`);
  for (const parallel of [1, 8]) {
    const invoke = await rate(page, invokeVersion, parallel);
    const routed = await rate(page, fetchRouted, parallel);
    console.log(`  ${parallel} in flight: invoke plugin:app|version ${invoke.toFixed(1).padStart(8)} calls/s`);
    console.log(`  ${parallel} in flight: routed fetch            ${routed.toFixed(1).padStart(8)} requests/s`);
    console.log(`  ${parallel} in flight: invoke / routed fetch   ${(invoke / routed).toFixed(3).padStart(8)}`);
  }
} finally {
  await shell.stop();
}
