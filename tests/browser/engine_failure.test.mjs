// When the engine behind a window fails, the app comes back by itself: a crashed renderer is
// reloaded, a hung one after a grace period, a dead browser process is replaced in the same
// window; past the bound the shell shows its own page with Retry, or with no engine left paints
// the message in the window itself. The failures are real ones in Chromium, reported through the
// forwarding runtime as the runtime reports them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { HOSTED_URL, LOCAL_URL, invoke, onlyOn } from './driver.mjs';
import { sharedShell, withShell } from './fixture.mjs';
import { pollUntil, settleWithin } from './waits.mjs';

const skip = onlyOn('windows', 'the pipe host drives pages of its own browser; no engine process of the shell can fail');
const RECOVERY_TIMEOUT = 60000;

// A page-side check that gives up on a page that does not answer (a hung or crashed renderer).
async function pageSays(view, expression, arg, ms = 1000) {
  return (await settleWithin(view.page.evaluate(expression, arg), ms)).ok;
}

// The application's page is loaded in the web view's current document, and that document is not
// the one marked before the failure.
async function appBack(view, what) {
  await pollUntil(
    view,
    async (v) =>
      (await pageSays(
        v,
        (origin) =>
          location.origin === origin &&
          !window.beforeFailure &&
          document.readyState === 'complete' &&
          !!window.__SHELL_INTERNALS__,
        new URL(LOCAL_URL).origin,
      )) === true,
    what,
    RECOVERY_TIMEOUT,
  );
}

const markDocument = (view) => view.page.evaluate(() => (window.beforeFailure = true));
const failuresOf = (shell, kind) => shell.driver.failures.filter((f) => f.kind === kind);

describe('a failing renderer', { skip }, () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('that crashed is reloaded: the page is back and answers a call', async () => {
    await markDocument(main);
    main.crashRenderer();
    await appBack(main, 'the page back after its renderer crashed');
    assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
    assert.match(shell.stderr, /tessary: web view main: engine failure: renderer exited \(reason: crashed, exit code (\d+|0x[0-9A-F]{8}|unknown)\)/);
  });

  test('stuck in an endless loop is reloaded once the grace period is over', async () => {
    await markDocument(main);
    const before = failuresOf(shell, 2).length;
    await main.page.evaluate(() => setTimeout(() => {
      for (;;);
    }, 0));
    await appBack(main, 'the page back after its endless loop');
    // Reported unresponsive every few seconds, and left alone for more than one report.
    assert.ok(failuresOf(shell, 2).length - before >= 2, `unresponsive reports: ${failuresOf(shell, 2).length - before}`);
    assert.match(shell.stderr, /engine failure: renderer unresponsive \(reason: unresponsive/);
    assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
  });

  // Last of this group: Playwright takes the crash of a frame of another site (a renderer of its
  // own) for its page's and refuses that page from then on, so the top document is reached
  // through the page's own DevTools session.
  test('of a subframe of another site leaves the top page alone', async () => {
    await markDocument(main);
    await main.page.evaluate(async (url) => {
      const frame = document.createElement('iframe');
      frame.src = url;
      const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
      document.body.append(frame);
      await loaded;
    }, HOSTED_URL);
    const frame = main.page.frames().find((f) => f !== main.page.mainFrame());
    assert.ok(frame, 'the frame is there');
    const pageFailures = failuresOf(shell, 1).length;
    const before = failuresOf(shell, 3).length;
    await main.crashFrame(frame);
    await pollUntil(shell, (s) => failuresOf(s, 3).length > before, 'the frame renderer reported gone', 30000);
    await shell.sync();
    assert.match(shell.stderr, /engine failure: frame renderer exited \(reason: crashed/);
    assert.equal(failuresOf(shell, 1).length, pageFailures, "the page's own renderer lives on");
    const top = await main.cdp.send('Runtime.evaluate', { expression: 'window.beforeFailure', returnByValue: true });
    assert.equal(top.result.value, true, 'the top document is the same');
    const call = await main.cdp.send('Runtime.evaluate', {
      expression: "window.__SHELL_INTERNALS__.invoke('plugin:window|title')",
      awaitPromise: true,
      returnByValue: true,
    });
    assert.equal(call.result.value, 'Tessary', 'the top document answers a call');
  });
});

describe('a browser process that exited', { skip }, () => {
  test('is replaced in the same window: the page is back and answers a call', async () => {
    await withShell({ url: LOCAL_URL }, async (shell, main) => {
      const before = await shell.windows();
      await shell.driver.killBrowser();
      await pollUntil(shell.driver, (d) => !d.webviews.has(main.id), 'the dead web view gone', 30000);
      const again = await shell.webview('main', { timeout: RECOVERY_TIMEOUT });
      assert.notEqual(again.id, main.id, 'a new web view');
      assert.equal(again.hwnd, main.hwnd, 'in the same native window');
      await appBack(again, 'the page back in the new engine');
      assert.deepEqual(await invoke(again, 'plugin:window|title'), { ok: 'Tessary' });
      const now = await shell.windows();
      assert.deepEqual(now.windows.main.outer, before.windows.main.outer, 'where it was, with its size');
      assert.match(shell.stderr, /engine failure: browser process exited \(reason: terminated, exit code 1\)/);
      await shell.requestClose('main');
      assert.equal((await shell.exited.promise).code, 0);
    });
  });
  test('while the last window closes changes nothing: the shell ends with 0', async () => {
    await withShell({ url: LOCAL_URL }, async (shell) => {
      await shell.requestClose('main');
      await shell.driver.killBrowser();
      assert.equal((await shell.exited.promise).code, 0);
    });
  });
});

describe('a browser process that keeps exiting', { skip }, () => {
  test("past the bound leaves the window's own message with Retry, which brings the app back", async () => {
    await withShell({ url: LOCAL_URL }, async (shell, main) => {
      const windowState = () => shell.driver.windowCommand(main, 'state');
      // Killed again as soon as it is back, until the shell stops starting it (a slow machine
      // may need more exits for three to fall within the minute).
      let exits = 0;
      let painted = false;
      while (!painted && exits < 10) {
        const dead = main.id;
        await shell.driver.killBrowser();
        exits++;
        await pollUntil(shell.driver, (d) => !d.webviews.has(dead), 'the dead web view gone', 30000);
        await pollUntil(
          shell.driver,
          async (d) => [...d.webviews.values()].some((v) => v.label === 'main') || (painted = !!(await windowState()).buttons?.includes('Retry')),
          `a new engine or the window's Retry button after exit ${exits}`,
          RECOVERY_TIMEOUT,
        );
        if (!painted) {
          main = await shell.webview('main', { timeout: RECOVERY_TIMEOUT });
          await appBack(main, `the app back after browser exit ${exits}`);
        }
      }
      assert.ok(painted, "the window's own message with Retry after repeated exits");
      assert.ok(exits >= 4, `three recoveries come before the message (${exits} exits)`);
      assert.equal(shell.driver.webviews.size, 0, 'no engine is started again on its own');

      await shell.driver.windowCommand(main, 'press', { text: 'Retry' });
      const again = await shell.webview('main', { timeout: RECOVERY_TIMEOUT });
      assert.equal(again.hwnd, main.hwnd, 'in the same native window');
      await appBack(again, 'the app back after Retry');
      assert.deepEqual(await invoke(again, 'plugin:window|title'), { ok: 'Tessary' });
      assert.equal((await windowState()).buttons, undefined, 'the message is gone');
    });
  });
});

describe('past the bound', { skip }, () => {
  test("four crashes within a minute show the shell's page; Retry brings the app back", async () => {
    await withShell({ url: LOCAL_URL }, async (shell, main) => {
      for (let crash = 1; crash <= 3; crash++) {
        await markDocument(main);
        main.crashRenderer();
        await appBack(main, `the page back after crash ${crash}`);
      }
      main.crashRenderer();
      await pollUntil(
        main,
        async (v) => (await pageSays(v, () => document.documentElement.dataset.shellEngineFailure)) === 'renderer-exited',
        "the shell's failure page",
        RECOVERY_TIMEOUT,
      );
      // A document of its own (an opaque origin, not the application's), without the bridge.
      const origin = await settleWithin(main.page.evaluate(() => location.origin), 1000);
      const call = await invoke(main, 'plugin:window|title', undefined, undefined, 3000);
      assert.deepEqual(
        { origin, call },
        { origin: { ok: 'null' }, call: { error: "Error: Cannot read properties of undefined (reading 'invoke')" } },
      );

      await main.page.click('#retry');
      await appBack(main, 'the app back after Retry');
      assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
    });
  });
});

describe('a close request held by a listener of a page that crashed', { skip }, () => {
  test('is released: the close button closes the window and the shell ends with 0', async () => {
    await withShell({ url: LOCAL_URL }, async (shell, main) => {
      await main.page.evaluate(() =>
        window.__SHELL_INTERNALS__.invoke('plugin:event|listen', {
          event: 'shell://close-requested',
          target: { kind: 'Window', label: 'main' },
          handler: window.__SHELL_INTERNALS__.transformCallback(() => {}),
        }),
      );
      await markDocument(main);
      main.crashRenderer();
      await appBack(main, 'the page back after its renderer crashed');
      await shell.requestClose('main');
      assert.equal((await shell.exited.promise).code, 0);
    });
  });
});
