// Shell events end to end: a local page listens, the simulated window changes, the page hears.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { HOST, LOCAL_URL, invoke, onlyOn } from './driver.mjs';
import { sharedShell, withShell } from './fixture.mjs';

const NAME_RULE =
  'invalid args `event` for command `listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.';

// Registers a page listener that records every envelope it gets, tagged with `tag`.
async function listen(view, event, target, tag) {
  const result = await view.page.evaluate(
    async ([name, t, label]) => {
      window.heard = window.heard || [];
      const internals = window.__SHELL_INTERNALS__;
      const handler = internals.transformCallback((e) => window.heard.push({ tag: label, ...e }));
      try {
        return { ok: await internals.invoke('plugin:event|listen', { event: name, target: t, handler }) };
      } catch (error) {
        return { error };
      }
    },
    [event, target, tag],
  );
  if (result.error !== undefined) throw new Error(result.error);
  return result.ok;
}

const heard = (view) => view.page.evaluate(() => window.heard || []);
const clearHeard = (view) => view.page.evaluate(() => (window.heard = []));

async function heardWhen(view, predicate, what) {
  let got;
  await view.until(async () => predicate((got = await heard(view))), what);
  return got;
}

// One listener per target kind; the table says who hears which delivery.
const TARGETS = {
  WebviewWindow: { kind: 'WebviewWindow', label: 'main' },
  Window: { kind: 'Window', label: 'main' },
  Webview: { kind: 'Webview', label: 'main' },
  AnyLabel: { kind: 'AnyLabel', label: 'main' },
  Any: { kind: 'Any' },
  App: { kind: 'App' },
  OtherWindow: { kind: 'Window', label: 'other' },
};

describe('events in the main window', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  // A file drag needs a real OLE drag with the mouse on Windows; nothing outside the program can
  // produce one there.
  const NO_DRAG = onlyOn('pipe', 'a file drag needs an OLE drag by a real mouse on Windows');

  const TARGET_CASES = [
    {
      event: 'shell://resize',
      act: () => shell.command('resize', { window: 'main', width: 1500, height: 950 }),
      hears: ['WebviewWindow', 'Window', 'Any'],
      payload: { width: 1500, height: 950 },
    },
    {
      // Every web view of the main window carries its label: drags go to every "main" target.
      event: 'shell://drag-drop',
      act: () => shell.command('drag', { window: 'main', kind: 'drop', paths: ['C:\\a.txt'], x: 10.5, y: 20 }),
      hears: ['WebviewWindow', 'Window', 'Webview', 'AnyLabel', 'Any'],
      payload: { paths: ['C:\\a.txt'], position: { x: 10.5, y: 20 } },
      skip: NO_DRAG,
    },
  ];
  for (const { event, act, hears, payload, skip = false } of TARGET_CASES) {
    test(`each target kind hears what the matching rules say: ${event}`, { skip }, async () => {
      await clearHeard(main);
      const ids = {};
      for (const [tag, target] of Object.entries(TARGETS)) ids[tag] = await listen(main, event, target, tag);
      assert.equal(new Set(Object.values(ids)).size, Object.keys(ids).length, 'distinct listener ids');
      await act();
      // One delivery script carries every id for this web view: once some arrived, all did.
      const got = await heardWhen(main, (h) => h.length >= hears.length, `${event} delivered`);
      await shell.sync();
      assert.deepEqual(got.map((e) => e.tag).sort(), [...hears].sort(), event);
      for (const envelope of got) {
        assert.equal(envelope.event, event);
        assert.deepEqual(envelope.payload, payload);
        assert.equal(envelope.id, ids[envelope.tag]);
      }
    });
  }

  // In this order: the scale change leaves the window at another scale.
  const PAYLOAD_CASES = [
    ['shell://move', () => shell.command('move', { window: 'main', x: -20, y: 30 }), { x: -20, y: 30 }],
    ['shell://blur', () => shell.command('focus', { window: 'main', focused: false }), null],
    ['shell://focus', () => shell.command('focus', { window: 'main', focused: true }), null],
    ['shell://theme-changed', () => shell.command('theme', { theme: 'dark' }), 'dark'],
    [
      'shell://scale-change',
      async () => {
        // Small enough that the window still fits the 1920 x 1080 monitor at 150 %.
        await shell.command('resize', { window: 'main', width: 1000, height: 660 });
        await shell.command('scale', { scaleFactor: 1.5, window: 'main' });
      },
      // The logical client size stays 1000 x 660 (set at scale 1).
      { scaleFactor: 1.5, size: { width: 1500, height: 990 } },
      // On the pipe host these numbers would be the simulated window's own arithmetic.
      onlyOn('windows', 'the size after a scale change is computed by the simulated window, not the program'),
    ],
    [
      'shell://drag-enter',
      () => shell.command('drag', { window: 'main', kind: 'enter', paths: ['C:\\x y.png'], x: 1, y: 2.5 }),
      { paths: ['C:\\x y.png'], position: { x: 1, y: 2.5 } },
      NO_DRAG,
    ],
    [
      'shell://drag-over',
      () => shell.command('drag', { window: 'main', kind: 'over', x: 3, y: 4 }),
      { position: { x: 3, y: 4 } },
      NO_DRAG,
    ],
    ['shell://drag-leave', () => shell.command('drag', { window: 'main', kind: 'leave' }), null, NO_DRAG],
  ];
  for (const [event, act, payload, skip = false] of PAYLOAD_CASES) {
    test(`window events carry their payloads: ${event}`, { skip }, async () => {
      await clearHeard(main);
      await listen(main, event, { kind: 'Window', label: 'main' }, event);
      await act();
      // Listeners of earlier cases may hear what `act` also does (a resize, say).
      const envelope = (await heardWhen(main, (h) => h.some((e) => e.tag === event), event)).find(
        (e) => e.tag === event,
      );
      assert.equal(envelope.event, event);
      assert.deepEqual(envelope.payload, payload, event);
      if (event === 'shell://theme-changed') {
        // The page follows the window's theme.
        await main.until(
          () => main.page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches),
          'the page in the dark scheme',
        );
      }
    });
  }

  test('emit reaches every listener of the name with its own id; unlisten stops one', async () => {
    const name = 'a:b/c_d-1';
    await clearHeard(main);
    const first = await listen(main, name, { kind: 'Any' }, 'first');
    const second = await listen(main, name, { kind: 'App' }, 'second');
    assert.deepEqual(await invoke(main, 'plugin:event|emit', { event: name, payload: 5 }), { ok: null });
    let got = await heardWhen(main, (h) => h.length >= 2, 'emit with payload');
    assert.deepEqual(
      got.map(({ tag, id, payload, event }) => ({ tag, id, payload, event })).sort((a, b) => (a.tag < b.tag ? -1 : 1)),
      [
        { tag: 'first', id: first, payload: 5, event: name },
        { tag: 'second', id: second, payload: 5, event: name },
      ],
    );

    await clearHeard(main);
    await invoke(main, 'plugin:event|emit', { event: name });
    got = await heardWhen(main, (h) => h.length >= 2, 'emit without payload');
    assert.deepEqual(
      got.map((e) => e.payload),
      [null, null],
    );

    assert.deepEqual(await invoke(main, 'plugin:event|unlisten', { event: name, eventId: first }), { ok: null });
    await clearHeard(main);
    await invoke(main, 'plugin:event|emit_to', { target: { kind: 'App' }, event: name, payload: 'x' });
    got = await heardWhen(main, (h) => h.length >= 1, 'emit after unlisten');
    await shell.sync();
    assert.deepEqual(
      (await heard(main)).map((e) => e.tag),
      ['second'],
    );

    // The page keeps the record and the callback until it drops them; an unknown id is no fault.
    const drop = await main.page.evaluate(
      ([event, id]) => {
        const internals = window.__SHELL_INTERNALS__;
        const record = window.__internal_unstable_listeners_object_id__[event][id];
        const before = internals.callbacks.has(record.handlerId);
        window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, id);
        window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, 4294967295);
        window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('never-heard-of', id);
        return { before, after: internals.callbacks.has(record.handlerId) };
      },
      [name, first],
    );
    assert.deepEqual(drop, { before: true, after: false });
  });

  test('names outside the rule are refused; the empty name is a name', async () => {
    for (const name of ['a.b', 'a b']) {
      await assert.rejects(listen(main, name, { kind: 'Any' }, name), { message: NAME_RULE });
    }
    assert.equal(typeof (await listen(main, '', { kind: 'Any' }, 'empty')), 'number');
    const bad = await invoke(main, 'plugin:event|emit', { event: 'a.b' });
    assert.match(bad.error, /^invalid args `event` for command `emit`: Event name must include only/);
    const badTarget = await invoke(main, 'plugin:event|listen', { event: 'x', target: { kind: 'Nope' }, handler: 1 });
    assert.match(badTarget.error, /^invalid args `target` for command `listen`: /);
  });
});

describe('a close request', () => {
  test('is held by a Window listener for the window; the page gets the event', () =>
    withShell({ url: LOCAL_URL }, async (shell, main) => {
      const id = await listen(main, 'shell://close-requested', { kind: 'Window', label: 'main' }, 'window');
      await shell.requestClose('main');
      const [envelope] = await heardWhen(main, (h) => h.length >= 1, 'close-requested');
      assert.equal(envelope.event, 'shell://close-requested');
      assert.equal(envelope.payload, null);
      await shell.sync();
      // The page still answers, so its window is open.
      assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
      if (HOST === 'pipe') assert.ok((await shell.windows()).windows.main, 'the window stays open');
      assert.equal(shell.exitStatus, null);

      // Without the listener the next request closes the window, and the shell ends with 0.
      assert.deepEqual(await invoke(main, 'plugin:event|unlisten', { event: 'shell://close-requested', eventId: id }), {
        ok: null,
      });
      await shell.requestClose('main');
      assert.equal((await shell.exited.promise).code, 0);
    }));

  test('is not held by an Any listener: the window closes and the shell ends with 0', () =>
    withShell({ url: LOCAL_URL }, async (shell, main) => {
      await listen(main, 'shell://close-requested', { kind: 'Any' }, 'any');
      await shell.requestClose('main');
      const { code } = await shell.exited.promise;
      assert.equal(code, 0);
      assert.equal(shell.exitStatus, 0);
      // Only the pipe host reports destroyed windows; on Windows the exit status tells.
      if (HOST === 'pipe') assert.deepEqual(shell.destroyedWindows, ['main']);
    }));
});

describe('a second window opened by the page', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('is announced, gets its own labels and no grants; window.close() in it reaches the shell', async () => {
    await listen(main, 'shell://window-created', { kind: 'Any' }, 'created');
    await listen(main, 'shell://resize', { kind: 'Any' }, 'any-resize');
    await listen(main, 'shell://resize', { kind: 'Window', label: 'main' }, 'main-resize');
    const opened = await invoke(main, 'plugin:webview|create_webview_window', {
      options: { label: 'second', url: 'http://shell.localhost/', width: 400, height: 300, title: 'Second' },
    });
    assert.deepEqual(opened, { ok: null });
    const second = await shell.webview('second');
    // A real desktop also reports the new window's first size to the Any listener.
    const created = (await heardWhen(main, (h) => h.some((e) => e.tag === 'created'), 'window-created')).find(
      (e) => e.tag === 'created',
    );
    assert.deepEqual(created.payload, { label: 'second' });

    assert.deepEqual(
      await second.page.evaluate(() => JSON.parse(JSON.stringify(window.__SHELL_INTERNALS__.metadata))),
      { currentWindow: { label: 'second' }, currentWebview: { label: 'second' } },
    );
    // The grants name the window "main" only.
    assert.deepEqual(await invoke(second, 'plugin:window|title'), {
      error: 'Command plugin:window|title not allowed by ACL',
    });
    assert.deepEqual(await invoke(main, 'plugin:window|title', { label: 'second' }), { ok: 'Second' });
    const { ok: labels } = await invoke(main, 'plugin:window|get_all_windows');
    assert.deepEqual([...labels].sort(), ['main', 'second']);

    // window.close() in the page removes the web view; its window stays.
    await second.page.evaluate(() => window.close());
    await second.until(() => second.closed, 'the second web view closed');
  });

  test('its window\'s events reach Any listeners only; closing it leaves the shell running', async () => {
    await clearHeard(main);
    await shell.command('resize', { window: 'second', width: 500, height: 400 });
    const got = await heardWhen(main, (h) => h.length >= 1, 'resize of the second window');
    await shell.sync();
    assert.deepEqual(
      (await heard(main)).map(({ tag, payload }) => ({ tag, payload })),
      [{ tag: 'any-resize', payload: { width: 500, height: 400 } }],
    );
    assert.equal(got.length, 1);

    assert.deepEqual(Object.keys((await shell.windows()).webviews), ['main']);

    // Closing the second window leaves the shell running with the main window.
    await shell.command('close-request', { window: 'second' });
    await shell.sync();
    assert.deepEqual(Object.keys((await shell.windows()).windows), ['main']);
    assert.equal(shell.exitStatus, null);
  });
});
