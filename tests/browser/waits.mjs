// Waiting on pages and drivers: by polling a condition, by racing a promise against a deadline,
// or on a promise settled from elsewhere.

// How `promise` settles within `ms`: { ok: value }, { error } (an Error as "Error: message",
// anything else as it was thrown) or { pending: true } when it has not settled by then. It
// closes over nothing, so page code gets the same function (evaluateWithDeadlines).
export function settleWithin(promise, ms) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve({ pending: true }), ms)));
  const settled = Promise.resolve(promise).then(
    (value) => ({ ok: value }),
    (error) => ({ error: error instanceof Error ? `Error: ${error.message}` : error }),
  );
  return Promise.race([settled, late]).finally(() => clearTimeout(timer));
}

// Runs `fn(settleWithin, arg)` in a page or frame (`target`): for page code that races its calls
// against deadlines. `arg` goes over as JSON.
export function evaluateWithDeadlines(target, fn, arg) {
  return target.evaluate(`(${fn})(${settleWithin}, ${JSON.stringify(arg) ?? 'undefined'})`);
}

// Resolves once `predicate(subject)` is true, polling; fails after `timeout` ms.
export async function pollUntil(subject, predicate, what = 'condition', timeout = 5000) {
  const deadline = Date.now() + timeout;
  while (!(await predicate(subject))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// Shows that a request gets no answer by order, not by a silence: `expression` (run in the page)
// sends it; once it has reached the shell (`isIt` picks it from the view's routed requests),
// `later()` makes a call on the same route and waits for that answer. The shell takes a route's
// requests in turn, so an answer to the first would have come by then. Answers the later call's
// result, the first request's answer as the driver saw it (null: none) and its state in the page.
export async function unansweredWhenLaterAnswered(view, expression, isIt, later, timeout = 30000) {
  const from = view.requests.length;
  await view.page.evaluate((source) => {
    window.__unansweredState = 'pending';
    // eslint-disable-next-line no-new-func
    new Function(`return (${source})`)().then(
      () => (window.__unansweredState = 'answered'),
      (e) => (window.__unansweredState = `failed: ${e}`),
    );
  }, expression);
  let request;
  await pollUntil(view, (v) => (request = v.requests.slice(from).find(isIt)), 'the request at the shell', timeout);
  const laterResult = await later();
  return {
    laterResult,
    response: request.response,
    page: await view.page.evaluate(() => window.__unansweredState),
  };
}

// A promise with its settle functions, for answers that arrive on another path.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
