// The junk cleaner as a person uses it, in a real browser against the real
// binary on a generated fake Linux home.

import assert from 'node:assert/strict';
import { existsSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { addManyCaches, hangul, makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

async function shot(page, name) {
  await page.screenshot({ path: join(shots, name + '.png'), fullPage: true });
}

async function scanFromHome(page) {
  await page.locator('#scr-home').waitFor();
  const started = Date.now();
  await page.getByRole('button', { name: /검사 시작|Start Scan|Scan/ }).first().click();
  await page.locator('#scr-busy').waitFor();
  await page.locator('#scr-result').waitFor({ timeout: 30_000 });
  return Date.now() - started;
}

describe('junk flow in Korean', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome((h) => addManyCaches(h, 320));
    sorvo = await startSorvo(home);
    page = await chrome.page();
    await page.goto(sorvo.url);
  });
  after(() => sorvo?.stop());

  test('home, scan with its minimum progress time, result with categories', async () => {
    await shot(page, 'ko-home');
    const took = await scanFromHome(page);
    assert.ok(took >= 1600, `progress screen lasted ${took} ms`);
    const cats = page.locator('#cats article.cat');
    assert.ok((await cats.count()) >= 6);
    const names = await page.locator('#cats .cat-name').allTextContents();
    assert.ok(names.includes('앱 캐시'), names.join(','));
    assert.match(await page.locator('#resTotal').textContent(), /[0-9]/);
    await shot(page, 'ko-result');
  });

  test('a category of more than 300 items lists 300 and selects them all', async () => {
    const cat = page.locator('article.cat[data-cat="app-cache"]');
    await cat.locator('.cat-toggle').click();
    await cat.locator('.cat-items li.item').first().waitFor();
    assert.equal(await cat.locator('.cat-items li.item').count(), 300);
    assert.match(await cat.locator('.more').textContent(), /외 \d+개 항목/);
    const all = cat.locator('.cat-all');
    await all.uncheck();
    assert.match(await page.locator('#barCount').textContent(), /./);
    await all.check();
    const sel = await cat.locator('.sel').textContent();
    assert.ok(/전체 선택|\d+/.test(sel), sel);
    await shot(page, 'ko-result-open');
  });

  test('confirm, clean and see what was freed and skipped; the disk agrees', async () => {
    // Only what the category pre-selects; the trash stays unselected by default.
    const report = JSON.parse((await sorvo.api('GET', '/api/state')).body).report;
    const appCache = report.categories.find((c) => c.id === 'app-cache');
    const cacheTargets = appCache.items.flatMap((it) => it.paths.map((p) => p.path));
    await page.locator('#cleanBtn').click();
    await page.locator('#dlgConfirm').waitFor();
    assert.ok((await page.locator('#cfRows li, #cfRows .row, #cfRows > *').count()) >= 1);
    await shot(page, 'ko-confirm');
    await page.locator('#cfOk').click();
    await page.locator('#scr-done').waitFor({ timeout: 60_000 });
    assert.match(await page.locator('#doneTitle').textContent(), /\S/);
    await shot(page, 'ko-done');
    // Cache folders are emptied in place.
    for (const p of cacheTargets) assert.ok(!existsSync(p) || readdirSync(p).length === 0, p);
    assert.ok(existsSync(join(home, 'Documents', 'thesis.odt')), 'user documents stay');
    assert.ok(existsSync(join(home, '.local/share/Trash')), 'the unselected trash stays');
    assert.deepEqual(page.problems, []);
  });

  test('a reload resumes the done screen', async () => {
    await page.reload();
    await page.locator('#scr-done').waitFor();
  });
});

describe('skips and stale reports', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome();
    sorvo = await startSorvo(home);
    page = await chrome.page();
    await page.goto(sorvo.url);
    await scanFromHome(page);
  });
  after(() => sorvo?.stop());

  test('a reload resumes the result screen', async () => {
    await page.reload();
    await page.locator('#scr-result').waitFor();
  });

  test('a clean against an old report rescans', async () => {
    // Another scan replaces the report the page shows.
    assert.equal((await sorvo.api('POST', '/api/scan')).status, 200);
    await new Promise((r) => setTimeout(r, 500));
    await page.locator('#cleanBtn').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-busy').waitFor();
    await page.locator('#scr-result').waitFor({ timeout: 30_000 });
    // The refused clean is the browser's own log line; nothing else may appear.
    assert.deepEqual(page.problems.filter((p) => !/status of 409/.test(p)), []);
  });

  test('a target that changed after the scan is listed with its reason', async () => {
    // The trash is emptied in place; turn its files folder into a plain file.
    const cat = page.locator('article.cat[data-cat="trash"]');
    await cat.locator('.cat-all').check();
    const report = JSON.parse((await sorvo.api('GET', '/api/state')).body).report;
    const trashItem = report.categories.find((c) => c.id === 'trash').items[0];
    const target = trashItem.paths[0].path;
    rmSync(target, { recursive: true, force: true });
    writeFileSync(target, 'not a folder any more');
    await page.locator('#cleanBtn').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-done').waitFor({ timeout: 60_000 });
    await page.locator('#doneSkips summary').click();
    const reasons = await page.locator('#skipsList .skip-reason').allTextContents();
    assert.ok(reasons.includes('검사 후 변경됨'), reasons.join(','));
    assert.ok(existsSync(target), 'the changed target stays');
    await shot(page, 'ko-done-skips');
  });
});

describe('English, narrow and dark', () => {
  let sorvo, home;
  before(async () => {
    home = makeHome();
    sorvo = await startSorvo(home, { lang: 'en' });
  });
  after(() => sorvo?.stop());

  test('no Korean text is left on the home, result and done screens', async () => {
    const page = await chrome.open(sorvo.url);
    await page.waitForFunction(() => document.documentElement.lang === 'en');
    const visible = () => page.evaluate(() => document.body.innerText);
    assert.doesNotMatch(await visible(), hangul);
    await scanFromHome(page);
    assert.doesNotMatch(await visible(), hangul);
    await shot(page, 'en-result');
    assert.deepEqual(page.problems, []);
  });

  test('the look keeps its type, sizes, radii and colours in light and dark', async () => {
    for (const dark of [false, true]) {
      const page = await chrome.page({ dark });
      await page.goto(sorvo.url);
      await page.locator('#scr-result').waitFor();
      await page.locator('#cats .cat-toggle:not([disabled])').first().click();
      await page.locator('#cats .reveal').first().waitFor();
      const look = await page.evaluate(() => {
        const css = (sel) => getComputedStyle(document.querySelector(sel));
        const body = css('body');
        return {
          type: [body.fontSize, body.lineHeight, body.userSelect, body.wordBreak, body.fontFamily.split(',')[0]],
          heights: ['#scr-result .summary .btn', '#cleanBtn', '.banner .btn'].map((s) => css(s).height),
          radii: ['.cat', '.btn', '.tab', '.reveal', '.site'].map((s) => css(s).borderTopLeftRadius),
          colours: [body.backgroundColor, body.color, css('#cleanBtn').backgroundColor, css('#cleanBtn').color],
        };
      });
      assert.deepEqual(look.type, ['15px', '22.5px', 'none', 'keep-all', 'Pretendard']);
      // The banner is hidden on this home, but its small button keeps its height.
      assert.deepEqual(look.heights, ['40px', '48px', '34px']);
      assert.deepEqual(look.radii, ['14px', '10px', '10px', '10px', '10px']);
      // The primary button is the brand blue in dark; in light the strong
      // blue, on which its white label reaches 4.5:1.
      assert.deepEqual(look.colours, dark
        ? ['rgb(11, 18, 32)', 'rgb(230, 237, 246)', 'rgb(79, 179, 240)', 'rgb(5, 22, 42)']
        : ['rgb(244, 246, 249)', 'rgb(17, 27, 43)', 'rgb(26, 98, 196)', 'rgb(255, 255, 255)']);
      await page.context().close();
    }
  });

  test('reduced motion stops the rings and screen animations', async () => {
    const page = await chrome.page({ reducedMotion: 'reduce' });
    await page.goto(sorvo.url);
    await page.locator('#scr-result').waitFor();
    await page.locator('#brand').click();
    const moving = await page.evaluate(() => [...document.querySelectorAll('#scr-home, #scr-home .pulse, .tab')]
      .filter((el) => getComputedStyle(el).display !== 'none')
      .map((el) => getComputedStyle(el))
      .filter((s) => s.animationName !== 'none' || parseFloat(s.transitionDuration) > 0).length);
    assert.equal(moving, 0);
    await page.context().close();
  });

  for (const width of [360, 640]) {
    for (const dark of [false, true]) {
      test(`result at ${width} px ${dark ? 'dark' : 'light'} fits without sideways scrolling`, async () => {
        const page = await chrome.page({ width, height: 740, dark });
        // The first test left a report waiting, so the page resumes on it.
        await page.goto(sorvo.url);
        await page.locator('#scr-result').waitFor();
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${overflow}px wider than the window`);
        await shot(page, `en-result-${width}-${dark ? 'dark' : 'light'}`);
        assert.deepEqual(page.problems, []);
      });
    }
  }
});

describe('a clean seen from another page, and one that fails', () => {
  test('a page opened during a clean follows it, tabs locked, to the done screen', async () => {
    const sorvo = await startSorvo(makeHome(), { lang: 'en' });
    const page = await chrome.page();
    try {
      // The server says it is cleaning for a few polls, then done.
      let polls = 0;
      const result = { deleted: 5000, trashed: 0, registry: 0, skipped: [], cats: [
        { id: 'app-cache', name: 'App Caches', action: 'delete', bytes: 5000, items: 1, skipped: 0 }] };
      await page.route('**/api/state', async (route) => {
        const res = await route.fetch();
        const st = await res.json();
        polls += 1;
        const cleaning = polls < 6;
        return route.fulfill({ response: res, json: cleaning
          ? { ...st, phase: 'cleaning', progress: { done: 1, total: 2, label: 'App Caches' } }
          : { ...st, phase: 'done', result } });
      });
      await page.goto(sorvo.url);
      await page.locator('#scr-busy').waitFor();
      assert.equal(await page.locator('#busyTitle').textContent(), 'Cleaning up…');
      await page.locator('#busyLabel', { hasText: 'App Caches' }).waitFor();
      assert.ok(await page.locator('.tab').evaluateAll((tabs) => tabs.every((t) => t.disabled)));
      assert.ok(await page.locator('#brand').isDisabled());
      await page.locator('#scr-done').waitFor({ timeout: 10_000 });
      assert.equal(await page.locator('#doneTitle').textContent(), '5\u00a0KB cleaned up');
      assert.ok(await page.locator('.tab[data-tab="clean"]').isEnabled());
      assert.deepEqual(page.problems, []);
    } finally {
      await page.context().close();
      sorvo.stop();
    }
  });

  test('a clean the server refuses for another reason shows the error notice and the home screen', async () => {
    const sorvo = await startSorvo(makeHome(), { lang: 'en' });
    const page = await chrome.open(sorvo.url);
    try {
      await scanFromHome(page);
      await page.route('**/api/clean', (route) => route.fulfill({ status: 500, body: 'boom' }));
      await page.locator('#cleanBtn').click();
      await page.locator('#cfOk').click();
      await page.locator('#scr-home').waitFor();
      assert.equal(await page.locator('#toast').textContent(), 'An error occurred. Restart Sorvo.');
      assert.ok(await page.locator('.tab[data-tab="clean"]').isEnabled());
    } finally {
      await page.context().close();
      sorvo.stop();
    }
  });
});

describe('start-up', () => {
  test('without a token the page asks to be run from the app, then starts once the token is added', async () => {
    const sorvo = await startSorvo(makeHome(), { lang: 'en' });
    try {
      const page = await chrome.page();
      const [address, token] = sorvo.url.split('#');
      await page.goto(address);
      await page.locator('#toast.on').waitFor();
      assert.equal(await page.locator('#toast').textContent(), 'Sorvo 앱에서 실행하세요.');
      await page.evaluate((tok) => { location.hash = tok; }, token);
      await page.waitForFunction(() => document.documentElement.lang === 'en');
      await page.locator('#ver').filter({ hasText: /\d/ }).waitFor();
      assert.equal(await page.locator('#subtitle').textContent(), 'Linux Cleaner');
      assert.doesNotMatch(await page.locator('#scr-home').innerText(), hangul);
      await page.context().close();
    } finally {
      sorvo.stop();
    }
  });

  // The home screen's and the result's texts that differ by system.
  const systems = [
    ['linux', 'Linux 정리 도구', false, '캐시, 로그, 삭제된 프로그램의 잔여 파일을 검색합니다.',
      '캐시와 로그 파일은 즉시 삭제됩니다. 잔여 파일과 손상된 항목은 휴지통으로 이동되며 파일 관리자에서 복원할 수 있습니다.'],
    ['windows', 'Windows 정리 도구', true, '캐시, 로그, 삭제된 프로그램의 잔여 파일, 사용하지 않는 레지스트리를 검색합니다.',
      '캐시와 로그 파일은 즉시 삭제됩니다. 잔여 파일과 손상된 항목은 휴지통으로 이동되고, 레지스트리는 백업(.reg) 후 삭제됩니다.'],
    ['darwin', 'Mac 정리 도구', false, '캐시, 로그, 삭제된 프로그램의 잔여 파일을 검색합니다.',
      '캐시와 로그 파일은 즉시 삭제됩니다. 잔여 파일과 손상된 항목은 휴지통으로 이동됩니다.'],
  ];
  for (const [os, subtitle, registryChip, lead, foot] of systems) {
    test(`${os} texts`, async () => {
      const sorvo = await startSorvo(makeHome(), { os });
      try {
        const page = await chrome.page({ width: 1280 });
        await page.goto(sorvo.url);
        await page.locator('#ver').filter({ hasText: /\d/ }).waitFor();
        const texts = await page.evaluate(() => ({
          os: document.documentElement.dataset.os || '',
          subtitle: document.querySelector('#subtitle').textContent,
          chip: !document.querySelector('#chipReg').hidden,
          lead: document.querySelector('#homeLead').innerText.split('\n'),
          foot: document.querySelector('#footText').textContent,
        }));
        assert.deepEqual(texts, { os: os === 'darwin' ? '' : os, subtitle, chip: registryChip,
          lead: [lead, '검사 중에는 파일을 변경하지 않습니다.'], foot });
        await page.context().close();
      } finally {
        sorvo.stop();
      }
    });
  }
});

describe('heartbeat', () => {
  test('a browser-mode page pings every 20 seconds and says goodbye when it goes', async () => {
    const sorvo = await startSorvo(makeHome());
    try {
      const page = await chrome.page();
      await page.clock.install();
      const calls = [];
      // The served state claims browser mode; everything else reaches the real server.
      await page.route('**/api/**', async (route) => {
        const path = new URL(route.request().url()).pathname;
        calls.push([route.request().method(), path, route.request().headers()['x-sorvo-token']]);
        if (path !== '/api/state') return route.continue();
        const res = await route.fetch();
        return route.fulfill({ response: res, json: { ...(await res.json()), heartbeat: true } });
      });
      await page.goto(sorvo.url);
      await page.locator('#ver').filter({ hasText: /\d/ }).waitFor();
      const pings = () => calls.filter(([, path]) => path === '/api/ping');
      await page.clock.runFor(19_000);
      assert.equal(pings().length, 0);
      await page.clock.runFor(1_500);
      await page.waitForTimeout(200);
      assert.deepEqual(pings(), [['POST', '/api/ping', sorvo.url.split('#')[1]]]);
      await page.clock.runFor(20_000);
      await page.waitForTimeout(200);
      assert.equal(pings().length, 2);
      // A page kept for going back is not gone; one that unloads for good says goodbye.
      const byes = () => calls.filter(([, path]) => path === '/api/bye');
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true })));
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false })));
      await page.waitForTimeout(300);
      assert.deepEqual(byes(), [['POST', '/api/bye', sorvo.url.split('#')[1]]]);
      await page.context().close();
    } finally {
      sorvo.stop();
    }
  });
});

describe('update notice', () => {
  let sorvo;
  before(async () => { sorvo = await startSorvo(makeHome()); });
  after(() => sorvo?.stop());

  // A page whose update answers come from `script`: install and quit answer
  // with the next status of their lists, /api/update with the next progress.
  async function updatePage(script) {
    const page = await chrome.page();
    await page.route('**/api/update**', (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path === '/api/update/install') {
        const status = script.install.shift();
        return status === 200 ? route.fulfill({ json: { ok: true, auto: script.auto } })
          : route.fulfill({ status, body: 'busy' });
      }
      const progress = script.progress.length > 1 ? script.progress.shift() : script.progress[0];
      return route.fulfill({ json: { update: { checked: true, available: true, latest: '9.0<b>', url: 'x', auto: script.auto },
        progress } });
    });
    await page.route('**/api/quit', (route) => {
      const status = script.quit.shift();
      return status === 200 ? route.fulfill({ json: { ok: true } }) : route.fulfill({ status, body: 'busy' });
    });
    await page.goto(sorvo.url);
    await page.locator('#dlgUpdate[open]').waitFor();
    return page;
  }
  const msg = (page) => page.locator('#upMsg').innerText();

  test('cannot be dismissed, refuses while busy, follows the download and reports its failure', async () => {
    const page = await updatePage({ auto: true, install: [409, 200], quit: [],
      progress: [{ stage: '' }, { stage: 'downloading', received: 50, total: 200 }, { stage: 'installing' },
        { stage: 'error', error: 'signature <mismatch>', received: 0, total: 0 }] });
    assert.match(await page.locator('#upLead').innerHTML(), /Sorvo <b>9\.0&lt;b&gt;<\/b> 버전이 출시되었습니다\. \(현재 버전 [\d.]+\)/);
    assert.match(await page.locator('#upHow').textContent(), /자동으로 설치하고/);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#dlgUpdate').evaluate((d) => d.open), true);
    await page.locator('#upInstall').click();
    await page.locator('#upBox.error').waitFor();
    assert.equal(await msg(page), '정리 중에는 설치할 수 없습니다. 정리가 끝난 후 다시 클릭하세요.');
    assert.equal(await page.locator('#upInstall').isEnabled(), true);
    // Each answer of the follow shows only 400 ms, so the messages are recorded as they change.
    await page.evaluate(() => {
      window.shown = [];
      new MutationObserver(() => window.shown.push(document.querySelector('#upMsg').innerText))
        .observe(document.querySelector('#upMsg'), { childList: true, subtree: true, characterData: true });
    });
    await page.locator('#upInstall').click();
    await page.locator('#upBox.error').waitFor();
    assert.equal(await msg(page), '자동 업데이트를 하지 못했습니다.\nsignature <mismatch>\n열린 페이지에서 새 버전을 내려받아 설치할 수도 있습니다.');
    const shown = [...new Set(await page.evaluate(() => window.shown))];
    assert.deepEqual(shown.slice(0, 3), ['준비 중...', '새 버전을 내려받는 중... 25%', '설치 준비 중...']);
    assert.equal(await page.locator('#upInstall').isHidden(), true);
    assert.equal(await page.locator('#upQuit').isEnabled(), true);
    await page.context().close();
  });

  test('quit is refused while busy, then leaves the quit notice', async () => {
    const page = await updatePage({ auto: false, install: [], quit: [409, 200], progress: [{ stage: '' }] });
    await page.locator('#upQuit').click();
    await page.locator('#upBox.error').waitFor();
    assert.equal(await msg(page), '정리 중에는 종료할 수 없습니다. 정리가 끝난 후 다시 클릭하세요.');
    await page.locator('#upQuit').click();
    await page.locator('#upTitle', { hasText: 'Sorvo 종료' }).waitFor();
    assert.equal(await page.locator('#upBody').innerText(),
      '새 버전을 설치하지 않아 Sorvo를 종료했습니다. 다시 실행하면 새 버전 설치를 안내합니다.');
    assert.equal(await page.locator('#upActions').isHidden(), true);
    await page.context().close();
  });
});

describe('permission banner, Full Disk Access and restart', () => {
  let sorvo;
  before(async () => { sorvo = await startSorvo(makeHome()); });
  after(() => sorvo?.stop());

  const item = (id, extra = {}) => ({ id, name: id, size: 4000, files: 1, checked: true, locked: false,
    running: false, admin: false, paths: [{ path: '/x/' + id, size: 4000 }], ...extra });
  const report = (fullDisk) => ({ id: 1, total: 4000, fullDisk, tookMs: 1, categories: [
    { id: 'app-cache', name: '앱 캐시', desc: '', icon: 'box', action: 'delete', size: 4000, denied: 0,
      items: [item('app-cache/1'), item('app-cache/2', { locked: true, size: 0 })] }] });

  // A page resumed on a waiting report, with the server's answers to opening
  // the settings and to restarting given as lists of statuses.
  async function resultPage(state, answers) {
    const page = await chrome.page();
    await page.route('**/api/**', (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path === '/api/state') {
        return route.fulfill({ json: { phase: 'ready', progress: { done: 0, total: 0, label: '' }, version: '1.0',
          rules: [], autoScan: false, sec: { running: false }, heartbeat: false, admin: false, ...state } });
      }
      const list = answers[path];
      if (!list) return route.continue();
      const status = list.shift();
      return status === 200 ? route.fulfill({ json: { ok: true } }) : route.fulfill({ status, body: 'no' });
    });
    await page.goto(sorvo.url);
    await page.locator('#scr-result').waitFor();
    return page;
  }
  const toast = async (page, text) => {
    await page.locator('#toast.on', { hasText: text }).waitFor();
  };

  test('macOS without full disk access explains the setting and restarts', async () => {
    const page = await resultPage({ os: 'darwin', canRestart: true, report: report(false) },
      { '/api/open': [200], '/api/restart': [409, 500] });
    assert.equal(await page.locator('#permTitle').textContent(), '전체 디스크 접근 권한 필요');
    assert.equal(await page.locator('#permText').innerHTML(),
      '휴지통, Safari 캐시, 삭제된 앱의 컨테이너를 검사하려면 <b>전체 디스크 접근 권한</b>이 필요합니다.');
    await page.locator('#permBtn').click();
    await page.locator('#dlgFda[open]').waitFor();
    assert.deepEqual(await page.locator('#fdaSteps li').allInnerTexts(), ['시스템 설정 열기를 클릭합니다.',
      '목록에서 Sorvo를 켭니다. 목록에 없으면 +를 클릭하여 응용 프로그램 폴더의 Sorvo를 추가합니다.',
      '다시 시작을 클릭합니다. Sorvo가 다시 열리고 검사가 시작됩니다.']);
    const primary = () => page.locator('#dlgFda .btn.primary').allInnerTexts();
    assert.deepEqual(await primary(), ['시스템 설정 열기']);
    await page.locator('#fdaOpen').click();
    await page.waitForFunction(() => document.querySelector('#fdaRestart').classList.contains('primary'));
    assert.deepEqual(await primary(), ['다시 시작']);
    await page.locator('#fdaRestart').click();
    await toast(page, '정리 중에는 다시 시작할 수 없습니다.');
    assert.equal(await page.locator('#fdaRestart').isEnabled(), true);
    await page.locator('#fdaRestart').click();
    await toast(page, '다시 시작할 수 없습니다. Sorvo를 종료한 후 다시 실행하세요.');
    await page.context().close();
  });

  test('without restart the dialog says to reopen Sorvo; full disk access hides the banner', async () => {
    let page = await resultPage({ os: 'darwin', canRestart: false, report: report(false) }, { '/api/open': [500] });
    await page.locator('#permBtn').click();
    assert.equal(await page.locator('#fdaSteps li').nth(2).innerText(), 'Sorvo를 종료한 후 다시 실행합니다.');
    assert.equal(await page.locator('#fdaRestart').isHidden(), true);
    await page.locator('#fdaOpen').click();
    await toast(page, '시스템 설정을 열 수 없습니다.');
    await page.context().close();
    page = await resultPage({ os: 'darwin', canRestart: true, report: report(true) }, {});
    assert.equal(await page.locator('#permBanner').isHidden(), true);
    await page.context().close();
  });

  test('Windows asks to restart as administrator, unless it already runs as one', async () => {
    let page = await resultPage({ os: 'windows', canRestart: true, report: report(true) }, { '/api/restart': [200] });
    assert.equal(await page.locator('#permTitle').textContent(), '관리자 권한 필요');
    assert.equal(await page.locator('#permBtn').textContent(), '관리자 권한으로 다시 시작');
    await page.locator('#permBtn').click();
    await toast(page, '관리자 권한으로 다시 시작합니다.');
    assert.equal(await page.locator('#dlgFda').evaluate((d) => d.open), false);
    await page.context().close();
    page = await resultPage({ os: 'windows', canRestart: true, admin: true, report: report(true) }, {});
    assert.equal(await page.locator('#permBanner').isHidden(), true);
    assert.equal(await page.locator('#subtitle').textContent(), 'Windows 정리 도구 · 관리자 권한');
    await page.context().close();
  });
});
