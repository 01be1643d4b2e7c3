// What every page finds in place before its own scripts run, in a local page of "main".
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { LOCAL_URL, callsOf, header, invoke } from './driver.mjs';
import { sharedShell } from './fixture.mjs';

describe('page-side interface', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('every defined member is a read-only, hidden, permanent value', async () => {
    const found = await main.page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const places = {
        window: [
          window,
          [
            'ipc',
            'isShell',
            '__SHELL_INTERNALS__',
            '__internal_unstable_listeners_function_id__',
            '__SHELL_EVENT_PLUGIN_INTERNALS__',
          ],
        ],
        internals: [
          internals,
          [
            'postMessage',
            'metadata',
            '__SHELL_PATTERN__',
            'ipc',
            'convertFileSrc',
            'transformCallback',
            'unregisterCallback',
            'runCallback',
            'callbacks',
            'invoke',
          ],
        ],
        plugins: [internals.plugins, ['path']],
      };
      const out = {};
      for (const [where, [object, names]] of Object.entries(places)) {
        for (const name of names) {
          const d = Object.getOwnPropertyDescriptor(object, name);
          out[`${where}.${name}`] = d && {
            hasValue: 'value' in d,
            writable: d.writable,
            enumerable: d.enumerable,
            configurable: d.configurable,
          };
        }
      }
      return out;
    });
    for (const [member, descriptor] of Object.entries(found)) {
      assert.deepEqual(
        descriptor,
        { hasValue: true, writable: false, enumerable: false, configurable: false },
        member,
      );
    }
  });

  test('values of the defined members', async () => {
    const values = await main.page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const pattern = internals.__SHELL_PATTERN__;
      return {
        isShell: window.isShell,
        ipcFrozen: Object.isFrozen(window.ipc),
        ipcMembers: Object.getOwnPropertyNames(window.ipc),
        internalsIpcFrozen: Object.isFrozen(internals.ipc),
        pattern: JSON.parse(JSON.stringify(pattern)),
        patternFrozen: Object.isFrozen(pattern),
        metadata: JSON.parse(JSON.stringify(internals.metadata)),
        path: JSON.parse(JSON.stringify(internals.plugins.path)),
        callbacksIsMap: internals.callbacks instanceof Map,
        unregisterListener: typeof window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener,
        delivery: typeof window.__internal_unstable_listeners_function_id__,
        prototypeExtensible: Object.isExtensible(Object.prototype),
      };
    });
    assert.deepEqual(values, {
      isShell: true,
      ipcFrozen: true,
      ipcMembers: ['postMessage'],
      internalsIpcFrozen: true,
      pattern: { pattern: 'brownfield' },
      patternFrozen: true,
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
      path: { sep: '\\', delimiter: ';' },
      callbacksIsMap: true,
      unregisterListener: 'function',
      delivery: 'function',
      prototypeExtensible: true, // the freeze-prototype setting is off
    });
  });

  test('assignments do not stick; in strict code they throw', async () => {
    const result = await main.page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke;
      const ipc = window.ipc;
      window.isShell = false;
      internals.invoke = () => 'replaced';
      window.ipc = { postMessage() {} };
      delete window.isShell;
      const strict = (fn) => {
        'use strict';
        try {
          fn();
          return 'no error';
        } catch (e) {
          return e.constructor.name;
        }
      };
      return {
        isShell: window.isShell,
        invokeKept: internals.invoke === invoke,
        ipcKept: window.ipc === ipc,
        strict: [
          strict(() => {
            'use strict';
            window.isShell = 0;
          }),
          strict(() => {
            'use strict';
            internals.invoke = null;
          }),
          strict(() => {
            'use strict';
            window.ipc = null;
          }),
        ],
      };
    });
    assert.deepEqual(result, {
      isShell: true,
      invokeKept: true,
      ipcKept: true,
      strict: ['TypeError', 'TypeError', 'TypeError'],
    });
  });

  test('convertFileSrc builds the Windows form of the shell schemes', async () => {
    const cases = [
      [['C:\\data\\a b.png'], 'http://asset.localhost/C%3A%5Cdata%5Ca%20b.png'],
      [['x', 'ipc'], 'http://ipc.localhost/x'],
      [['plugin:window|title', 'ipc'], 'http://ipc.localhost/plugin%3Awindow%7Ctitle'],
      [['/a/ü?#'], 'http://asset.localhost/%2Fa%2F%C3%BC%3F%23'],
    ];
    const results = await main.page.evaluate(
      (args) => args.map((a) => window.__SHELL_INTERNALS__.convertFileSrc(...a)),
      cases.map(([args]) => args),
    );
    assert.deepEqual(
      results,
      cases.map(([, expected]) => expected),
    );
  });

  test('two calls draw four distinct ids, and a settled call leaves neither behind', async () => {
    const before = main.requests.length;
    const tableHas = await main.page.evaluate(async () => {
      const internals = window.__SHELL_INTERNALS__;
      const settle = (p) => p.then(
        () => 'ok',
        () => 'error',
      );
      await Promise.all([settle(internals.invoke('probe_one')), settle(internals.invoke('probe_two'))]);
      return [...internals.callbacks.keys()];
    });
    const calls = main.requests.slice(before).filter((r) => r.method === 'POST');
    assert.equal(calls.length, 2);
    const ids = calls.flatMap((r) => [header(r, 'Shell-Callback'), header(r, 'Shell-Error')]);
    assert.equal(new Set(ids).size, 4, `ids ${ids}`);
    for (const id of ids) {
      assert.match(id, /^\d+$/);
      assert.ok(Number(id) <= 0xffffffff);
      assert.ok(!tableHas.includes(Number(id)), `id ${id} still registered`);
    }
  });

  test('invoke without a payload sends an empty JSON object', async () => {
    const result = await invoke(main, 'probe_empty');
    assert.deepEqual(result, { error: 'Command probe_empty not found' });
    const [call] = callsOf(main, 'probe_empty');
    assert.equal(header(call, 'Content-Type'), 'application/json');
    assert.equal(call.body.toString(), '{}');
  });

  test('the serializer: maps, byte arrays, custom conversion, raw payloads', async () => {
    const cases = [
      ['probe_map', () => new Map([['a', 1]]), 'application/json', '{"a":1}'],
      ['probe_nested_bytes', () => ({ b: new Uint8Array([1, 2, 3]) }), 'application/json', '{"b":[1,2,3]}'],
      ['probe_to_ipc', () => ({ __SHELL_TO_IPC_KEY__: () => 5 }), 'application/json', '5'],
      ['probe_buffer_inside', () => ({ b: new Uint8Array([7, 8]).buffer }), 'application/json', '{"b":[7,8]}'],
      ['probe_raw', () => new Uint8Array([1, 2, 3]), 'application/octet-stream', [1, 2, 3]],
      ['probe_raw_buffer', () => new Uint8Array([9, 0, 255]).buffer, 'application/octet-stream', [9, 0, 255]],
      ['probe_array', () => [4, 5], 'application/octet-stream', [4, 5]],
    ];
    for (const [cmd, make, type, body] of cases) {
      await main.page.evaluate(
        ([c, source]) => {
          // eslint-disable-next-line no-new-func
          const payload = new Function(`return (${source})()`)();
          return window.__SHELL_INTERNALS__.invoke(c, payload).catch(() => null);
        },
        [cmd, make.toString()],
      );
      const [call] = callsOf(main, cmd);
      assert.equal(header(call, 'Content-Type'), type, cmd);
      if (typeof body === 'string') assert.equal(call.body.toString(), body, cmd);
      else assert.deepEqual([...call.body], body, cmd);
    }
  });

  test('the invoke key cannot be read from the page', async () => {
    await invoke(main, 'probe_key');
    const key = header(callsOf(main, 'probe_key')[0], 'Shell-Invoke-Key');
    assert.equal(key.length, 20);
    const leaks = await main.page.evaluate((secret) => {
      const found = [];
      const seen = new Set();
      const look = (value, where, depth) => {
        if (value === null || value === undefined) return;
        if (typeof value === 'string') {
          if (value.includes(secret)) found.push(where);
          return;
        }
        if (typeof value !== 'object' && typeof value !== 'function') return;
        if (seen.has(value) || depth > 4) return;
        seen.add(value);
        if (typeof value === 'function') {
          try {
            if (Function.prototype.toString.call(value).includes(secret)) found.push(`${where} (text)`);
          } catch {}
        }
        if (value instanceof Map) {
          for (const [k, v] of value) look(v, `${where}.get(${k})`, depth + 1);
        }
        let names = [];
        try {
          names = [...Object.getOwnPropertyNames(value), ...Object.getOwnPropertySymbols(value)];
        } catch {}
        for (const name of names) {
          if (value === window && depth > 0) continue;
          let d;
          try {
            d = Object.getOwnPropertyDescriptor(value, name);
          } catch {
            continue;
          }
          if (d && 'value' in d) look(d.value, `${where}.${String(name)}`, depth + 1);
        }
      };
      // Everything the bridge put on the page, and every enumerable property of window.
      look(window.__SHELL_INTERNALS__, '__SHELL_INTERNALS__', 0);
      look(window.ipc, 'ipc', 0);
      look(window.chrome, 'chrome', 0);
      look(window.__SHELL_EVENT_PLUGIN_INTERNALS__, '__SHELL_EVENT_PLUGIN_INTERNALS__', 0);
      look(window.__internal_unstable_listeners_function_id__, 'delivery', 0);
      for (const name in window) {
        try {
          look(window[name], `window.${name}`, 1);
        } catch {}
      }
      look(document.documentElement.outerHTML, 'document', 0);
      return found;
    }, key);
    assert.deepEqual(leaks, []);
  });

  test('after a reload: labels again, an empty callback table', async () => {
    await main.page.evaluate(() => {
      window.__SHELL_INTERNALS__.transformCallback(() => {});
      window.__SHELL_INTERNALS__.transformCallback(() => {}, true);
    });
    await main.page.reload();
    const after = await main.page.evaluate(() => ({
      size: window.__SHELL_INTERNALS__.callbacks.size,
      metadata: JSON.parse(JSON.stringify(window.__SHELL_INTERNALS__.metadata)),
      registry: typeof window.__internal_unstable_listeners_object_id__,
    }));
    assert.deepEqual(after, {
      size: 0,
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
      registry: 'undefined',
    });
  });

  test('callbacks: once, unregister, and the warning for an unknown id', async () => {
    const result = await main.page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const seen = [];
      const once = internals.transformCallback((d) => seen.push(['once', d]), true);
      const many = internals.transformCallback((d) => seen.push(['many', d]));
      internals.runCallback(once, 1);
      internals.runCallback(once, 2); // gone: warns
      internals.runCallback(many, 3);
      internals.runCallback(many, 4);
      internals.unregisterCallback(many);
      internals.unregisterCallback(123); // unknown: ignored
      internals.runCallback(many, 5); // gone: warns
      return { seen, once, many, has: [internals.callbacks.has(once), internals.callbacks.has(many)] };
    });
    assert.deepEqual(result.seen, [
      ['once', 1],
      ['many', 3],
      ['many', 4],
    ]);
    assert.deepEqual(result.has, [false, false]);
    const warnings = main.console.filter((m) => m.type === 'warning').map((m) => m.text);
    for (const id of [result.once, result.many]) {
      assert.ok(
        warnings.some((w) => w.includes(String(id)) && /reload/i.test(w)),
        `no warning naming ${id}: ${warnings}`,
      );
    }
  });
});
