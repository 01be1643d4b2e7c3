// Where the bridge reaches beyond the top-level document of the start page: frames, and the
// local origin's host on other ports and schemes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { LOCAL_URL, invoke, onlyOn } from './driver.mjs';
import { addFrame, invokeIn } from './frames.mjs';
import { serveStranger } from './hosted.mjs';
import { sharedShell } from './fixture.mjs';
import { evaluateWithDeadlines } from './waits.mjs';

describe('a local page in the main window, its frames and its origin', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('a frame gets the same bridge scripts, and its calls are answered', async () => {
    await main.page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const frame = document.createElement('iframe');
          frame.src = 'http://shell.localhost/?in-a-frame';
          frame.onload = resolve;
          frame.onerror = reject;
          document.body.append(frame);
        }),
    );
    const frame = main.page.frames().find((f) => f !== main.page.mainFrame());
    const seen = await evaluateWithDeadlines(frame, async (settleWithin) => {
      const internals = window.__SHELL_INTERNALS__;
      return {
        isShell: window.isShell,
        ipc: typeof window.ipc,
        metadata: internals && JSON.parse(JSON.stringify(internals.metadata)),
        title: await settleWithin(internals.invoke('plugin:window|title'), 5000),
      };
    });
    assert.deepEqual(seen, {
      isShell: true,
      ipc: 'object',
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
      title: { ok: 'Tessary' },
    });
  });

  test('a frame on the message channel is answered in the frame; its own origin decides', {
    skip: onlyOn('windows', "the pipe host posts every frame's message on the top document's channel"),
  }, async () => {
    const stranger = await serveStranger();
    try {
      await main.page.goto(LOCAL_URL);
      const local = await addFrame(main.page, 'http://shell.localhost/?channel-frame');
      const foreign = await addFrame(main.page, `http://127.0.0.1:${stranger.port}/`);
      const byRoute = {};
      for (const failPrimary of [false, true]) {
        main.failPrimary = failPrimary;
        try {
          byRoute[failPrimary ? 'channel' : 'primary'] = {
            local: await invokeIn(local, 'plugin:window|title'),
            foreign: await invokeIn(foreign, 'plugin:window|title'),
          };
        } finally {
          main.failPrimary = false;
        }
      }
      // An iframe calls over its own message channel whether or not the ipc address works: only
      // that route names the document that asked. The gate refuses the foreign frame's address.
      for (const route of ['primary', 'channel']) {
        assert.deepEqual(byRoute[route].local, { ok: 'Tessary' }, route);
        assert.deepEqual(byRoute[route].foreign, { error: 'Command plugin:window|title not allowed by ACL' }, route);
      }
    } finally {
      stranger.close();
    }
  });

  test('a value that is not a string on the channel is refused with a console error', {
    skip: onlyOn('windows', "the pipe host's channel carries text only"),
  }, async () => {
    await main.page.goto(LOCAL_URL);
    const before = main.console.length;
    await main.page.evaluate(() =>
      window.chrome.webview.postMessage({ cmd: 'plugin:window|title', callback: 1, error: 2, payload: {}, options: {} }),
    );
    await main.until(
      (v) => v.console.slice(before).some((m) => m.type === 'error' && m.text.includes('must be a string')),
      'the console error',
      30000,
    );
  });

  test('a load that fails shows the error page and leaves the shell working', {
    skip: onlyOn('windows', 'the load result checked here is the web view runtime\'s; the pipe host reports none'),
  }, async () => {
    await main.page.goto(LOCAL_URL);
    // Nothing listens there.
    await main.page.evaluate(() => (location.href = 'http://127.0.0.1:65000/'));
    await main.until(
      (v) => v.loadResults?.some((r) => !r.success && r.webErrorStatus === 12),
      'the failed load reported as one',
      30000,
    );
    // Chromium's error page replaces the document.
    await main.until(() => main.page.url().startsWith('chrome-error:'), 'the error page', 30000);
    await main.page.waitForLoadState('load');
    await main.page.goto(LOCAL_URL);
    assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
  });

  test('the shell answers its host on every port and both schemes; nothing reaches a server there', async () => {
    const stranger = await serveStranger();
    try {
      await main.page.goto(LOCAL_URL);
      const local = await main.page.evaluate(() => document.documentElement.outerHTML);
      for (const url of [`http://shell.localhost:${stranger.port}/`, 'https://shell.localhost/']) {
        const shown = await main.page
          .goto(url)
          .then(() => main.page.evaluate(() => document.documentElement.outerHTML))
          .catch((error) => `not shown: ${error.message.split('\n')[0]}`);
        assert.equal(shown, local, url);
      }
      assert.deepEqual(stranger.requests, []);

      // A host that only begins like the shell's is someone else's.
      const lookalike = `http://shell.localhost.localhost:${stranger.port}/`;
      await main.page.goto(lookalike);
      assert.equal(await main.page.title(), 'stranger');
      assert.deepEqual(stranger.requests, [`GET shell.localhost.localhost:${stranger.port} /`]);
    } finally {
      stranger.close();
    }
  });
});
