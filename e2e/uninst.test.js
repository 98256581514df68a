// The uninstaller screen as a person uses it, in a real browser against the
// real binary on a generated fake macOS home and a simulated Windows.

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { hangul, makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

const banner = (page) => page.locator('#scr-uninst [data-part="banner"]');
const row = (page, name) => page.locator('#scr-uninst .item', { has: page.locator('.item-name', { hasText: name }) });
// Icons of a fake home cannot be converted here, so each row's image
// request fails and is replaced; the page reports nothing else.
const problems = (page) => page.problems.filter((p) => !/status of 404/.test(p));

describe('the uninstaller on a fake macOS home', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome(null, { os: 'mac' });
    sorvo = await startSorvo(home, { os: 'darwin' });
    page = await chrome.open(sorvo.url, { width: 1280, height: 900 });
  });
  after(() => sorvo?.stop());

  test('the first visit lists the installed apps with their leftovers, nothing chosen', async () => {
    const icons = [];
    page.on('request', (r) => { if (r.url().includes('/appicon?')) icons.push(new URL(r.url()).search); });
    await page.locator('.tab[data-tab="uninst"]').click();
    await page.locator('#scr-uninst .item').first().waitFor();
    const names = await page.locator('#scr-uninst .item-name').allTextContents();
    assert.equal(names[0], 'Pixel Studio');
    for (const gone of ['Xcode', 'Sorvo', 'Disk Tool']) assert.ok(!names.includes(gone), gone);
    assert.ok(names.includes('Pixel') && names.includes('Quill') && names.includes('Tunnel'));
    const pixel = row(page, /^Pixel$/);
    assert.match(await pixel.locator('.item-detail').textContent(), /^사용 기록 없음 · 잔여 파일 3개 \(.+\)$/);
    assert.deepEqual((await pixel.locator('.item-detail').getAttribute('title')).split('\n'), [
      join(home, 'Applications/Pixel.app'), join(home, 'Library/Application Support/Pixel'),
      join(home, 'Library/Caches/com.pixelworks.pixel'), join(home, 'Library/Preferences/com.pixelworks.pixel.plist')]);
    assert.match(await row(page, 'Quill').locator('.item-note').textContent(), /^앱 컨테이너가 포함되어 있습니다/);
    // Every picture was asked for by row and report, and fell back to the generic one.
    await page.waitForFunction(() => document.querySelectorAll('#scr-uninst img.app-img').length === 0);
    assert.equal(await page.locator('#scr-uninst .app-img.generic').count(), names.length);
    assert.equal(icons.length, names.length);
    assert.match(icons[0], /^\?id=u%2F0&r=\d+$/);
    assert.equal(await page.locator('#bar-uninst [data-part="barCount"]').textContent(), '선택한 앱 없음');
    assert.ok(await page.locator('#bar-uninst [data-part="action"]').isDisabled());
    await page.screenshot({ path: join(shots, 'ko-uninst-1280-light.png'), fullPage: true });
  });

  test('the confirmation names the apps and counts their leftovers; cancelling keeps everything', async () => {
    await row(page, /^Pixel$/).locator('input').check();
    await row(page, 'Quill').locator('input').check();
    assert.equal(await page.locator('#bar-uninst [data-part="barCount"]').textContent(), '2개 앱');
    await page.locator('#bar-uninst [data-part="action"]').click();
    await page.locator('#dlgConfirm').waitFor();
    assert.equal(await page.locator('#cfTitle').textContent(), '선택한 앱을 삭제하시겠습니까?');
    const bolds = await page.locator('#cfRows b').allTextContents();
    assert.match(bolds[0], /^휴지통으로 이동 · /);
    assert.equal(bolds[1], '잔여 파일 6개 포함');
    assert.equal(await page.locator('#cfRows p').first().textContent(), 'Pixel, Quill');
    assert.equal(await page.locator('#cfOk').textContent(), '삭제');
    await page.locator('#dlgConfirm [data-close="cancel"]').click();
    assert.ok(existsSync(join(home, 'Applications/Pixel.app')));
    assert.equal(await page.locator('#bar-uninst [data-part="barCount"]').textContent(), '2개 앱');
  });

  test('a removal moves the apps and their leftovers to the Trash and scans again', async () => {
    await page.locator('#bar-uninst [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-uninst .banner-title', { hasText: '2개 앱을 삭제했습니다' }).waitFor();
    assert.deepEqual(await banner(page).locator('.banner-text').allTextContents(), ['Pixel, Quill']);
    await page.locator('#scr-uninst .item').first().waitFor();
    const names = await page.locator('#scr-uninst .item-name').allTextContents();
    assert.ok(!names.includes('Pixel') && !names.includes('Quill') && names.includes('Pixel Studio'));
    for (const name of ['Pixel.app', 'Quill.app', 'com.pixelworks.pixel.plist', 'com.quillsoft.quill'])
      assert.ok(existsSync(join(home, '.Trash', name)), name);
    assert.ok(existsSync(join(home, 'Library/Application Support/Pixel Studio')));
    assert.equal(await page.locator('#bar-uninst [data-part="barCount"]').textContent(), '선택한 앱 없음');
    await page.screenshot({ path: join(shots, 'ko-uninst-result.png'), fullPage: true });
  });

  test('a Finder cancel shows only the cancelled banner', async () => {
    await page.route('**/api/uninstall/remove', (route) => route.fulfill({
      status: 200, contentType: 'application/json',
      body: JSON.stringify({ removed: [], bytes: 0, failed: [{ name: 'Tunnel', reason: '취소됨' }], reason: 'cancelled' }),
    }));
    await row(page, 'Tunnel').locator('input').check();
    await page.locator('#bar-uninst [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-uninst .banner-title', { hasText: '취소되었습니다.' }).waitFor();
    assert.deepEqual(await banner(page).locator('.banner-text').allTextContents(), ['삭제한 앱이 없습니다.']);
    await page.unroute('**/api/uninstall/remove');
  });

  test('while a removal runs the banner spins and the button waits', async () => {
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/api/uninstall/remove', async (route) => { await held; await route.continue(); });
    await page.locator('#scr-uninst .item').first().waitFor();
    await row(page, 'Tunnel').locator('input').check();
    await page.locator('#bar-uninst [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-uninst .banner-title', { hasText: '삭제 중...' }).waitFor();
    assert.equal(await banner(page).locator('.banner-text').textContent(), '관리자 암호 창이 표시되면 입력하세요.');
    assert.equal(await banner(page).locator('.spinning').count(), 1);
    assert.ok(await page.locator('#bar-uninst [data-part="action"]').isDisabled());
    release();
    await page.locator('#scr-uninst .banner-title', { hasText: '1개 앱을 삭제했습니다' }).waitFor();
    await page.unroute('**/api/uninstall/remove');
    assert.ok(existsSync(join(home, '.Trash/Tunnel.app')));
    assert.deepEqual(problems(page), []);
  });

  test('after an uninstall the built-in apps tab scans again', async () => {
    await page.locator('.tab[data-tab="apps"]').click();
    await page.locator('#scr-apps .item').first().waitFor();
    let scans = 0;
    page.on('request', (r) => { if (r.url().endsWith('/api/apps')) scans++; });
    await page.locator('.tab[data-tab="uninst"]').click();
    await row(page, 'KakaoTalk').locator('input').check();
    await page.locator('#bar-uninst [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-uninst .banner-title', { hasText: '1개 앱을 삭제했습니다' }).waitFor();
    assert.equal(scans, 0);
    await page.locator('.tab[data-tab="apps"]').click();
    await page.locator('#scr-apps .item').first().waitFor();
    assert.equal(scans, 1);
  });

  test('a running app cannot be chosen, and a report with an empty text shows it instead of the list', async () => {
    const answer = (report) => page.route('**/api/uninstall', (route) => route.fulfill({
      status: 200, contentType: 'application/json', body: JSON.stringify(report),
    }));
    await page.locator('.tab[data-tab="uninst"]').click();
    await answer({ id: 900, total: 1000, apps: [{
      id: 'u/0', name: 'Busy', bundleId: 'com.maker.busy', path: join(home, 'Applications/Busy.app'), appSize: 1000,
      leftSize: 0, size: 1000, leftovers: [], lastUsed: 0, running: true, note: '실행 중인 앱입니다. 앱을 종료한 후 삭제하세요.',
    }] });
    await page.locator('#scr-uninst [data-part="rescan"]').click();
    await row(page, 'Busy').waitFor();
    assert.ok(await row(page, 'Busy').locator('input').isDisabled());
    assert.equal(await row(page, 'Busy').locator('.badge').textContent(), '실행 중');
    assert.equal(await row(page, 'Busy').locator('.item-note').textContent(), '실행 중인 앱입니다. 앱을 종료한 후 삭제하세요.');
    assert.equal(await row(page, 'Busy').locator('.item-detail').textContent(), '사용 기록 없음 · 잔여 파일 없음');
    await page.unroute('**/api/uninstall');
    await answer({ id: 901, total: 0, apps: [], empty: 'Linux에서는 지원하지 않습니다.' });
    await page.locator('#scr-uninst [data-part="rescan"]').click();
    await page.locator('#scr-uninst [data-part="empty"]').waitFor();
    assert.equal(await page.locator('#scr-uninst [data-part="emptyTitle"]').textContent(), 'Linux에서는 지원하지 않습니다.');
    assert.ok(await page.locator('#bar-uninst').isHidden());
    await page.unroute('**/api/uninstall');
  });
});

describe('the uninstaller in English, narrow and wide, light and dark', () => {
  let sorvo;
  before(async () => { sorvo = await startSorvo(makeHome(null, { os: 'mac' }), { os: 'darwin', lang: 'en' }); });
  after(() => sorvo?.stop());

  for (const [width, dark] of [[360, true], [1280, false]]) {
    test(`${width} px ${dark ? 'dark' : 'light'}: translated and no sideways scrolling`, async () => {
      const page = await chrome.open(sorvo.url, { width, height: 800, dark });
      await page.locator('.tab[data-tab="uninst"]').click();
      await page.locator('#scr-uninst .item').first().waitFor();
      await page.locator('#scr-uninst input[data-id]').first().check();
      const text = await page.locator('#scr-uninst').innerText() + await page.locator('#bar-uninst').innerText();
      assert.deepEqual(text.split('\n').filter((line) => hangul.test(line)), []);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${overflow}px wider than the window`);
      await page.screenshot({ path: join(shots, `en-uninst-${width}-${dark ? 'dark' : 'light'}.png`), fullPage: true });
      assert.deepEqual(problems(page), []);
      await page.context().close();
    });
  }
});

describe('the uninstaller on the simulated Windows', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome(null, { os: 'windows', generatorArgs: ['--admin'] });
    sorvo = await startSorvo(home, { os: 'windows' });
    page = await chrome.open(sorvo.url, { width: 1280, height: 900 });
  });
  after(() => sorvo?.stop());

  test('programs show their maker and the generic picture, asked for nothing', async () => {
    let icons = 0;
    page.on('request', (r) => { if (r.url().includes('/appicon?')) icons++; });
    await page.locator('.tab[data-tab="uninst"]').click();
    await page.locator('#scr-uninst .item').first().waitFor();
    assert.match(await page.locator('#scr-uninst [data-part="lead"]').textContent(), /^설치한 프로그램을 제거하고/);
    assert.match(await page.locator('#scr-uninst [data-part="foot"]').textContent(), /^제조사 제거 프로그램이 먼저 실행되고/);
    const acme = row(page, 'Acme Photo 3.2 (x64)');
    assert.match(await acme.locator('.item-detail').textContent(), /^AcmeSoft · 잔여 파일 3개 \(.+\)$/);
    assert.equal(await page.locator('#scr-uninst img').count(), 0);
    assert.equal(icons, 0);
  });

  test('the removal runs the uninstallers and says what each did', async () => {
    await row(page, 'Acme Photo 3.2 (x64)').locator('input').check();
    await row(page, 'Tidy Notes 1.4.0').locator('input').check();
    await row(page, 'PhotoFrame').locator('input').check();
    await page.locator('#bar-uninst [data-part="action"]').click();
    assert.equal(await page.locator('#cfRows b').first().textContent(), '제거 · 3개 프로그램');
    assert.match(await page.locator('#cfNote').textContent(), /^제거 프로그램 창이 차례로 표시됩니다/);
    await page.locator('#cfOk').click();
    await page.locator('#scr-uninst .banner-title', { hasText: '제거 중...' }).waitFor();
    await page.locator('#scr-uninst .banner-title', { hasText: '1개 앱을 삭제했습니다' }).waitFor({ timeout: 15_000 });
    assert.deepEqual(await banner(page).locator('.banner-text').allTextContents(), ['Acme Photo 3.2 (x64)',
      '삭제하지 못한 항목: Tidy Notes 1.4.0 (제거되지 않음), PhotoFrame (제거 프로그램 없음)']);
    assert.ok(existsSync(join(home, 'Users/tester/.Trash/Acme Photo')));
    await page.locator('#scr-uninst .item').first().waitFor();
    assert.equal(await row(page, 'Acme Photo 3.2 (x64)').count(), 0);
    await page.screenshot({ path: join(shots, 'ko-uninst-windows.png'), fullPage: true });
    assert.deepEqual(page.problems, []);
  });
});

describe('the uninstaller on Linux', () => {
  let sorvo;
  before(async () => { sorvo = await startSorvo(makeHome()); });
  after(() => sorvo?.stop());

  test('has no tab', async () => {
    const page = await chrome.open(sorvo.url);
    await page.locator('.tab[data-tab="large"]').waitFor();
    assert.ok(await page.locator('.tab[data-tab="uninst"]').isHidden());
    await page.context().close();
  });
});
