// Waiting on pages and drivers: by polling a condition, by racing a page-side promise, or on a
// promise settled from elsewhere.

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
