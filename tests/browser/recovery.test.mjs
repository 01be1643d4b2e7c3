// A page that reloads while the shell still works for it: the old document's answers go
// nowhere, and the next document is served as if nothing had happened.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { HOST, LOCAL_URL, invoke } from './driver.mjs';
import { sharedShell, withShell } from './fixture.mjs';
import { evaluateWithDeadlines, settleWithin } from './waits.mjs';

describe('reload in the middle of pending work', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, async (started, view) => {
    shell = started;
    main = view;
    await main.loaded;
  });

  test('calls in flight on both routes, a listener and queued bodies, then a reload', async () => {
    // Start work on the primary route and on the message channel without waiting for it.
    await main.page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      for (let i = 0; i < 40; i++) internals.invoke('plugin:app|version').catch(() => {});
      internals
        .invoke('plugin:event|listen', {
          event: 'shell://resize',
          target: { kind: 'Any' },
          handler: internals.transformCallback(() => {}),
        })
        .catch(() => {});
    });
    main.failPrimary = true;
    await main.page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      // 64 KiB of pixels: the fallback answer is too large to inline and waits in the queue.
      const rgba = new Array(128 * 128 * 4).fill(7);
      internals
        .invoke('plugin:image|new', { rgba, width: 128, height: 128 })
        .then((rid) => internals.invoke('plugin:image|rgba', { rid }))
        .catch(() => {});
      for (let i = 0; i < 20; i++) internals.invoke('plugin:app|name').catch(() => {});
    });
    await main.page.reload();
    main.failPrimary = false;

    // The new document starts clean and everything works again.
    assert.equal(await main.page.evaluate(() => window.__SHELL_INTERNALS__.callbacks.size), 0);
    assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
    assert.deepEqual(await invoke(main, 'plugin:app|version'), { ok: '0.1.0' });

    const delivered = await main.page.evaluate(async () => {
      const internals = window.__SHELL_INTERNALS__;
      let resolve;
      const got = new Promise((r) => (resolve = r));
      const handler = internals.transformCallback((envelope) => resolve(envelope));
      const id = await internals.invoke('plugin:event|listen', {
        event: 'after-reload',
        target: { kind: 'Any' },
        handler,
      });
      await internals.invoke('plugin:event|emit', { event: 'after-reload', payload: 'still here' });
      const envelope = await got;
      return { same: envelope.id === id, payload: envelope.payload };
    });
    assert.deepEqual(delivered, { same: true, payload: 'still here' });

    // A large answer over the message channel still comes back through the queue.
    main.failPrimary = true;
    const pixels = await evaluateWithDeadlines(main.page, async (settleWithin) => {
      const internals = window.__SHELL_INTERNALS__;
      const answer = async (call) => {
        const { ok, error, pending } = await settleWithin(call, 30000);
        if (pending) throw new Error('no answer in 30 s');
        if (error !== undefined) throw new Error(String(error));
        return ok;
      };
      const rgba = new Array(64 * 64 * 4).fill(9);
      const rid = await answer(internals.invoke('plugin:image|new', { rgba, width: 64, height: 64 }));
      const bytes = await answer(internals.invoke('plugin:image|rgba', { rid }));
      const view = new Uint8Array(bytes);
      return { length: view.length, sample: view[100] };
    });
    main.failPrimary = false;
    assert.deepEqual(pixels, { length: 64 * 64 * 4, sample: 9 });
    assert.equal(shell.exitStatus, null, 'the shell keeps running');
  });
});

// A listener belongs to the document that registered it: a close request held by a page that has
// since navigated or reloaded is not held by anyone.
describe('a close request held by pages that navigate and reload', () => {
  test('each new document releases the old hold; the live one still holds', () =>
    withShell({ url: LOCAL_URL }, async (shell, main) => {
      const hold = async () => {
        const answer = await invoke(main, 'plugin:event|listen', {
          event: 'shell://close-requested',
          target: { kind: 'Window', label: 'main' },
          handler: 1,
        });
        assert.equal(typeof answer.ok, 'number', JSON.stringify(answer));
        return answer.ok;
      };
      for (let round = 0; round < 3; round++) {
        await hold();
        await main.page.reload();
        await hold();
        await main.page.goto(`${LOCAL_URL}?round=${round}`);
        // A fragment change keeps the document, and with it the hold.
        const kept = await hold();
        await main.page.evaluate(() => (location.hash = '#still-here'));
        await shell.requestClose('main');
        await shell.sync();
        assert.equal(shell.exitStatus, null, `round ${round}: the live document holds the close`);
        assert.deepEqual(
          await invoke(main, 'plugin:event|unlisten', { event: 'shell://close-requested', eventId: kept }),
          { ok: null },
        );
        await main.page.reload();
      }
      await shell.requestClose('main');
      const exited = await settleWithin(shell.exited.promise, 20000);
      assert.ok(exited.ok, 'the close request closes the window: no dead document holds it');
      assert.equal(exited.ok.code, 0);
      if (HOST === 'pipe') assert.deepEqual(shell.destroyedWindows, ['main']);
    }));
});
