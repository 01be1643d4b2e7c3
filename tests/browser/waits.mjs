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

// Races a page-side promise against a short wait; a call the shell drops stays pending.
export async function settlesWithin(view, expression, ms) {
  return view.page.evaluate(
    ([source, wait]) =>
      Promise.race([
        // eslint-disable-next-line no-new-func
        new Function(`return (${source})`)().then(
          (v) => ({ ok: v }),
          (e) => ({ error: String(e) }),
        ),
        new Promise((r) => setTimeout(() => r('pending'), wait)),
      ]),
    [expression, ms],
  );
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
