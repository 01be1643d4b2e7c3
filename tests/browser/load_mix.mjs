// Load through the browser host: three pages send a mix of calls with many in flight, and every
// answer is checked against the call it belongs to. Shared by the soak test and the soak
// benchmark; `runSoak` returns figures and a list of violated properties (empty when all held).
//
// The pages:
//   main    the local page in the main window: granted calls, application calls, malformed
//           requests and messages, wrong-key calls, and large replies on both routes
//   hosted  the hosted stand-in in a second window: refused calls (remote origin)
//   side    a local page in a third window: refused calls (the grants name the window "main")
//
// Every call carries a token (its number) that its answer must carry back, so a reply that
// reached the wrong call shows up as a wrong answer, not as a right one.
import fs from 'node:fs';
import { HOSTED_URL, LOCAL_URL, callsOf, header, invoke } from './driver.mjs';
import { withShell } from './fixture.mjs';
import { settleWithin } from './waits.mjs';

export const WRONG_KEY = 'AAAAAAAAAAAAAAAAAAAA';
const NOT_ALLOWED = (key) => `Command ${key} not allowed by ACL`;
const NOT_FOUND = (key) => `Command ${key} not found`;

// One cycle of kinds; call i has kind CYCLE[i % CYCLE.length]. Interleaved so that every round
// keeps all pages and all kinds busy at once.
const CYCLE = [
  ['main', 'granted'],
  ['hosted', 'refusedModule'],
  ['main', 'malformed'],
  ['side', 'refusedModule'],
  ['main', 'granted'],
  ['main', 'queued'],
  ['hosted', 'refusedApp'],
  ['main', 'notFound'],
  ['main', 'granted'],
  ['main', 'malformed'],
  ['side', 'notFound'],
  ['main', 'wrongKey'],
  ['main', 'granted'],
  ['main', 'raw'],
  ['hosted', 'refusedModule'],
  ['main', 'badMessage'],
  ['main', 'granted'],
  ['main', 'malformed'],
  ['main', 'notFound'],
  ['main', 'granted'],
];

const QUEUED_SIZE = 48 * 48 * 4; // above the direct raw limit: the reply waits in the data queue
const RAW_SIZE = 128 * 128 * 4; // 64 KiB raw reply on the primary route

// The answer a call must get, as the page reports it (see PAGE_EXECUTOR).
export function expected(call) {
  const { kind, token, n, variant } = call;
  switch (kind) {
    case 'granted':
      return { ok: `soak\\${token}` };
    case 'notFound':
      return { error: NOT_FOUND(`soak_${token}`) };
    case 'refusedModule':
      return { error: NOT_ALLOWED('plugin:path|join') };
    case 'refusedApp':
      return { error: NOT_ALLOWED(`soak_${token}`) };
    case 'malformed':
      return {
        status: 500,
        text: [
          `content type text/x-${token} is not implemented`,
          'missing Shell-Callback header',
          'Shell error header value must be a numeric string',
          'missing Shell-Invoke-Key header',
        ][variant],
      };
    case 'wrongKey':
      return { outcome: 'pending' };
    case 'badMessage':
      return { posted: true };
    case 'queued':
      return { digest: { length: QUEUED_SIZE, n, intact: true } };
    case 'raw':
      return { digest: { length: RAW_SIZE, n, intact: true } };
    default:
      throw new Error(`unknown kind ${kind}`);
  }
}

export function planCalls(first, count) {
  return Array.from({ length: count }, (_, k) => {
    const n = first + k;
    const [page, kind] = CYCLE[n % CYCLE.length];
    // Picks among the forms of a kind; changes from one cycle to the next.
    const variant = (Math.floor(n / CYCLE.length) + (n % CYCLE.length)) % 4;
    return { n, page, kind, variant, token: `s${n}` };
  });
}

// Installed in every page: runs a list of calls with `lanes` in flight and reports each outcome.
const PAGE_EXECUTOR = `(() => {
  const settleWithin = ${settleWithin};
  const I = window.__SHELL_INTERNALS__;
  const settle = (p) => p.then((ok) => ({ ok }), (error) => ({ error: error instanceof Error ? 'Error: ' + error.message : error }));
  const JOIN_URL = 'http://ipc.localhost/' + encodeURIComponent('plugin:path|join');

  // Image bytes that name their call: the number in the first four bytes, a pattern after it.
  function pattern(n, length) {
    const bytes = new Uint8Array(length);
    for (let j = 0; j < length; j++) bytes[j] = (n * 131 + j * 7) & 255;
    new DataView(bytes.buffer).setUint32(0, n, true);
    return bytes;
  }
  function digest(buffer) {
    const bytes = new Uint8Array(buffer);
    if (bytes.length < 4) return { length: bytes.length };
    const n = new DataView(bytes.buffer, bytes.byteOffset).getUint32(0, true);
    const want = pattern(n, bytes.length);
    let intact = true;
    for (let j = 0; j < bytes.length && intact; j++) intact = bytes[j] === want[j];
    return { length: bytes.length, n, intact };
  }
  // A fallback-route call posted by hand, as the page script posts one.
  function post(cmd, payload, key, headers = {}) {
    return new Promise((resolve, reject) => {
      const ok = I.transformCallback((v) => { I.unregisterCallback(error); resolve(v); }, true);
      const error = I.transformCallback((e) => { I.unregisterCallback(ok); reject(e); }, true);
      window.ipc.postMessage(JSON.stringify({ __SHELL_INVOKE_KEY__: key, cmd, callback: ok, error, payload,
        options: { headers, customProtocolIpcBlocked: false } }));
    });
  }
  async function image(n, side, fetchBytes) {
    const rid = await I.invoke('plugin:image|new', { rgba: pattern(n, side * side * 4), width: side, height: side });
    try {
      return { digest: digest(await fetchBytes(rid)) };
    } finally {
      await I.invoke('plugin:resources|close', { rid });
    }
  }

  async function one(call, key, wrongKey) {
    const { kind, token, n, variant } = call;
    switch (kind) {
      case 'granted':
      case 'refusedModule':
        return settle(I.invoke('plugin:path|join', { paths: ['soak', token] }));
      case 'notFound':
      case 'refusedApp':
        return settle(I.invoke('soak_' + token));
      case 'malformed': {
        const headers = { 'Content-Type': 'application/json', 'Shell-Callback': '1', 'Shell-Error': '2', 'Shell-Invoke-Key': key };
        if (variant === 0) headers['Content-Type'] = 'text/x-' + token;
        if (variant === 1) delete headers['Shell-Callback'];
        if (variant === 2) headers['Shell-Error'] = '+' + token;
        if (variant === 3) delete headers['Shell-Invoke-Key'];
        const response = await fetch(JOIN_URL, { method: 'POST', headers, body: JSON.stringify({ paths: [token] }) });
        return { status: response.status, text: await response.text() };
      }
      case 'wrongKey': {
        // Odd variants on the primary route, even ones on the message channel; neither may settle.
        // The proof is a later call with the right key on the same route: the shell takes a
        // route's calls in turn, so once that one is answered, an answer to this one would have
        // come. (The driver also checks that no wrong-key request it routed got an answer.)
        let outcome = 'pending';
        if (variant % 2) {
          const abort = new AbortController();
          fetch(JOIN_URL, { method: 'POST', signal: abort.signal, body: '{}', headers: {
            'Content-Type': 'application/json', 'Shell-Callback': '1', 'Shell-Error': '2', 'Shell-Invoke-Key': wrongKey } })
            .then((r) => (outcome = 'answered ' + r.status), (e) => abort.signal.aborted || (outcome = 'failed ' + e));
          const later = await settle(I.invoke('plugin:path|join', { paths: ['soak', token] }));
          abort.abort();
          return later.ok === 'soak\\\\' + token ? { outcome } : { outcome, later };
        }
        const ok = I.transformCallback(() => (outcome = 'answered ok'), true);
        const error = I.transformCallback(() => (outcome = 'answered error'), true);
        window.ipc.postMessage(JSON.stringify({ __SHELL_INVOKE_KEY__: wrongKey, cmd: 'plugin:path|join',
          callback: ok, error, payload: { paths: [token] }, options: { headers: {} } }));
        const later = await settle(post('plugin:path|join', { paths: ['soak', token] }, key));
        I.unregisterCallback(ok);
        I.unregisterCallback(error);
        return later.ok === 'soak\\\\' + token ? { outcome } : { outcome, later };
      }
      case 'badMessage':
        // Not a call message: the shell reports the reader's message (naming the token) on the console.
        window.ipc.postMessage(JSON.stringify({ __SHELL_INVOKE_KEY__: key, cmd: 'plugin:path|join', callback: 1,
          error: 2, payload: {}, options: { headers: { 'bad name': token } } }));
        return { posted: true };
      case 'queued':
        return image(n, 48, (rid) => post('plugin:image|rgba', { rid }, key));
      case 'raw':
        return image(n, 128, (rid) => I.invoke('plugin:image|rgba', { rid }));
      default:
        return { unknownKind: kind };
    }
  }

  async function run(calls, { lanes, key, wrongKey, timeout }) {
    const results = new Array(calls.length);
    let next = 0;
    const lane = async () => {
      while (next < calls.length) {
        const index = next++;
        const got = await settleWithin(one(calls[index], key, wrongKey), timeout);
        results[index] = 'ok' in got ? got.ok : got.pending ? { lost: true } : { threw: String(got.error) };
      }
    };
    await Promise.all(Array.from({ length: lanes }, lane));
    return results;
  }

  // Fetches each data id from the channel data queue; every one must be gone already.
  async function fetchLeftovers(ids, lanes) {
    const answers = [];
    let next = 0;
    const lane = async () => {
      while (next < ids.length) {
        const id = ids[next++];
        const got = await settle(I.invoke('plugin:__SHELL_CHANNEL__|fetch', null, { headers: { 'Shell-Channel-Id': String(id) } }));
        if (got.error !== 'data not found') answers.push({ id, got: got.ok !== undefined ? 'a body' : got.error });
      }
    };
    await Promise.all(Array.from({ length: lanes }, lane));
    return answers;
  }

  window.__soak = { run, fetchLeftovers };
})()`;

function status(pid) {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? NaN);
  return { rss: kib('VmRSS') * 1024, hwm: kib('VmHWM') * 1024 };
}

const MIB = 1024 * 1024;
export const mib = (bytes) => (bytes / MIB).toFixed(1);

const CONSOLE_FAULTS = [/Couldn't find callback id/, /IPC custom protocol failed/];

// Runs `calls` calls in rounds of `round`, after a warm-up round. Options:
//   lanes: calls in flight per page ({ main, hosted, side })
//   timeout: ms after which an unanswered well-formed call counts as lost
//   memoryGrowth: the share of the baseline by which the shell's RSS after the run may exceed it
//   onRound: called with { done, seconds, perSecond, rss } after each round
export async function runSoak({
  calls = 2000,
  round = 500,
  warmup = 200,
  lanes = { main: 24, hosted: 6, side: 6 },
  timeout = 30000,
  memoryGrowth = 0.15,
  onRound = () => {},
} = {}) {
  const violations = [];
  const fail = (text) => violations.length < 50 && violations.push(text);
  return withShell({ url: LOCAL_URL }, async (shell, main) => {
    for (const [label, url] of [
      ['hosted', HOSTED_URL],
      ['side', LOCAL_URL],
    ]) {
      const opened = await invoke(main, 'plugin:webview|create_webview_window', {
        options: { label, url, width: 400, height: 300, title: label },
      });
      if (opened.ok !== null) throw new Error(`could not open the ${label} window: ${JSON.stringify(opened)}`);
    }
    const views = { main, hosted: await shell.webview('hosted'), side: await shell.webview('side') };
    for (const view of Object.values(views)) await view.page.evaluate(PAGE_EXECUTOR);

    // The process's invoke key, as the page script sends it.
    await invoke(main, 'plugin:app|version');
    const key = header(callsOf(main, 'plugin:app|version')[0], 'Shell-Invoke-Key');
    const pid = shell.child.pid;
    const counts = {};
    // The driver logs every routed request with its answer; the run counts them and lets them go,
    // so that a long run does not hold every reply body in the driver.
    let requests = 0;
    let wrongKeyPosts = 0;
    const takeRequests = () => {
      for (const view of Object.values(views)) {
        const taken = view.requests.splice(0);
        requests += taken.length;
        const wrongKey = taken.filter((r) => r.method === 'POST' && header(r, 'Shell-Invoke-Key') === WRONG_KEY);
        wrongKeyPosts += wrongKey.length;
        for (const r of wrongKey.filter((w) => w.response)) fail(`a wrong-key request got status ${r.response.status}`);
      }
    };

    const runRound = async (list) => {
      const byPage = { main: [], hosted: [], side: [] };
      for (const call of list) byPage[call.page].push(call);
      const outcomes = await Promise.all(
        Object.entries(byPage).map(([page, slice]) =>
          views[page].page.evaluate(([c, o]) => window.__soak.run(c, o), [
            slice,
            { lanes: lanes[page], key, wrongKey: WRONG_KEY, timeout },
          ]),
        ),
      );
      Object.keys(byPage).forEach((page, p) => {
        byPage[page].forEach((call, i) => {
          counts[call.kind] = (counts[call.kind] ?? 0) + 1;
          const got = JSON.stringify(outcomes[p][i]);
          const want = JSON.stringify(expected(call));
          if (got !== want) fail(`call ${call.n} (${call.kind} on ${page}): got ${got}, want ${want}`);
        });
      });
      takeRequests();
    };

    await runRound(planCalls(0, warmup));
    await shell.sync();
    const baseline = status(pid).rss;

    const started = performance.now();
    let done = 0;
    const rates = [];
    while (done < calls) {
      const size = Math.min(round, calls - done);
      const roundStart = performance.now();
      await runRound(planCalls(warmup + done, size));
      done += size;
      const seconds = (performance.now() - roundStart) / 1000;
      rates.push(size / seconds);
      onRound({ done, seconds, perSecond: size / seconds, rss: status(pid).rss });
    }
    const seconds = (performance.now() - started) / 1000;
    await shell.sync();

    // Every well-formed call settled, so no page holds a callback any more.
    for (const [label, view] of Object.entries(views)) {
      const left = await view.page.evaluate(() => window.__SHELL_INTERNALS__.callbacks.size);
      if (left !== 0) fail(`${label}: ${left} callbacks still registered after the run`);
    }

    // Each large fallback reply went through the data queue once, and nothing stays queued.
    const ids = main.evals.flatMap((s) => [...s.matchAll(/'Shell-Channel-Id': '(\d+)'/g)].map((m) => Number(m[1])));
    if (new Set(ids).size !== ids.length) fail('a data id was queued twice');
    if (ids.length !== (counts.queued ?? 0)) fail(`${ids.length} bodies queued for ${counts.queued} large fallback replies`);
    const leftovers = await main.page.evaluate(([i, l]) => window.__soak.fetchLeftovers(i, l), [ids, lanes.main]);
    for (const { id, got } of leftovers.slice(0, 5)) fail(`data id ${id} still answered after the run: ${got}`);
    if (leftovers.length) fail(`${leftovers.length} data ids were still in the queue`);

    // Each malformed message was reported once, naming its own token.
    const badTokens = planCalls(0, warmup + calls)
      .filter((c) => c.kind === 'badMessage')
      .map((c) => c.token);
    const reported = () =>
      main.console.filter((m) => m.type === 'error' && m.text.startsWith('invalid header `bad name`'));
    await main.until(() => reported().length >= badTokens.length, 'console reports', 10000).catch(() => {});
    const byToken = new Map();
    for (const m of reported()) {
      const token = /^invalid header `bad name` `([^`]*)`/.exec(m.text)?.[1];
      byToken.set(token, (byToken.get(token) ?? 0) + 1);
    }
    const misreported = badTokens.filter((t) => byToken.get(t) !== 1);
    if (misreported.length || byToken.size !== badTokens.length) {
      fail(`malformed messages: ${misreported.length} not reported exactly once, ${byToken.size} reported tokens`);
    }

    for (const [label, view] of Object.entries(views)) {
      for (const m of view.console) {
        if (CONSOLE_FAULTS.some((re) => re.test(m.text))) fail(`${label} console: ${m.text}`);
      }
      if (view.evalErrors.length) fail(`${label}: ${view.evalErrors.length} evaluated scripts threw`);
    }
    if (shell.unmatched.length) fail(`${shell.unmatched.length} answers arrived for no waiting request`);

    // Wrong-key calls that reached the shell (a primary-route one may never leave the browser: its
    // page stops waiting once the later call is answered) are counted on standard error, a line
    // for the first and one at each tenfold; the key itself never appears there.
    const wrongKeyMessages = planCalls(0, warmup + calls).filter((c) => c.kind === 'wrongKey' && c.variant % 2 === 0).length;
    const keyLines = shell.stderr.split('\n').filter((l) => /invoke key/i.test(l)).length;
    const dropped = wrongKeyPosts + wrongKeyMessages;
    if (keyLines !== (dropped === 0 ? 0 : Math.floor(Math.log10(dropped)) + 1)) {
      fail(`${keyLines} wrong-key lines on standard error for ${wrongKeyPosts} requests and ${wrongKeyMessages} messages`);
    }
    if (shell.stderr.includes(key)) fail('the invoke key appeared on standard error');

    // The shell is still there and still answers.
    const last = await invoke(main, 'plugin:path|join', { paths: ['soak', 'end'] });
    if (last.ok !== 'soak\\end') fail(`a call after the run got ${JSON.stringify(last)}`);
    if (shell.exitStatus !== null || shell.child.exitCode !== null) fail('the shell ended during the run');

    await shell.sync();
    const { rss: after, hwm: peak } = status(pid);
    // Relative to what this shell held after the warm-up, so the allocator and the machine set
    // the scale; a leak grows with the calls made, far past this share.
    if (after > baseline * (1 + memoryGrowth)) {
      fail(`RSS grew from ${mib(baseline)} MiB to ${mib(after)} MiB (allowed ${memoryGrowth * 100}% more)`);
    }
    takeRequests();
    return { calls, seconds, perSecond: calls / seconds, rates, baseline, peak, after, counts, requests, violations };
  });
}
