// For the GUI tests' pages: how `p` settles within `ms`, as data a page can report:
// { ok: value }, { err: text }, or { timeout: ms } when it has not settled by then, so that a
// call that never answers shows up as a timeout of that call.
function within(ms, p) {
  return Promise.race([
    Promise.resolve(p).then((v) => ({ ok: v }), (e) => ({ err: String(e) })),
    new Promise((r) => setTimeout(() => r({ timeout: ms }), ms)),
  ]);
}
