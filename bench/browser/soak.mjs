// Soak through the browser test host: N mixed calls from three pages with many in flight, every
// answer checked against its call (tests/browser/load_mix.mjs), the shell's memory and call rate
// reported. Exits with status 1 when any property is violated.
//   node bench/browser/soak.mjs [calls]     (or SOAK_CALLS; TESSARY_PIPE names the tessary-pipe)
import { mib, runSoak } from '../../tests/browser/load_mix.mjs';

const calls = Number(process.argv[2] || process.env.SOAK_CALLS || 2000);
const round = Number(process.env.SOAK_ROUND || 500);
const lanes = { main: 24, hosted: 6, side: 6 };
const quiet = !!process.env.SOAK_QUIET;

console.log(`browser host soak: ${calls} calls from 3 pages, ${lanes.main}/${lanes.hosted}/${lanes.side} in flight`);
const report = await runSoak({
  calls,
  round,
  lanes,
  onRound: ({ done, perSecond, rss }) => {
    if (!quiet) console.log(`  ${String(done).padStart(7)} calls  ${perSecond.toFixed(0).padStart(5)} calls/s  RSS ${mib(rss)} MiB`);
  },
});

// The rate is held when the last quarter of the rounds runs at least half as fast as the first.
const quarter = Math.max(1, Math.floor(report.rates.length / 4));
const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
const firstRate = mean(report.rates.slice(0, quarter));
const lastRate = mean(report.rates.slice(-quarter));
if (lastRate < firstRate / 2) {
  report.violations.push(`the call rate fell from ${firstRate.toFixed(0)} to ${lastRate.toFixed(0)} calls/s`);
}

const rows = [
  ['calls', report.calls],
  ['seconds', report.seconds.toFixed(1)],
  ['calls/s', report.perSecond.toFixed(1)],
  ['calls/s, first and last quarter', `${firstRate.toFixed(1)} / ${lastRate.toFixed(1)}`],
  ['requests routed to the shell (warm-up included)', report.requests],
  ['shell RSS baseline (after warm-up)', `${mib(report.baseline)} MiB`],
  ['shell RSS peak (VmHWM)', `${mib(report.peak)} MiB`],
  ['shell RSS after the run', `${mib(report.after)} MiB`],
  ['mix (warm-up included)', Object.entries(report.counts).map(([k, v]) => `${k} ${v}`).join(', ')],
];
for (const [name, value] of rows) console.log(`  ${name.padEnd(48)} ${value}`);
if (report.violations.length) {
  console.log(`  VIOLATED (${report.violations.length}):`);
  for (const v of report.violations) console.log(`    ${v}`);
  process.exitCode = 1;
} else {
  console.log('  every property held');
}
