// Load check of the local server against clients that hold connections
// open: some never send a byte, some send one header line every 2 seconds
// and never finish. Meanwhile a page polls /api/ping over one kept-alive
// connection, and a crowd of clients opens a new connection per request
// (each pausing 50 ms between calls).
// Reports the latency percentiles and errors of both, first without and then
// with the held connections. Not a test: it never fails on a time.
//
//   node bench/slow_clients.mjs <sorvo binary> <fake home> [seconds] [held] [crowd]

import http from 'node:http';
import net from 'node:net';
import { startSorvo } from './serve.mjs';

const [binary, home, seconds = '10', held = '200', crowd = '50'] = process.argv.slice(2);
if (!binary || !home) {
  console.error('usage: node bench/slow_clients.mjs <sorvo binary> <fake home> [seconds] [held] [crowd]');
  process.exit(2);
}

const { child, addr: host, port, token } = await startSorvo(binary, home);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One GET of /api/ping on the agent; its latency in ms, or null on error.
function ping(agent) {
  const start = performance.now();
  return new Promise((resolve) => {
    const req = http.get(
      { host: '127.0.0.1', port, path: '/api/ping', agent, headers: { 'X-Sorvo-Token': token }, timeout: 30000 },
      (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode === 200 ? performance.now() - start : null));
      },
    );
    req.on('timeout', () => req.destroy(new Error('timeout')));
    req.on('error', () => resolve(null));
  });
}

// Calls ping in a loop until the deadline, pausing between calls.
async function loop(agent, until, pause, into) {
  while (Date.now() < until) {
    const ms = await ping(agent);
    if (ms === null) into.errors++;
    else into.latencies.push(ms);
    if (pause) await sleep(pause);
  }
}

function report(name, r) {
  const l = r.latencies.sort((a, b) => a - b);
  const pct = (p) => (l.length ? l[Math.min(l.length - 1, Math.floor((p / 100) * l.length))].toFixed(2) : '-');
  console.log(
    `  ${name}: ${l.length} answers, ${r.errors} errors; ms p50 ${pct(50)}, p99 ${pct(99)}, max ${l.length ? l.at(-1).toFixed(2) : '-'}`,
  );
}

async function round(label) {
  const until = Date.now() + Number(seconds) * 1000;
  const page = { latencies: [], errors: 0 };
  const fresh = { latencies: [], errors: 0 };
  const pageAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const freshAgent = new http.Agent({ keepAlive: false, maxSockets: Infinity });
  await Promise.all([
    loop(pageAgent, until, 120, page),
    ...Array.from({ length: Number(crowd) }, () => loop(freshAgent, until, 50, fresh)),
  ]);
  pageAgent.destroy();
  console.log(label);
  report('page polling every 120 ms', page);
  report(`${crowd} clients, a new connection per request`, fresh);
}

await round('no connections held');

const sockets = [];
for (let i = 0; i < Number(held); i++) {
  const s = net.connect(port, '127.0.0.1');
  s.on('error', () => {});
  if (i % 2) s.write(`GET / HTTP/1.1\r\nHost: ${host}\r\n`);
  sockets.push(s);
}
const trickle = setInterval(() => {
  for (let i = 1; i < sockets.length; i += 2) if (!sockets[i].destroyed) sockets[i].write('X-Slow: 1\r\n');
}, 2000);
await sleep(500);
await round(`${held} connections held (half silent, half a header line every 2 s)`);
clearInterval(trickle);
for (const s of sockets) s.destroy();
child.kill();
