// How a call travels: the primary route, the switch to the message channel, refusals, the key.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';
import { CSP_PATH } from './hosted.mjs';
import { HOSTED_ORIGIN, HOSTED_URL, LOCAL_URL, blockIpcScheme, callsOf, header, invoke, onlyOn } from './driver.mjs';
import { evaluateWithDeadlines, unansweredWhenLaterAnswered } from './waits.mjs';
import { sharedShell } from './fixture.mjs';

const NOT_ALLOWED = (key) => `Command ${key} not allowed by ACL`;

describe('the hosted stand-in in the main window', () => {
  let shell;
  let main;
  sharedShell({ url: HOSTED_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('the bridge is in place before the document runs its first script', async () => {
    assert.deepEqual(await main.page.evaluate(() => window.firstScriptSaw), {
      internals: 'object',
      invoke: 'function',
      ipc: 'object',
    });
  });

  test('a call is refused with the exact text, as a 200 error reply', async () => {
    const result = await invoke(main, 'plugin:window|title');
    assert.deepEqual(result, { error: NOT_ALLOWED('plugin:window|title') });
    const [call] = callsOf(main, 'plugin:window|title');
    assert.equal(header(call, 'Origin'), HOSTED_ORIGIN);
    assert.equal(call.response.status, 200);
    const headers = Object.fromEntries(call.response.headers.map(([n, v]) => [n.toLowerCase(), v]));
    assert.equal(headers['shell-response'], 'error');
    assert.equal(headers['content-type'], 'application/json');
    assert.equal(headers['access-control-allow-origin'], '*');
    assert.equal(headers['access-control-expose-headers'], 'Shell-Response');
    assert.equal(
      Buffer.from(call.response.body, 'base64').toString(),
      JSON.stringify(NOT_ALLOWED('plugin:window|title')),
    );
  });

  test('listen, emit and module calls are all refused, and nothing is recorded', async () => {
    const calls = [
      ['plugin:event|listen', { event: 'shell://resize', target: { kind: 'Any' }, handler: 1 }],
      ['plugin:event|unlisten', { event: 'shell://resize', eventId: 0 }],
      ['plugin:event|emit', { event: 'x', payload: 1 }],
      ['plugin:event|emit_to', { target: { kind: 'Any' }, event: 'x' }],
      ['plugin:app|name', undefined],
      ['plugin:app|version', undefined],
      ['plugin:path|join', { paths: ['a', 'b'] }],
      ['plugin:image|new', { rgba: [0, 0, 0, 0], width: 1, height: 1 }],
      ['plugin:menu|new', { kind: 'Menu' }],
      ['plugin:webview|get_all_webviews', undefined],
      ['plugin:window|inner_size', undefined],
      ['plugin:tray|new', {}],
      ['application_command', undefined],
    ];
    for (const [cmd, payload] of calls) {
      assert.deepEqual(await invoke(main, cmd, payload), { error: NOT_ALLOWED(cmd) }, cmd);
    }
    assert.equal(await main.page.evaluate(() => typeof window.__internal_unstable_listeners_object_id__), 'undefined');
  });

  test('the shell holds no listener for this page: window changes reach no script into it', async () => {
    const evals = main.evals.length;
    await shell.command('resize', { window: 'main', width: 1500, height: 1000 });
    await shell.command('focus', { window: 'main', focused: false });
    assert.equal(main.evals.length, evals);
  });
});

describe('a local page in the main window', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('is answered', async () => {
    assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
    const [call] = callsOf(main, 'plugin:window|title');
    assert.equal(header(call, 'Origin'), 'http://shell.localhost');
    assert.equal(call.response.status, 200);
  });

  test('a call with a wrong invoke key gets no answer at all', async () => {
    const before = shell.stderr.length;
    const primary = await unansweredWhenLaterAnswered(
      main,
      `fetch('http://ipc.localhost/plugin%3Awindow%7Ctitle', { method: 'POST', body: '{}', headers: {
        'Content-Type': 'application/json', 'Shell-Callback': '1', 'Shell-Error': '2',
        'Shell-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA' } })`,
      (r) => header(r, 'Shell-Invoke-Key') === 'AAAAAAAAAAAAAAAAAAAA',
      () => invoke(main, 'plugin:window|title'),
    );
    assert.deepEqual(primary, { laterResult: { ok: 'Tessary' }, response: null, page: 'pending' });
    const fallbackEvals = main.evals.length;
    await main.page.evaluate(() =>
      window.ipc.postMessage(
        JSON.stringify({
          __SHELL_INVOKE_KEY__: 'AAAAAAAAAAAAAAAAAAAA',
          cmd: 'plugin:window|title',
          callback: 1,
          error: 2,
          payload: {},
          options: {},
        }),
      ),
    );
    await shell.sync();
    assert.equal(main.evals.length, fallbackEvals);
    // Standard error is a pipe of its own: under Wine its lines may come in after the answers
    // that sync waited for, so wait for them (a third line would show up by then as well).
    const lines = () =>
      shell.stderr
        .slice(before)
        .split(/\r?\n/)
        .filter((l) => /invoke key/i.test(l));
    // The first drop is written; the second is only counted (a line comes at each tenfold).
    await main.until(() => lines().length >= 1, 'the wrong-key line on standard error').catch(() => {});
    await shell.sync();
    assert.deepEqual(lines(), ['tessary: dropped a command call that carried a wrong invoke key'], shell.stderr.slice(before));
  });

  test('a message that is no call message is reported on the console', async () => {
    // Only a message with the key is read past its head.
    await invoke(main, 'plugin:window|title');
    const key = header(callsOf(main, 'plugin:window|title').slice(-1)[0], 'Shell-Invoke-Key');
    await main.page.evaluate((key) => {
      window.ipc.postMessage('not json');
      window.ipc.postMessage(
        JSON.stringify({
          __SHELL_INVOKE_KEY__: key,
          cmd: 'plugin:window|title',
          callback: 1,
          error: 2,
          payload: {},
          options: { headers: { 'bad name': 'x' } },
        }),
      );
    }, key);
    await shell.sync();
    await main.until(() => main.console.filter((m) => m.type === 'error').length >= 2, 'console errors');
    const errors = main.console.filter((m) => m.type === 'error').map((m) => m.text);
    assert.ok(errors.some((e) => e.startsWith('invalid header `bad name` `x`')), errors.join('\n'));
  });
});

// A page can send any body it likes. Without the key it costs the shell its headers only; with
// the key, a JSON body stops at its limit and is refused unparsed. Parsing 64 MB of empty objects
// costs over 2 GiB.
describe('a hostile 64 MB JSON body', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });
  const peakBytes = () =>
    Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${shell.child.pid}/status`, 'utf8'))[1]) * 1024;

  // On tessary.exe the forwarding stand-in carries the 64 MB body through its driver's pipe, and
  // the page is reloaded before the answer comes; there the Windows suite's runtime double checks
  // the same bound and the unread wrong-key body.
  const NO_HOSTILE = onlyOn('pipe', "the stand-in's pipe cannot carry a 64 MB body in time");
  test('is dropped unread without the key and refused with 413 with it, in bounded memory', { skip: NO_HOSTILE }, async () => {
    const before = peakBytes();
    const stderrBefore = shell.stderr.length;
    const outcome = await unansweredWhenLaterAnswered(
      main,
      `fetch('http://ipc.localhost/plugin%3Awindow%7Ctitle', { method: 'POST',
        body: '[' + '{},'.repeat(21333333) + '{}]', headers: {
        'Content-Type': 'application/json', 'Shell-Callback': '1', 'Shell-Error': '2',
        'Shell-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA' } })`,
      (r) => header(r, 'Shell-Invoke-Key') === 'AAAAAAAAAAAAAAAAAAAA',
      () =>
        main.page.evaluate(() =>
          window.__SHELL_INTERNALS__
            .invoke('plugin:window|title', { objects: '{},'.repeat(21333333) })
            .then(
              (ok) => ({ ok }),
              (error) => ({ error: String(error) }),
            ),
        ),
    );
    assert.deepEqual(outcome, {
      laterResult: { error: 'the request body is larger than 4194304 bytes' },
      response: null,
      page: 'pending',
    });
    const [refused] = callsOf(main, 'plugin:window|title').slice(-1);
    assert.equal(refused.response.status, 413);
    const lines = () => shell.stderr.slice(stderrBefore).split('\n').filter((l) => /invoke key/i.test(l));
    await main.until(() => lines().length >= 1, 'the wrong-key line on standard error').catch(() => {});
    assert.equal(lines().length, 1, shell.stderr.slice(stderrBefore));
    // The test host receives each body whole, as base64 in a protocol line, so it holds a few
    // copies of it; what it must not do is parse it.
    const growth = peakBytes() - before;
    assert.ok(growth < 1024 * 1024 * 1024, `peak memory grew by ${(growth / 1048576).toFixed(0)} MiB`);
    assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
  });
});

describe('the switch to the message channel', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('after the primary route fails, calls go by message and answers still arrive', async () => {
    main.failPrimary = true;
    const first = await invoke(main, 'plugin:window|title');
    assert.deepEqual(first, { ok: 'Tessary' });
    assert.ok(
      main.console.some(
        (m) =>
          m.type === 'warning' &&
          m.text.startsWith('IPC custom protocol failed, Shell will now use the postMessage interface instead'),
      ),
    );
    assert.equal(callsOf(main, 'plugin:window|title').length, 1); // the failed attempt only
    main.failPrimary = false;

    // The document stays on the message channel: no new primary-route call.
    assert.deepEqual(await invoke(main, 'plugin:app|version'), { ok: '0.1.0' });
    assert.equal(await invoke(main, 'no_such_command').then((r) => r.error), 'Command no_such_command not found');
    assert.equal(callsOf(main, 'plugin:app|version').length, 0);

    // Large answers too: 40000 raw bytes arrive whole, in the script itself.
    const rgba = Array.from({ length: 100 * 100 * 4 }, (_, i) => i % 251);
    const rid = (await invoke(main, 'plugin:image|new', { rgba, width: 100, height: 100 })).ok;
    const back = await invoke(main, 'plugin:image|rgba', { rid });
    assert.deepEqual(back.ok.bytes ?? back.ok, rgba);
    assert.equal(callsOf(main, 'plugin:__SHELL_CHANNEL__|fetch').length, 0);
  });

  test('a reload starts again on the primary route', async () => {
    main.failPrimary = false; // also when the check before ended early
    await main.page.reload();
    assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
    assert.equal(callsOf(main, 'plugin:window|title').at(-1).response.status, 200);
  });
});

describe('large fallback answers through the channel data queue', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('a raw answer above the direct limit is fetched by the page', async () => {
    const rgba = Array.from({ length: 32 * 32 * 4 }, (_, i) => (i * 7) % 256);
    const rid = (await invoke(main, 'plugin:image|new', { rgba, width: 32, height: 32 })).ok;
    await invoke(main, 'plugin:window|title');
    const key = header(callsOf(main, 'plugin:window|title')[0], 'Shell-Invoke-Key');
    // A message-channel call that has not given up the primary route may be answered over it.
    const received = await main.page.evaluate(
      ([k, r]) =>
        new Promise((resolve, reject) => {
          const internals = window.__SHELL_INTERNALS__;
          const ok = internals.transformCallback((v) => resolve([...new Uint8Array(v)]), true);
          const error = internals.transformCallback(reject, true);
          window.ipc.postMessage(
            JSON.stringify({
              __SHELL_INVOKE_KEY__: k,
              cmd: 'plugin:image|rgba',
              callback: ok,
              error,
              payload: { rid: r },
              options: { headers: {}, customProtocolIpcBlocked: false },
            }),
          );
        }),
      [key, rid],
    );
    assert.deepEqual(received, rgba);
    const [fetchCall] = callsOf(main, 'plugin:__SHELL_CHANNEL__|fetch');
    assert.match(header(fetchCall, 'Shell-Channel-Id'), /^\d+$/);
    assert.equal(fetchCall.response.status, 200);
  });
});

// Makes the calls one after another in the page; each must settle within `ms`. A call that never
// settles shows as { pending: true } instead of stalling the suite.
async function callsInTurn(view, calls, ms = 5000) {
  return evaluateWithDeadlines(
    view.page,
    async (settleWithin, [list, wait]) => {
      const out = [];
      for (const [cmd, payload] of list) {
        let call;
        try {
          call = window.__SHELL_INTERNALS__.invoke(cmd, payload);
        } catch (error) {
          out.push({ thrown: String(error) });
          continue;
        }
        out.push(await settleWithin(call, wait));
      }
      return out;
    },
    [calls, ms],
  );
}

const primaryCalls = (view, from) => view.requests.slice(from).filter((r) => /^https?:\/\/ipc\.localhost\//.test(r.url));
const switchedToMessages = (view) =>
  view.console.some(
    (m) =>
      m.type === 'warning' &&
      m.text.startsWith('IPC custom protocol failed, Shell will now use the postMessage interface instead'),
  );

describe('a hosted application whose policy blocks the ipc scheme', () => {
  let shell;
  let main;
  sharedShell({ url: HOSTED_URL }, async (started, view) => {
    shell = started;
    main = view;
    await main.page.goto(new URL(CSP_PATH, HOSTED_URL).href);
  });

  test('its calls take the message channel and each is refused with the exact text', async () => {
    const from = main.requests.length;
    const keys = ['plugin:window|title', 'plugin:app|version', 'plugin:event|listen', 'application_command'];
    const results = await callsInTurn(
      main,
      keys.map((key) => [key, {}]),
    );
    assert.deepEqual(
      results,
      keys.map((key) => ({ error: NOT_ALLOWED(key) })),
    );
    assert.ok(switchedToMessages(main), 'the page reports the switch to the message channel');
    assert.deepEqual(primaryCalls(main, from), [], 'the policy stops the ipc scheme before the network');
    assert.equal(await main.page.evaluate(() => window.firstScriptSaw.ipc), 'object');
  });
});

describe('a local page whose policy blocks the ipc scheme', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('its calls are answered over the message channel, granted or not', async () => {
    await blockIpcScheme(main);
    const from = main.requests.length;
    const results = await callsInTurn(main, [
      ['plugin:window|title', {}],
      ['plugin:app|version', {}],
      ['plugin:path|join', { paths: ['C:\\data', 'a'] }],
      ['no_such_command', {}],
      ['plugin:window|set_title', { value: 'x' }],
      ['plugin:window|title', {}],
    ]);
    assert.deepEqual(results, [
      { ok: 'Tessary' },
      { ok: '0.1.0' },
      { ok: 'C:\\data\\a' },
      { error: 'Command no_such_command not found' },
      { error: NOT_ALLOWED('plugin:window|set_title') },
      { ok: 'Tessary' },
    ]);
    assert.ok(switchedToMessages(main), 'the page reports the switch to the message channel');
    assert.deepEqual(primaryCalls(main, from), []);
  });
});
