// A local page that opens a window by call gets its answer once the new window's web view is
// ready, over either route (the ipc scheme, or the message channel when a policy blocks the
// scheme); the new window's page has the bridge from its first document and answers calls. A
// creation that fails after the window was made answers the error and leaves no window behind.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { LOCAL_URL, blockIpcScheme, invoke, onlyOn } from './driver.mjs';
import { sharedShell } from './fixture.mjs';

const CREATE = 'plugin:webview|create_webview_window';
const ipcCalls = (view, from) => view.requests.slice(from).filter((r) => /^https?:\/\/ipc\.localhost\//.test(r.url));

describe('a window opened by a call of the local page', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  async function openAndUse(label) {
    const opened = await invoke(main, CREATE, {
      options: { label, url: LOCAL_URL, width: 400, height: 300, title: label },
    });
    assert.deepEqual(opened, { ok: null }, `${label}: the call is answered`);
    const view = await shell.webview(label);
    // The bridge ran in the new window's first document, with its own labels.
    assert.deepEqual(
      await view.page.evaluate(() => JSON.parse(JSON.stringify(window.__SHELL_INTERNALS__.metadata))),
      { currentWindow: { label }, currentWebview: { label } },
    );
    // Its calls are answered (the grants name the window "main" only, so this one is refused).
    assert.deepEqual(await invoke(view, 'plugin:window|title'), {
      error: 'Command plugin:window|title not allowed by ACL',
    });
    assert.deepEqual(await invoke(main, 'plugin:window|title', { label }), { ok: label });
  }

  test('over the ipc scheme', async () => {
    const from = main.requests.length;
    await openAndUse('by-scheme');
    assert.equal(
      ipcCalls(main, from).filter((r) => r.url.endsWith(encodeURIComponent(CREATE))).length,
      1,
      'the call went over the ipc scheme',
    );
  });

  test('over the message channel', async () => {
    await blockIpcScheme(main);
    const from = main.requests.length;
    await openAndUse('by-message');
    assert.deepEqual(ipcCalls(main, from), [], 'the policy kept the call off the ipc scheme');
    const { ok: labels } = await invoke(main, 'plugin:window|get_all_windows');
    assert.deepEqual([...labels].sort(), ['by-message', 'by-scheme', 'main']);
  });

  test(
    'a creation that fails after its window was made answers the error; the window goes',
    { skip: onlyOn('windows', 'the pipe host builds no browser switches, so a proxy address cannot fail there') },
    async () => {
      const failed = await invoke(main, CREATE, {
        options: { label: 'bad-proxy', url: LOCAL_URL, proxyUrl: 'ftp://127.0.0.1:9' },
      });
      assert.deepEqual(failed, { error: 'runtime error: Invalid proxy url' });
      await shell.sync();
      const { ok: labels } = await invoke(main, 'plugin:window|get_all_windows');
      assert.ok(!labels.includes('bad-proxy'), `no window left behind: ${labels}`);
    },
  );
});
