// Drives the shell with its pages in Debian's Chromium, on one of two hosts (TESSARY_HOST):
// - pipe (the default): tessary-pipe, the real shell with simulated windows, whose web views are
//   pages driven here; the line protocol is described in host/pipe/README.md;
// - windows: tessary.exe under Wine + Xvfb with the forwarding web view runtime
//   (windows_shell.mjs, forwarding_driver.mjs).
// Both give the same Shell / Webview API; a check that needs what only one host has says so with
// `skip: onlyOn('pipe', why)`.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumOptions } from './chromium.mjs';
import { HOSTED_PAGE, hostedHeaders } from './hosted.mjs';
import { HOSTED_PORT, WindowsShell } from './windows_shell.mjs';
import { deferred, evaluateWithDeadlines, pollUntil } from './waits.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

export const HOST = process.env.TESSARY_HOST || 'pipe';
if (!['pipe', 'windows'].includes(HOST)) throw new Error(`TESSARY_HOST must be pipe or windows, not ${HOST}`);

// The reason to skip a check on the other host, or false on `host` (for node:test's `skip`).
export function onlyOn(host, why) {
  return HOST === host ? false : `${HOST} host: ${why}`;
}

export const LOCAL_URL = 'http://shell.localhost/';
// The hosted application's stand-in: routed in the browser on the pipe host; a real loopback
// server on the Windows host, whose start address is built into the program.
export const HOSTED_URL = HOST === 'windows' ? `http://127.0.0.1:${HOSTED_PORT}/` : 'https://app.tsy.io/';
export const HOSTED_ORIGIN = new URL(HOSTED_URL).origin;

// The page binding that carries the web message channel; the shim below turns it into
// window.chrome.webview.postMessage as the Windows web view provides it.
// window.close() in a top-level page asks the host to close the web view, as the Windows web
// view's close request does; a second binding carries it.
const BINDING = '__tessaryPipePost';
const CLOSE_BINDING = '__tessaryPipeClose';
const WEB_MESSAGE_SHIM = `(() => {
  const post = (message) => globalThis.${BINDING}(typeof message === 'string' ? message : JSON.stringify(message));
  if (!globalThis.chrome) globalThis.chrome = {};
  globalThis.chrome.webview = { postMessage: post };
  if (window.top === window) window.close = () => { globalThis.${CLOSE_BINDING}(); };
})();`;

export function pipeExecutable() {
  const candidates = [
    process.env.TESSARY_PIPE,
    path.resolve(here, '../../build/src/tessary-pipe'),
    path.resolve(here, '../../build-pipe/src/tessary-pipe'),
  ].filter(Boolean);
  const found = candidates.find((p) => fs.existsSync(p));
  if (!found) {
    throw new Error(`tessary-pipe not found (set TESSARY_PIPE); looked at ${candidates.join(', ')}`);
  }
  return found;
}

// One web view: a page in the browser, set up as the shell asked.
export class Webview {
  constructor(shell, message) {
    this.shell = shell;
    this.label = message.webview;
    this.windowLabel = message.window;
    this.scripts = message.scripts;
    this.startUrl = message.url;
    this.colorScheme = message.colorScheme;
    this.console = []; // { type, text } of every console message of the page
    this.requests = []; // { method, url, headers, body } of every request routed to the shell
    this.evals = []; // every script the shell evaluated in this web view
    this.evalErrors = [];
    this.closed = false;
    // While set, requests to the ipc scheme fail at the network level (the primary route
    // breaks and the page falls back to its message channel).
    this.failPrimary = false;
    this.ready = this.#setUp();
    this.ready.catch(() => {});
  }

  async #setUp() {
    const page = await this.shell.context.newPage();
    this.page = page;
    await page.emulateMedia({ colorScheme: this.colorScheme });
    page.on('console', (m) => this.console.push({ type: m.type(), text: m.text() }));
    page.on('framenavigated', (frame) => {
      if (frame === page.mainFrame()) {
        this.shell.send({ type: 'navigated', webview: this.label, url: frame.url() });
      }
    });
    await page.exposeBinding(BINDING, (source, text) => {
      // The web view hands the shell UTF-8; a lone surrogate becomes U+FFFD on the way.
      const wellFormed = String(text).toWellFormed();
      this.shell.send({ type: 'message', webview: this.label, url: source.frame.url(), text: wellFormed });
    });
    await page.exposeBinding(CLOSE_BINDING, () => {
      this.shell.send({ type: 'page-close', webview: this.label });
    });
    await page.addInitScript({ content: WEB_MESSAGE_SHIM });
    for (const content of this.scripts) await page.addInitScript({ content });
    // The shell owns the host shell.localhost on every port and under both schemes, as the
    // product's resource filter does; the ipc endpoint only in its port-less form.
    await page.route(
      (url) =>
        (url.protocol === 'http:' || url.protocol === 'https:') &&
        (url.hostname === 'shell.localhost' || (url.hostname === 'ipc.localhost' && url.port === '')),
      (route) => this.#forward(route),
    );
    await page.route(/^https:\/\/app\.tsy\.io\//, (route) =>
      route.fulfill({ status: 200, headers: hostedHeaders(new URL(route.request().url()).pathname), body: HOSTED_PAGE }),
    );
    this.cdp = await page.context().newCDPSession(page);
    // A new top-level document: Chromium reports it at commit, before the document's scripts
    // run; fragment and history-state changes come as navigatedWithinDocument and are not one.
    this.documents = 0;
    this.cdp.on('Page.frameNavigated', ({ frame }) => {
      if (frame.parentId) return;
      this.documents++;
      this.shell.send({ type: 'document', webview: this.label });
    });
    await this.cdp.send('Page.enable');
    this.loaded = page.goto(this.startUrl);
    this.loaded.catch(() => {});
    return this;
  }

  async #forward(route) {
    const request = route.request();
    const headers = (await request.headersArray()).map(({ name, value }) => [name, value]);
    const url = request.url();
    const body = request.postDataBuffer();
    const entry = { method: request.method(), url, headers, body, response: null };
    this.requests.push(entry);
    if (this.failPrimary && url.includes('://ipc.localhost/')) {
      await route.abort('failed').catch(() => {});
      return;
    }
    let response;
    try {
      response = await this.shell.request({
        type: 'request',
        webview: this.label,
        method: request.method(),
        url,
        headers,
        body: body ? body.toString('base64') : '',
      });
    } catch {
      // The shell ended without answering (a dropped call stays unanswered until then).
      await route.abort('failed').catch(() => {});
      return;
    }
    entry.response = response;
    const out = {};
    for (const [name, value] of response.headers) {
      out[name] = name in out ? `${out[name]}, ${value}` : value;
    }
    await route
      .fulfill({ status: response.status, headers: out, body: Buffer.from(response.body, 'base64') })
      .catch(() => {}); // the page may be gone by now
  }

  // Runs a script the shell sent, in the page's main world, as the product's web view does:
  // in order, without waiting for what the script returns.
  eval(script) {
    this.evals.push(script);
    this.ready.then(() => {
      if (this.closed) return;
      this.cdp
        .send('Runtime.evaluate', { expression: script, awaitPromise: false, returnByValue: false })
        .then((result) => {
          if (result.exceptionDetails) this.evalErrors.push(result.exceptionDetails);
        })
        .catch((error) => this.evalErrors.push(String(error)));
    });
  }

  async close() {
    this.closed = true;
    await this.ready.catch(() => {});
    await this.page?.close().catch(() => {});
  }

  // Waits until `predicate(this)` is true, polling; fails after `timeout` ms.
  until(predicate, what = 'condition', timeout = 5000) {
    return pollUntil(this, predicate, what, timeout);
  }
}

// A running tessary-pipe with its browser.
export class Shell {
  // `runtimeEnv`: variables for the web view runtime of tessary.exe (the pipe host has none).
  static async start({ url = LOCAL_URL, verbose = !!process.env.TESSARY_PIPE_VERBOSE, runtimeEnv = {} } = {}) {
    if (HOST === 'windows') return WindowsShell.start({ url, localUrl: LOCAL_URL, verbose, runtimeEnv });
    const shell = new Shell(verbose);
    await shell.#launch(url);
    return shell;
  }

  constructor(verbose) {
    this.verbose = verbose;
    this.webviews = new Map();
    this.destroyedWindows = [];
    this.applied = [];
    this.stderr = '';
    this.exitStatus = null;
    // Responses and done messages whose id no message of the driver is waiting for: a second
    // answer to one request lands here.
    this.unmatched = [];
    this.#nextId = 1;
    this.#pending = new Map();
    this.#webviewWaiters = new Map();
    this.exited = deferred();
  }

  #nextId;
  #pending;
  #webviewWaiters;

  async #launch(url) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessary-browser-'));
    this.context = await chromium.launchPersistentContext(this.profile, chromiumOptions());
    for (const page of this.context.pages()) await page.close();

    this.child = spawn(pipeExecutable(), ['--start-url', url], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.on('data', (chunk) => {
      this.stderr += chunk;
      if (this.verbose) process.stderr.write(chunk);
    });
    this.child.on('exit', (code, signal) => {
      this.exitCode = code;
      this.exitSignal = signal;
      this.exited.resolve({ code, signal });
      for (const { reject } of this.#pending.values()) reject(new Error('tessary-pipe ended'));
      this.#pending.clear();
    });
    this.child.stdin.on('error', () => {});
    const lines = readline.createInterface({ input: this.child.stdout });
    lines.on('line', (line) => this.#receive(line));
  }

  send(message) {
    if (this.child.exitCode !== null || this.child.stdin.destroyed) return;
    this.child.stdin.write(`${JSON.stringify(message)}\n`);
  }

  #expect(message) {
    const id = this.#nextId++;
    const wait = deferred();
    this.#pending.set(id, wait);
    this.send({ ...message, id });
    return wait.promise;
  }

  request(message) {
    return this.#expect(message);
  }

  // Sends a simulation or query message and waits until the shell has handled it. Resolves
  // with the message's result; rejects with the shell's error text.
  command(type, fields = {}) {
    return this.#expect({ type, ...fields });
  }

  // Waits until every message sent so far has been handled by the shell.
  sync() {
    return this.command('sync');
  }

  async windows() {
    return this.command('windows');
  }

  // The user asks the window to close (its close button).
  requestClose(window = 'main') {
    return this.command('close-request', { window });
  }

  #receive(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      this.stderr += `driver: not a protocol line: ${line}\n`;
      return;
    }
    if (this.verbose && message.type !== 'response') {
      process.stderr.write(`<- ${line.slice(0, 300)}\n`);
    }
    switch (message.type) {
      case 'create': {
        const view = new Webview(this, message);
        this.webviews.set(view.label, view);
        this.#webviewWaiters.get(view.label)?.resolve(view);
        break;
      }
      case 'eval':
        this.webviews.get(message.webview)?.eval(message.script);
        break;
      case 'color-scheme':
        for (const view of this.webviews.values()) {
          if (view.windowLabel !== message.window) continue;
          view.colorScheme = message.scheme;
          view.ready.then(() => view.page.emulateMedia({ colorScheme: message.scheme })).catch(() => {});
        }
        break;
      case 'apply':
        this.applied.push(message);
        break;
      case 'menu':
        // A window's menu bar or a popup as the shell would show it; kept for the checks.
        (this.menus ??= []).push(message);
        break;
      case 'close': {
        const view = this.webviews.get(message.webview);
        this.webviews.delete(message.webview);
        view?.close();
        break;
      }
      case 'window-destroyed':
        this.destroyedWindows.push(message.window);
        break;
      case 'exit':
        this.exitStatus = message.status;
        break;
      case 'response':
      case 'done': {
        const wait = this.#pending.get(message.id);
        if (!wait) {
          this.unmatched.push(message);
          break;
        }
        this.#pending.delete(message.id);
        if (message.type === 'done' && message.error) wait.reject(new Error(message.error));
        else wait.resolve(message.type === 'done' ? message.result : message);
        break;
      }
      default:
        this.stderr += `driver: unknown message ${line}\n`;
    }
  }

  // The web view with this label, once it exists and its start page has loaded.
  async webview(label = 'main', { timeout = 10000 } = {}) {
    let view = this.webviews.get(label);
    if (!view) {
      if (!this.#webviewWaiters.has(label)) this.#webviewWaiters.set(label, deferred());
      const timer = setTimeout(
        () => this.#webviewWaiters.get(label)?.reject(new Error(`no web view ${label} was created`)),
        timeout,
      );
      try {
        view = await this.#webviewWaiters.get(label).promise;
      } finally {
        clearTimeout(timer);
        this.#webviewWaiters.delete(label);
      }
    }
    await view.ready;
    await view.loaded;
    return view;
  }

  // Ends the shell (closing its input, as a driver that goes away does) and the browser. Answers
  // how it ended: { code, signal, forced } (forced: it had to be killed).
  async stop() {
    let forced = false;
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.stdin.end();
      const timer = setTimeout(() => {
        forced = true;
        this.child.kill('SIGKILL');
      }, 5000);
      await this.exited.promise;
      clearTimeout(timer);
    }
    await this.context.close().catch(() => {});
    fs.rmSync(this.profile, { recursive: true, force: true });
    return { ...(await this.exited.promise), forced };
  }
}

// Gives the view's page a policy that blocks the ipc scheme, so that its calls go over the
// message channel.
export function blockIpcScheme(view) {
  return view.page.evaluate(() => {
    const policy = document.createElement('meta');
    policy.httpEquiv = 'Content-Security-Policy';
    policy.content = "connect-src 'self'";
    document.head.append(policy);
  });
}

// Calls __SHELL_INTERNALS__.invoke in the page and reports how it settled, so a refusal can be
// compared as data: { ok: value } or { error: value }; a call still unanswered after `wait` ms
// gives { pending: cmd }.
export async function invoke(view, cmd, payload, options, wait = 30000) {
  return evaluateWithDeadlines(
    view.page,
    async (settleWithin, [c, p, o, hasPayload, ms]) => {
      // The arguments came over as JSON: options left out arrive as null.
      const args = !hasPayload ? [] : o === null ? [p] : [p, o];
      let call;
      try {
        call = window.__SHELL_INTERNALS__.invoke(c, ...args);
      } catch (error) {
        call = Promise.reject(error);
      }
      const result = await settleWithin(call, ms);
      if (result.pending) return { pending: c };
      if (result.ok instanceof ArrayBuffer) return { ok: { bytes: [...new Uint8Array(result.ok)] } };
      return result;
    },
    [cmd, payload, options, payload !== undefined, wait],
  );
}

// The value of a request header from the driver's request log (names compare case-insensitively).
export function header(request, name) {
  const found = request.headers.find(([n]) => n.toLowerCase() === name.toLowerCase());
  return found ? found[1] : undefined;
}

// The requests the page made for one command key over the primary route.
export function callsOf(view, cmd) {
  const url = `http://ipc.localhost/${encodeURIComponent(cmd)}`;
  return view.requests.filter((r) => r.method === 'POST' && r.url === url);
}
