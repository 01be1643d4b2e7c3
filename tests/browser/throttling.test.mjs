// backgroundThrottling of windows a local page opens, seen from the pages themselves: a
// "suspend" page is frozen while its window is minimized and resumed when it is restored; a
// "throttle" page, or one without the setting, is neither; a "disabled" web view starts with the
// browser switches that keep a hidden page running.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { LOCAL_URL, Shell, invoke, onlyOn } from './driver.mjs';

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
  before(async () => {
    shell = await Shell.start({ url: LOCAL_URL });
    main = await shell.webview('main');
  });
  after(() => shell?.stop());

  // Opens a window from the main page; its page records its own lifecycle events.
  async function open(label, backgroundThrottling) {
    const options = { label, url: LOCAL_URL, width: 400, height: 300, title: label };
    if (backgroundThrottling) options.backgroundThrottling = backgroundThrottling;
    assert.deepEqual(await invoke(main, 'plugin:webview|create_webview_window', { options }), { ok: null });
    const view = await shell.webview(label);
    await view.page.evaluate(() => {
      window.__lifecycle = [];
      for (const type of ['freeze', 'resume']) document.addEventListener(type, () => window.__lifecycle.push(type));
    });
    return view;
  }

  // The user minimizes the window and restores it (its title bar buttons); the page's grants
  // name no window commands. Waits for the freeze and the resume where they are expected, for
  // the window's state to be reported otherwise.
  async function minimizeAndRestore(view, label, suspends) {
    const minimized = async (want) => (await invoke(main, 'plugin:window|is_minimized', { label })).ok === want;
    shell.driver.windowCommand(view, 'minimize');
    if (suspends) await view.until((v) => v.lifecycle?.includes('frozen'), `${label} frozen`, 30000);
    else await view.until(() => minimized(true), `${label} minimized`, 30000);
    assert.equal(view.visible === false, !!suspends, `${label} web view made invisible while minimized`);
    shell.driver.windowCommand(view, 'restore');
    if (suspends) await view.until((v) => v.lifecycle?.includes('active'), `${label} resumed`, 30000);
    else await view.until(() => minimized(false), `${label} restored`, 30000);
    await shell.sync();
    assert.notEqual(view.visible, false, `${label} web view visible again`);
    return view.page.evaluate(() => window.__lifecycle);
  }

  test('"suspend": frozen while minimized, resumed when restored', async () => {
    const view = await open('suspended', 'suspend');
    assert.deepEqual(await minimizeAndRestore(view, 'suspended', true), ['freeze', 'resume']);
    assert.deepEqual(view.lifecycle, ['frozen', 'active']);
  });

  test('"throttle" and no setting: neither frozen nor resumed', async () => {
    for (const [label, setting] of [
      ['throttled', 'throttle'],
      ['plain', undefined],
    ]) {
      const view = await open(label, setting);
      assert.deepEqual(await minimizeAndRestore(view, label, false), [], label);
      assert.equal(view.lifecycle, undefined, label);
    }
  });

  test('"disabled": the web view\'s environment carries the switches, the others\' do not', async () => {
    const view = await open('unthrottled', 'disabled');
    const args = view.environment?.arguments ?? '';
    for (const name of UNTHROTTLED) {
      assert.equal(args.split(/\s+/).filter((s) => s === name).length, 1, `${name} once in: ${args}`);
      assert.ok(!(main.environment?.arguments ?? '').includes(name), `${name} not in the main window's`);
    }
    // The default line is still there.
    assert.match(args, /--autoplay-policy=no-user-gesture-required/);
  });
});
