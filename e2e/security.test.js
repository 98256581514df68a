// The security-programs screen in a real browser against the real binary on
// a generated fake Mac home: the list as the report gives it, the
// confirmation, and following the background removal to its result.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

const mac = { os: 'darwin' };

function openPage(sorvo, opts) {
  return chrome.open(sorvo.url, { width: 1280, height: 900, ...opts });
}

async function openSec(page) {
  await page.locator('.tab[data-tab="sec"]').click();
  await page.locator('#scr-sec .sec-row').first().waitFor();
}

const banner = (page) => page.locator('#scr-sec [data-part="banner"]');
const bannerLines = (page) => banner(page).locator('p').allTextContents();
const rowNames = (page) => page.locator('#scr-sec .item-name').allTextContents();
const row = (page, name) => page.locator('#scr-sec .sec-row', { has: page.locator('.item-name', { hasText: name }) });
const tabsDisabled = (page) => page.locator('.tab:not([hidden])').evaluateAll((tabs) => tabs.map((t) => t.disabled));

// The programs the generated home plants, in the order of the report.
const PLANTED = [
  'TouchEn nxKey', 'Veraport', 'nProtect Online Security', 'AnySign4PC', 'CrossEX Service',
  '기타 보안 프로그램 파일 (드림시큐리티)', '기타 보안 프로그램 파일 (라온시큐어)', '기타 보안 프로그램 파일 (위즈베라)',
  '보안 프로그램 설치 파일 2개',
];

describe('security programs on a fake Mac home', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome(undefined, mac);
    sorvo = await startSorvo(home, mac);
    page = await openPage(sorvo);
  });
  after(() => sorvo?.stop());

  test('the first visit lists every program with its status, badge and note', async () => {
    await openSec(page);
    assert.deepEqual(await rowNames(page), PLANTED);
    const cases = [
      // name, detail, badge, note
      ['TouchEn nxKey', '라온시큐어 · 키보드 보안 · 드라이버만 남음', '드라이버',
        '드라이버는 안전을 위해 삭제하지 않습니다. 제조사 제거 프로그램을 사용하세요.'],
      ['Veraport', '위즈베라 · 보안 프로그램 설치 관리 · 설치됨 · 제조사 제거 프로그램 있음', '설치됨', ''],
      ['nProtect Online Security', '잉카인터넷 · 백신·키보드 보안 · 설치됨 · 제조사 제거 프로그램 있음', '설치됨',
        '시스템 확장이 포함되어 있어 제조사 제거 프로그램으로만 제거합니다.'],
      ['AnySign4PC', '한컴위드 · 공동인증서 (정부24 등) · 잔여 파일 1곳', '잔여 파일', ''],
      ['기타 보안 프로그램 파일 (라온시큐어)', '라온시큐어 · 목록에 없는 버전의 파일입니다. · 파일 2곳', '잔여 파일', ''],
      ['보안 프로그램 설치 파일 2개', '다운로드 폴더에 남은 설치 파일입니다. · 설치 파일 2개', '설치 파일', ''],
    ];
    for (const [name, detail, badge, note] of cases) {
      const r = row(page, name);
      assert.equal(await r.locator('.item-detail').textContent(), detail, name);
      assert.equal(await r.locator('.badge').textContent(), badge, name);
      assert.equal(await r.locator('.item-note').count() ? await r.locator('.item-note').textContent() : '', note, name);
    }
    assert.match(await row(page, 'Veraport').locator('.badge').getAttribute('class'), /\bwarn\b/);
    // Drivers only: listed, but with no box to tick; the tooltip names them.
    const drivers = row(page, 'TouchEn nxKey');
    assert.ok(await drivers.locator('input.check').isHidden());
    assert.ok(await drivers.locator('input.check').isDisabled());
    assert.equal(await drivers.locator('.item-detail').getAttribute('title'),
      `${home}/Library/Extensions/TKVHD.kext (삭제 안 함)\n${home}/Library/Extensions/TKUKMD.kext (삭제 안 함)`);
    assert.equal(await drivers.locator('.reveal').getAttribute('data-path'), `${home}/Library/Extensions/TKVHD.kext`);
    assert.equal(await row(page, 'AnySign4PC').locator('.item-detail').getAttribute('title'),
      `${home}/Applications/SoftForum/Uninstaller_AnySign4PC.app`);
    // Everything selectable is preselected; the bar counts it.
    assert.equal(await page.locator('#scr-sec input.check:checked').count(), 8);
    assert.equal(await page.locator('#bar-sec [data-part="barCount"]').textContent(), '8개 프로그램');
    assert.ok(await page.locator('#bar-sec [data-part="action"]').isEnabled());
    assert.ok(await banner(page).isHidden());
    assert.ok(await page.locator('#scr-sec [data-part="certs"]').isHidden());
    assert.equal(await page.locator('#scr-sec [data-part="foot"]').textContent(),
      '공동인증서(NPKI 폴더)는 삭제하지 않습니다. 설치된 프로그램은 제조사 제거 프로그램이 먼저 실행됩니다.');
    // The fake Mac has no application images: every icon falls back to the shield.
    await page.waitForFunction(() => !document.querySelector('#scr-sec img.app-img'));
    assert.equal(await page.locator('#scr-sec .app-img.generic').count(), PLANTED.length);
    await page.screenshot({ path: join(shots, 'ko-sec-1280-light.png'), fullPage: true });
    assert.deepEqual(page.problems.filter((p) => !/status of 404/.test(p)), []);
  });

  test('the confirmation splits the makers\' uninstallers from the files that go to the Trash', async () => {
    await row(page, '보안 프로그램 설치 파일 2개').locator('input.check').uncheck();
    assert.equal(await page.locator('#bar-sec [data-part="barCount"]').textContent(), '7개 프로그램');
    await page.locator('#bar-sec [data-part="action"]').click();
    await page.locator('#dlgConfirm').waitFor();
    assert.equal(await page.locator('#cfTitle').textContent(), '선택한 보안 프로그램을 제거하시겠습니까?');
    const bold = await page.locator('#cfRows b').allTextContents();
    const text = await page.locator('#cfRows p').allTextContents();
    assert.equal(bold.length, 2);
    assert.equal(bold[0], '제조사 제거 프로그램 실행 · 3개');
    assert.equal(text[0], 'Veraport, nProtect Online Security, CrossEX Service. 제거 창이 순서대로 표시됩니다. 각 창에서 제거를 완료하세요.');
    assert.match(bold[1], /^잔여 파일 휴지통으로 이동 · \d+\sKB$/);
    assert.equal(text[1], 'AnySign4PC, 기타 보안 프로그램 파일 (드림시큐리티), 기타 보안 프로그램 파일 (라온시큐어), '
      + '기타 보안 프로그램 파일 (위즈베라). 제거 프로그램이 남긴 파일도 함께 이동됩니다.');
    assert.equal(await page.locator('#cfNote').textContent(), '관리자 암호 창이 표시되면 입력하세요. 공동인증서는 삭제되지 않습니다.');
    assert.equal(await page.locator('#cfOk').textContent(), '제거');
  });

  test('the removal is followed step by step, with the list and the tabs locked, to its result', async () => {
    await watchTitles(page);
    await page.locator('#cfOk').click();
    await page.locator('#scr-sec .banner-title', { hasText: '제거 중' }).waitFor();
    assert.ok(await page.locator('#scr-sec [data-part="bannerIcon"] .spinning').isVisible());
    assert.ok((await tabsDisabled(page)).every(Boolean));
    assert.ok(await page.locator('#brand').isDisabled());
    assert.ok(await page.locator('#scr-sec [data-part="list"]').evaluate((l) => l.inert && l.classList.contains('dim')));
    assert.ok(await page.locator('#bar-sec [data-part="action"]').isDisabled());
    assert.equal(await banner(page).locator('.banner-text').textContent(),
      '제조사 제거 창이 표시되었습니다. 창의 안내에 따라 제거를 완료하세요. 창이 보이지 않으면 Dock을 확인하세요.');
    await page.screenshot({ path: join(shots, 'ko-sec-following.png'), fullPage: true });
    await page.locator('#scr-sec .banner-title', { hasText: '보안 프로그램을 제거했습니다' }).waitFor({ timeout: 15_000 });
    const titles = await page.evaluate(() => window.titles);
    // Each uninstaller runs for a second, so a poll every 600 ms sees every
    // step unless the machine is very slow: what is seen comes in order.
    const expected = ['Veraport 제거 중 (1/3)', 'nProtect Online Security 제거 중 (2/3)', 'CrossEX Service 제거 중 (3/3)'];
    const steps = titles.filter((t) => /제거 중 \(/.test(t));
    assert.ok(steps.length > 0, titles.join(' | '));
    assert.deepEqual(steps, expected.filter((t) => steps.includes(t)), titles.join(' | '));
    const lines = await bannerLines(page);
    assert.match(lines[0], /^6개 보안 프로그램을 제거했습니다 \(\d+(\.\d)?\sMB\)\.$/);
    assert.equal(lines[1], 'Veraport, AnySign4PC, CrossEX Service, 기타 보안 프로그램 파일 (드림시큐리티), '
      + '기타 보안 프로그램 파일 (라온시큐어), 기타 보안 프로그램 파일 (위즈베라)');
    assert.equal(lines[2], '제거하지 못한 항목: nProtect Online Security (제조사 제거 프로그램에서 제거하지 않음)');
    assert.equal(lines[3], 'Mac을 다시 시작하면 제거가 완료됩니다.');
    assert.equal(await banner(page).locator('p:nth-child(4) b').count(), 1);
    // Unlocked again, over a fresh scan of what is left.
    await page.locator('#scr-sec .sec-row').first().waitFor();
    assert.ok((await tabsDisabled(page)).every((d) => !d));
    assert.ok(await page.locator('#scr-sec [data-part="list"]').evaluate((l) => !l.inert && !l.classList.contains('dim')));
    assert.deepEqual(await rowNames(page), ['TouchEn nxKey', 'nProtect Online Security', '보안 프로그램 설치 파일 2개']);
    // The maker's folder that held only AnySign4PC's uninstaller goes whole.
    const trash = readdirSync(join(home, '.Trash'));
    for (const name of ['Veraport', 'Veraport.plugin', 'CrossEX', 'SoftForum']) assert.ok(trash.includes(name), trash.join());
    assert.ok(existsSync(join(home, 'Library/Preferences/NPKI/yessign/USER/cn=Hong Gildong/signPri.key')));
    assert.ok(existsSync(join(home, 'Downloads/veraport-mac-universal.dmg')));
    await page.screenshot({ path: join(shots, 'ko-sec-result.png'), fullPage: true });
  });

  test('a removal against an old report scans again and says so, removing nothing', async () => {
    // Another scan replaces the report the page shows.
    assert.equal((await sorvo.api('POST', '/api/security', {})).status, 200);
    await page.locator('#bar-sec [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-sec .banner-title', { hasText: '검사 결과가 변경되었습니다.' }).waitFor();
    assert.equal(await banner(page).locator('.banner-text').textContent(), '다시 검사했습니다.');
    await page.locator('#scr-sec .sec-row').first().waitFor();
    assert.ok(existsSync(join(home, 'Applications/nProtect')));
    assert.ok((await tabsDisabled(page)).every((d) => !d));
  });
});

// Records each new banner title of the security screen in window.titles.
function watchTitles(page) {
  return page.evaluate(() => {
    window.titles = [];
    const text = document.querySelector('#scr-sec [data-part="bannerText"]');
    new MutationObserver(() => {
      const title = text.querySelector('.banner-title')?.textContent;
      if (title && window.titles.at(-1) !== title) window.titles.push(title);
    }).observe(text, { childList: true, subtree: true, characterData: true });
  });
}

// Starts a removal of every selectable program over the API, as another
// page would.
async function startRemoval(sorvo) {
  const report = JSON.parse((await sorvo.api('POST', '/api/security', {})).body);
  const ids = report.programs.filter((p) => p.selectable).map((p) => p.id);
  assert.equal((await sorvo.api('POST', '/api/security/remove', { report: report.id, ids })).status, 200);
}

describe('a page opened while a removal runs', () => {
  let sorvo;
  before(async () => {
    // Three more makers' uninstallers, each of which the fake Mac runs for a
    // second, so that the removal outlasts the failed polls.
    const home = makeHome((h) => {
      for (const app of ['Delfino/DelfinoUninstaller.app', 'raonk/uninstall.app', 'MagicLine4NX/Uninstaller.app']) {
        mkdirSync(join(h, 'Applications', app, 'Contents'), { recursive: true });
      }
    }, mac);
    sorvo = await startSorvo(home, mac);
  });
  after(() => sorvo?.stop());

  test('starts on the security screen following it, and waits longer after a failed poll', async () => {
    const page = await chrome.page({ width: 1280, height: 900 });
    // The first request is the page's start-up; two polls after it fail.
    const polls = [];
    await page.route('**/api/state', (route) => {
      polls.push({ at: Date.now(), failed: polls.length === 1 || polls.length === 2 });
      return polls.at(-1).failed ? route.abort() : route.continue();
    });
    await startRemoval(sorvo);
    await page.goto(sorvo.url);
    await page.locator('#scr-sec .banner-title', { hasText: '제거 중' }).waitFor();
    assert.ok(await page.locator('#scr-sec').isVisible());
    assert.equal(await page.locator('.tab[data-tab="sec"]').getAttribute('aria-current'), 'page');
    assert.ok((await tabsDisabled(page)).every(Boolean));
    assert.ok(await page.locator('#scr-sec [data-part="bannerIcon"] .spinning').isVisible());
    await page.locator('#scr-sec .banner-title', { hasText: '보안 프로그램을 제거했습니다' }).waitFor({ timeout: 15_000 });
    assert.ok((await tabsDisabled(page)).every((d) => !d));
    await page.locator('#scr-sec .sec-row').first().waitFor();
    // Polls follow each other at 600 ms, and at 1,500 ms after a failure.
    for (let i = 2; i < polls.length; i++) {
      const gap = polls[i].at - polls[i - 1].at;
      assert.ok(gap >= (polls[i - 1].failed ? 1400 : 550), `poll ${i} came ${gap} ms after the one before`);
    }
    assert.ok(polls.length > 4);
    await page.context().close();
  });
});

// Answers /api/state with the security job of each given state in turn, one
// per request, and the last one from then on.
async function scriptState(page, jobs) {
  let i = 0;
  await page.route('**/api/state', async (route) => {
    const state = await (await route.fetch()).json();
    state.sec = jobs[Math.min(i++, jobs.length - 1)];
    await route.fulfill({ json: state });
  });
}

const running = (phase, step, total, label) => ({ running: true, report: 1, progress: { phase, step, total, label } });
const result = (res) => ({ running: false, report: 1, progress: { phase: 'done', step: 1, total: 1, label: '완료' },
  result: { removed: [], uninstalled: [], failed: [], bytes: 0, reboot: false, ...res } });

describe('the security screen against scripted answers', () => {
  let sorvo, page;
  before(async () => {
    sorvo = await startSorvo(makeHome(undefined, mac), mac);
    page = await openPage(sorvo);
    await openSec(page);
    await page.route('**/api/security/remove', (route) => route.fulfill({ json: { ok: true } }));
  });
  after(() => sorvo?.stop());

  async function remove(jobs) {
    await scriptState(page, jobs);
    await watchTitles(page);
    await page.locator('#bar-sec [data-part="action"]').click();
    await page.locator('#cfOk').click();
    // Every scripted state lasts a poll, so the locked tabs are seen.
    await page.waitForFunction(() => document.querySelector('.tab').disabled);
    await page.waitForFunction(() => !document.querySelector('.tab').disabled);
    await page.locator('#scr-sec .sec-row').first().waitFor();
    await page.unroute('**/api/state');
    return page.evaluate(() => window.titles);
  }

  test('before the first step only the job\'s label shows; the step counter only with more than one step; the clean-up has its own line', async () => {
    const titles = await remove([
      running('uninstall', 0, 0, '준비 중'),
      running('uninstall', 0, 1, 'Veraport'),
      running('uninstall', 0, 4, 'Veraport'),
      running('uninstall', 2, 4, 'CrossEX Service'),
      running('clean', 3, 4, '잔여 파일'),
      result({ removed: ['Veraport'], bytes: 0 }),
    ]);
    assert.deepEqual(titles, ['준비 중', 'Veraport 제거 중', 'Veraport 제거 중 (1/3)', 'CrossEX Service 제거 중 (3/3)',
      '잔여 파일 정리 중...', '1개 보안 프로그램을 제거했습니다.']);
    assert.deepEqual(await bannerLines(page), ['1개 보안 프로그램을 제거했습니다.', 'Veraport']);
  });

  const endings = [
    ['a cancelled Finder call shows only that, without the failures',
      { reason: 'cancelled', failed: [{ name: 'Veraport', reason: '취소됨' }] }, ['취소되었습니다.', '삭제한 파일이 없습니다.']],
    ['no Finder control says where to allow it',
      { reason: 'automation', failed: [{ name: 'Veraport', reason: 'Finder 제어 권한 없음' }], reboot: true },
      ['Finder 제어 권한이 없습니다.', '시스템 설정 > 개인정보 보호 및 보안 > 자동화에서 Sorvo의 Finder 항목을 켠 후 다시 시도하세요.',
        'Mac을 다시 시작하면 제거가 완료됩니다.']],
    ['failures with nothing removed', { failed: [{ name: 'AnySign4PC', reason: '삭제 실패' }] },
      ['제거하지 못한 항목: AnySign4PC (삭제 실패)']],
    ['a result that says nothing', {}, ['제거를 완료했습니다.']],
  ];
  for (const [name, res, lines] of endings) {
    test(`the end: ${name}`, async () => {
      await remove([running('clean', 0, 1, '잔여 파일'), result(res)]);
      assert.deepEqual(await bannerLines(page), lines);
    });
  }

  test('the end without a result', async () => {
    await remove([running('clean', 0, 1, '잔여 파일'), { running: false, report: 1, progress: {} }]);
    assert.deepEqual(await bannerLines(page), ['제거를 완료했습니다.']);
  });

  test('a scan refused as busy and a scan that fails toast their own texts', async () => {
    for (const [status, text] of [[409, '다른 작업이 진행 중입니다.'], [500, '보안 프로그램을 검사할 수 없습니다.']]) {
      await page.route('**/api/security', (route) => route.fulfill({ status, body: 'no' }));
      await page.locator('#scr-sec [data-part="rescan"]').click();
      await page.locator('#toast.on', { hasText: text }).waitFor();
      assert.ok(await page.locator('#scr-sec [data-part="loading"]').isHidden());
      await page.unroute('**/api/security');
    }
  });

  test('a removal that fails toasts and keeps the list', async () => {
    await page.locator('#scr-sec [data-part="rescan"]').click();
    await page.locator('#scr-sec .sec-row').first().waitFor();
    await page.route('**/api/security/remove', (route) => route.fulfill({ status: 500, body: 'no' }));
    await page.locator('#bar-sec [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#toast.on', { hasText: '보안 프로그램을 제거할 수 없습니다.' }).waitFor();
    assert.equal(await page.locator('#scr-sec .sec-row').count(), PLANTED.length);
    assert.ok((await tabsDisabled(page)).every((d) => !d));
    assert.ok(await page.locator('#bar-sec [data-part="action"]').isEnabled());
  });
});

// The certificates that fake systems never list, and the answer of a scan
// without Full Disk Access, put into the real report.
const CERTS = [
  { name: 'ASTxRoot', issuer: 'ASTxRoot', vendor: '안랩', keychain: 'system', sha1: 'A1'.repeat(20), expires: 1893456000 },
  { name: '127.0.0.1', issuer: 'Veraport-CA', vendor: '위즈베라', keychain: 'login', sha1: 'B2'.repeat(20), expires: 0 },
];

async function patchReport(page, patch) {
  await page.route('**/api/security', async (route) => {
    const report = await (await route.fetch()).json();
    await route.fulfill({ json: { ...report, ...patch(report) } });
  });
}

describe('certificates and banners of the security screen', () => {
  let sorvo, page;
  before(async () => {
    sorvo = await startSorvo(makeHome(undefined, mac), mac);
    page = await openPage(sorvo);
    await patchReport(page, () => ({ certs: CERTS, fullDisk: false }));
    await openSec(page);
  });
  after(() => sorvo?.stop());

  test('lists the certificates with their store and expiry; the keychain button asks for Keychain Access', async () => {
    const certs = page.locator('#scr-sec [data-part="certs"]');
    assert.ok(await certs.isVisible());
    assert.equal(await certs.locator('.certs-title').textContent(), '보안 프로그램이 추가한 루트 인증서');
    const rows = certs.locator('.cert');
    assert.deepEqual(await rows.locator('.item-name').allTextContents(), ['ASTxRoot', '127.0.0.1']);
    assert.deepEqual(await rows.locator('.item-detail').allTextContents(), ['안랩', '위즈베라 · 발급자: Veraport-CA']);
    assert.equal(await rows.first().locator('.item-detail').getAttribute('title'), 'SHA-1 ' + 'A1'.repeat(20));
    assert.match(await rows.first().locator('.cert-store').textContent(), /^시스템 키체인만료 2030년 1월 1일$/);
    assert.equal(await rows.last().locator('.cert-store').textContent(), '로그인 키체인');
    // The button asks the server for Keychain Access; this Linux host has no
    // such thing to open, so the answer is the failure notice.
    const asked = page.waitForRequest('**/api/open');
    await certs.locator('[data-part="keychain"]').click();
    assert.deepEqual((await asked).postDataJSON(), { what: 'keychain' });
    await page.locator('#toast.on', { hasText: '키체인 접근을 열 수 없습니다.' }).waitFor();
  });

  test('without Full Disk Access the banner says Downloads was not searched', async () => {
    assert.deepEqual(await bannerLines(page), ['다운로드 폴더는 검사하지 않았습니다.',
      '보안 프로그램 설치 파일까지 찾으려면 [정리] 메뉴의 안내에 따라 전체 디스크 접근 권한을 허용하세요.']);
    await page.screenshot({ path: join(shots, 'ko-sec-certs.png'), fullPage: true });
  });

  test('the certificates are hidden while a scan runs', async () => {
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/api/security', async (route) => { await held; await route.fallback(); });
    await page.locator('#scr-sec [data-part="rescan"]').click();
    await page.locator('#scr-sec [data-part="loading"]').waitFor();
    assert.ok(await page.locator('#scr-sec [data-part="certs"]').isHidden());
    assert.ok(await page.locator('#bar-sec').isHidden());
    release();
    await page.locator('#scr-sec .cert').first().waitFor();
  });
});

describe('the security screen on the simulated Windows', () => {
  let sorvo;
  before(async () => { sorvo = await startSorvo(makeHome(undefined, { os: 'windows' }), { os: 'windows' }); });
  after(() => sorvo?.stop());

  test('draws the shield without asking for images and says the Windows texts', async () => {
    const page = await openPage(sorvo);
    const program = { id: 'sec/0', key: 'astx', name: 'AhnLab Safe Transaction', vendor: '안랩', desc: '개인 방화벽',
      kind: 'program', installed: true, uninstaller: 'C:/Program Files/AhnLab/Safe Transaction/uninst.exe',
      paths: [{ path: 'C:/Program Files/AhnLab/Safe Transaction', size: 4096 }], locked: [], size: 4096, files: 1,
      running: true, checked: true, selectable: true, hasIcon: true };
    await patchReport(page, () => ({ programs: [program], certs: CERTS.slice(0, 1), total: 4096 }));
    let icons = 0;
    page.on('request', (r) => { if (r.url().includes('/appicon')) icons++; });
    await openSec(page);
    assert.equal(await page.locator('#scr-sec .app-img.generic').count(), 1);
    assert.equal(icons, 0);
    assert.equal(await page.locator('#scr-sec .badge').textContent(), '실행 중');
    assert.equal(await page.locator('#scr-sec [data-part="keychain"]').textContent(), '인증서 관리자 열기');
    assert.match(await page.locator('#scr-sec [data-part="certsLead"]').textContent(), /인증서 관리자의 \[신뢰할 수 있는 루트 인증 기관\]/);
    assert.equal(await page.locator('#scr-sec [data-part="foot"]').textContent(),
      '공동인증서(NPKI 폴더)와 안랩 V3는 삭제하지 않습니다. 설치된 프로그램은 제조사 제거 프로그램이 먼저 실행됩니다.');
    await page.locator('#bar-sec [data-part="action"]').click();
    const note = page.locator('#cfRows .crow.note');
    assert.equal(await note.locator('b').textContent(), '실행 중인 프로그램 포함');
    assert.equal(await note.locator('p').textContent(), '제거 후 컴퓨터를 다시 시작하세요.');
    assert.equal(await page.locator('#cfNote').textContent(),
      '사용자 계정 컨트롤 창이 표시되면 [예]를 클릭하세요. 공동인증서는 삭제되지 않습니다.');
    await page.locator('#dlgConfirm [data-close="cancel"]').click();
    await page.context().close();
  });

  test('the administrator banner offers a restart; the Downloads banner replaces it', async () => {
    const cases = [
      [{ fullDisk: true }, ['관리자 권한으로 실행하면 제거 후 남은 파일까지 정리합니다.',
        'Program Files, ProgramData의 파일은 관리자 권한이 필요합니다. 관리자 권한으로 다시 시작']],
      [{ fullDisk: false }, ['다운로드 폴더는 검사하지 않았습니다.',
        '보안 프로그램 설치 파일까지 찾으려면 [정리] 메뉴의 안내에 따라 전체 디스크 접근 권한을 허용하세요.']],
    ];
    for (const [patch, lines] of cases) {
      const page = await chrome.page({ width: 1280, height: 900 });
      await page.route('**/api/state', async (route) => {
        await route.fulfill({ json: { ...(await (await route.fetch()).json()), canRestart: true } });
      });
      await page.goto(sorvo.url);
      await page.locator('#scr-home').waitFor();
      await patchReport(page, () => ({ needAdmin: true, admin: false, ...patch }));
      await page.locator('.tab[data-tab="sec"]').click();
      await page.locator('#scr-sec [data-part="loading"]').waitFor({ state: 'hidden' });
      assert.deepEqual(await bannerLines(page), lines);
      assert.equal(await banner(page).locator('[data-restart]').count(), patch.fullDisk ? 1 : 0);
      await page.context().close();
    }
  });
});

describe('where the security tab is hidden', () => {
  for (const [what, opts] of [['Linux', { os: 'linux' }], ['English', { ...mac, lang: 'en' }]]) {
    test(what, async () => {
      const sorvo = await startSorvo(makeHome(undefined, { os: opts.os }), opts);
      try {
        const page = await openPage(sorvo);
        assert.ok(await page.locator('.tab[data-tab="sec"]').isHidden());
        assert.ok(await page.locator('.tab[data-tab="large"]').isVisible());
        await page.context().close();
      } finally {
        sorvo.stop();
      }
    });
  }
});

describe('the security screen narrow and wide, light and dark', () => {
  let sorvo;
  before(async () => { sorvo = await startSorvo(makeHome(undefined, mac), mac); });
  after(() => sorvo?.stop());

  for (const width of [360, 1280]) {
    for (const dark of [false, true]) {
      test(`${width} px ${dark ? 'dark' : 'light'}: no sideways scrolling`, async () => {
        const page = await openPage(sorvo, { width, height: 800, dark });
        await patchReport(page, () => ({ certs: CERTS }));
        await openSec(page);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${overflow}px wider than the window`);
        await page.screenshot({ path: join(shots, `ko-sec-${width}-${dark ? 'dark' : 'light'}.png`), fullPage: true });
        assert.deepEqual(page.problems.filter((p) => !/status of 404/.test(p)), []);
        await page.context().close();
      });
    }
  }
});
