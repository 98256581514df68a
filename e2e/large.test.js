// The large-file screen as a person uses it, in a real browser against the
// real binary on a generated fake Linux home.

import assert from 'node:assert/strict';
import { appendFileSync, existsSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { fakeOpener, hangul, makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

async function openLarge(page) {
  await page.locator('.tab[data-tab="large"]').click();
  await page.locator('#scr-large .cat').first().waitFor();
}

const rowNames = (page) => page.locator('#scr-large .item-name').allTextContents();
const banner = (page) => page.locator('#scr-large [data-part="banner"]');

describe('large files in Korean', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome();
    sorvo = await startSorvo(home);
    page = await chrome.open(sorvo.url, { width: 1280, height: 900 });
  });
  after(() => sorvo?.stop());

  test('the first visit scans and lists each group with its files', async () => {
    await openLarge(page);
    assert.deepEqual(await page.locator('#scr-large .cat-name').allTextContents(), ['오래된 설치 파일', '큰 파일']);
    assert.deepEqual(await rowNames(page), ['Zoom-5.17.AppImage', 'code_1.85.1_amd64.deb', 'VirtualBox-7.0.rpm',
      'holiday-2025-4k.mkv']);
    const detail = await page.locator('#scr-large .item-detail').last();
    assert.match(await detail.textContent(), /^~\/Videos · 수정한 날짜: /);
    assert.equal(await detail.getAttribute('title'), join(home, 'Videos/holiday-2025-4k.mkv'));
    assert.match(await page.locator('#scr-large [data-part="foot"]').textContent(), /^검사한 폴더: ~\/Downloads, ~\/Desktop/);
    assert.match(await page.locator('#scr-large [data-part="total"]').textContent(), /MB/);
    assert.equal(await page.locator('#bar-large [data-part="barCount"]').textContent(), '선택한 파일 없음');
    assert.ok(await page.locator('#bar-large [data-part="action"]').isDisabled());
    assert.ok(await banner(page).isHidden());
    await page.screenshot({ path: join(shots, 'ko-large-1280-light.png'), fullPage: true });
  });

  test('the group box selects all, then says some', async () => {
    const card = page.locator('#scr-large .cat[data-group="installer"]');
    await card.locator('.cat-all').check();
    assert.equal(await card.locator('.sel').textContent(), '전체 선택');
    assert.equal(await page.locator('#bar-large [data-part="barCount"]').textContent(), '3개 파일');
    await card.locator('input[data-id]').first().uncheck();
    assert.ok(await card.locator('.cat-all').evaluate((b) => b.indeterminate && !b.checked));
    assert.match(await card.locator('.sel').textContent(), / 선택$/);
    assert.equal(await page.locator('#bar-large [data-part="barCount"]').textContent(), '2개 파일');
  });

  test('the confirmation names the files; a changed file stays with its reason', async () => {
    await page.locator('#scr-large .cat[data-group="large"] .cat-all').check();
    appendFileSync(join(home, 'Downloads/VirtualBox-7.0.rpm'), 'changed');
    await page.locator('#bar-large [data-part="action"]').click();
    const dlg = page.locator('#dlgConfirm');
    await dlg.waitFor();
    assert.equal(await page.locator('#cfTitle').textContent(), '선택한 파일을 휴지통으로 이동하시겠습니까?');
    assert.equal(await page.locator('#cfRows p').textContent(),
      'code_1.85.1_amd64.deb, VirtualBox-7.0.rpm, holiday-2025-4k.mkv');
    assert.match(await page.locator('#cfRows b').textContent(), /^휴지통으로 이동 · /);
    await page.locator('#cfOk').click();
    await banner(page).waitFor();
    const lines = await banner(page).locator('p').allTextContents();
    assert.match(lines[0], /^2개 파일을 휴지통으로 이동했습니다 \(.+\)\.$/);
    assert.equal(lines[1], '이동하지 못한 파일: VirtualBox-7.0.rpm (검사 후 변경됨)');
    // The screen scanned again: what went is no longer listed, and the
    // changed installer is new now.
    await page.locator('#scr-large .cat').first().waitFor();
    assert.deepEqual(await rowNames(page), ['Zoom-5.17.AppImage']);
    assert.ok(existsSync(join(home, '.local/share/Trash/files/holiday-2025-4k.mkv')));
    assert.ok(existsSync(join(home, '.local/share/Trash/info/code_1.85.1_amd64.deb.trashinfo')));
    assert.ok(existsSync(join(home, 'Downloads/VirtualBox-7.0.rpm')));
    await page.screenshot({ path: join(shots, 'ko-large-result.png'), fullPage: true });
  });

  test('a removal against an old report scans again and says so', async () => {
    await page.locator('#scr-large input[data-id]').first().check();
    // Another scan replaces the report the page shows.
    assert.equal((await sorvo.api('POST', '/api/large', {})).status, 200);
    await page.locator('#bar-large [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-large .banner-title', { hasText: '검사 결과가 변경되었습니다.' }).waitFor();
    assert.equal(await banner(page).locator('.banner-text').textContent(), '다시 검사했습니다.');
    await page.locator('#scr-large .cat').first().waitFor();
    assert.equal(await page.locator('#bar-large [data-part="barCount"]').textContent(), '선택한 파일 없음');
    assert.ok(existsSync(join(home, 'Downloads/Zoom-5.17.AppImage')));
    assert.deepEqual(page.problems.filter((p) => !/status of 409/.test(p)), []);
  });

  test('leaving and coming back shows the kept report', async () => {
    await page.locator('.tab[data-tab="clean"]').click();
    await page.locator('#scr-home').waitFor();
    assert.ok(await page.locator('#bar-large').isHidden());
    let scans = 0;
    page.on('request', (r) => { if (r.url().endsWith('/api/large')) scans++; });
    await page.locator('.tab[data-tab="large"]').click();
    await page.locator('#scr-large .cat').first().waitFor();
    assert.ok(await page.locator('#bar-large').isVisible());
    assert.equal(scans, 0);
  });
});

describe('reveal buttons', () => {
  test('open the file\'s folder, and say when the file is gone or nothing could be opened', async () => {
    const opener = fakeOpener();
    const home = makeHome();
    const sorvo = await startSorvo(home, { path: opener.path });
    const page = await chrome.open(sorvo.url);
    try {
      await openLarge(page);
      const reveal = page.locator('#scr-large .reveal').first();
      assert.equal(await reveal.getAttribute('aria-label'), '파일 관리자에서 보기');
      const file = await reveal.getAttribute('data-path');
      await reveal.click();
      for (let i = 0; i < 50 && opener.calls().length === 0; i++) await new Promise((r) => setTimeout(r, 40));
      assert.deepEqual(opener.calls(), [dirname(file)]);
      assert.equal(await page.locator('#toast.on').count(), 0);
      rmSync(file);
      await reveal.click();
      await page.locator('#toast.on', { hasText: '파일이 존재하지 않습니다.' }).waitFor();
      await page.route('**/api/reveal', (route) => route.fulfill({ status: 500, body: 'no' }));
      await reveal.click();
      await page.locator('#toast.on', { hasText: '파일 관리자에서 열 수 없습니다.' }).waitFor();
      assert.equal(opener.calls().length, 1);
    } finally {
      await page.context().close();
      sorvo.stop();
      opener.remove();
    }
  });
});

describe('large files: many installers, and the scan and the removal failing', () => {
  let sorvo, page;
  before(async () => {
    const home = makeHome((h) => {
      const old = new Date(Date.now() - 90 * 86_400_000);
      for (let i = 0; i < 305; i++) {
        const file = join(h, 'Downloads', `setup-${String(i).padStart(3, '0')}.pkg`);
        writeFileSync(file, 'x'.repeat(10_000 + i));
        utimesSync(file, old, old);
      }
    });
    sorvo = await startSorvo(home);
    page = await chrome.open(sorvo.url, { width: 1280, height: 900 });
  });
  after(() => sorvo?.stop());

  test('a failed scan toasts and leaves the loading line', async () => {
    await page.route('**/api/large', (route) => route.fulfill({ status: 500, body: 'no' }));
    await page.locator('.tab[data-tab="large"]').click();
    await page.locator('#toast.on', { hasText: '파일을 검사할 수 없습니다.' }).waitFor();
    assert.ok(await page.locator('#scr-large [data-part="loading"]').isHidden());
    assert.ok(await page.locator('#bar-large').isHidden());
    await page.unroute('**/api/large');
  });

  test('a group of more than 300 lists 300 and counts the rest; the confirmation names five', async () => {
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/api/large', async (route) => { await held; await route.continue(); });
    await page.locator('#scr-large [data-part="rescan"]').click();
    // While the scan runs: the loading line, no list, no bar.
    await page.locator('#scr-large [data-part="loading"]').waitFor();
    assert.equal(await page.locator('#scr-large .cat').count(), 0);
    assert.ok(await page.locator('#bar-large').isHidden());
    release();
    await page.locator('#scr-large .cat').first().waitFor();
    await page.unroute('**/api/large');
    const card = page.locator('#scr-large .cat[data-group="installer"]');
    assert.equal(await card.locator('.item').count(), 300);
    assert.equal(await card.locator('.more').textContent(), '외 8개 항목');
    await card.locator('.cat-all').check();
    assert.equal(await page.locator('#bar-large [data-part="barCount"]').textContent(), '300개 파일');
    await page.locator('#bar-large [data-part="action"]').click();
    assert.equal(await page.locator('#cfRows p').textContent(),
      'Zoom-5.17.AppImage, code_1.85.1_amd64.deb, VirtualBox-7.0.rpm, setup-000.pkg, setup-001.pkg 외 295개');
    await page.locator('#dlgConfirm [data-close="cancel"]').click();
  });

  test('a removal that fails otherwise toasts and keeps the list', async () => {
    await page.route('**/api/large/remove', (route) => route.fulfill({ status: 500, body: 'no' }));
    await page.locator('#bar-large [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#toast.on', { hasText: '파일을 이동할 수 없습니다.' }).waitFor();
    assert.ok(await banner(page).isHidden());
    assert.equal(await page.locator('#scr-large .item').count(), 301);
    assert.ok(await page.locator('#bar-large [data-part="action"]').isEnabled());
    await page.unroute('**/api/large/remove');
  });
});

describe('large files in English, narrow and wide, light and dark', () => {
  let sorvo;
  before(async () => { sorvo = await startSorvo(makeHome(), { lang: 'en' }); });
  after(() => sorvo?.stop());

  for (const width of [360, 1280]) {
    for (const dark of [false, true]) {
      test(`${width} px ${dark ? 'dark' : 'light'}: translated and no sideways scrolling`, async () => {
        const page = await chrome.open(sorvo.url, { width, height: 800, dark });
        await openLarge(page);
        await page.locator('#scr-large .cat[data-group="large"] .cat-all').check();
        const text = await page.locator('#scr-large').innerText() + await page.locator('#bar-large').innerText();
        const korean = text.split('\n').filter((line) => hangul.test(line));
        assert.deepEqual(korean, []);
        assert.match(text, /Old Installers/);
        assert.match(text, /Files: 1/);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${overflow}px wider than the window`);
        await page.screenshot({ path: join(shots, `en-large-${width}-${dark ? 'dark' : 'light'}.png`), fullPage: true });
        assert.deepEqual(page.problems, []);
        await page.context().close();
      });
    }
  }
});
