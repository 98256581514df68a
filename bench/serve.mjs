// Starts `sorvo -serve` on a fake home for a benchmark and reads the address
// and token it prints; ends the benchmark when there is none. Also the few
// API calls the benchmarks share.

import { spawn } from 'node:child_process';
import { Agent, request } from 'node:http';
import { createInterface } from 'node:readline';

export async function startSorvo(binary, home, os = 'linux', env = {}) {
  const child = spawn(binary, ['-serve', '-port', '0', '-os', os, '-home', home], {
    env: { ...process.env, SORVO_LANG: 'en', ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const firstLine = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve));
  const match = /http:\/\/(127\.0\.0\.1:(\d+))\/#([0-9a-f]{48})/.exec(firstLine);
  if (!match) {
    console.error('no address in:', firstLine);
    child.kill();
    process.exit(1);
  }
  return { child, addr: match[1], port: Number(match[2]), token: match[3] };
}

// One connection kept open for all calls, as a page's would be: node's
// plain client, far lighter than fetch, so that the benchmark's own polling
// takes little of the cores it shares with the program it measures.
const agent = new Agent({ keepAlive: true, maxSockets: 1 });

// One API call; the answer's text and status.
export function api(sorvo, path, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', port: sorvo.port, path, method, agent, headers: { 'X-Sorvo-Token': sorvo.token } },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString('utf8') }));
        res.on('error', reject);
      },
    );
    req.on('error', reject);
    req.end();
  });
}

// Starts a junk scan and polls the state until it is ready; the state then.
export async function scanToReady(sorvo, pollMs = 10) {
  const started = await api(sorvo, '/api/scan', 'POST');
  if (started.status !== 200) throw new Error(`scan refused: ${started.status} ${started.text}`);
  for (;;) {
    const state = await api(sorvo, '/api/state');
    // Only the ready state, which carries the report, is worth parsing.
    if (/"phase":\s*"ready"/.test(state.text)) return JSON.parse(state.text);
    await new Promise((r) => setTimeout(r, pollMs));
  }
}
