// Invoke round trips and 1 MiB raw replies through the browser test host, each next to the same
// browser's plain fetch of a routed URL. Prints figures; asserts nothing.
//   node bench/browser/invoke_bench.mjs            (TESSARY_PIPE names the tessary-pipe to run)
import { LOCAL_URL, Shell } from '../../tests/browser/driver.mjs';

const SECONDS = Number(process.env.BENCH_SECONDS || 3);
const MIB = 1024 * 1024;

// Runs `body` (a page function of one argument) in the page for about SECONDS with `inFlight`
// operations at a time; returns operations per second.
async function rate(page, body, arg, inFlight = 1) {
  return page.evaluate(
    async ([source, a, seconds, parallel]) => {
      // eslint-disable-next-line no-new-func
      const op = new Function(`return (${source})`)();
      for (let i = 0; i < 20; i++) await op(a); // warm up
      let count = 0;
      const end = performance.now() + seconds * 1000;
      const start = performance.now();
      const lane = async () => {
        while (performance.now() < end) {
          await op(a);
          count++;
        }
      };
      await Promise.all(Array.from({ length: parallel }, lane));
      return count / ((performance.now() - start) / 1000);
    },
    [body.toString(), arg, SECONDS, inFlight],
  );
}

const shell = await Shell.start({ url: LOCAL_URL });
try {
  const main = await shell.webview('main');
  const page = main.page;
  // A route the driver answers by itself, without the shell: the cost of the routing alone.
  const big = Buffer.alloc(MIB, 7);
  await page.route('http://bench.localhost/**', (route) => {
    const url = route.request().url();
    route.fulfill({
      status: 200,
      headers: { 'Content-Type': url.endsWith('/big') ? 'application/octet-stream' : 'application/json', 'Access-Control-Allow-Origin': '*' },
      body: url.endsWith('/big') ? big : '"0.1.0"',
    });
  });

  const invokeVersion = () => window.__SHELL_INTERNALS__.invoke('plugin:app|version');
  const fetchSmall = () => fetch('http://bench.localhost/small', { method: 'POST', body: '{}' }).then((r) => r.json());
  const fetchLocal = () => fetch('http://shell.localhost/index.html').then((r) => r.text());

  const rows = [];
  for (const parallel of [1, 8]) {
    rows.push([`invoke plugin:app|version, ${parallel} in flight`, await rate(page, invokeVersion, null, parallel), 'calls/s']);
    rows.push([`fetch routed in the driver, ${parallel} in flight`, await rate(page, fetchSmall, null, parallel), 'requests/s']);
    rows.push([`fetch shell.localhost/index.html, ${parallel} in flight`, await rate(page, fetchLocal, null, parallel), 'requests/s']);
  }

  // A 512 x 512 image is 1 MiB of RGBA; plugin:image|rgba answers it as raw bytes.
  const rid = await page.evaluate(async () => {
    const rgba = new Uint8Array(512 * 512 * 4).map((_, i) => i % 256);
    return window.__SHELL_INTERNALS__.invoke('plugin:image|new', { rgba, width: 512, height: 512 });
  });
  const invokeRgba = (r) =>
    window.__SHELL_INTERNALS__.invoke('plugin:image|rgba', { rid: r }).then((b) => {
      if (b.byteLength !== 1024 * 1024) throw new Error(`got ${b.byteLength} bytes`);
    });
  const fetchBig = () => fetch('http://bench.localhost/big').then((r) => r.arrayBuffer());
  rows.push(['invoke plugin:image|rgba, 1 MiB raw reply', await rate(page, invokeRgba, rid), 'MB/s', MIB]);
  rows.push(['fetch routed in the driver, 1 MiB body', await rate(page, fetchBig, null), 'MB/s', MIB]);

  const width = Math.max(...rows.map(([name]) => name.length));
  console.log(`browser host round trips (${SECONDS} s each, Chromium ${shell.context.browser()?.version() ?? ''})`);
  for (const [name, perSecond, unit, bytes] of rows) {
    const value = bytes ? (perSecond * bytes) / 1e6 : perSecond;
    console.log(`  ${name.padEnd(width)}  ${value.toFixed(1).padStart(9)} ${unit}`);
  }
} finally {
  await shell.stop();
}
