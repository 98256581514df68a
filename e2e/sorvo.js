// Helpers for the browser tests: a real sorvo binary serving a generated fake
// Linux home (or Mac home, or Windows drive), and Debian's chromium driven by
// playwright-core.

import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const build = resolve(process.env.SORVO_BUILD || new URL('../build/test', import.meta.url).pathname);
export const shots = join(build, 'e2e-screens');
mkdirSync(shots, { recursive: true });

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

// A fresh generated home; extra(home) may add files before the scan. With
// os 'windows' it is a fake Windows drive, with 'darwin' a fake Mac home;
// generatorArgs go to its generator.
export function makeHome(extra, { os = 'linux', generatorArgs = [] } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'sorvo-e2e-'));
  execFileSync(join(build, `sorvo-demohome-${os === 'darwin' ? 'mac' : os}`), [home, ...generatorArgs]);
  if (extra) extra(home);
  return home;
}

// A stand-in for the system's opener (xdg-open) that records the arguments
// of each call; path is the PATH on which it is found.
export function fakeOpener() {
  const dir = mkdtempSync(join(tmpdir(), 'sorvo-e2e-opener-'));
  const calls = join(dir, 'calls');
  writeFileSync(join(dir, 'xdg-open'), `#!/bin/sh\necho "$*" >> '${calls}'\n`);
  chmodSync(join(dir, 'xdg-open'), 0o755);
  return {
    path: `${dir}:/usr/bin:/bin`,
    calls: () => (existsSync(calls) ? readFileSync(calls, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// Many small caches, so one category holds more items than the page lists.
export function addManyCaches(home, n) {
  for (let i = 0; i < n; i++) {
    const dir = join(home, '.cache', `bulk-app-${String(i).padStart(3, '0')}`);
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, 'blob'), 'x'.repeat(5000));
  }
}

// PATH holds no opener unless one is given, so that no browser or file
// manager opens during the tests.
export async function startSorvo(home, { lang = 'ko', os = 'linux', args = [], path = '/nonexistent' } = {}) {
  const child = spawn(join(build, 'sorvo'), ['-serve', '-port', '0', '-os', os, '-home', home, ...args], {
    env: { ...process.env, SORVO_LANG: lang, PATH: path },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const line = await new Promise((res) => createInterface({ input: child.stdout }).once('line', res));
  const m = /(http:\/\/127\.0\.0\.1:\d+)\/#([0-9a-f]{48})/.exec(line);
  if (!m) throw new Error('no address: ' + line);
  const [, origin, token] = m;
  const api = async (method, path, body) => {
    const res = await fetch(origin + path, {
      method,
      headers: { 'X-Sorvo-Token': token },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: res.status, body: await res.text() };
  };
  return {
    url: `${origin}/#${token}`,
    api,
    stop() {
      child.kill('SIGKILL');
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// A page that records console errors, script errors and CSP violations.
export async function openBrowser() {
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync'],
  });
  return {
    browser,
    async page({ width = 980, height = 720, dark = false, reducedMotion = 'no-preference' } = {}) {
      const context = await browser.newContext({ viewport: { width, height }, colorScheme: dark ? 'dark' : 'light',
        reducedMotion });
      const page = await context.newPage();
      page.problems = [];
      page.on('console', (m) => {
        if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) page.problems.push(m.text());
      });
      page.on('pageerror', (e) => page.problems.push(String(e)));
      return page;
    },
    // A new page on the app's address, once its home screen is up.
    async open(url, opts) {
      const page = await this.page(opts);
      await page.goto(url);
      await page.locator('#scr-home').waitFor();
      return page;
    },
    close: () => browser.close(),
  };
}

export const hangul = /[\uAC00-\uD7A3]/;
