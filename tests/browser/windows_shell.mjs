// tessary.exe under Wine + Xvfb with the forwarding runtime, behind the same Shell API as the
// pipe host (driver.mjs). The program's start address is fixed when it is built, so each start
// address the suites use has its own build: the local page (http://shell.localhost/) and the
// hosted stand-in on a loopback port.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ForwardingDriver } from './forwarding_driver.mjs';
import { serveHosted } from './hosted.mjs';
import { deferred } from './waits.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

// The stand-in's port is part of the hosted build's start address (tests/windows/page-suites.sh).
export const HOSTED_PORT = Number(process.env.TESSARY_HOSTED_PORT || 47831);

// Wine needs time for a fresh prefix; the page appears once the runtime has created it.
const START_TIMEOUT = Number(process.env.TESSARY_WIN_START_TIMEOUT || 180000);

function executableFor(kind) {
  const variable = kind === 'local' ? 'TESSARY_WIN_LOCAL_EXE' : 'TESSARY_WIN_HOSTED_EXE';
  const candidates = [process.env[variable], path.join(root, `build-win32-${kind}/tessary.exe`)].filter(
    Boolean,
  );
  const found = candidates.find((p) => fs.existsSync(p));
  if (!found) throw new Error(`tessary.exe for the ${kind} start address not found (set ${variable})`);
  return found;
}

let hostedServer;
// The stand-in serves every shell of this process; it stays up until the process ends.
export function hostedStandIn() {
  hostedServer ??= serveHosted(HOSTED_PORT);
  return hostedServer;
}

export class WindowsShell {
  static async start({ url, localUrl, verbose = !!process.env.TESSARY_PIPE_VERBOSE, runtimeEnv = {} }) {
    const shell = new WindowsShell(verbose);
    await shell.#launch(url === localUrl ? 'local' : 'hosted', runtimeEnv);
    return shell;
  }

  constructor(verbose) {
    this.verbose = verbose;
    this.stderr = '';
    this.stdout = '';
    this.exitStatus = null;
    this.exitCode = null;
    this.exited = deferred();
    this.destroyedWindows = []; // not reported by this host
  }

  async #launch(kind, runtimeEnv) {
    const exe = executableFor(kind);
    await hostedStandIn();
    this.driver = new ForwardingDriver({ verbose: this.verbose });
    const port = await this.driver.listen(0);
    // A process group of its own, so that a stop can end Wine's processes with it.
    this.child = spawn('bash', [path.join(root, 'tests/windows/run-in-chromium.sh'), exe], {
      // One 1920 x 1080 monitor, as the pipe host simulates: the main window (1440 x 900 client)
      // does not fit the runner's default screen, and Windows keeps a frame within the screen's
      // tracking size. Windows 10, which the product targets: Wine 8 reports Windows 7 unless
      // told, and there the app theme is always light.
      env: {
        TESSARY_RUN_SCREEN: '1920x1080x24',
        TESSARY_RUN_WINDOWS_VERSION: 'win10',
        ...process.env,
        ...runtimeEnv,
        TESSARY_FORWARD_PORT: String(port),
      },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    this.child.stdout.on('data', (chunk) => {
      this.stdout += chunk;
      if (this.verbose) process.stderr.write(chunk);
    });
    this.child.stderr.on('data', (chunk) => {
      this.stderr += chunk;
      if (this.verbose) process.stderr.write(chunk);
    });
    this.child.on('exit', (code, signal) => {
      this.ended = true;
      this.exitCode = code;
      this.exitSignal = signal;
      this.exitStatus = code;
      this.exited.resolve({ code, signal });
    });
  }

  get webviews() {
    const byLabel = new Map();
    for (const view of this.driver.webviews.values()) byLabel.set(view.label, view);
    return byLabel;
  }

  get applied() {
    return this.driver.applied;
  }

  get unmatched() {
    return this.driver.unmatched;
  }

  // The web view with this label, once it exists and its start page has loaded.
  async webview(label = 'main', { timeout = START_TIMEOUT } = {}) {
    const view = await Promise.race([
      this.driver.byLabel(label, timeout),
      this.exited.promise.then(({ code }) => {
        throw new Error(`tessary.exe ended with ${code} before web view ${label} existed:\n${this.stderr}`);
      }),
    ]);
    await view.ready;
    await view.loaded;
    return view;
  }

  // Resolves once the shell has handled every event the runtime raised before this call: two
  // requests of the driver's own, in a row, each answered by the shell's event loop.
  async sync() {
    const view = this.webviews.get('main') ?? [...this.driver.webviews.values()][0];
    if (!view) return;
    await this.driver.barrier(view.id);
    await this.driver.barrier(view.id);
  }

  // The pipe host's simulation commands, done to the real window as a user or the system does
  // (ForwardingDriver.windowCommand): resize, move, focus, theme, scale and close-request, each
  // resolved once the window has handled it, and the windows query. Drags and the rest have no
  // counterpart here.
  async command(type, fields = {}) {
    const { window = 'main', ...rest } = fields;
    switch (type) {
      case 'resize':
      case 'move':
      case 'focus':
      case 'scale':
        return this.#windowCommand(window, type, rest);
      case 'theme':
        // The app mode belongs to the system, not to one window.
        return this.#windowCommand('main', 'theme', rest);
      case 'close-request':
        return this.#windowCommand(window, 'close');
      case 'windows':
        return this.#windows();
      default:
        throw new Error(`the windows host cannot produce ${type}`);
    }
  }

  // The window of the web view window `label` (open or closed: its window may outlive it).
  #viewOfWindow(label) {
    const views = [...this.driver.allWebviews()].reverse();
    const view = views.find((v) => (v.windowLabel ?? v.label) === label && !v.closed) ??
      views.find((v) => (v.windowLabel ?? v.label) === label);
    if (!view) throw new Error(`no web view of window ${label}`);
    return view;
  }

  async #windowCommand(label, command, fields = {}) {
    const state = await this.driver.windowCommand(this.#viewOfWindow(label), command, fields);
    if (state.error) throw new Error(state.error);
    return state;
  }

  // What the pipe host's windows query lists: the open web views by label, and the windows that
  // still exist with their state as the system reports it.
  async #windows() {
    const windows = {};
    const webviews = {};
    for (const view of this.driver.allWebviews()) {
      const label = view.windowLabel ?? view.label;
      if (!view.closed) webviews[view.label] = { window: label };
      if (label in windows) continue;
      const state = await this.driver.windowCommand(this.#viewOfWindow(label), 'state');
      if (state.exists) windows[label] = state;
    }
    return { windows, webviews };
  }

  windows() {
    return this.command('windows');
  }

  // Asks the native window to close, as its close button does.
  closeWindow(label = 'main') {
    const view = [...this.driver.allWebviews()].find((v) => v.label === label);
    if (!view) throw new Error(`no web view ${label} to close the window of`);
    this.driver.closeWindow(view);
  }

  // The user asks the window to close (its close button: WM_CLOSE).
  async requestClose(label = 'main') {
    this.closeWindow(label);
  }

  // Closes every window of the program, as a user quitting it does (it ends with its last
  // window); ends the process group when it does not. Answers how it ended: { code, signal,
  // forced } (forced: the group had to be ended).
  async stop() {
    let forced = false;
    if (!this.ended) {
      const closed = new Set();
      try {
        for (const view of [...this.driver.allWebviews()].reverse()) {
          const window = view.windowLabel ?? view.label;
          if (closed.has(window)) continue;
          closed.add(window);
          this.driver.closeWindow(view);
        }
      } catch {}
      const timer = setTimeout(() => {
        forced = true;
        this.#kill('SIGTERM');
      }, 20000);
      const hard = setTimeout(() => this.#kill('SIGKILL'), 30000);
      await this.exited.promise;
      clearTimeout(timer);
      clearTimeout(hard);
    }
    await this.driver.close();
    return { ...(await this.exited.promise), forced };
  }

  #kill(signal) {
    try {
      process.kill(-this.child.pid, signal);
    } catch {}
  }
}
