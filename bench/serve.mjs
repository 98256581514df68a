// Starts `sorvo -serve` on a fake Linux home for a benchmark and reads the
// address and token it prints; ends the benchmark when there is none.

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export async function startSorvo(binary, home) {
  const child = spawn(binary, ['-serve', '-port', '0', '-os', 'linux', '-home', home], {
    env: { ...process.env, SORVO_LANG: 'en' },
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
