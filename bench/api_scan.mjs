// Times the junk scan through the API, from the request to the ready state,
// against du -sk of the folders the scan reported, in interleaved rounds
// (du, scan, du, scan ...); prints the median and the least of the paired
// ratios, and how much of the time the engine's scan itself took (the
// report's tookMs) against the rest: storing and serialising the report, the
// state polls and HTTP. Not a test: it never fails on a time.
//
//   node bench/api_scan.mjs [-against <older sorvo>] <sorvo binary> <home> [rounds] [os]
//
// With -against, each round times the older build too (du, older scan, du,
// scan), and the figures end with the median and the least of the ratio of
// the two builds' ratios round by round: a change measured against the
// build before it, under the same load.
//
// The home is any fake home; bench_measure's synthetic home (its folder's
// home/, with os darwin) is the one its figures speak of.

import { spawnSync } from 'node:child_process';
import { availableParallelism, loadavg } from 'node:os';
import { performance } from 'node:perf_hooks';
import { scanToReady, startSorvo } from './serve.mjs';

const args = process.argv.slice(2);
const against = args[0] === '-against' ? args.splice(0, 2)[1] : undefined;
const [binary, home, rounds = '7', os = 'darwin'] = args;
if (!binary || !home) {
  console.error('usage: node bench/api_scan.mjs [-against <older sorvo>] <sorvo binary> <home> [rounds] [os]');
  process.exit(2);
}

const builds = [];
if (against) builds.push({ name: 'older build', sorvo: await startSorvo(against, home, os) });
builds.push({ name: against ? 'this build' : 'API scan', sorvo: await startSorvo(binary, home, os) });
const first = await scanToReady(builds.at(-1).sorvo);
for (const b of builds.slice(0, -1)) await scanToReady(b.sorvo);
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
  const start = performance.now();
  const out = spawnSync('du', ['-sk', ...folders], { stdio: ['ignore', 'ignore', 'inherit'], maxBuffer: 1 << 26 });
  if (out.status !== 0) throw new Error(`du failed with status ${out.status}`);
  return performance.now() - start;
}

for (const b of builds) Object.assign(b, { duTimes: [], scanTimes: [], engineTimes: [] });
for (let r = 0; r < Number(rounds); r++)
  for (const b of builds) {
    b.duTimes.push(du());
    const start = performance.now();
    const ready = await scanToReady(b.sorvo);
    b.scanTimes.push(performance.now() - start);
    b.engineTimes.push(ready.report.tookMs);
  }
for (const b of builds) b.sorvo.child.kill();
console.log(`load average ${load()} at the end`);

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
console.log(`${rounds} interleaved rounds:`);
for (const b of builds) {
  b.ratios = b.scanTimes.map((t, i) => t / b.duTimes[i]);
  const rest = b.scanTimes.map((t, i) => t - b.engineTimes[i]);
  console.log(`  ${b.name}:`);
  console.log(`    du -sk of the same folders  median ${median(b.duTimes).toFixed(1)} ms`);
  console.log(
    `    scan, request to ready      median ${median(b.scanTimes).toFixed(1)} ms = ${median(b.ratios).toFixed(2)}x ` +
      `du -sk (median of paired ratios), least ${Math.min(...b.ratios).toFixed(2)}x`,
  );
  console.log(
    `    of which the engine's scan  median ${median(b.engineTimes).toFixed(1)} ms; ` +
      `storing, polling and HTTP median ${median(rest).toFixed(1)} ms`,
  );
}
if (against) {
  const [older, newer] = builds;
  const change = newer.ratios.map((x, i) => x / older.ratios[i]);
  console.log(
    `  this build against the older one: median ${median(change).toFixed(3)}x, least ${Math.min(...change).toFixed(3)}x ` +
      '(ratio of the paired ratios, round by round)',
  );
}
