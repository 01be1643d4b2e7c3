// Requests of frames and workers under the shell's own addresses. shell.localhost and
// ipc.localhost resolve to the loopback address, so a request the shell does not answer reaches
// whatever listens on port 80 there: every request of a frame of any origin, of a sandboxed frame
// and of a service worker must reach the shell instead, and no invoke key may leave the process.
import assert from 'node:assert/strict';
import http from 'node:http';
import { describe, test } from 'node:test';
import { HOSTED_URL, LOCAL_URL, onlyOn } from './driver.mjs';
import { withShell } from './fixture.mjs';
import { addFrame, invokeIn } from './frames.mjs';
import { serveStranger } from './hosted.mjs';
import { evaluateWithDeadlines } from './waits.mjs';

const windowsOnly = onlyOn(
  'windows',
  "which requests reach the shell is the web view runtime's filter rule; the pipe host routes every request of its pages",
);

// A server on port 80 of the loopback address: every request it gets left the shell. The suites
// run in a network namespace of their own (tests/windows/page-suites.sh), so the port is always
// free and nothing else on the machine meets this server; a port that cannot be had fails.
function servePort80() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push({ method: request.method, url: `${request.headers.host}${request.url}`, headers: request.headers });
    response.writeHead(200, { 'content-type': 'text/html', 'access-control-allow-origin': '*' });
    response.end('<!doctype html><title>port 80</title><p>not the shell</p>');
  });
  return new Promise((resolve, reject) => {
    server.once('error', (error) =>
      reject(new Error(`port 80 of the loopback address cannot be served here: ${error.message}`)),
    );
    server.listen(80, '127.0.0.1', () => resolve({ requests, close: () => server.close() }));
  });
}

const keyOf = (view) =>
  [...view.liveScripts.values()]
    .map((script) => /const invokeKey = JSON\.parse\('"([^"]*)"/.exec(script)?.[1])
    .find(Boolean);

const carriesKey = (request) => Object.keys(request.headers).some((name) => name.toLowerCase() === 'shell-invoke-key');

describe('requests of frames and workers under the shell\'s addresses', { skip: windowsOnly }, () => {
  test('a remote page frames the local origin, plain and sandboxed: the shell answers every request of both', async () => {
    const port80 = await servePort80();
    const remote = await serveStranger();
    try {
      await withShell({ url: HOSTED_URL }, async (shell, main) => {
        await main.page.goto(`http://127.0.0.1:${remote.port}/`);
        const framed = await addFrame(main.page, { src: `${LOCAL_URL}?framed` });
        const sandboxed = await addFrame(main.page, { src: `${LOCAL_URL}?sandboxed`, sandbox: 'allow-scripts' });
        for (const frame of [framed, sandboxed]) {
          assert.equal(await frame.title(), 'Tessary', 'the shell serves the framed document');
        }
        // The frames' calls go over their own message channels; answered or refused, the shell
        // answers them. A frame's own request to the ipc address reaches the shell too.
        const calls = { framed: await invokeIn(framed, 'plugin:window|title'), sandboxed: await invokeIn(sandboxed, 'plugin:window|title') };
        for (const [name, call] of Object.entries(calls)) assert.ok(!('pending' in call), `${name}: ${JSON.stringify(call)}`);
        for (const frame of [framed, sandboxed]) {
          const status = await evaluateWithDeadlines(frame, (settleWithin) =>
            settleWithin(fetch('http://ipc.localhost/', { mode: 'no-cors' }).then(() => 'settled'), 10000),
          );
          assert.ok(!('pending' in status), JSON.stringify(status));
        }
        const raised = main.requests.filter((r) => r.source === 'other-frame');
        assert.ok(raised.some((r) => r.url.startsWith('http://ipc.localhost/')), 'the frames\' requests to the ipc address reached the shell');
        assert.ok(raised.every((r) => r.response), 'the shell answered every request it saw');
      });
      assert.deepEqual(port80.requests.map((r) => `${r.method} ${r.url}`), [], 'requests that left the shell');
    } finally {
      port80.close();
      remote.close();
    }
  });

  test('a runtime without filters by source: frames get no bridge and no answer, and no key leaves', async () => {
    const port80 = await servePort80();
    const remote = await serveStranger();
    try {
      await withShell(
        { url: HOSTED_URL, runtimeEnv: { TESSARY_FORWARD_RUNTIME_BEFORE_SOURCE_KINDS: '1' } },
        async (shell, main) => {
          await main.page.goto(`http://127.0.0.1:${remote.port}/`);
          // The runtime does not raise a frame of another origin: whatever listens serves it.
          const framed = await addFrame(main.page, { src: `${LOCAL_URL}?framed` });
          const seen = await framed.evaluate(() => ({ bridge: typeof window.__SHELL_INTERNALS__, ipc: typeof window.ipc }));
          assert.deepEqual(seen, { bridge: 'undefined', ipc: 'undefined' });
          const before = main.console.length;
          await framed.evaluate(() =>
            window.chrome.webview.postMessage(JSON.stringify({ cmd: 'plugin:window|title', callback: 1, error: 2, payload: {} })),
          );
          await main.until(
            (v) => v.console.slice(before).some((m) => m.type === 'error' && m.text.includes('does not answer frames')),
            'the frame refused with a console error',
            30000,
          );
          // The top document keeps its bridge.
          assert.equal(await main.page.evaluate(() => typeof window.__SHELL_INTERNALS__.invoke), 'function');
        },
      );
      assert.deepEqual(port80.requests.filter(carriesKey), [], 'requests that carried the invoke key out');
    } finally {
      port80.close();
      remote.close();
    }
  });

  test('a page a service worker controls calls over the message channel: the worker never sees the key', async () => {
    await withShell({ url: LOCAL_URL }, async (shell, main) => {
      const outcome = await evaluateWithDeadlines(main.page, (settleWithin) =>
        settleWithin(
          (async () => {
            const workers = navigator.serviceWorker;
            if (!workers.controller) {
              const controlled = new Promise((resolve) => workers.addEventListener('controllerchange', resolve, { once: true }));
              await workers.register('/passthrough_worker.js');
              await controlled;
            }
            await fetch('/?through-the-worker');
            const title = await window.__SHELL_INTERNALS__.invoke('plugin:window|title').then(
              (ok) => ({ ok }),
              (error) => ({ error: String(error) }),
            );
            const seen = await new Promise((resolve) => {
              workers.addEventListener('message', (e) => resolve(e.data), { once: true });
              workers.controller.postMessage('seen');
            });
            return { title, seen };
          })(),
          30000,
        ),
      );
      assert.ok(outcome.ok, `the page's outcome: ${JSON.stringify(outcome)}`);
      const { title, seen } = outcome.ok;
      assert.deepEqual(title, { ok: 'Tessary' });
      assert.ok(seen.some((r) => r.url.endsWith('?through-the-worker')), `the worker passes the page's requests: ${JSON.stringify(seen)}`);
      assert.deepEqual(seen.filter((r) => r.key), [], 'requests that showed the worker the invoke key');
    });
  });

  test('a service worker of the local page: the shell serves its loads and refuses its calls', async () => {
    const port80 = await servePort80();
    try {
      await withShell({ url: LOCAL_URL }, async (shell, main) => {
        const key = keyOf(main);
        assert.ok(key, 'the invoke key in the bridge script');
        const outcome = await evaluateWithDeadlines(
          main.page,
          (settleWithin, requests) =>
            settleWithin(
              (async () => {
                const registration = await navigator.serviceWorker.register('/worker.js');
                const worker = registration.installing ?? registration.waiting ?? registration.active;
                const answer = new Promise((resolve) =>
                  navigator.serviceWorker.addEventListener('message', (e) => resolve(e.data), { once: true }),
                );
                worker.postMessage({ requests });
                return answer;
              })(),
              30000,
            ),
          [
            { url: `${LOCAL_URL}?from-worker` },
            {
              url: 'http://ipc.localhost/plugin%3Awindow%7Ctitle',
              init: {
                method: 'POST',
                headers: { 'content-type': 'application/json', 'shell-invoke-key': key, 'shell-callback': '1', 'shell-error': '2' },
                body: '{}',
              },
            },
          ],
        );
        assert.ok(outcome.ok, `the worker's answer: ${JSON.stringify(outcome)}`);
        const results = outcome.ok;
        assert.equal(results[0].status, 200, JSON.stringify(results[0]));
        assert.match(results[0].text, /<title>Tessary<\/title>/);
        // Refused: the preflight already, or the call itself.
        assert.ok(results[1].error || results[1].status === 403, JSON.stringify(results[1]));
        const calls = main.requests.filter((r) => r.source === 'service-worker' && r.url.startsWith('http://ipc.localhost/'));
        assert.ok(calls.length > 0, 'the worker\'s call reached the shell');
        assert.deepEqual(calls.map((r) => r.response?.status), calls.map(() => 403));
      });
      assert.deepEqual(port80.requests.map((r) => `${r.method} ${r.url}`), [], 'requests that left the shell');
    } finally {
      port80.close();
    }
  });
});
