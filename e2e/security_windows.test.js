// The security-programs screen on the simulated Windows, in a real browser
// against the real binary on a generated fake Windows drive: what a user
// without administrator rights is offered, and a removal followed to its
// result, with what the makers' uninstallers left in place.

import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

const win = { os: 'windows' };

const banner = (page) => page.locator('#scr-sec [data-part="banner"]');
const bannerLines = (page) => banner(page).locator('p').allTextContents();
const rowNames = (page) => page.locator('#scr-sec .item-name').allTextContents();
const exactly = (text) => new RegExp('^' + text.replace(/[()]/g, '\\$&') + '$');
const row = (page, name) =>
  page.locator('#scr-sec .sec-row', { has: page.locator('.item-name', { hasText: exactly(name) }) });
const note = async (r) => (await r.locator('.item-note').count() ? r.locator('.item-note').textContent() : '');

// The programs the generated drive registers and leaves, in report order.
const LISTED = [
  'CrossEX Service', 'Delfino G3', 'MagicLine4NX', 'AhnLab Safe Transaction', 'IPinside LWS Agent',
  'TouchEn nxKey with E2E', 'Veraport', '기타 보안 프로그램 파일', '기타 보안 프로그램 파일 (위즈베라)',
  '기타 보안 프로그램 파일 (인터리젠)', '보안 프로그램 설치 파일 2개',
];

describe('security programs on the simulated Windows without administrator rights', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome(undefined, win);
    sorvo = await startSorvo(home, win);
    page = await chrome.open(sorvo.url, { width: 1280, height: 900 });
  });
  after(() => sorvo?.stop());

  test('lists the registered programs, the makers\' other files and the installers', async () => {
    await page.locator('.tab[data-tab="sec"]').click();
    await page.locator('#scr-sec .sec-row').first().waitFor();
    assert.deepEqual(await rowNames(page), LISTED);
    // Registered programs stay selectable: their own uninstallers remove them.
    assert.equal(await note(row(page, 'CrossEX Service')), '제거 후 남은 파일을 정리하려면 관리자 권한이 필요합니다.');
    assert.ok(await row(page, 'CrossEX Service').locator('input.check').isChecked());
    // The makers' files in the machine's folders wait for an administrator.
    for (const name of ['기타 보안 프로그램 파일', '기타 보안 프로그램 파일 (위즈베라)']) {
      const r = row(page, name);
      assert.ok(await r.locator('input.check').isDisabled(), name);
      assert.equal(await note(r), '관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.', name);
    }
    assert.equal(await page.locator('#scr-sec input.check:checked').count(), LISTED.length - 2);
    await page.screenshot({ path: join(shots, 'ko-sec-windows.png'), fullPage: true });
  });

  test('a removal runs the uninstallers and says what stayed installed', async () => {
    await page.locator('#bar-sec [data-part="action"]').click();
    await page.locator('#dlgConfirm').waitFor();
    await page.locator('#cfOk').click();
    await page.locator('#scr-sec .banner-title', { hasText: '보안 프로그램을 제거했습니다' }).waitFor({ timeout: 15_000 });
    const lines = await bannerLines(page);
    assert.match(lines[0], /^3개 보안 프로그램을 제거했습니다 \(\d+(\.\d)?\s(KB|MB)\)\.$/);
    assert.equal(lines[1], 'MagicLine4NX, 기타 보안 프로그램 파일 (인터리젠), 보안 프로그램 설치 파일 2개');
    assert.equal(lines[2], '제거하지 못한 항목: CrossEX Service (제거되지 않음), Delfino G3 (제거되지 않음), '
      + 'AhnLab Safe Transaction (제거되지 않음), IPinside LWS Agent (제거되지 않음), '
      + 'TouchEn nxKey with E2E (관리자 권한 필요), Veraport (관리자 권한 필요)');
    assert.equal(lines[3], '컴퓨터를 다시 시작하면 제거가 완료됩니다.');
    // A fresh search no longer lists what went.
    await page.locator('#scr-sec .sec-row').first().waitFor();
    const left = await rowNames(page);
    for (const gone of ['MagicLine4NX', '기타 보안 프로그램 파일 (인터리젠)', '보안 프로그램 설치 파일 2개'])
      assert.ok(!left.includes(gone), left.join());
    const trash = readdirSync(join(home, 'Users/tester/.Trash'));
    for (const name of ['MagicLine4NX', 'Interezen', 'veraport-setup.msi']) assert.ok(trash.includes(name), trash.join());
    assert.ok(existsSync(join(home, 'Program Files/AhnLab/V3 Lite/V3Lite.exe')));
    assert.ok(existsSync(join(home, 'Users/tester/AppData/LocalLow/NPKI/kica/USER/signCert.der')));
    await page.screenshot({ path: join(shots, 'ko-sec-windows-result.png'), fullPage: true });
  });
});
