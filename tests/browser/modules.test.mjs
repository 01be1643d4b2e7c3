// Built-in commands as a local page in the main window meets them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { HOST, LOCAL_URL, callsOf, invoke, onlyOn } from './driver.mjs';
import { sharedShell } from './fixture.mjs';

describe('built-in commands from a local page', () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test('window title and the label argument', async () => {
    const cases = [
      [undefined, { ok: 'Tessary' }],
      [{}, { ok: 'Tessary' }],
      [{ label: '' }, { ok: 'Tessary' }],
      [{ label: 'main' }, { ok: 'Tessary' }],
      [{ label: 'nope' }, { error: 'window not found' }],
    ];
    for (const [payload, expected] of cases) {
      assert.deepEqual(await invoke(main, 'plugin:window|title', payload), expected, JSON.stringify(payload));
    }
  });

  test('window geometry follows the window', async () => {
    assert.deepEqual(await invoke(main, 'plugin:window|inner_size'), { ok: { width: 1440, height: 900 } });
    assert.deepEqual(await invoke(main, 'plugin:window|scale_factor'), { ok: 1 });
    await shell.command('resize', { window: 'main', width: 1600, height: 1000 });
    assert.deepEqual(await invoke(main, 'plugin:window|inner_size'), { ok: { width: 1600, height: 1000 } });
    // The pipe host simulates one 1920 x 1080 monitor; on Windows the monitor is the display the
    // program runs on, as the system reports it.
    const screen =
      HOST === 'windows' ? (await shell.windows()).windows.main.monitor : { width: 1920, height: 1080 };
    const monitor = await invoke(main, 'plugin:window|primary_monitor');
    assert.deepEqual(monitor.ok.size, { width: screen.width, height: screen.height });
  });

  // The pipe host's simulated window clamps a resize by its own arithmetic; on Windows the
  // program's own size limits answer the system's frame drag.
  test(
    'the minimum client size holds while the user resizes',
    { skip: onlyOn('windows', 'the simulated window, not the program, would compute the clamped size') },
    async () => {
      await shell.command('resize', { window: 'main', width: 100, height: 100 });
      assert.deepEqual(await invoke(main, 'plugin:window|inner_size'), { ok: { width: 960, height: 640 } });
      await shell.command('resize', { window: 'main', width: 1440, height: 900 });
    },
  );

  test('application identity', async () => {
    const cases = [
      ['plugin:app|name', 'Tessary'],
      ['plugin:app|version', '0.1.0'],
      // The identifier is the start address's host reversed; the Windows host's local build
      // starts at http://shell.localhost/.
      ['plugin:app|identifier', HOST === 'windows' ? 'localhost.shell' : 'io.tsy.app'],
      ['plugin:app|bundle_type', 'nsis'],
      ['plugin:app|supports_multiple_windows', true],
    ];
    for (const [cmd, expected] of cases) {
      assert.deepEqual(await invoke(main, cmd), { ok: expected }, cmd);
    }
    const version = await invoke(main, 'plugin:app|shell_version');
    assert.equal(typeof version.ok, 'string');
    assert.match(version.ok, /^\d+\.\d+\.\d+/);
  });

  test('path commands follow Windows rules', async () => {
    const cases = [
      ['join', { paths: ['C:\\data', 'a', 'b.txt'] }, 'C:\\data\\a\\b.txt'],
      ['basename', { path: 'C:\\data\\b.txt' }, 'b.txt'],
      ['basename', { path: 'C:\\data\\b.txt', ext: '.txt' }, 'b'],
      ['dirname', { path: 'C:\\data\\b.txt' }, 'C:\\data'],
      ['extname', { path: 'C:\\data\\b.txt' }, '.txt'],
      ['is_absolute', { path: 'C:\\data' }, true],
      ['is_absolute', { path: 'data\\x' }, false],
      ['normalize', { path: 'C:\\data\\..\\x\\.\\y' }, 'C:\\x\\y'],
    ];
    for (const [command, payload, expected] of cases) {
      assert.deepEqual(await invoke(main, `plugin:path|${command}`, payload), { ok: expected }, command);
    }
    const missing = await invoke(main, 'plugin:path|join', {});
    assert.deepEqual(missing, { error: 'command join missing required key paths' });
  });

  test('an image: new, rgba, size, then closed', async () => {
    const rgba = [255, 0, 0, 255, 0, 255, 0, 128];
    const rid = await invoke(main, 'plugin:image|new', { rgba, width: 2, height: 1 });
    assert.equal(typeof rid.ok, 'number');
    assert.deepEqual(await invoke(main, 'plugin:image|rgba', { rid: rid.ok }), { ok: { bytes: rgba } });
    assert.deepEqual(await invoke(main, 'plugin:image|size', { rid: rid.ok }), { ok: { width: 2, height: 1 } });
    assert.deepEqual(await invoke(main, 'plugin:resources|close', { rid: rid.ok }), { ok: null });
    const gone = await invoke(main, 'plugin:image|size', { rid: rid.ok });
    assert.ok(gone.error, 'a closed image is gone');
    const refused = await invoke(main, 'plugin:image|from_bytes', { bytes: [1, 2, 3] });
    assert.equal(typeof refused.error, 'string');
  });

  test('a menu built and read back', async () => {
    const created = await invoke(main, 'plugin:menu|new', {
      kind: 'Menu',
      options: {
        id: 'root',
        items: [
          { id: 'open', text: 'Open' },
          { id: 'wrap', text: 'Wrap lines', checked: true },
        ],
      },
    });
    assert.ok(Array.isArray(created.ok), JSON.stringify(created));
    const [rid] = created.ok;
    const items = await invoke(main, 'plugin:menu|items', { rid, kind: 'Menu' });
    assert.equal(items.ok.length, 2);
    const [open, wrap] = items.ok;
    assert.equal(open[1], 'MenuItem');
    assert.equal(wrap[1], 'Check');
    assert.deepEqual(await invoke(main, 'plugin:menu|text', { rid: open[0], kind: open[1] }), { ok: 'Open' });
    assert.deepEqual(await invoke(main, 'plugin:menu|is_checked', { rid: wrap[0], kind: wrap[1] }), { ok: true });
    await invoke(main, 'plugin:menu|set_checked', { rid: wrap[0], kind: wrap[1], checked: false });
    assert.deepEqual(await invoke(main, 'plugin:menu|is_checked', { rid: wrap[0], kind: wrap[1] }), { ok: false });
    await invoke(main, 'plugin:menu|set_text', { rid: open[0], kind: open[1], text: 'Open…' });
    assert.deepEqual(await invoke(main, 'plugin:menu|text', { rid: open[0], kind: open[1] }), { ok: 'Open…' });
    const found = await invoke(main, 'plugin:menu|get', { rid, kind: 'Menu', id: 'wrap' });
    assert.deepEqual(found.ok, wrap);
  });

  test('the module scripts: Ctrl+Shift+I and drag regions', async () => {
    await main.page.keyboard.press('Control+Shift+KeyI');
    await main.until(() => shell.applied.some((a) => a.command === 'internal_toggle_devtools'), 'devtools toggled');

    await main.page.evaluate(() => {
      document.body.innerHTML = `
        <div id="bar" data-shell-drag-region="deep" style="position:fixed;left:0;top:0;width:400px;height:60px">
          <button id="button" style="margin:10px 200px">b</button>
        </div>`;
    });
    await main.page.click('#button');
    await shell.sync();
    assert.equal(callsOf(main, 'plugin:window|start_dragging').length, 0, 'a button inside does not drag');

    await main.page.mouse.click(20, 30);
    await main.until(() => callsOf(main, 'plugin:window|start_dragging').length === 1, 'start_dragging');
    await main.page.mouse.dblclick(20, 30);
    await main.until(async () => (await invoke(main, 'plugin:window|is_maximized')).ok === true, 'maximized');
    const [drag] = callsOf(main, 'plugin:window|start_dragging');
    await main.until(() => drag.response, 'start_dragging answered');
    // start_dragging is not granted to pages; the double click's toggle is.
    assert.equal(
      Buffer.from(drag.response.body, 'base64').toString(),
      JSON.stringify('Command plugin:window|start_dragging not allowed by ACL'),
    );
  });

  test('calls that pass the gate but find nothing, and one the gate refuses', async () => {
    const cases = [
      ['plugin:tray|new', {}, 'plugin tray not found'],
      ['plugin:app|register_listener', {}, 'Command register_listener not found'],
      ['plugin:app|remove_listener', {}, 'Command remove_listener not found'],
      ['plugin:window|set_title', { value: 'changed' }, 'Command plugin:window|set_title not allowed by ACL'],
    ];
    for (const [cmd, payload, message] of cases) {
      assert.deepEqual(await invoke(main, cmd, payload), { error: message }, cmd);
    }
    assert.deepEqual(await invoke(main, 'plugin:window|title'), { ok: 'Tessary' });
  });
});
