// Times the junk scan through the API, from the request to the ready state,
// against du -sk of the folders the scan reported, in interleaved rounds
// (du, scan, du, scan ...); prints the median and the least of the paired
// ratios, and how much of the time the engine's scan itself took (the
// report's tookMs) against the rest: storing and serialising the report, the
// state polls and HTTP. Not a test: it never fails on a time.
//
//   node bench/api_scan.mjs <sorvo binary> <home> [rounds] [os]
//
// The home is any fake home; bench_measure's synthetic home (its folder's
// home/, with os darwin) is the one its figures speak of.

import { spawnSync } from 'node:child_process';
import { availableParallelism, loadavg } from 'node:os';
import { performance } from 'node:perf_hooks';
import { scanToReady, startSorvo } from './serve.mjs';

const [binary, home, rounds = '7', os = 'darwin'] = process.argv.slice(2);
if (!binary || !home) {
  console.error('usage: node bench/api_scan.mjs <sorvo binary> <home> [rounds] [os]');
  process.exit(2);
}

const sorvo = await startSorvo(binary, home, os);
const first = await scanToReady(sorvo);
// The folders the report names, as du would add them up: every target on
// disk, less those inside another target.
const paths = [
  ...new Set(
    first.report.categories.flatMap((c) => c.items.flatMap((i) => i.paths.filter((p) => !p.virtual).map((p) => p.path))),
  ),
].sort();
const folders = paths.filter((p, i) => !paths.slice(0, i).some((q) => p.startsWith(q + '/')));
const items = first.report.categories.reduce((n, c) => n + c.items.length, 0);
console.log(`home ${home} (${os}): ${items} items, ${folders.length} top folders for du`);
// The cores come from the affinity mask (taskset); the load says how much
// else the machine ran, which paired rounds share out between both sides.
const load = () => loadavg()[0].toFixed(1);
console.log(`cores: ${availableParallelism()} (affinity mask); load average ${load()} at the start`);

function du() {
  const out = spawnSync('du', ['-sk', ...folders], { stdio: ['ignore', 'ignore', 'inherit'], maxBuffer: 1 << 26 });
  if (out.status !== 0) throw new Error(`du failed with status ${out.status}`);
}

const duTimes = [];
const scanTimes = [];
const engineTimes = [];
for (let r = 0; r < Number(rounds); r++) {
  let start = performance.now();
  du();
  duTimes.push(performance.now() - start);
  start = performance.now();
  const ready = await scanToReady(sorvo);
  scanTimes.push(performance.now() - start);
  engineTimes.push(ready.report.tookMs);
}
sorvo.child.kill();
console.log(`load average ${load()} at the end`);

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ratios = scanTimes.map((t, i) => t / duTimes[i]);
console.log(`${rounds} interleaved rounds:`);
console.log(`  du -sk of the same folders  median ${median(duTimes).toFixed(1)} ms`);
console.log(
  `  API scan, request to ready  median ${median(scanTimes).toFixed(1)} ms = ${median(ratios).toFixed(2)}x du -sk ` +
    `(median of paired ratios), least ${Math.min(...ratios).toFixed(2)}x`,
);
const rest = scanTimes.map((t, i) => t - engineTimes[i]);
console.log(
  `  of which the engine's scan  median ${median(engineTimes).toFixed(1)} ms; ` +
    `storing, polling and HTTP median ${median(rest).toFixed(1)} ms`,
);
