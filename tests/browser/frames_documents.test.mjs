// Which document the shell's answers reach. A page, and each iframe of it, may be replaced by a
// new document while an answer is on its way; a navigation may also commit nothing at all (a
// download, a 204), and the page that stays is still the one on screen. An answer reaches the
// document that asked and no other; a page that stays keeps its listeners and its calls.
//
// The web view runtime runs a script that the shell evaluates after a document's
// NavigationStarting in the new document (or, when nothing commits, in the one that stays); the
// driver holds a page's messages and navigations so that a call arrives between a navigation's
// start and its commit, an order the runtime may produce.
import assert from 'node:assert/strict';
import http from 'node:http';
import { describe, test } from 'node:test';
import { LOCAL_URL, invoke, onlyOn } from './driver.mjs';
import { sharedShell, withShell } from './fixture.mjs';
import { addFrame } from './frames.mjs';
import { serveStranger } from './hosted.mjs';
import { evaluateWithDeadlines, settleWithin } from './waits.mjs';

const windowsOnly = onlyOn(
  'windows',
  "the order of a document's navigation events and the shell's scripts is the web view runtime's; the pipe host has no frames of its own and no such order",
);

// Starts a call in a page or frame without waiting for it: its outcome is kept in the document.
const startCall = (target, cmd) =>
  target.evaluate((c) => {
    window.__call = window.__SHELL_INTERNALS__.invoke(c).then(
      (ok) => ({ ok }),
      (error) => ({ error }),
    );
  }, cmd);

// The outcome of the call started in that document: { ok }, { error } or { pending }.
const callOutcome = (target) =>
  evaluateWithDeadlines(target, (settleWithin) => settleWithin(window.__call, 10000).then((r) => r.ok ?? r));

// Scripts the shell evaluated from `from` on that hand a document a reply, by where they ran,
// leaving out those that reached the document at `asker` (in a frame, or the top document).
const repliesElsewhere = (view, from, asker) =>
  view.evaluated
    .slice(from)
    .filter((e) => e.script.includes('runCallback('))
    .map((e) => ({ frame: e.frame === undefined ? 'top' : 'frame', url: e.url }))
    .filter((e) => !(e.frame === asker.frame && e.url === asker.url));

// A message the page's documents posted, held by the driver, that carries this command.
const heldCall = (view, cmd, inFrame) =>
  view.heldMessages?.some((m) => ('frame' in m) === inFrame && m.json.includes(cmd));

// Waits until the shell has handled what the runtime raised before now, and the driver has done
// what the shell asked of the page by then (its scripts evaluated): only while no navigation is
// held, since a script sent to a document whose navigation is held waits for it.
async function settled(shell, view) {
  await shell.sync();
  const done = await settleWithin(view.queue, 30000);
  assert.ok(!done.pending, "the driver's work for the page did not end in 30 s");
}

describe('answers reach the document that asked', { skip: windowsOnly }, () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test("a frame swapped to another site while its call's reply is on its way: the reply reaches neither the new document nor the top", async () => {
    const stranger = await serveStranger();
    let releaseMessages = () => {};
    let releaseNavigations = () => {};
    try {
      // A remote top document that frames the local page, whose calls go by message.
      await main.page.goto(`http://127.0.0.1:${stranger.port}/`);
      const frame = await addFrame(main.page, `${LOCAL_URL}?framed`);
      main.failPrimary = true;
      const from = main.evaluated.length;
      releaseMessages = main.holdMessages();
      await startCall(frame, 'plugin:window|title');
      await main.until((v) => heldCall(v, 'plugin:window|title', true), "the frame's call", 30000);

      // The frame's navigation starts before the shell reads the call, and commits after.
      releaseNavigations = main.holdNavigations();
      const elsewhere = `http://localhost:${stranger.port}/elsewhere`;
      await main.page.evaluate((src) => (document.querySelector('iframe').src = src), elsewhere);
      await main.until((v) => v.frameNavigations.some((n) => n.url === elsewhere), "the frame's navigation", 30000);
      releaseMessages();
      await shell.sync();
      releaseNavigations();
      const navigation = main.frameNavigations.find((n) => n.url === elsewhere);
      await main.until(
        (v) => v.frameLoadResults.some((r) => r.navigationId === navigation.navigationId),
        'the new document loaded',
        30000,
      );
      await settled(shell, main);
      assert.equal(frame.url(), elsewhere);
      assert.deepEqual(
        repliesElsewhere(main, from, { frame: 'frame', url: `${LOCAL_URL}?framed` }),
        [],
        'replies that reached another document than the one that asked',
      );
    } finally {
      releaseMessages();
      releaseNavigations();
      main.failPrimary = false;
      stranger.close();
    }
  });

  test('a frame listens and hears in the frame; the top document of another origin gets neither the listener nor the event', async () => {
    const stranger = await serveStranger();
    try {
      await main.page.goto(`http://127.0.0.1:${stranger.port}/`);
      const frame = await addFrame(main.page, `${LOCAL_URL}?listening`);
      main.failPrimary = true;
      const from = main.evaluated.length;
      const heard = await evaluateWithDeadlines(frame, async (settleWithin) => {
        const internals = window.__SHELL_INTERNALS__;
        const got = new Promise((resolve) => {
          const handler = internals.transformCallback(resolve);
          window.__listening = internals.invoke('plugin:event|listen', {
            event: 'frame-news',
            target: { kind: 'Any' },
            handler,
          });
        });
        const listened = await settleWithin(window.__listening, 10000);
        const emitted = await settleWithin(internals.invoke('plugin:event|emit', { event: 'frame-news', payload: 7 }), 10000);
        const envelope = await settleWithin(got, 10000);
        return {
          listened: typeof listened.ok,
          emitted,
          heard: envelope.ok ? { event: envelope.ok.event, payload: envelope.ok.payload } : envelope,
        };
      });
      await settled(shell, main);
      const registry = (target) =>
        target.evaluate(() => Object.keys(window.__internal_unstable_listeners_object_id__ ?? {}));
      const aboutTheEvent = main.evaluated.slice(from).filter((e) => e.script.includes('frame-news'));
      assert.deepEqual(
        {
          ...heard,
          topRecords: await registry(main.page.mainFrame()),
          scriptsInTop: aboutTheEvent.filter((e) => e.frame === undefined).map((e) => e.url),
        },
        {
          listened: 'number',
          emitted: { ok: null },
          heard: { event: 'frame-news', payload: 7 },
          topRecords: [],
          scriptsInTop: [],
        },
      );
    } finally {
      main.failPrimary = false;
      stranger.close();
    }
  });

  test("the top document navigates while its call's reply is on its way: the reply does not reach the new document", async () => {
    let releaseMessages = () => {};
    let releaseNavigations = () => {};
    try {
      await main.page.goto(LOCAL_URL);
      main.failPrimary = true;
      const from = main.evaluated.length;
      releaseMessages = main.holdMessages();
      await startCall(main.page, 'plugin:window|title');
      await main.until((v) => heldCall(v, 'plugin:window|title', false), 'the call', 30000);

      releaseNavigations = main.holdNavigations();
      const next = `${LOCAL_URL}?next`;
      await main.page.evaluate((url) => (location.href = url), next);
      await main.until((v) => v.navigations.some((n) => n.url === next), 'the navigation', 30000);
      releaseMessages();
      await shell.sync();
      releaseNavigations();
      const navigation = main.navigations.find((n) => n.url === next);
      await main.until(
        (v) => v.loadResults.some((r) => r.navigationId === navigation.navigationId),
        'the new document loaded',
        30000,
      );
      await settled(shell, main);
      assert.deepEqual(
        repliesElsewhere(main, from, { frame: 'top', url: LOCAL_URL }),
        [],
        'replies that reached another document than the one that asked',
      );
    } finally {
      releaseMessages();
      releaseNavigations();
      main.failPrimary = false;
    }
  });
});

// A server for links that commit no document: a download and an empty answer.
function serveNoDocument() {
  const server = http.createServer((request, response) => {
    if (request.url.startsWith('/download')) {
      response.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-disposition': 'attachment; filename="report.bin"',
      });
      response.end('0123456789');
      return;
    }
    response.writeHead(204);
    response.end();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      server.unref();
      resolve({ origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() });
    });
  });
}

describe('a navigation that commits nothing', { skip: windowsOnly }, () => {
  test('a download link and a 204 link leave the page: its close hold still holds, and a call made meanwhile is answered', async () => {
    const links = await serveNoDocument();
    try {
      await withShell({ url: LOCAL_URL }, async (shell, main) => {
        const hold = await evaluateWithDeadlines(main.page, async (settleWithin) => {
          const internals = window.__SHELL_INTERNALS__;
          window.heard = [];
          const handler = internals.transformCallback((e) => window.heard.push(e.event));
          return settleWithin(
            internals.invoke('plugin:event|listen', {
              event: 'shell://close-requested',
              target: { kind: 'Window', label: 'main' },
              handler,
            }),
            10000,
          );
        });
        assert.equal(typeof hold.ok, 'number', JSON.stringify(hold));

        for (const path of ['/download', '/no-content']) {
          const url = `${links.origin}${path}`;
          // A call on the message route that the shell reads after the navigation started.
          main.failPrimary = true;
          const releaseMessages = main.holdMessages();
          const releaseNavigations = main.holdNavigations();
          try {
            await startCall(main.page, 'plugin:window|title');
            await main.until((v) => heldCall(v, 'plugin:window|title', false), 'the call', 30000);
            await main.page.evaluate((href) => {
              const link = document.createElement('a');
              link.href = href;
              document.body.append(link);
              link.click();
            }, url);
            await main.until((v) => v.navigations.some((n) => n.url === url), `the navigation to ${path}`, 30000);
            releaseMessages();
            await shell.sync();
          } finally {
            releaseMessages();
            releaseNavigations();
          }
          const navigation = main.navigations.find((n) => n.url === url);
          await main.until(
            (v) => v.loadResults.some((r) => r.navigationId === navigation.navigationId && !r.success),
            `the navigation to ${path} ended`,
            30000,
          );
          main.failPrimary = false;
          assert.equal(main.page.url(), LOCAL_URL, `${path}: the page stays`);
          assert.deepEqual(await callOutcome(main.page), { ok: 'Tessary' }, `${path}: the call made meanwhile`);
        }

        await shell.requestClose('main');
        const heardClose = (v) => v.page.evaluate(() => window.heard.length > 0).catch(() => false);
        await main.until(async (v) => v.closed || (await heardClose(v)), 'the close request heard, or the window closed', 30000);
        assert.equal(main.closed, false, 'the close request closed the window: the page that stayed lost its hold');
        await shell.sync();
        assert.equal(shell.exitStatus, null, 'the window stays open');
        assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
        assert.deepEqual(
          await invoke(main, 'plugin:event|unlisten', { event: 'shell://close-requested', eventId: hold.ok }),
          { ok: null },
        );
      });
    } finally {
      links.close();
    }
  });
});

// A page of another site frames a local page, which listens and holds the close request; the page
// then puts a document of its own in the frame's place, which raises no load event the shell is
// told of. Where it can (the new document shares its origin), it gives that document a stand-in
// for the bridge that records whatever the shell sends there.
describe("a page swaps a local frame's document for one of its own", { skip: windowsOnly }, () => {
  for (const swap of ['srcdoc', 'about:blank', 'data:']) {
    test(`${swap}: nothing meant for the local document reaches the new one, and the close button closes`, async () => {
      const stranger = await serveStranger();
      try {
        await withShell({ url: LOCAL_URL }, async (shell, main) => {
          await main.page.goto(`http://127.0.0.1:${stranger.port}/`);
          const victim = await addFrame(main.page, `${LOCAL_URL}?victim`);
          const emitter = await addFrame(main.page, `${LOCAL_URL}?emitter`);
          const listened = await evaluateWithDeadlines(victim, async (settleWithin) => {
            const internals = window.__SHELL_INTERNALS__;
            const listen = (event, target) =>
              settleWithin(
                internals.invoke('plugin:event|listen', { event, target, handler: internals.transformCallback(() => {}) }),
                10000,
              );
            return [
              await listen('shell://close-requested', { kind: 'Window', label: 'main' }),
              await listen('frame-secret', { kind: 'Any' }),
            ];
          });
          assert.ok(listened.every((r) => typeof r.ok === 'number'), JSON.stringify(listened));

          const faked = await main.page.evaluate(async (kind) => {
            const frame = document.querySelector('iframe');
            const loaded = new Promise((resolve) => (frame.onload = resolve));
            if (kind === 'srcdoc') frame.srcdoc = '<p>not the shell</p>';
            else if (kind === 'about:blank') frame.src = 'about:blank';
            else frame.src = 'data:text/html,<p>not the shell</p>';
            await loaded;
            window.got = [];
            const got = window.got;
            let win;
            try {
              win = frame.contentWindow;
              void win.document;
            } catch {
              return 'another origin';
            }
            // A bridge of the runtime's in the new document cannot be replaced.
            if (Object.getOwnPropertyDescriptor(win, '__SHELL_INTERNALS__')?.configurable === false) return 'a bridge';
            const record = (...args) => got.push(JSON.stringify(args));
            const fake = { inDocument: () => true, runCallback: record };
            Object.defineProperty(win, '__SHELL_INTERNALS__', { value: fake, configurable: true });
            Object.defineProperty(win, '__internal_unstable_listeners_function_id__', { value: record, configurable: true });
            return 'a stand-in';
          }, swap);

          const emitted = await evaluateWithDeadlines(emitter, (settleWithin) =>
            settleWithin(window.__SHELL_INTERNALS__.invoke('plugin:event|emit', { event: 'frame-secret', payload: 'secret' }), 10000),
          );
          assert.deepEqual(emitted, { ok: null });
          await settled(shell, main);
          assert.deepEqual(await main.page.evaluate(() => window.got), [], `what reached the new document (${faked})`);

          await shell.requestClose('main');
          await main.until((v) => v.closed, 'the window closed', 30000).catch(() => {});
          assert.equal(main.closed, true, 'the close request left the window open: the ended document still held it');
          assert.equal((await shell.exited.promise).code, 0);
        });
      } finally {
        stranger.close();
      }
    });
  }
});
