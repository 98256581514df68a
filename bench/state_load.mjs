// Load check of the local API: 20 pages polling /api/state while scans run
// back to back, for 30 seconds. Reports errors (there must be none) and the
// latency percentiles. Not a test: it never fails on a time.
//
//   node bench/state_load.mjs <sorvo binary> <fake home> [seconds] [pollers]

import { startSorvo } from './serve.mjs';

const [binary, home, seconds = '30', pollers = '20'] = process.argv.slice(2);
if (!binary || !home) {
  console.error('usage: node bench/state_load.mjs <sorvo binary> <fake home> [seconds] [pollers]');
  process.exit(2);
}

const { child, addr, token } = await startSorvo(binary, home);
const headers = { 'X-Sorvo-Token': token };
const until = Date.now() + Number(seconds) * 1000;
const latencies = [];
let errors = 0;
let scans = 0;

async function poll(_, i) {
  // Pages do not start in the same millisecond; a burst of simultaneous
  // connects would only measure the listen queue.
  await new Promise((r) => setTimeout(r, i * 7));
  while (Date.now() < until) {
    const start = performance.now();
    try {
      const res = await fetch(`http://${addr}/api/state`, { headers });
      const body = await res.json();
      if (!res.ok || typeof body.phase !== 'string') errors++;
    } catch {
      errors++;
    }
    latencies.push(performance.now() - start);
    await new Promise((r) => setTimeout(r, 120));
  }
}

async function scanAgainAndAgain() {
  while (Date.now() < until) {
    try {
      const res = await fetch(`http://${addr}/api/scan`, { method: 'POST', headers });
      if (res.ok) scans++;
      else if (res.status !== 409) errors++;
    } catch {
      errors++;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

await Promise.all([scanAgainAndAgain(), ...Array.from({ length: Number(pollers) }, poll)]);
child.kill();

latencies.sort((a, b) => a - b);
const pct = (p) => latencies[Math.min(latencies.length - 1, Math.floor((p / 100) * latencies.length))].toFixed(2);
console.log(`requests ${latencies.length}, scans started ${scans}, errors ${errors}`);
console.log(`slow (>20 ms): ${latencies.filter((l) => l > 20).length}`);
console.log(`latency ms: p50 ${pct(50)}, p90 ${pct(90)}, p99 ${pct(99)}, max ${latencies.at(-1).toFixed(2)}`);
process.exit(errors === 0 ? 0 : 1);
