// Thousands of calls in one document over window.ipc, the only route left to a page whose
// Content-Security-Policy blocks the ipc scheme: nothing on the way may stop answering.
// TESSARY_FALLBACK_CALLS sets the number of calls per document (default 2000).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { HOSTED_URL } from './driver.mjs';
import { sharedShell } from './fixture.mjs';
import { evaluateWithDeadlines } from './waits.mjs';

const CALLS = Number(process.env.TESSARY_FALLBACK_CALLS || 2000);
// Bounds one call: a call still pending after this long is taken as never answered.
const CALL_BOUND_MS = 10000;

const page = (title, meta = '') => `<!doctype html>
<html lang="en"><head><meta charset="utf-8">${meta}<title>${title}</title></head>
<body><p>${title}</p></body></html>`;

// Makes `calls` sequential calls of `cmd` in the page; stops at the first one that is not
// answered within the bound. `expected(i)` gives the outcome the i-th call must have.
function soak(view, cmd, payloadOf, expectedOf, calls) {
  return evaluateWithDeadlines(
    view.page,
    async (settleWithin, [command, payloadSource, expectedSource, count, bound]) => {
      /* eslint-disable no-new-func */
      const payload = new Function('i', `return (${payloadSource})(i)`);
      const expected = new Function('i', `return (${expectedSource})(i)`);
      const I = window.__SHELL_INTERNALS__;
      const out = { answered: 0, firstUnanswered: null, wrong: [] };
      for (let i = 0; i < count; i++) {
        const got = await settleWithin(I.invoke(command, payload(i)), bound);
        if (got.pending) {
          out.firstUnanswered = i;
          break;
        }
        out.answered++;
        if (JSON.stringify(got) !== JSON.stringify(expected(i)) && out.wrong.length < 5) {
          out.wrong.push({ i, got });
        }
      }
      return out;
    },
    [cmd, String(payloadOf), String(expectedOf), calls, CALL_BOUND_MS],
  );
}

async function timed(what, run) {
  const started = Date.now();
  const result = await run();
  const seconds = (Date.now() - started) / 1000;
  console.log(`${what}: ${result.answered} calls answered in ${seconds.toFixed(1)} s`);
  return result;
}

describe('the message-channel route under a policy that blocks the ipc scheme', () => {
  let shell;
  let main;
  sharedShell({ url: HOSTED_URL }, async (started, view) => {
    shell = started;
    main = view;
    // Routes of this file take precedence over the driver's stand-ins.
    await main.page.route('https://app.tsy.io/fallback-soak', (route) =>
      route.fulfill({
        status: 200,
        contentType: 'text/html; charset=utf-8',
        headers: { 'Content-Security-Policy': "connect-src 'self'" },
        body: page('Hosted page, ipc scheme blocked by header'),
      }),
    );
    await main.page.route('http://shell.localhost/fallback-soak.html', (route) =>
      route.fulfill({
        status: 200,
        contentType: 'text/html; charset=utf-8',
        body: page(
          'Local page, ipc scheme blocked by meta',
          `<meta http-equiv="Content-Security-Policy" content="connect-src 'none'">`,
        ),
      }),
    );
  });

  test(`a hosted page gets an answer to each of ${CALLS} refused calls`, async () => {
    await main.page.goto('https://app.tsy.io/fallback-soak');
    const result = await timed('refused calls over window.ipc', () =>
      soak(
        main,
        'plugin:window|title',
        () => undefined,
        () => ({ error: 'Command plugin:window|title not allowed by ACL' }),
        CALLS,
      ),
    );
    assert.deepEqual(result, { answered: CALLS, firstUnanswered: null, wrong: [] });
    // Only the first call tried the ipc scheme, and the policy stopped it before the shell.
    assert.equal(
      main.requests.filter((r) => r.url.startsWith('http://ipc.localhost/')).length,
      0,
      'no request of this document reached the ipc scheme',
    );
  });

  test(`a local page gets an answer to each of ${CALLS} granted calls`, async () => {
    await main.page.goto('http://shell.localhost/fallback-soak.html');
    const result = await timed('granted calls over window.ipc', () =>
      soak(
        main,
        'plugin:path|join',
        (i) => ({ paths: ['a', String(i)] }),
        (i) => ({ ok: `a\\${i}` }),
        CALLS,
      ),
    );
    assert.deepEqual(result, { answered: CALLS, firstUnanswered: null, wrong: [] });
  });
});
