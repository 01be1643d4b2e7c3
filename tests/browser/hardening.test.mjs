// A page cannot get at the invoke key by replacing what the bridge uses once the page runs, and
// a byte array payload must hold bytes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { HOSTED_URL, callsOf, header } from './driver.mjs';
import { sharedShell } from './fixture.mjs';
import { evaluateWithDeadlines } from './waits.mjs';

const REFUSED = 'Command plugin:app|version not allowed by ACL';

// Runs in the page: replaces fetch, every Headers member, JSON.stringify, the message channel and
// getters or methods on Object.prototype that a request dictionary, a record or JSON.stringify
// would consult, each recording every string it can reach; makes `count` calls; puts everything
// back. Resolves with what the hooks saw and how each call settled (settleWithin, from
// waits.mjs).
async function callThroughHooks(settleWithin, count) {
  const seen = [];
  const stringify = JSON.stringify;
  const headerEntries = Headers.prototype.entries;
  const dump = (value) => {
    try {
      if (value instanceof Headers) return stringify([...headerEntries.call(value)]);
      if (typeof value === 'object' && value !== null) {
        const own = {};
        for (const key of Reflect.ownKeys(value)) {
          const member = Object.getOwnPropertyDescriptor(value, key).value;
          own[String(key)] = member instanceof Headers ? [...headerEntries.call(member)] : member;
        }
        return stringify(own);
      }
      return String(value);
    } catch (error) {
      return `(not readable: ${error})`;
    }
  };
  // Reading a value may run another hook (a toJSON getter, say): one record at a time.
  let recording = false;
  // The pipe host's message channel is a browser binding of the test driver, whose in-page half
  // serialises its arguments with the page's JSON; the product's channel is native code. What
  // happens inside the binding is the harness's, not the bridge's, so the hooks keep quiet there.
  let inChannel = false;
  const record = (where, values) => {
    if (recording || inChannel) return;
    recording = true;
    try {
      seen.push(`${where}: ${values.map(dump).join(' | ')}`);
    } finally {
      recording = false;
    }
  };

  const restore = [];
  const replace = (owner, name, make) => {
    const original = Object.getOwnPropertyDescriptor(owner, name);
    restore.push(() =>
      original ? Object.defineProperty(owner, name, original) : delete owner[name],
    );
    Object.defineProperty(owner, name, { configurable: true, writable: true, value: make(original?.value) });
  };
  replace(window, 'fetch', (fetch) => function (...args) {
    record('fetch', args);
    return fetch.apply(this, args);
  });
  for (const name of ['set', 'append', 'get', 'has', 'delete', 'forEach', 'entries', 'keys',
    'values', Symbol.iterator]) {
    replace(Headers.prototype, name, (original) => function (...args) {
      record(`Headers.${String(name)}`, [this, ...args]);
      return original.apply(this, args);
    });
  }
  replace(JSON, 'stringify', () => function (...args) {
    record('JSON.stringify', args);
    return stringify.apply(this, args);
  });
  // The test hosts stand in for the web view's native channel with a browser binding, which
  // serialises its arguments with the page's JSON; that is the harness, not the bridge.
  for (const binding of ['__tessaryPipePost', '__tessaryWebviewPost']) {
    if (typeof window[binding] !== 'function') continue;
    replace(window, binding, (original) => function (...args) {
      inChannel = true;
      try {
        return original.apply(this, args);
      } finally {
        inChannel = false;
      }
    });
  }
  const channel = window.chrome.webview;
  replace(window.chrome, 'webview', () => ({
    postMessage: (message) => {
      record('chrome.webview.postMessage', [message]);
      return channel.postMessage(message);
    },
  }));
  for (const name of ['toJSON', 'signal', 'window', 'cache', 'credentials', 'mode', 'redirect',
    'referrer', 'referrerPolicy', 'integrity', 'keepalive', 'priority', 'duplex']) {
    restore.push(() => delete Object.prototype[name]);
    Object.defineProperty(Object.prototype, name, {
      configurable: true,
      get() {
        record(`Object.prototype.${name}`, [this]);
        return undefined;
      },
    });
  }
  restore.push(() => delete Object.prototype[Symbol.iterator]);
  Object.defineProperty(Object.prototype, Symbol.iterator, {
    configurable: true,
    writable: true,
    value: function* () {
      record('Object.prototype[Symbol.iterator]', [this]);
    },
  });
  restore.push(() => delete Object.prototype.__SHELL_TO_IPC_KEY__);
  Object.defineProperty(Object.prototype, '__SHELL_TO_IPC_KEY__', {
    configurable: true,
    writable: true,
    value: function () {
      record('Object.prototype.__SHELL_TO_IPC_KEY__', [this]);
      return this;
    },
  });

  const outcomes = [];
  try {
    for (let i = 0; i < count; i++) {
      outcomes.push(await settleWithin(window.__SHELL_INTERNALS__.invoke('plugin:app|version'), 10000));
    }
  } finally {
    for (const undo of restore.reverse()) undo();
  }
  return { seen, outcomes };
}

describe('a hosted page that replaces what the bridge uses', () => {
  let shell;
  let main;
  sharedShell({ url: HOSTED_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  const keyOfTheProcess = () => {
    const [call] = callsOf(main, 'plugin:app|version').filter((r) => header(r, 'Shell-Invoke-Key'));
    assert.ok(call, 'a call reached the shell over the ipc scheme');
    return header(call, 'Shell-Invoke-Key');
  };

  test('never sees the invoke key on the ipc scheme', async () => {
    const { seen, outcomes } = await evaluateWithDeadlines(main.page, callThroughHooks, 2);
    assert.deepEqual(outcomes, [{ error: REFUSED }, { error: REFUSED }]);
    const key = keyOfTheProcess();
    assert.equal(key.length, 20);
    assert.deepEqual(seen.filter((line) => line.includes(key)), []);
  });

  test('never sees the invoke key on the message channel', async () => {
    main.failPrimary = true;
    try {
      const { seen, outcomes } = await evaluateWithDeadlines(main.page, callThroughHooks, 2);
      assert.deepEqual(outcomes, [{ error: REFUSED }, { error: REFUSED }]);
      const key = keyOfTheProcess();
      assert.deepEqual(seen.filter((line) => line.includes(key)), []);
      // The calls did take the message channel.
      assert.ok(main.console.some((m) => m.text.includes('IPC custom protocol failed')));
    } finally {
      main.failPrimary = false;
    }
  });
});

describe('byte array payloads', () => {
  let shell;
  let main;
  sharedShell({ url: HOSTED_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  const send = (payload) =>
    main.page.evaluate(
      (p) =>
        window.__SHELL_INTERNALS__.invoke('plugin:app|version', p).then(
          (value) => ({ ok: value }),
          (error) => ({ error: String(error) }),
        ),
      payload,
    );

  test('a value that is not a byte is refused with a clear error, and nothing is sent', async () => {
    const cases = [
      [[1, 2, 300, 'x'], 2],
      [[1, 2, 'x'], 2],
      [[-1], 0],
      [[0.5], 0],
      [[null], 0],
    ];
    for (const [payload, index] of cases) {
      assert.deepEqual(await send(payload), {
        error: `invalid byte array payload: the value at index ${index} is not a byte (an integer from 0 to 255)`,
      }, JSON.stringify(payload));
    }
    assert.equal(callsOf(main, 'plugin:app|version').length, 0);
  });

  test('bytes travel as they are', async () => {
    assert.deepEqual(await send([0, 1, 255]), { error: REFUSED });
    const [call] = callsOf(main, 'plugin:app|version');
    assert.equal(header(call, 'Content-Type'), 'application/octet-stream');
    assert.deepEqual([...call.body], [0, 1, 255]);
  });
});
