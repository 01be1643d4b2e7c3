// A window's menu bar from the keyboard and its editing items, on a local page of tessary.exe.
// The keys go the way a user's keys go while the page has the focus: the runtime offers each key
// the host may take as an accelerator first, and only the keys the host leaves reach the page.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { LOCAL_URL, invoke, onlyOn } from './driver.mjs';
import { sharedShell } from './fixture.mjs';

const skip = onlyOn('windows', 'the pipe host shows no native menu bar and offers no accelerator keys');

// Sets up the page: a text field, the page's own key log, and a channel that records the menu
// entries the shell reports as chosen. Returns the channel argument for the entries' handlers.
async function preparePage(view) {
  return view.page.evaluate(() => {
    document.body.innerHTML = '<textarea id="text">hello menu</textarea>';
    window.chosen = [];
    window.keys = [];
    document.addEventListener('keydown', (e) => {
      if (['Control', 'Alt', 'Shift', 'Meta'].includes(e.key)) return;
      window.keys.push(`${e.ctrlKey ? 'Ctrl+' : ''}${e.altKey ? 'Alt+' : ''}${e.key}`);
    });
    const id = window.__SHELL_INTERNALS__.transformCallback((m) => window.chosen.push(JSON.stringify(m)));
    return `__CHANNEL__:${id}`;
  });
}

async function setMenuBar(view, items) {
  const created = await invoke(view, 'plugin:menu|new', { kind: 'Menu', options: { items } });
  assert.ok(Array.isArray(created.ok), JSON.stringify(created));
  const [rid] = created.ok;
  assert.deepEqual(await invoke(view, 'plugin:menu|set_as_window_menu', { rid }), { ok: null });
  return rid;
}

// The entry ids the page heard of, in order.
async function chosenIds(view, ids) {
  const heard = await view.page.evaluate(() => window.chosen);
  return heard.map((m) => ids.find((id) => m.includes(`"${id}"`)) ?? m);
}

describe('menu bar keys and editing items on Windows', { skip }, () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  test("a menu bar's accelerators choose its lines while the page has the focus", async () => {
    const handler = await preparePage(main);
    const rid = await setMenuBar(main, [
      {
        text: '&File',
        items: [
          { id: 'save', text: 'Save', accelerator: 'CmdOrCtrl+S', handler },
          { id: 'wrap', text: 'Wrap', checked: false, accelerator: 'Alt+5', handler },
          { id: 'off', text: 'Off', enabled: false, accelerator: 'Ctrl+D', handler },
          { id: 'next', text: 'Next', accelerator: 'F6', handler },
        ],
      },
    ]);
    await main.page.focus('#text');
    const ids = ['save', 'wrap', 'off', 'next'];
    const cases = [
      ['Control+KeyS', true],
      ['Alt+Digit5', true],
      ['F6', true],
      ['Control+KeyD', false], // a disabled line's key
      ['Control+KeyQ', false], // no line has it
      ['Control+Shift+KeyS', false], // another key than Save's
    ];
    for (const [combo, taken] of cases) {
      assert.equal(await main.pressKey(combo), taken, combo);
    }
    await main.until(async () => (await chosenIds(main, ids)).length >= 3, 'three menu choices');
    await shell.sync();
    assert.deepEqual(await chosenIds(main, ids), ['save', 'wrap', 'next']);
    // The keys the menu took never reached the page; the others did.
    assert.deepEqual(await main.page.evaluate(() => window.keys), ['Ctrl+d', 'Ctrl+q', 'Ctrl+S']);
    const wrap = await invoke(main, 'plugin:menu|get', { rid, kind: 'Menu', id: 'wrap' });
    assert.deepEqual(await invoke(main, 'plugin:menu|is_checked', { rid: wrap.ok[0], kind: wrap.ok[1] }), {
      ok: true,
    });
  });

  test('the editing items act on the focused text field', async () => {
    await preparePage(main);
    await setMenuBar(main, [
      { text: '&Edit', items: [{ item: 'SelectAll' }, { item: 'Cut' }, { item: 'Copy' }, { item: 'Paste' }] },
    ]);
    await main.page.focus('#text');
    await main.page.evaluate(() => document.getElementById('text').setSelectionRange(0, 0));
    const field = () =>
      main.page.evaluate(() => {
        const t = document.getElementById('text');
        return { value: t.value, start: t.selectionStart, end: t.selectionEnd };
      });

    assert.equal(await main.chooseMenu('Select All'), true);
    await main.until(async () => (await field()).end === 'hello menu'.length, 'all text selected');
    assert.equal(await main.chooseMenu('Cut'), true);
    await main.until(async () => (await field()).value === '', 'the text cut');
    assert.equal(await main.chooseMenu('Paste'), true);
    await main.until(async () => (await field()).value === 'hello menu', 'the text pasted back');
    // The editing items' own keys stay the page's: Ctrl+A is not offered to the menu.
    assert.equal(await main.pressKey('Control+KeyA'), false);
    assert.equal(await main.chooseMenu('No such line'), false);
  });
});
