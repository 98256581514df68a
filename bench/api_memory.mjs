// The server's memory and state answer with a large report: a fake Linux
// home with 20,000 small cache folders (one junk item each) is scanned 8
// times through the API, with 5 reads of /api/state after each scan; prints
// the resident size after each scan and the time and size of a state read.
// Not a test: it never fails on a time or a size.
//
//   node bench/api_memory.mjs <sorvo binary> [folder] [items]
//
// The home is built once in folder (default /tmp/sorvo-bench-api-memory).

import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { api, scanToReady, startSorvo } from './serve.mjs';

const [binary, folder = '/tmp/sorvo-bench-api-memory', items = '20000'] = process.argv.slice(2);
if (!binary) {
  console.error('usage: node bench/api_memory.mjs <sorvo binary> [folder] [items]');
  process.exit(2);
}

const home = join(folder, `home-${items}`);
const doneMark = join(home, '.built');
if (!existsSync(doneMark)) {
  console.error(`building ${home} ...`);
  for (let i = 0; i < Number(items); i++) {
    const dir = join(home, '.cache', `app${String(i).padStart(5, '0')}`);
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, 'data.bin'), 'x'.repeat(1000 + (i % 3000)));
  }
  writeFileSync(doneMark, '');
}

const rssMB = (pid) => {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+) kB/);
  return Number(line[1]) / 1024;
};

const sorvo = await startSorvo(binary, home, 'linux');
const pid = sorvo.child.pid;
console.log(`home ${home}`);
console.log(`resident size idle: ${rssMB(pid).toFixed(1)} MB`);

const readTimes = [];
let stateBytes = 0;
let reportItems = 0;
for (let scan = 1; scan <= 8; scan++) {
  const start = performance.now();
  const state = await scanToReady(sorvo);
  const took = performance.now() - start;
  reportItems = state.report.categories.reduce((n, c) => n + c.items.length, 0);
  for (let read = 0; read < 5; read++) {
    const t = performance.now();
    const res = await api(sorvo, '/api/state');
    readTimes.push(performance.now() - t);
    stateBytes = Buffer.byteLength(res.text);
  }
  console.log(`after scan ${scan} (${took.toFixed(0)} ms) and ${scan * 5} state reads: ${rssMB(pid).toFixed(1)} MB`);
}
sorvo.child.kill();

readTimes.sort((a, b) => a - b);
console.log(`report: ${reportItems} items; state answer ${(stateBytes / 1e6).toFixed(2)} MB`);
console.log(
  `state read ms: median ${readTimes[readTimes.length >> 1].toFixed(1)}, max ${readTimes.at(-1).toFixed(1)} ` +
    `(${readTimes.length} reads)`,
);
