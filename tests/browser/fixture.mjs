// Starting and stopping the shell for the suites, with its end checked: a stopped shell ends by
// itself (the pipe host when its input closes, tessary.exe when its window closes) with status 0.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { Shell } from './driver.mjs';

// Stops the shell; fails unless it ended by itself with status 0.
export async function stopChecked(shell) {
  const end = await shell.stop();
  assert.ok(!end.forced, `the shell had to be ended (${end.signal ?? end.code}):\n${shell.stderr.slice(-2000)}`);
  assert.equal(end.code, 0, `the shell ended with ${end.code}:\n${shell.stderr.slice(-2000)}`);
}

// One shell for the tests of the enclosing describe: started before them with `options`, stopped
// and checked after them. `ready(shell, main)` gets it with its main web view loaded, before the
// first test.
export function sharedShell(options, ready) {
  let shell;
  before(async () => {
    shell = await Shell.start(options);
    await ready(shell, await shell.webview('main'));
  });
  after(() => shell && stopChecked(shell));
}

// A shell for one test: `use(shell, main)` runs with it, then it is stopped and its end checked
// (a failing test only stops it, so the first failure is the one reported). Answers what `use`
// answered.
export async function withShell(options, use) {
  const shell = await Shell.start(options);
  let passed = false;
  try {
    const result = await use(shell, await shell.webview('main'));
    passed = true;
    return result;
  } finally {
    if (passed) await stopChecked(shell);
    else await shell.stop();
  }
}
