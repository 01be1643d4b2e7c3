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

// The runtime raises ProcessFailed on the web views and BrowserProcessExited on the environments
// of a failed browser in either order; every browser-exit case runs in both.
const EXIT_ORDERS = ['failed-first', 'exited-first'];

// Kills the browser with the runtime's reports in `order`, and waits until the dead web views
// of `views` are gone.
async function killBrowser(shell, order, views) {
  shell.driver.exitOrder = order;
  await shell.driver.killBrowser();
  for (const view of views) {
    await pollUntil(shell.driver, (d) => !d.webviews.has(view.id), `dead web view ${view.label} gone`, 30000);
  }
}

const CREATE = 'plugin:webview|create_webview_window';

// The driver has sent the route's SourceChanged; the runtime raises it before any failure
// reported after it.
async function routeReported(shell, view, path) {
  const shown = (v) => {
    const url = new URL(v.committedUrl ?? 'about:blank');
    return url.pathname + url.search === path;
  };
  await pollUntil(view, shown, `the route ${path} reported`, 10000);
  // A round trip through the window's thread, which takes no bridge request.
  await shell.driver.windowCommand(view, 'state');
}
const pathOf = (view) => pageSays(view, () => location.pathname + location.search + location.hash);

for (const order of EXIT_ORDERS) {
  describe(`a browser process that exited (${order})`, { skip }, () => {
    test('is replaced in the same window: the page is back where it was and answers a call', async () => {
      await withShell({ url: LOCAL_URL }, async (shell, main) => {
        const before = await shell.windows();
        // A route reached within the document, never the start address: the last one committed
        // comes back.
        // No bridge call after it (not even the driver's barrier): the commit alone must be noted.
        await main.page.evaluate(() => history.pushState({}, '', '/settings?tab=2'));
        await routeReported(shell, main, '/settings?tab=2');
        await killBrowser(shell, order, [main]);
        const again = await shell.webview('main', { timeout: RECOVERY_TIMEOUT });
        assert.notEqual(again.id, main.id, 'a new web view');
        assert.equal(again.hwnd, main.hwnd, 'in the same native window');
        await appBack(again, 'the page back in the new engine');
        assert.equal(await pathOf(again), '/settings?tab=2', 'the route that was shown');
        assert.deepEqual(await invoke(again, 'plugin:window|title'), { ok: 'Tessary' });
        const now = await shell.windows();
        assert.deepEqual(now.windows.main.outer, before.windows.main.outer, 'where it was, with its size');
        assert.match(shell.stderr, /engine failure: browser process exited \(reason: terminated, exit code 1\)/);
        await shell.requestClose('main');
        assert.equal((await shell.exited.promise).code, 0);
      });
    });

    test('with two windows open rebuilds both, each at its own address', async () => {
      await withShell({ url: LOCAL_URL }, async (shell, main) => {
        assert.deepEqual(
          await invoke(main, CREATE, { options: { label: 'second', url: `${LOCAL_URL}second-page`, width: 400, height: 300 } }),
          { ok: null },
        );
        const second = await shell.webview('second');
        await main.page.evaluate(() => history.pushState({}, '', '/first-route'));
        await routeReported(shell, main, '/first-route');
        await killBrowser(shell, order, [main, second]);
        const mainAgain = await shell.webview('main', { timeout: RECOVERY_TIMEOUT });
        const secondAgain = await shell.webview('second', { timeout: RECOVERY_TIMEOUT });
        assert.notEqual(secondAgain.id, second.id, 'a new web view for the second window');
        assert.equal(secondAgain.hwnd, second.hwnd, 'in its own native window');
        await appBack(mainAgain, 'the main page back');
        await appBack(secondAgain, 'the second page back');
        assert.equal(await pathOf(mainAgain), '/first-route');
        assert.equal(await pathOf(secondAgain), '/second-page');
        assert.deepEqual(await invoke(mainAgain, 'plugin:window|title'), { ok: 'Tessary' });
      });
    });

    test('while the last window closes changes nothing: the shell ends with 0', async () => {
      await withShell({ url: LOCAL_URL }, async (shell) => {
        shell.driver.exitOrder = order;
        await shell.requestClose('main');
        await shell.driver.killBrowser();
        assert.equal((await shell.exited.promise).code, 0);
      });
    });
  });

  // Retry answers a typed key through the program's loop: Enter (the default button) in one
  // order, Space (the focused button) in the other.
  const retryKey = order === EXIT_ORDERS[0] ? 'Enter' : 'Space';
  describe(`a browser process that keeps exiting (${order})`, { skip }, () => {
    test(`past the bound leaves the window's own message with Retry, which ${retryKey} presses to bring the app back`, async () => {
      await withShell({ url: LOCAL_URL }, async (shell, main) => {
        shell.driver.exitOrder = order;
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

        // The message is a text control's window text (what a screen reader reads), and Retry has
        // the keyboard focus.
        const surface = await windowState();
        assert.ok(
          surface.texts?.some((text) => text.startsWith('The web engine behind this window closed unexpectedly.') && /Retry/.test(text)),
          `the message is a text control's text (got ${JSON.stringify(surface.texts)})`,
        );
        assert.deepEqual(surface.focus, { class: 'Button', text: 'Retry' }, 'Retry has the keyboard focus');
        await shell.driver.windowCommand(main, 'keyboard', { key: retryKey });
        const again = await shell.webview('main', { timeout: RECOVERY_TIMEOUT });
        assert.equal(again.hwnd, main.hwnd, 'in the same native window');
        await appBack(again, 'the app back after Retry');
        assert.deepEqual(await invoke(again, 'plugin:window|title'), { ok: 'Tessary' });
        const after = await windowState();
        assert.equal(after.buttons, undefined, 'the button is gone');
        assert.equal(after.texts, undefined, 'the message is gone');
      });
    });
  });
}

describe('a window closed while its web view is being created', { skip }, () => {
  test("ends the creation: the caller gets the error, and the shell goes on", async () => {
    await withShell({ url: LOCAL_URL }, async (shell, main) => {
      const release = shell.driver.holdScripts('closing');
      try {
        const opened = invoke(main, CREATE, { options: { label: 'closing', url: LOCAL_URL, width: 400, height: 300 } }, undefined, 30000);
        const view = await shell.driver.byLabel('closing', 30000);
        await shell.driver.windowCommand(view, 'close');
        const answer = await opened;
        assert.match(answer.error ?? JSON.stringify(answer), /closed before its web view was ready/);
      } finally {
        release();
      }
      assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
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
      // Closed while the engine is still dead: the reload that would bring a new document is
      // held back until the shell has ended.
      let releaseReload;
      main.reloadGate = new Promise((resolve) => (releaseReload = resolve));
      const crashes = failuresOf(shell, 1).length;
      main.crashRenderer();
      await pollUntil(shell, (s) => /engine failure: renderer exited/.test(s.stderr) && failuresOf(s, 1).length > crashes, 'the crash reported', 30000);
      await shell.requestClose('main');
      const exit = await shell.exited.promise;
      releaseReload();
      assert.equal(exit.code, 0);
    });
  });
});
