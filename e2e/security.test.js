// The security-programs screen in a real browser against the real binary on
// a generated fake Mac home: the list as the report gives it, the
// confirmation, and following the background removal to its result.

import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { fakeOpener, makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

const mac = { os: 'darwin' };

async function openPage(sorvo, opts) {
  const page = await chrome.page({ width: 1280, height: 900, ...opts });
  await page.goto(sorvo.url);
  await page.locator('#scr-home').waitFor();
  return page;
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
    await page.waitForFunction(() => !document.querySelector('#scr-sec img.sec-ic'));
    assert.equal(await page.locator('#scr-sec span.sec-ic').count(), PLANTED.length);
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
    const steps = titles.filter((t) => /제거 중 \(/.test(t));
    assert.deepEqual(steps, ['Veraport 제거 중 (1/3)', 'nProtect Online Security 제거 중 (2/3)', 'CrossEX Service 제거 중 (3/3)']);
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
