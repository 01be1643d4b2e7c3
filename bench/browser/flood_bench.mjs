// What a flooding page costs the browser test host, printed as figures (asserts nothing). A remote
// page floods the shell for BENCH_SECONDS (default 15) with one kind of hostile input at a time
// while it times a cheap call (bench/flood_page.js): the cheap call's median before the flood, its
// 95th percentile and maximum during it, the host's peak resident memory and its CPU seconds.
//   node bench/browser/flood_bench.mjs            (TESSARY_PIPE names the tessary-pipe to run)
import fs from 'node:fs';
import { HOSTED_URL, Shell } from '../../tests/browser/driver.mjs';

const SECONDS = Number(process.env.BENCH_SECONDS || 15);
const KINDS = {
  'wrong-key ipc POSTs, 1 MiB each': 'wrongKey',
  'refused calls with the key, 4 MiB JSON each': 'refused',
  'keyless message texts of 4 MiB': 'keyless',
  'refused message calls with the key, 4 MiB each': 'refusedMessage',
};

// The page side, shared with the GTK flood benchmark.
const floodPage = fs.readFileSync(new URL('../flood_page.js', import.meta.url), 'utf8');

const cpuSeconds = (pid) => {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(')').pop().trim().split(/\s+/);
  return (Number(fields[11]) + Number(fields[12])) / 100;
};
const peakMib = (pid) => Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

console.log(`${'flood'.padEnd(48)} ${'quiet median'.padStart(13)} ${'p95'.padStart(9)} ${'max'.padStart(9)} ${'peak'.padStart(9)} ${'CPU'.padStart(7)}`);
for (const [name, kind] of Object.entries(KINDS)) {
  const shell = await Shell.start({ url: HOSTED_URL });
  try {
    const main = await shell.webview('main');
    const pid = shell.child.pid;
    const cpuBefore = cpuSeconds(pid);
    const { quiet, busy } = await main.page.evaluate(`${floodPage}\nfloodInPage(${JSON.stringify(kind)}, ${SECONDS})`);
    const cpu = cpuSeconds(pid) - cpuBefore;
    const sorted = [...busy].sort((a, b) => a - b);
    const p95 = sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))];
    console.log(
      `${name.padEnd(48)} ${median(quiet).toFixed(1).padStart(10)} ms ${p95.toFixed(1).padStart(6)} ms ` +
        `${sorted[sorted.length - 1].toFixed(0).padStart(6)} ms ${peakMib(pid).toFixed(0).padStart(5)} MiB ${cpu.toFixed(1).padStart(5)} s`,
    );
  } finally {
    await shell.stop();
  }
}
