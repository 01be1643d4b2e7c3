// The Chromium side of the forwarding web view runtime: tessary.exe, under Wine, loads a runtime
// library that forwards every web view call over one loopback TCP connection (JSON lines); this
// driver listens, opens one Chromium page per controller and makes the page behave as the runtime
// is asked to. The line protocol is described in tests/browser/README.md.
import { once } from 'node:events';
import net from 'node:net';
import readline from 'node:readline';
import { chromium } from 'playwright-core';
import { chromiumOptions } from './chromium.mjs';
import { deferred, pollUntil } from './waits.mjs';

// How long the page's renderer may leave a trivial evaluation unanswered before it is reported
// unresponsive, and again while it stays so.
const UNRESPONSIVE_MS = 5000;
// The exit code reported for a renderer that crashed: the status of a process ended by a
// breakpoint trap, as a deliberate crash ends a renderer on Windows.
const RENDERER_CRASH_EXIT_CODE = -2147483645;
// The exit code reported for a browser process that exited (TerminateProcess's usual code).
const BROWSER_EXIT_CODE = 1;

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT for Playwright's resource types; anything else is OTHER (16).
const RESOURCE_CONTEXT = {
  document: 1,
  stylesheet: 2,
  image: 3,
  media: 4,
  font: 5,
  script: 6,
  xhr: 7,
  fetch: 8,
  texttrack: 9,
  eventsource: 10,
  websocket: 11,
  manifest: 12,
  ping: 14,
  cspviolationreport: 15,
};

// What the runtime gives every document, in every frame, before any other script: the page's
// message channel (window.chrome.webview) and the hooks through which the page's own requests
// reach the runtime's events. The bindings are installed by the driver.
const DISPATCH = 'tessary.webview.dispatch';
const RUNTIME_SHIM = `(() => {
  const call = (name, ...args) => globalThis[name](...args);
  // The runtime serialises natively: a page that replaces JSON.stringify later sees nothing.
  const stringify = JSON.stringify;
  const target = new EventTarget();
  const webview = {
    // The runtime carries the value as JSON text; a string stays readable as a string.
    postMessage(message) {
      const json = stringify(message);
      call('__tessaryWebviewPost', json === undefined ? 'null' : json, typeof message === 'string');
    },
    addEventListener: (type, listener, options) => target.addEventListener(type, listener, options),
    removeEventListener: (type, listener, options) => target.removeEventListener(type, listener, options),
  };
  if (!globalThis.chrome) globalThis.chrome = {};
  globalThis.chrome.webview = webview;
  Object.defineProperty(globalThis, Symbol.for('${DISPATCH}'), {
    value: (data) => target.dispatchEvent(new MessageEvent('message', { data })),
  });
  if (window.top !== window) return;
  window.close = () => call('__tessaryWebviewEvent', 'page-close', {});
  window.open = (url) => {
    call('__tessaryWebviewEvent', 'new-window', { url: url === undefined ? 'about:blank' : new URL(String(url), location.href).href });
    return null;
  };
  document.addEventListener('fullscreenchange', () =>
    call('__tessaryWebviewEvent', 'fullscreen', { value: document.fullscreenElement !== null }));
  window.addEventListener('focus', () => call('__tessaryWebviewEvent', 'focus', { focused: true }));
  window.addEventListener('blur', () => call('__tessaryWebviewEvent', 'focus', { focused: false }));
})();`;

// COREWEBVIEW2_WEB_ERROR_STATUS for Chromium's network error names.
const WEB_ERROR_STATUS = [
  [/^net::ERR_CERT_COMMON_NAME_INVALID/, 1],
  [/^net::ERR_CERT_DATE_INVALID/, 2],
  [/^net::ERR_BAD_SSL_CLIENT_AUTH_CERT/, 3],
  [/^net::ERR_CERT_REVOKED/, 4],
  [/^net::ERR_CERT_/, 5],
  [/^net::ERR_ADDRESS_UNREACHABLE/, 6],
  [/^net::ERR_(CONNECTION_)?TIMED_OUT/, 7],
  [/^net::ERR_(INVALID_HTTP_RESPONSE|EMPTY_RESPONSE|INVALID_RESPONSE)/, 8],
  [/^net::ERR_CONNECTION_ABORTED/, 9],
  [/^net::ERR_CONNECTION_RESET/, 10],
  [/^net::ERR_(INTERNET_DISCONNECTED|NETWORK_CHANGED)/, 11],
  [/^net::ERR_(CONNECTION_REFUSED|CONNECTION_FAILED|ADDRESS_INVALID)/, 12],
  [/^net::ERR_NAME_NOT_RESOLVED/, 13],
  [/^net::ERR_ABORTED/, 14],
  [/^net::ERR_TOO_MANY_REDIRECTS/, 15],
  [/^net::ERR_(FAILED|UNEXPECTED)/, 16],
  [/^net::ERR_PROXY_AUTH/, 18],
];
export function webErrorStatus(errorText) {
  const found = WEB_ERROR_STATUS.find(([pattern]) => pattern.test(errorText));
  return found ? found[1] : 0;
}

// The shell's labels are in the metadata script it registers; the runtime only knows its ids.
function labelsOf(script) {
  const read = (name) => {
    const match = new RegExp(`${name}\\s*:\\s*\\{\\s*label\\s*:\\s*("(?:[^"\\\\]|\\\\.)*")`).exec(script);
    return match ? JSON.parse(match[1]) : undefined;
  };
  return { window: read('currentWindow'), webview: read('currentWebview') };
}

// A document's origin from its address: about: documents take their parent frame's, a data:
// document (or anything without one) has an opaque origin (null).
function originOf(url, parentFrame) {
  if (url.startsWith('about:')) return parentFrame ? originOf(parentFrame.url(), parentFrame.parentFrame()) : null;
  try {
    const origin = new URL(url).origin;
    return origin === 'null' ? null : origin;
  } catch {
    return null;
  }
}

// Answers an intercepted request as the runtime said: on to the network, or the host's response.
async function answerRoute(route, answer) {
  if (answer.type === 'continue') {
    await route.continue().catch(() => {});
    return;
  }
  const out = {};
  for (const [name, value] of answer.headers ?? []) {
    out[name] = name in out ? `${out[name]}, ${value}` : value;
  }
  await route
    .fulfill({ status: answer.status, headers: out, body: Buffer.from(answer.body ?? '', 'base64') })
    .catch(() => {}); // the page may be gone by now
}

// One controller's page.
export class ForwardedWebview {
  constructor(driver, message) {
    this.driver = driver;
    this.id = message.webview;
    this.label = message.webview; // the shell's label once its metadata script arrives
    this.windowLabel = undefined;
    this.hwnd = message.window;
    this.bounds = message.bounds;
    this.private = !!message.private;
    this.scripts = [];
    this.settings = {};
    this.console = []; // { type, text } of every console message of the page
    this.requests = []; // { method, url, headers, body, context, response } of every request raised to the host
    this.evals = []; // every script the shell evaluated in this web view
    this.evalErrors = [];
    this.posted = []; // every message the shell posted to the page
    this.navigations = []; // { navigationId, url, cancel } of the top document
    this.frameNavigations = []; // { frame, navigationId, url, cancel } of the iframes
    // Every script the shell evaluated, with the frame (undefined: the top document) and the
    // address of the document it ran in.
    this.evaluated = [];
    this.closed = false;
    // While set, requests to the ipc scheme fail at the network level (the primary route breaks
    // and the page falls back to its message channel).
    this.failPrimary = false;
    this.loadedWait = deferred();
    this.loaded = this.loadedWait.promise;
    this.loaded.catch(() => {});
    // The load in progress, settled when it ends either way.
    this.loading = Promise.resolve();
    this.navigationId = 0; // the top document's latest navigation
    this.lastNavigationId = 0; // navigation ids are unique across the page and its frames
    this.nextScriptId = 1;
    this.liveScripts = new Map(); // script id -> script, for every new renderer of this page
    this.scriptHandles = new Map();
    this.ready = this.#setUp();
    this.ready.catch(() => {});
    // Messages for this page run in order after the page exists; none waits for a page load.
    this.queue = this.ready;
  }

  async #setUp() {
    this.context = this.private ? await this.driver.privateContext() : await this.driver.sharedContext();
    this.browser = this.context.browser();
    await this.#openPage();
    this.#watchResponsiveness();
    return this;
  }

  // A page with everything the runtime gives its documents: at creation, and again as the new
  // renderer that replaces one that exited (`replacing`: the settings made so far apply again).
  async #openPage(replacing = false) {
    const context = this.context;
    const page = await context.newPage();
    this.page = page;
    const current = () => this.page === page;
    page.on('console', (m) => this.console.push({ type: m.type(), text: m.text() }));
    this.#reportLoads(page, current);
    this.#reportFrames(page, current);
    page.on('download', (download) => this.#download(download));
    await page.exposeBinding('__tessaryWebviewPost', (source, json, isString) => {
      // An iframe's message reaches its own frame object only; one inside an iframe has none.
      let frame;
      if (source.frame !== page.mainFrame()) {
        frame = this.#frameId(source.frame);
        if (frame === undefined) {
          (this.unreceived ??= []).push({ url: source.frame.url(), json });
          return;
        }
      }
      const message = { type: 'message', url: source.frame.url(), json: String(json) };
      // The runtime hands the host UTF-16; a lone surrogate becomes U+FFFD on the way to UTF-8.
      if (isString) message.text = JSON.parse(json).toWellFormed();
      if (frame !== undefined) message.frame = frame;
      if (this.heldMessages) this.heldMessages.push(message);
      else this.#send(message);
    });
    await page.exposeBinding('__tessaryWebviewEvent', (source, type, fields) => {
      if (source.frame !== page.mainFrame()) return;
      if (type === 'new-window') this.#newWindow(fields.url);
      else this.#send({ type, ...fields });
    });
    await page.addInitScript({ content: RUNTIME_SHIM });
    for (const [scriptId, script] of this.liveScripts) {
      this.scriptHandles.set(scriptId, await page.addInitScript({ content: script }));
    }
    await page.route('**/*', (route) => this.#route(route));
    this.cdp = await context.newCDPSession(page);
    // The page's own renderer: Playwright's `crash` event also fires for a frame of another site
    // whose renderer crashed, which leaves the top document alive.
    this.cdp.on('Inspector.targetCrashed', () => this.#rendererExited(page));
    await this.cdp.send('Inspector.enable');
    this.#reportCommits(page, current);
    if (this.bounds?.width > 0 && this.bounds?.height > 0) {
      await page.setViewportSize({ width: this.bounds.width, height: this.bounds.height });
    }
    if (replacing) {
      for (const [name, value] of Object.entries(this.settings)) await this.#apply(name, value).catch(() => {});
    }
  }

  // Commits of the top document, as the runtime reports them: a new document raises SourceChanged
  // and then ContentLoading (an error page only ContentLoading, with its mark; the source stays the
  // address that failed); a route within the document (a fragment, pushState) raises SourceChanged
  // with isNewDocument false. A navigation that commits nothing raises neither.
  #reportCommits(page, current) {
    const cdp = this.cdp;
    let mainFrameId;
    cdp.on('Page.frameNavigated', ({ frame }) => {
      if (!current() || frame.parentId) return;
      mainFrameId = frame.id;
      const url = frame.url + (frame.urlFragment ?? '');
      const navigationId = this.navigationId ?? 0;
      if (url.startsWith('chrome-error:')) {
        this.#send({ type: 'content-loading', navigationId, isErrorPage: true });
        return;
      }
      // The empty document of a renderer that replaced a crashed one is no navigation of the
      // web view: its source stays the crashed address.
      if (this.crashedUrl !== undefined && url === 'about:blank') return;
      this.committedUrl = url;
      this.#send({ type: 'source-changed', url, isNewDocument: true });
      this.#send({ type: 'content-loading', navigationId, isErrorPage: false });
    });
    cdp.on('Page.navigatedWithinDocument', ({ frameId, url }) => {
      if (!current() || frameId !== mainFrameId) return;
      this.committedUrl = url;
      this.#send({ type: 'source-changed', url, isNewDocument: false });
    });
    cdp.send('Page.enable').catch(() => {});
  }

  // The page's renderer exited (DevTools Page.crash, a chrome://crash navigation, a kill):
  // reported as the main frame's renderer exited, crashed; its frames are gone with it. A new
  // renderer with an empty page replaces it, as the runtime does, and a reload brings back the
  // address that was shown.
  #rendererExited(page) {
    if (this.page !== page || this.closed) return;
    this.crashedUrl = this.committedUrl ?? 'about:blank';
    for (const id of this.frameIds.values()) this.#send({ type: 'frame-destroyed', frame: id });
    this.frameIds.clear();
    this.driver.reportFailure(this, { kind: 1, reason: 3, exitCode: RENDERER_CRASH_EXIT_CODE });
    const replaced = this.#openPage(true).finally(() => page.close().catch(() => {}));
    replaced.catch(() => {});
    this.#then(() => replaced);
  }

  // Unresponsiveness as the browser sees it: a trivial evaluation in the page that gets no answer
  // while the page's main thread is busy. While it stays unanswered the main frame's renderer is
  // reported unresponsive, again every few seconds. A frozen page is left alone.
  #watchResponsiveness() {
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());
    const watching = () => !this.closed && !this.driver.closing;
    (async () => {
      while (watching()) {
        await pause(1000);
        const cdp = this.cdp;
        if (!watching() || this.frozen || this.crashedUrl !== undefined) continue;
        let answered = false;
        const ping = cdp.send('Runtime.evaluate', { expression: '0' }).then(
          () => (answered = true),
          () => (answered = true),
        );
        while (!answered && watching() && this.cdp === cdp && !this.frozen) {
          await Promise.race([ping, pause(UNRESPONSIVE_MS)]);
          if (answered || !watching() || this.cdp !== cdp || this.frozen) break;
          this.unresponsive = true;
          this.driver.reportFailure(this, { kind: 2, reason: 1, exitCode: 0 });
        }
        this.unresponsive = false;
      }
    })();
  }

  // Reloading or navigating is the runtime's documented recovery from a page that does not
  // answer: the script that holds its renderer is ended first, at once, since the messages
  // queued for the page wait behind it too.
  #endHungScript() {
    if (this.unresponsive) this.cdp.send('Runtime.terminateExecution').catch(() => {});
  }

  // Crashes this page's renderer, as a fault in it would.
  crashRenderer() {
    this.cdp.send('Page.crash').catch(() => {});
  }

  // Crashes the renderer of a frame of another site (when it has a process of its own):
  // reported as a subframe's renderer exited; the top document lives on.
  async crashFrame(frame) {
    const session = await this.context.newCDPSession(frame);
    session.on('Inspector.targetCrashed', () =>
      this.driver.reportFailure(this, { kind: 3, reason: 3, exitCode: RENDERER_CRASH_EXIT_CODE }),
    );
    await session.send('Inspector.enable').catch(() => {});
    session.send('Page.crash').catch(() => {});
  }

  #send(message) {
    this.driver.send({ webview: this.id, ...message });
  }

  // Runs `step` after every earlier message of this page was handled.
  #then(step) {
    this.queue = this.queue.then(step).catch((error) => {
      if (!this.closed) this.driver.note(`webview ${this.id}: ${error.message}`);
    });
    return this.queue;
  }

  handle(message) {
    switch (message.type) {
      case 'script':
        this.scripts.push(message.script);
        if (this.label === this.id) {
          const labels = labelsOf(message.script);
          if (labels.webview !== undefined) {
            this.label = labels.webview;
            this.windowLabel = labels.window;
            this.driver.labelled(this);
          }
        }
        this.#then(async () => {
          // A document already on its way when the script arrives was created before the
          // script's completion, and runs without it.
          await this.loading;
          // A test may hold back a window's creation, which waits for its scripts.
          await this.driver.scriptGates.get(this.label);
          const scriptId = String(this.nextScriptId++);
          this.liveScripts.set(scriptId, message.script);
          const disposable = await this.page.addInitScript({ content: message.script });
          this.scriptHandles.set(scriptId, disposable);
          this.driver.send({ type: 'done', id: message.id, result: scriptId });
        });
        break;
      case 'remove-script':
        this.liveScripts.delete(message.scriptId);
        this.#then(() => this.scriptHandles.get(message.scriptId)?.dispose?.());
        break;
      case 'navigate':
        this.#endHungScript();
        this.#then(() => {
          this.crashedUrl = undefined;
          this.#load(() => this.page.goto(message.url));
        });
        break;
      case 'navigate-to-string':
        this.#endHungScript();
        // No navigation request brings this document: its load is a navigation of its own.
        this.#then(() => {
          this.crashedUrl = undefined;
          this.navigationId = ++this.lastNavigationId;
          this.httpStatus = undefined;
          this.#load(() => this.page.setContent(message.html));
        });
        break;
      case 'eval':
        this.evals.push(message.script);
        this.#then(() => ('frame' in message ? this.#evalInFrame(message) : this.#eval(message)));
        break;
      case 'post': {
        const data = 'json' in message ? message.json : JSON.stringify(String(message.text));
        this.posted.push(message);
        const expression = `globalThis[Symbol.for('${DISPATCH}')]?.(${data})`;
        this.#then(() =>
          'frame' in message
            ? this.#frameById(message.frame)?.evaluate(expression)
            : this.cdp.send('Runtime.evaluate', { expression }),
        );
        break;
      }
      case 'bounds':
        this.bounds = message;
        if (message.width > 0 && message.height > 0) {
          this.#then(() => this.page.setViewportSize({ width: message.width, height: message.height }));
        }
        break;
      case 'visible':
        this.visible = message.visible;
        break;
      case 'setting':
        this.settings[message.name] = message.value;
        this.#then(() => this.#apply(message.name, message.value));
        break;
      case 'devtools':
        this.driver.applied.push({ webview: this.label, command: 'internal_toggle_devtools' });
        break;
      case 'reload':
        this.#endHungScript();
        this.#then(async () => {
          // A test may hold the reload back, to act while the page is still gone.
          await this.reloadGate;
          if (this.crashedUrl !== undefined) {
            // The new renderer shows an empty page; the reload brings back what was shown.
            const url = this.crashedUrl;
            this.crashedUrl = undefined;
            if (url !== 'about:blank') this.#load(() => this.page.goto(url));
            return;
          }
          void this.page.reload().catch(() => {});
        });
        break;
      case 'go-back':
        this.#then(() => void this.page.goBack().catch(() => {}));
        break;
      case 'go-forward':
        this.#then(() => void this.page.goForward().catch(() => {}));
        break;
      case 'stop':
        this.#then(() => this.cdp.send('Page.stopLoading'));
        break;
      case 'close':
        this.close();
        break;
      case 'cdp':
        this.#then(() => this.#devtools(message));
        break;
      case 'suspend':
      case 'resume':
        this.#lifecycle(message);
        break;
      default:
        this.driver.note(`unknown message for webview ${this.id}: ${JSON.stringify(message).slice(0, 200)}`);
    }
  }

  // Suspension as the page's own lifecycle: frozen fires the page's `freeze` event, active its
  // `resume`. A chain of its own, so that a script evaluated in the frozen page cannot hold up
  // the resume behind it. Playwright keeps every page visible through focus emulation, and a
  // visible page is never frozen; its own session lets go of that while the page is frozen.
  #lifecycle(message) {
    this.lifecycleQueue = (this.lifecycleQueue ?? this.ready).then(async () => {
      const frozen = message.type === 'suspend';
      if (frozen) this.frozen = true;
      try {
        if (frozen) await this.#focusEmulation(false);
        await this.cdp.send('Page.setWebLifecycleState', { state: frozen ? 'frozen' : 'active' });
        if (!frozen) await this.#focusEmulation(true);
        if (!frozen) this.frozen = false;
        (this.lifecycle ??= []).push(frozen ? 'frozen' : 'active');
        if (frozen) this.driver.send({ type: 'done', id: message.id, result: true });
      } catch (error) {
        if (!this.closed) this.driver.note(`webview ${this.id}: ${message.type} failed: ${error.message}`);
        if (frozen) this.driver.send({ type: 'done', id: message.id, error: String(error.message ?? error) });
      }
    });
  }

  async #focusEmulation(enabled) {
    const session = this.page._connection?.toImpl?.(this.page)?.delegate?._mainFrameSession?._client;
    if (!session) throw new Error("cannot reach Playwright's page session to change its focus emulation");
    await session.send('Emulation.setFocusEmulationEnabled', { enabled });
  }

  // Starts a load without waiting for it: later messages (scripts evaluated, messages posted)
  // reach whatever document is current, as they do in the runtime.
  #load(start) {
    const load = start();
    load.then(
      () => this.loadedWait.resolve(),
      (error) => {
        if (!this.closed) this.driver.note(`webview ${this.id}: load failed: ${error.message}`);
        this.loadedWait.resolve();
      },
    );
    this.loaded = load.then(
      () => {},
      () => {},
    );
    this.loading = this.loaded;
  }

  // Every iframe of the top document gets an id and is reported, as the runtime's FrameCreated,
  // when its first navigation starts, its first document arrives or it first posts, whichever
  // comes first; and again when it goes, as the frame's Destroyed. Frames inside iframes are not.
  // Its own navigations are reported as the runtime reports them on the frame object:
  // NavigationStarting (#frameNavigationStarting), ContentLoading when a new document commits,
  // NavigationCompleted at that document's load event or when the navigation fails or commits
  // nothing (cancelled, a download, a 204: no ContentLoading). A change of address within the
  // frame's document, or a document that no navigation request brought (about:blank, srcdoc),
  // is no navigation of the frame here.
  #reportFrames(page, current) {
    this.frameIds ??= new Map();
    this.nextFrameId ??= 1;
    this.frameLoads = new Map(); // frame -> its latest navigation { frame, navigationId, committed, completed }
    this.frameNavigationOf = new WeakMap(); // the first request of a frame's navigation -> that navigation
    this.frameLoadResults ??= [];
    const loadOf = (request) => {
      let first = request;
      while (first.redirectedFrom()) first = first.redirectedFrom();
      return this.frameNavigationOf.get(first);
    };
    page.on('framenavigated', (frame) => {
      const id = this.#frameId(frame);
      if (id !== undefined && current()) this.#frameCommitted(frame);
    });
    page.on('response', (response) => {
      const load = loadOf(response.request());
      if (load) load.httpStatus = response.status();
    });
    page.on('requestfailed', (request) => {
      const load = loadOf(request);
      if (!load || !current()) return;
      const failure = request.failure()?.errorText ?? '';
      this.#frameLoadEnded(load, { success: false, httpStatus: 0, webErrorStatus: webErrorStatus(failure), failure });
    });
    page.on('framedetached', (frame) => {
      if (!current()) return;
      const id = this.frameIds.get(frame);
      this.frameLoads.delete(frame);
      if (id === undefined) return;
      this.frameIds.delete(frame);
      this.#send({ type: 'frame-destroyed', frame: id });
    });
  }

  // The id of an iframe of the top document, announced on first use; undefined for any other.
  #frameId(frame, name = frame.name()) {
    if (frame.parentFrame() !== this.page.mainFrame() || frame.isDetached()) return undefined;
    let id = this.frameIds.get(frame);
    if (id === undefined) {
      id = String(this.nextFrameId++);
      this.frameIds.set(frame, id);
      this.#send({ type: 'frame-created', frame: id, name });
    }
    return id;
  }

  // A navigation of an iframe of the top document starts: the runtime raises the frame's
  // NavigationStarting and answers whether the host cancelled it. Answers true when it did.
  async #frameNavigationStarting(request, frame) {
    // Before its first document the frame's name is only its element's.
    const name = this.frameIds.has(frame)
      ? undefined
      : frame.name() || (await frame.frameElement().then((e) => e.evaluate((el) => el.name), () => ''));
    const id = this.#frameId(frame, name);
    if (id === undefined) return false;
    const navigationId = ++this.lastNavigationId;
    const url = request.url();
    const answer = await this.driver
      .ask({ type: 'navigation-starting', webview: this.id, frame: id, navigationId, url, userInitiated: false, redirect: false })
      .catch(() => ({ cancel: true }));
    const cancel = !!answer.cancel;
    this.frameNavigations.push({ frame: id, navigationId, url, cancel });
    const load = { frame: id, navigationId, committed: false, completed: false };
    if (cancel) {
      this.#frameLoadEnded(load, { success: false, httpStatus: 0, webErrorStatus: 14 });
      return true;
    }
    this.frameLoads.set(frame, load);
    this.frameNavigationOf.set(request, load);
    return false;
  }

  // The frame shows a new document, or a new address within its document.
  #frameCommitted(frame) {
    const load = this.frameLoads.get(frame);
    if (!load || load.committed) return;
    // A navigation that failed commits Chromium's error page, after its failure was reported.
    const errorPage = frame.url().startsWith('chrome-error:');
    if (load.completed && !errorPage) return;
    load.committed = true;
    this.#send({ type: 'content-loading', frame: load.frame, navigationId: load.navigationId, isErrorPage: errorPage });
    if (errorPage) return;
    frame.waitForLoadState('load').then(
      () => this.#frameLoadEnded(load, { success: true, httpStatus: load.httpStatus ?? 0, webErrorStatus: 0 }),
      () => {}, // the frame went first
    );
  }

  #frameLoadEnded(load, result) {
    if (load.completed) return;
    load.completed = true;
    const entry = { frame: load.frame, navigationId: load.navigationId, ...result };
    this.frameLoadResults.push(entry);
    this.#send({ type: 'navigation-completed', ...entry });
  }

  // Holds back the messages the page's documents post (the runtime's WebMessageReceived) until
  // the returned function is called; they are raised then, in order. `view.heldMessages` lists
  // them meanwhile.
  holdMessages() {
    this.heldMessages ??= [];
    return () => {
      const held = this.heldMessages ?? [];
      this.heldMessages = undefined;
      for (const message of held) this.#send(message);
    };
  }

  // Holds every navigation of the page and of its iframes, once its NavigationStarting has been
  // answered, until the returned function is called: the old document stays and runs meanwhile.
  holdNavigations() {
    let release;
    this.navigationGate = new Promise((resolve) => (release = resolve));
    return () => {
      this.navigationGate = undefined;
      release();
    };
  }

  #frameById(id) {
    for (const [frame, known] of this.frameIds) if (known === id) return frame;
    return undefined;
  }

  // A script the host evaluates in one frame; a frame gone meanwhile answers null.
  async #evalInFrame(message) {
    const frame = this.#frameById(message.frame);
    this.evaluated.push({ frame: message.frame, url: frame?.url(), script: message.script });
    try {
      const value = frame ? await frame.evaluate(message.script) : null;
      this.driver.send({ type: 'done', id: message.id, result: JSON.stringify(value ?? null) });
    } catch (error) {
      this.evalErrors.push(String(error));
      this.driver.send({ type: 'done', id: message.id, error: String(error.message ?? error) });
    }
  }

  // Each top-level navigation ends in one navigation-completed with what Chromium saw: the load
  // event of the new document (success, the response's HTTP status), or the network error that
  // failed it (success false, the error's status). Chromium's own error page is not a success.
  #reportLoads(page, current) {
    this.loadResults ??= [];
    this.completedNavigations ??= new Set();
    this.navigationOf ??= new WeakMap(); // request → its navigation id
    const finish = (navigationId, result) => {
      if (this.completedNavigations.has(navigationId)) return;
      this.completedNavigations.add(navigationId);
      const entry = { navigationId, ...result };
      this.loadResults.push(entry);
      this.#send({ type: 'navigation-completed', ...entry });
    };
    // A redirect's later hops are requests of their own, started by the first.
    const navigationIdOf = (request) => {
      let first = request;
      while (first.redirectedFrom()) first = first.redirectedFrom();
      return this.navigationOf.get(first);
    };
    page.on('response', (response) => {
      if (current() && navigationIdOf(response.request()) === this.navigationId) this.httpStatus = response.status();
    });
    page.on('requestfailed', (request) => {
      if (!current()) return;
      const navigationId = navigationIdOf(request);
      if (navigationId === undefined) return;
      const failure = request.failure()?.errorText ?? '';
      finish(navigationId, { success: false, httpStatus: 0, webErrorStatus: webErrorStatus(failure), failure });
    });
    page.on('load', () => {
      if (!current() || page.mainFrame().url().startsWith('chrome-error:')) return;
      finish(this.navigationId, { success: true, httpStatus: this.httpStatus ?? 0, webErrorStatus: 0 });
      page.title().then((title) => this.#send({ type: 'title', title }), () => {});
    });
  }

  async #eval(message) {
    this.evaluated.push({ frame: undefined, url: this.page.url(), script: message.script });
    try {
      const { result, exceptionDetails } = await this.cdp.send('Runtime.evaluate', {
        expression: message.script,
        returnByValue: true,
        awaitPromise: false,
      });
      if (exceptionDetails) {
        this.evalErrors.push(exceptionDetails);
        this.driver.send({ type: 'done', id: message.id, error: exceptionDetails.exception?.description ?? exceptionDetails.text });
        return;
      }
      const value = result.type === 'undefined' ? null : (result.value ?? null);
      this.driver.send({ type: 'done', id: message.id, result: JSON.stringify(value) });
    } catch (error) {
      this.evalErrors.push(String(error));
      this.driver.send({ type: 'done', id: message.id, error: String(error.message ?? error) });
    }
  }

  async #apply(name, value) {
    switch (name) {
      case 'IsScriptEnabled':
        await this.cdp.send('Emulation.setScriptExecutionDisabled', { value: !value });
        break;
      case 'UserAgent':
        if (value) await this.cdp.send('Emulation.setUserAgentOverride', { userAgent: String(value) });
        break;
      case 'PreferredColorScheme':
        await this.page.emulateMedia({ colorScheme: value === 'auto' ? null : value });
        break;
      case 'ZoomFactor':
        if (typeof value === 'number' && value > 0) {
          await this.cdp.send('Emulation.setPageScaleFactor', { pageScaleFactor: value });
        }
        break;
      default: // recorded only
    }
  }

  async #route(route) {
    const request = route.request();
    const url = request.url();
    let frame = null;
    try {
      frame = request.frame();
    } catch {} // a service worker's request has no frame
    if (request.isNavigationRequest() && frame === this.page.mainFrame() && !request.redirectedFrom()) {
      const navigationId = (this.navigationId = ++this.lastNavigationId);
      const answer = await this.driver
        .ask({ type: 'navigation-starting', webview: this.id, navigationId, url, userInitiated: false, redirect: false })
        .catch(() => ({ cancel: true }));
      this.navigations.push({ navigationId, url, cancel: !!answer.cancel });
      this.httpStatus = undefined;
      this.navigationOf.set(request, navigationId);
      if (answer.cancel) {
        this.completedNavigations.add(navigationId);
        this.#send({ type: 'navigation-completed', navigationId, success: false, httpStatus: 0, webErrorStatus: 14 });
        await route.abort('aborted').catch(() => {});
        return;
      }
      await this.navigationGate;
    } else if (request.isNavigationRequest() && frame && frame.parentFrame() === this.page.mainFrame() && !request.redirectedFrom()) {
      if (await this.#frameNavigationStarting(request, frame)) {
        await route.abort('aborted').catch(() => {});
        return;
      }
      await this.navigationGate;
    }
    if (this.failPrimary && /^https?:\/\/ipc\.localhost[/:]/.test(url)) {
      this.requests.push({ method: request.method(), url, headers: [], body: null, context: 0, response: null });
      await route.abort('failed').catch(() => {});
      return;
    }
    let answer;
    try {
      answer = await this.raise(request, await this.#sourceOf(request, frame));
    } catch {
      // The runtime went away without answering.
      await route.abort('failed').catch(() => {});
      return;
    }
    await answerRoute(route, answer);
  }

  // Offers a request of this page (or of a service worker of its profile) to the runtime, which
  // decides with its filters whether the host sees it: it says "held" before raising the event,
  // or answers "continue" at once. Resolves with the answer; throws when the runtime is gone.
  async raise(request, source) {
    const url = request.url();
    const context = RESOURCE_CONTEXT[request.resourceType()] ?? 16;
    const headers = (await request.headersArray()).map(({ name, value }) => [name, value]);
    const body = request.postDataBuffer();
    const entry = { method: request.method(), url, headers, body, context, source, response: null };
    const answer = await this.driver.ask(
      {
        type: 'request',
        webview: this.id,
        method: request.method(),
        url,
        headers,
        body: body ? body.toString('base64') : '',
        context,
        source,
      },
      () => this.requests.push(entry),
    );
    if (answer.type !== 'continue') entry.response = answer;
    return answer;
  }

  // Where a request of the page comes from, as the runtime tells sources apart: the main frame
  // or an iframe of its origin ('page'), an iframe of another origin or a sandboxed one
  // ('other-frame'). A request with no frame (a worker's) counts as 'other-frame'.
  async #sourceOf(request, frame) {
    const main = this.page.mainFrame();
    if (frame === main) return 'page';
    if (!frame || (await this.#opaque(frame))) return 'other-frame';
    // A frame's own navigation comes from the document it is about to hold.
    const url = request.isNavigationRequest() && request.frame() === frame ? request.url() : frame.url();
    const origin = originOf(url, frame.parentFrame());
    return origin !== null && origin === originOf(main.url(), null) ? 'page' : 'other-frame';
  }

  // Whether a frame's documents have an opaque origin: its iframe element is sandboxed without
  // allow-same-origin, or its parent's documents are opaque. Read once per frame.
  async #opaque(frame) {
    if (!frame || frame === this.page.mainFrame()) return false;
    this.opaqueFrames ??= new WeakMap();
    let opaque = this.opaqueFrames.get(frame);
    if (opaque === undefined) {
      opaque =
        (await this.#opaque(frame.parentFrame())) ||
        (await frame
          .frameElement()
          .then((element) =>
            element.evaluate((e) => e.hasAttribute('sandbox') && !e.sandbox.contains('allow-same-origin')),
          )
          .catch(() => false));
      this.opaqueFrames.set(frame, opaque);
    }
    return opaque;
  }

  async #newWindow(url) {
    const answer = await this.driver
      .ask({ type: 'new-window', webview: this.id, url, userInitiated: true })
      .catch(() => ({ handled: true }));
    (this.newWindows ??= []).push({ url, handled: !!answer.handled, target: answer.target });
    const target = answer.target && this.driver.webviews.get(answer.target);
    if (target) {
      // The host supplied a web view of its own for the new window: it shows the URL.
      await target.ready;
      await target.page.goto(url).catch(() => {});
    } else if (!answer.handled) {
      const page = await this.page.context().newPage();
      await page.goto(url).catch(() => {});
    }
  }

  async #download(download) {
    const answer = await this.driver
      .ask({
        type: 'download',
        webview: this.id,
        url: download.url(),
        mimeType: '',
        resultFilePath: download.suggestedFilename(),
        totalBytes: 0,
      })
      .catch(() => ({ cancel: true }));
    (this.downloads ??= []).push({ url: download.url(), ...answer });
    if (answer.cancel) await download.cancel().catch(() => {});
  }

  async close() {
    this.closed = true;
    await this.ready.catch(() => {});
    await this.page?.close().catch(() => {});
    this.driver.closedWebview(this);
  }

  // CallDevToolsProtocolMethod on the page's own DevTools session.
  async #devtools(message) {
    try {
      const result = await this.cdp.send(message.method, message.params ?? {});
      this.driver.send({ type: 'done', id: message.id, result: JSON.stringify(result ?? {}) });
    } catch (error) {
      this.driver.send({ type: 'done', id: message.id, error: String(error.message ?? error) });
    }
  }

  // A key press as the user makes it while the page has the focus (Playwright's names:
  // "Control+Shift+KeyS", "Alt+5", "F5"). The runtime offers the key to the host first
  // (AcceleratorKeyPressed); only a key the host leaves unhandled reaches the page. Resolves with
  // whether the host handled it.
  async pressKey(combo) {
    const parts = combo.split('+');
    const key = parts.pop();
    const held = new Set(parts);
    const { handled } = await this.driver.ask({
      type: 'key',
      webview: this.id,
      key: virtualKey(key),
      ctrl: held.has('Control'),
      alt: held.has('Alt'),
      shift: held.has('Shift'),
    });
    if (!handled) await this.page.keyboard.press(combo);
    return handled;
  }

  // Chooses the line of the window's menu bar with this label, as a user's click does. Resolves
  // with whether such a line was there to click.
  async chooseMenu(label) {
    const { chosen } = await this.driver.ask({ type: 'choose-menu', webview: this.id, label });
    return chosen;
  }

  // Waits until `predicate(this)` is true, polling; fails after `timeout` ms.
  until(predicate, what = 'condition', timeout = 5000) {
    return pollUntil(this, predicate, what, timeout);
  }
}

// The Windows virtual-key code of a key by Playwright's name for it.
const NAMED_KEYS = {
  Backspace: 0x08, Tab: 0x09, Enter: 0x0d, Escape: 0x1b, Space: 0x20, ' ': 0x20,
  PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24,
  ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2d, Delete: 0x2e,
  Equal: 0xbb, '=': 0xbb, '+': 0xbb, Minus: 0xbd, '-': 0xbd, Comma: 0xbc, ',': 0xbc,
  Period: 0xbe, '.': 0xbe, Slash: 0xbf, '/': 0xbf, NumpadAdd: 0x6b,
};
export function virtualKey(name) {
  if (name in NAMED_KEYS) return NAMED_KEYS[name];
  let m;
  if ((m = /^(?:Key)?([A-Za-z])$/.exec(name))) return m[1].toUpperCase().charCodeAt(0);
  if ((m = /^(?:Digit)?([0-9])$/.exec(name))) return m[1].charCodeAt(0);
  if ((m = /^F([1-9]|1[0-9]|2[0-4])$/.exec(name))) return 0x6f + Number(m[1]);
  throw new Error(`no virtual key for ${name}`);
}

// Listens for the runtime's connection and serves it with one browser.
export class ForwardingDriver {
  constructor({ verbose = false, log = (line) => process.stderr.write(`${line}\n`) } = {}) {
    this.verbose = verbose;
    this.log = log;
    this.webviews = new Map(); // runtime id -> ForwardedWebview, while open
    this.created = []; // every web view, closed ones too
    this.applied = [];
    this.notes = [];
    this.hello = null;
    this.environment = null;
    this.unmatched = [];
    this.nextId = 1;
    this.pending = new Map();
    this.labelWaiters = new Map();
    this.connected = deferred();
    this.disconnected = deferred();
    this.socket = null;
    this.failures = []; // { webview, label, kind, reason, exitCode, at } of every process failure
    // Which of the runtime's two reports of a failed browser comes first: 'failed-first'
    // (ProcessFailed on the web views) or 'exited-first' (BrowserProcessExited on the environments).
    this.exitOrder = 'failed-first';
    this.scriptGates = new Map(); // label -> a promise the completions of its scripts wait for
    this.closing = false;
  }

  // Reports a failure of one of a page's processes (kinds 1-9) to the runtime.
  reportFailure(view, { kind, reason, exitCode }) {
    this.failures.push({ webview: view.id, label: view.label, kind, reason, exitCode, at: Date.now() });
    if (this.verbose) this.log(`driver: process failure ${kind} of web view ${view.id}`);
    this.send({ type: 'process-failed', webview: view.id, kind, reason, exitCode, description: '' });
  }

  // Kills the browser process with SIGKILL, as a fault or a task manager ends it.
  async killBrowser() {
    const browser = await this.browserPromise;
    const session = await browser.newBrowserCDPSession();
    const { processInfo } = await session.send('SystemInfo.getProcessInfo');
    const pid = processInfo.find((p) => p.type === 'browser')?.id;
    if (!pid) throw new Error('the browser process is not listed');
    this.browserKilled = true;
    process.kill(pid, 'SIGKILL');
  }

  // The browser went away while in use: every page of it is gone, and the runtime hears that the
  // browser process exited. The next web view starts a new browser.
  #browserGone(browser) {
    if (this.closing) return;
    this.browserPromise = null;
    this.contextPromise = null;
    for (const view of [...this.webviews.values()]) {
      if (view.browser && view.browser !== browser) continue;
      view.closed = true;
      this.webviews.delete(view.id);
    }
    // Killed by this driver: terminated; otherwise it ended by itself (a crash, DevTools
    // Browser.crash), which is all that is known of it.
    const reason = this.browserKilled ? 2 : 0;
    this.browserKilled = false;
    this.failures.push({ kind: 0, reason, exitCode: BROWSER_EXIT_CODE, at: Date.now() });
    if (this.verbose) this.log('driver: the browser process exited');
    this.send({ type: 'browser-exited', reason, exitCode: BROWSER_EXIT_CODE, exitedFirst: this.exitOrder === 'exited-first' });
  }

  // Starts listening on 127.0.0.1; resolves with the port.
  async listen(port = 0) {
    this.server = net.createServer((socket) => this.#accept(socket));
    this.server.listen(port, '127.0.0.1');
    await once(this.server, 'listening');
    this.port = this.server.address().port;
    return this.port;
  }

  async #browser() {
    this.browserPromise ??= chromium
      .launch(chromiumOptions())
      .then((browser) => {
        browser.on('disconnected', () => this.#browserGone(browser));
        return browser;
      });
    return this.browserPromise;
  }

  // One profile for every web view of the process, as one user data folder gives them.
  async sharedContext() {
    this.contextPromise ??= this.#browser().then((browser) => this.#newContext(browser));
    return this.contextPromise;
  }

  async privateContext() {
    return this.#newContext(await this.#browser());
  }

  // The pages route their own requests; what reaches the profile's route is a service worker's.
  async #newContext(browser) {
    const context = await browser.newContext({ acceptDownloads: true });
    await context.route('**/*', (route) => this.#workerRoute(context, route));
    return context;
  }

  // A service worker belongs to no page: the runtime raises its request on every web view of the
  // profile whose filters cover it, one after another until one answers; unanswered, it goes on
  // to the network.
  async #workerRoute(context, route) {
    const request = route.request();
    let frame = null;
    try {
      frame = request.frame();
    } catch {} // a worker's request has no frame
    if (frame && !request.serviceWorker()) {
      // A page without routes of its own (a window the runtime opened by itself).
      await route.continue().catch(() => {});
      return;
    }
    const source = request.serviceWorker() ? 'service-worker' : 'shared-worker';
    (this.workerRequests ??= []).push({ url: request.url(), source });
    const views = [...this.webviews.values()].filter((view) => !view.closed && view.page?.context() === context);
    for (const view of views) {
      let answer;
      try {
        answer = await view.raise(request, source);
      } catch {
        continue; // that page's runtime is gone
      }
      if (answer.type !== 'continue') {
        await answerRoute(route, answer);
        return;
      }
    }
    await route.continue().catch(() => {});
  }

  #accept(socket) {
    if (this.socket) {
      this.note('a second runtime connection was refused');
      socket.destroy();
      return;
    }
    this.socket = socket;
    socket.setNoDelay(true);
    socket.on('error', () => {});
    const lines = readline.createInterface({ input: socket, crlfDelay: Infinity });
    lines.on('line', (line) => this.#receive(line));
    socket.on('close', () => {
      for (const { reject } of this.pending.values()) reject(new Error('the runtime disconnected'));
      this.pending.clear();
      this.disconnected.resolve();
    });
    this.connected.resolve();
  }

  note(text) {
    this.notes.push(text);
    if (this.verbose) this.log(`driver: ${text}`);
  }

  send(message) {
    if (!this.socket || this.socket.destroyed) return;
    const line = JSON.stringify(message);
    if (this.verbose) this.log(`-> ${line.slice(0, 300)}`);
    this.socket.write(`${line}\n`);
  }

  // Sends a message that the runtime answers with a message carrying the same id. `onHeld` runs
  // when the runtime says "held" about it (a request raised to the host), before the answer.
  ask(message, onHeld) {
    const id = this.nextId++;
    const wait = deferred();
    this.pending.set(id, { ...wait, onHeld });
    this.send({ ...message, id });
    return wait.promise;
  }

  #receive(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      this.note(`not a protocol line: ${line.slice(0, 200)}`);
      return;
    }
    if (this.verbose) this.log(`<- ${line.slice(0, 300)}`);
    switch (message.type) {
      case 'hello':
        this.hello = message;
        break;
      case 'environment':
        this.environment = message;
        break;
      case 'create': {
        const view = new ForwardedWebview(this, message);
        // Each web view creates its environment just before its controller.
        view.environment = this.environment;
        this.webviews.set(view.id, view);
        this.created.push(view);
        break;
      }
      case 'held':
        this.pending.get(message.id)?.onHeld?.();
        break;
      case 'response':
      case 'continue':
      case 'navigation':
      case 'new-window':
      case 'download':
      case 'key-done':
      case 'menu-done':
      case 'window-done': {
        const wait = this.pending.get(message.id);
        if (!wait) {
          this.unmatched.push(message);
          break;
        }
        this.pending.delete(message.id);
        wait.resolve(message);
        break;
      }
      default: {
        const view = this.webviews.get(message.webview);
        if (view) view.handle(message);
        else this.note(`message for no web view: ${line.slice(0, 200)}`);
      }
    }
  }

  // Holds back the completions of the scripts of the web view labelled `label` (and with them
  // its creation) until the returned function is called.
  holdScripts(label) {
    let release;
    this.scriptGates.set(label, new Promise((resolve) => (release = resolve)));
    return () => {
      this.scriptGates.delete(label);
      release();
    };
  }

  labelled(view) {
    const waiters = this.labelWaiters.get(view.label);
    this.labelWaiters.delete(view.label);
    for (const wait of waiters ?? []) wait.resolve(view);
  }

  allWebviews() {
    return this.created;
  }

  closedWebview(view) {
    if (this.webviews.get(view.id) === view) this.webviews.delete(view.id);
  }

  // The open web view with this shell label, waiting for it to be created.
  byLabel(label, timeout) {
    for (const view of this.webviews.values()) if (view.label === label) return Promise.resolve(view);
    const wait = deferred();
    if (!this.labelWaiters.has(label)) this.labelWaiters.set(label, []);
    this.labelWaiters.get(label).push(wait);
    const timer = setTimeout(() => wait.reject(new Error(`no web view ${label} was created`)), timeout);
    return wait.promise.finally(() => clearTimeout(timer));
  }

  // A request of the driver's own, with no page behind it: an OPTIONS call to the ipc scheme,
  // which the shell answers at once. Once answered, the shell has handled every event that the
  // runtime raised before it.
  barrier(webview) {
    return this.ask({
      type: 'request',
      webview,
      method: 'OPTIONS',
      url: 'http://ipc.localhost/',
      headers: [],
      body: '',
      context: 8,
      source: 'page',
    });
  }

  closeWindow(view) {
    this.send({ type: 'close-window', webview: view.id, window: view.hwnd });
  }

  // Acts on the web view's top-level window: 'minimize' or 'restore' as its title bar buttons do,
  // 'hide' or 'show' as a program does, and as a user or the system does: 'resize' {width,
  // height} (the client size, by a frame drag), 'move' {x, y} (the outer corner, by a title bar
  // drag), 'focus' {focused} (another window activated, then this one again), 'theme' {theme}
  // (the system's app mode switched), 'scale' {scaleFactor} (the monitor's scale changed),
  // 'close' (its close button), 'press' {text} (a click on a push button of the program's inside
  // it). 'state' changes nothing. Resolves, once the window has handled it, with the window's
  // state: {exists, outer, client, monitor, active, buttons}.
  windowCommand(view, command, fields = {}) {
    return this.ask({ ...fields, type: 'window-command', webview: view.id, command });
  }

  async close() {
    this.closing = true;
    this.socket?.destroy();
    this.server?.close();
    for (const view of this.webviews.values()) view.closed = true;
    if (this.browserPromise) await (await this.browserPromise.catch(() => null))?.close().catch(() => {});
  }
}
