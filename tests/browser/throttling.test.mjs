// backgroundThrottling of windows a local page opens, seen from the pages themselves: a
// "suspend" page is frozen while its window is minimized and resumed when it is restored; a
// "throttle" page, or one without the setting, is neither; a "disabled" window that would need
// other browser switches than the running web views' is refused.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { LOCAL_URL, invoke, onlyOn } from './driver.mjs';
import { sharedShell } from './fixture.mjs';

const UNTHROTTLED = [
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
];

describe('backgroundThrottling of a window opened by the page', {
  skip: onlyOn('windows', 'the pipe host has no browser switches per web view and does not suspend pages'),
}, () => {
  let shell;
  let main;
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  // Opens a window from the main page; its page records its own lifecycle events.
  async function open(label, backgroundThrottling, extra = {}) {
    const options = { label, url: LOCAL_URL, width: 400, height: 300, title: label, ...extra };
    if (backgroundThrottling) options.backgroundThrottling = backgroundThrottling;
    assert.deepEqual(await invoke(main, 'plugin:webview|create_webview_window', { options }), { ok: null });
    const view = await shell.webview(label);
    await view.page.evaluate(() => {
      window.__lifecycle = [];
      for (const type of ['freeze', 'resume']) document.addEventListener(type, () => window.__lifecycle.push(type));
    });
    return view;
  }

  // The window leaves the screen and comes back: minimized and restored by the user (its title
  // bar buttons), or hidden and shown by the program; the page's grants name no window commands.
  // Waits for the freeze and the resume where they are expected, for the window's reported state
  // otherwise. Answers what the page saw.
  const WAYS = {
    minimize: { away: 'minimize', back: 'restore', query: 'is_minimized', awayState: true },
    hide: { away: 'hide', back: 'show', query: 'is_visible', awayState: false },
  };
  // A command the runtime refused, or one that found no window, fails here under its own name
  // rather than as the wait after it running out.
  async function windowCommand(view, command) {
    const done = await shell.driver.windowCommand(view, command);
    assert.deepEqual({ error: done.error, exists: done.exists }, { error: undefined, exists: true }, `window command ${command}`);
  }
  async function leaveAndReturn(view, label, way, suspends) {
    const { away, back, query, awayState } = WAYS[way];
    const state = async (want) => (await invoke(main, `plugin:window|${query}`, { label })).ok === want;
    const frozenBefore = view.lifecycle?.length ?? 0;
    await windowCommand(view, away);
    if (suspends) await view.until((v) => v.lifecycle?.[frozenBefore] === 'frozen', `${label} frozen (${way})`, 30000);
    else await view.until(() => state(awayState), `${label} away (${way})`, 30000);
    assert.equal(view.visible === false, !!suspends, `${label} web view invisible while away (${way})`);
    await windowCommand(view, back);
    if (suspends) await view.until((v) => v.lifecycle?.[frozenBefore + 1] === 'active', `${label} resumed (${way})`, 30000);
    else await view.until(() => state(!awayState), `${label} back (${way})`, 30000);
    await shell.sync();
    assert.notEqual(view.visible, false, `${label} web view visible again (${way})`);
    return view.page.evaluate(() => window.__lifecycle.splice(0));
  }

  test('"suspend": frozen while minimized or hidden, resumed when back', async () => {
    const view = await open('suspended', 'suspend');
    for (const way of ['minimize', 'hide']) {
      assert.deepEqual(await leaveAndReturn(view, 'suspended', way, true), ['freeze', 'resume'], way);
    }
    assert.deepEqual(view.lifecycle, ['frozen', 'active', 'frozen', 'active']);
  });

  test('"throttle" and no setting: neither frozen nor resumed', async () => {
    for (const [label, setting] of [
      ['throttled', 'throttle'],
      ['plain', undefined],
    ]) {
      const view = await open(label, setting);
      for (const way of ['minimize', 'hide']) {
        assert.deepEqual(await leaveAndReturn(view, label, way, false), [], `${label} ${way}`);
      }
      assert.equal(view.lifecycle, undefined, label);
    }
  });

  test('a window made hidden shows its page once it is shown, suspending or not', async () => {
    for (const [label, setting] of [
      ['hidden-plain', undefined],
      ['hidden-suspended', 'suspend'],
    ]) {
      const view = await open(label, setting, { visible: false });
      assert.deepEqual(await invoke(main, 'plugin:window|is_visible', { label }), { ok: false }, label);
      await windowCommand(view, 'show');
      await view.until(async () => (await invoke(main, 'plugin:window|is_visible', { label })).ok === true, `${label} shown`, 30000);
      await shell.sync();
      assert.notEqual(view.visible, false, `${label}: its web view is visible`);
      // And the suspension still follows the window once it has been on screen.
      if (setting === 'suspend') {
        assert.deepEqual(await leaveAndReturn(view, label, 'minimize', true), ['freeze', 'resume'], label);
      }
    }
  });

  // Every web view shares one browser process, started with the options of the first: switches
  // that the main window's web view did not start with cannot be had by a later one.
  test('"disabled" in a window of its own: refused with the reason, and no window is made', async () => {
    const before = (await invoke(main, 'plugin:window|get_all_windows')).ok;
    const options = { label: 'unthrottled', url: LOCAL_URL, width: 400, height: 300, backgroundThrottling: 'disabled' };
    const refused = await invoke(main, 'plugin:webview|create_webview_window', { options });
    assert.match(refused.error ?? '', /window unthrottled was not created: .*browser arguments/, JSON.stringify(refused));
    assert.deepEqual((await invoke(main, 'plugin:window|get_all_windows')).ok, before);
    assert.ok(![...shell.driver.webviews.values()].some((v) => v.label === 'unthrottled'), 'no web view was asked for');
    for (const name of UNTHROTTLED) {
      assert.ok(!(main.environment?.arguments ?? '').includes(name), `${name} not in the main window's`);
    }
  });
});
