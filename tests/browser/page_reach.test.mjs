// Where the bridge reaches beyond the top-level document of the start page: frames, and the
// local origin's host on other ports and schemes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { LOCAL_URL, Shell } from './driver.mjs';
import { serveStranger } from './hosted.mjs';

describe('a local page in the main window, its frames and its origin', () => {
  let shell;
  let main;
  before(async () => {
    shell = await Shell.start({ url: LOCAL_URL });
    main = await shell.webview('main');
  });
  after(() => shell?.stop());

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
    const seen = await frame.evaluate(async () => {
      const internals = window.__SHELL_INTERNALS__;
      let title;
      try {
        title = await Promise.race([
          internals.invoke('plugin:window|title'),
          new Promise((r) => setTimeout(() => r('pending'), 5000)),
        ]);
      } catch (error) {
        title = { error: String(error) };
      }
      return {
        isShell: window.isShell,
        ipc: typeof window.ipc,
        metadata: internals && JSON.parse(JSON.stringify(internals.metadata)),
        title,
      };
    });
    assert.deepEqual(seen, {
      isShell: true,
      ipc: 'object',
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
      title: 'Tessary',
    });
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
