// A short run of the browser soak (load_mix.mjs): a few hundred mixed calls from three pages with
// many in flight. The benchmark bench/browser/soak.mjs runs the same checks at a larger size.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { runSoak } from './load_mix.mjs';

test('mixed calls from three pages are each answered once and right, and nothing is left behind', async (t) => {
  const report = await runSoak({
    calls: Number(process.env.TESSARY_BROWSER_SOAK_CALLS || 400),
    round: 200,
    warmup: 100,
  });
  t.diagnostic(`${report.calls} calls at ${report.perSecond.toFixed(0)} calls/s`);
  assert.deepEqual(report.violations, []);
});
