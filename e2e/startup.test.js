// The startup-items screen as a person uses it, in a real browser against
// the real binary: on a generated fake macOS home (launch jobs of every
// status), on a fake Linux home (autostart entries switched through the
// user's override files) and on the simulated Windows.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

const screen = (page) => page.locator('#scr-startup');
const banner = (page) => page.locator('#scr-startup [data-part="banner"]');
const row = (page, name) => page.locator('#scr-startup .start-item').filter({
  has: page.locator('.item-name', { hasText: new RegExp('^' + name.replace(/[.()]/g, '\\$&') + '$') }),
});
const byLabel = (page, label) => page.locator('#scr-startup .start-item').filter({
  has: page.locator('.item-detail', { hasText: ' · ' + label }),
});
const toastText = (page) => page.locator('#toast');

async function openStartup(page) {
  await page.locator('.tab[data-tab="startup"]').click();
  await screen(page).locator('.start-group').first().waitFor();
}

describe('startup items on a fake Mac', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome(null, { os: 'mac' });
    sorvo = await startSorvo(home, { os: 'darwin' });
    page = await chrome.open(sorvo.url, { width: 1280, height: 900 });
  });
  after(() => sorvo?.stop());

  test('the groups, times, badges and switches', async () => {
    await openStartup(page);
    assert.deepEqual(await screen(page).locator('.start-title').allTextContents(), ['로그인 항목', '현재 사용자 자동 실행', '모든 사용자 자동 실행', '시스템 서비스']);
    const login = screen(page).locator('.start-group[data-group="login"]');
    assert.equal(await login.locator('.start-count').count(), 0, 'no count before the login records are read');
    assert.equal(await login.locator('[data-login]').textContent(), '로그인 항목 보기');
    assert.match(await screen(page).locator('.start-group[data-group="agent"] .start-count').textContent(),
      /^\d+개 · 대상 없음 3개$/);
    assert.match(await screen(page).locator('.start-group[data-group="agent"] .start-hint').textContent(), /Finder/);
    assert.equal(await screen(page).locator('.start-group[data-group="global"] .more').textContent(), '항목 없음');

    const spotify = byLabel(page, 'com.spotify.webhelper');
    assert.equal(await spotify.locator('.start-when').textContent(), '로그인 시 실행');
    assert.equal(await spotify.locator('.start-badge').textContent(), '사용');
    assert.ok(await spotify.locator('.switch-input').isChecked());
    assert.equal(await spotify.locator('.switch').getAttribute('title'), '자동 실행 끄기');
    assert.match(await spotify.locator('.item-detail').textContent(), / · com\.spotify\.webhelper$/);
    assert.ok(await spotify.locator('input.check').isHidden());

    const empty = screen(page).locator('.start-item.dim').filter({ hasText: '설정 없음' });
    assert.equal(await empty.count(), 1);
    assert.equal(await empty.locator('.start-when').count(), 0);
    const space = row(page, 'My Backup Job');
    assert.equal(await space.locator('.switch').count(), 0, 'a label launchctl cannot take has no switch');
    assert.equal(await space.locator('.start-when').textContent(), '30분마다 실행');
    assert.ok(await byLabel(page, 'com.spotify.updater').evaluate((el) => el.classList.contains('dim')));

    const broken = screen(page).locator('.start-item').filter({ hasText: '대상 없음' });
    assert.equal(await broken.count(), 4);
    assert.equal(await broken.locator('input.check:checked').count(), 4, 'broken jobs are chosen');
    assert.equal(await page.locator('#bar-startup [data-part="barCount"]').textContent(), '4개');
    assert.ok(await banner(page).isHidden());
    await page.screenshot({ path: join(shots, 'ko-startup-mac-1280-light.png'), fullPage: true });
  });

  test('a switch changes the job and says when it takes effect; a daemon shows the password banner', async () => {
    await byLabel(page, 'com.spotify.webhelper').locator('.switch').click();
    await toastText(page).filter({ hasText: 'Spotify: 자동 실행을 껐습니다. 다음 로그인부터 자동으로 실행되지 않습니다.' }).waitFor();
    const spotify = byLabel(page, 'com.spotify.webhelper');
    assert.equal(await spotify.locator('.start-badge').textContent(), '사용 안 함');
    assert.ok(await spotify.evaluate((el) => el.classList.contains('dim')));
    assert.equal(await spotify.locator('.switch').getAttribute('title'), '자동 실행 켜기');

    const daemon = byLabel(page, 'com.kakao.updater');
    const name = await daemon.locator('.item-name').textContent();
    await daemon.locator('.switch').click();
    await toastText(page).filter({ hasText: name + ': 자동 실행을 껐습니다. Mac을 다시 시작하면 자동으로 실행되지 않습니다.' }).waitFor();
    assert.ok(await banner(page).isHidden(), 'the password banner goes with the answer');

    // A rescan reads the simulated launchd table back.
    await screen(page).locator('[data-part="rescan"]').click();
    await byLabel(page, 'com.spotify.webhelper').waitFor();
    assert.equal(await byLabel(page, 'com.spotify.webhelper').locator('.start-badge').textContent(), '사용 안 함');
  });

  test('asking for the login records says when they could not be read', async () => {
    await screen(page).locator('[data-login]').click();
    await banner(page).waitFor();
    assert.deepEqual(await banner(page).locator('p').allTextContents(), ['로그인 항목을 읽지 못했습니다.',
      '관리자 암호 창을 취소했거나 macOS가 허용하지 않았습니다. 시스템 설정 > 일반 > 로그인 항목에서 확인할 수 있습니다.']);
  });

  test('the removal confirms the broken jobs and moves them to the Trash', async () => {
    await page.locator('#bar-startup [data-part="action"]').click();
    await page.locator('#dlgConfirm').waitFor();
    assert.equal(await page.locator('#cfTitle').textContent(), '선택한 항목을 삭제하시겠습니까?');
    const rows = await page.locator('#cfRows b').allTextContents();
    assert.deepEqual(rows, ['휴지통으로 이동 · 4개 항목', '모든 사용자 항목 포함']);
    assert.match(await page.locator('#cfRows p').first().textContent(), /^.+, .+ 외 2개\. 실행할 파일이 없는 시작 프로그램입니다\.$/);
    await page.locator('#cfOk').click();
    await banner(page).locator('p', { hasText: '4개 항목을 휴지통으로 이동했습니다.' }).waitFor();
    await screen(page).locator('.start-group').first().waitFor();
    assert.equal(await screen(page).locator('.start-item').filter({ hasText: '대상 없음' }).count(), 0);
    assert.ok(await page.locator('#bar-startup').isHidden(), 'no bar without broken items');
    assert.ok(existsSync(join(home, '.Trash/com.legacysync.agent.plist')));
    assert.ok(existsSync(join(home, '.Trash/net.oldvpn.daemon.plist')));
    assert.deepEqual(page.problems, []);
  });

  for (const [width, dark] of [[380, false], [980, true]]) {
    test(`narrow and dark layouts (${width}${dark ? ', dark' : ''})`, async () => {
      const p = await chrome.open(sorvo.url, { width, height: 800, dark });
      await openStartup(p);
      const overflow = await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, 'no sideways scrolling: ' + overflow);
      // When an item starts is told at every width.
      assert.ok(await p.locator('#scr-startup .start-when').first().isVisible());
      await p.screenshot({ path: join(shots, `ko-startup-mac-${width}-${dark ? 'dark' : 'light'}.png`), fullPage: true });
      assert.deepEqual(p.problems, []);
      await p.context().close();
    });
  }
});

describe('startup answers the page must handle', () => {
  let sorvo, page;
  before(async () => {
    sorvo = await startSorvo(makeHome(null, { os: 'mac' }), { os: 'darwin' });
    page = await chrome.open(sorvo.url);
    await openStartup(page);
  });
  after(() => sorvo?.stop());

  const answer = (status, json) => (route) => route.fulfill({ status, json });

  test('a busy switch turns back; a changed item scans again; settings and cancel speak', async () => {
    const sw = () => byLabel(page, 'com.kakao.talk.launcher').locator('.switch');
    await page.route('**/api/startup/toggle', (route) => route.fulfill({ status: 409, body: 'busy\n' }));
    await sw().click();
    await toastText(page).filter({ hasText: '다른 작업이 진행 중입니다. 잠시 후 다시 시도하세요.' }).waitFor();
    assert.ok(await sw().locator('input').isChecked(), 'the switch returns to where it was');
    assert.ok(await sw().locator('input').isEnabled());
    page.problems.length = 0;  // the browser reports the refused request itself

    await page.unroute('**/api/startup/toggle');
    await page.route('**/api/startup/toggle', async (route) => {
      const { id } = route.request().postDataJSON();
      await route.fulfill({ json: { reason: 'cancelled', item: { id, status: 'on', on: true } } });
    });
    await sw().click();
    await toastText(page).filter({ hasText: '취소되었습니다. 설정을 변경하지 않았습니다.' }).waitFor();

    await page.unroute('**/api/startup/toggle');
    await page.route('**/api/startup/toggle', async (route) => {
      const { id } = route.request().postDataJSON();
      await route.fulfill({ json: { reason: 'settings', item: { id, status: 'off', on: true } } });
    });
    await sw().click();
    await banner(page).waitFor();
    const lines = await banner(page).locator('p').allTextContents();
    assert.match(lines[0], /: 자동 실행을 켰습니다\.$/);
    assert.equal(lines[1], '시스템 설정의 로그인 항목에서 백그라운드 실행이 꺼져 있습니다. 시스템 설정 > 일반 > 로그인 항목에서 허용하세요.');

    await page.unroute('**/api/startup/toggle');
    await page.route('**/api/startup/toggle', answer(200, { reason: 'changed' }));
    await sw().click();
    await banner(page).locator('p', { hasText: '검사 후 변경된 항목입니다.' }).waitFor();
    assert.deepEqual(await banner(page).locator('p').allTextContents(), ['검사 후 변경된 항목입니다.', '다시 검사했습니다.']);
    await page.unroute('**/api/startup/toggle');
  });

  test('a cancelled password shows only the cancelled banner', async () => {
    await screen(page).locator('.start-item input.check:checked').first().waitFor();
    await page.route('**/api/startup/remove', answer(200, { removed: [], reason: 'cancelled',
      failed: [{ name: 'Oldvpn', path: '/x', reason: '취소됨' }] }));
    await page.locator('#bar-startup [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await banner(page).locator('p', { hasText: '취소되었습니다.' }).waitFor();
    assert.deepEqual(await banner(page).locator('p').allTextContents(), ['취소되었습니다.', '삭제한 항목이 없습니다.']);
    await page.unroute('**/api/startup/remove');
  });

  test('the bar stays hidden without broken items, even with a selectable row', async () => {
    await page.route('**/api/startup', async (route) => {
      const res = await route.fetch();
      const r = await res.json();
      for (const it of r.items) if (it.status === 'broken') Object.assign(it, { status: 'on', selectable: false, checked: false });
      r.items[0].selectable = true;
      await route.fulfill({ response: res, json: { ...r, broken: 0 } });
    });
    await screen(page).locator('[data-part="rescan"]').click();
    await screen(page).locator('.start-group').first().waitFor();
    assert.ok(await page.locator('#bar-startup').isHidden());
    await page.unroute('**/api/startup');
    assert.deepEqual(page.problems, []);
  });
});

describe('startup items on a fake Linux home', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome();
    sorvo = await startSorvo(home, { lang: 'en' });
    page = await chrome.open(sorvo.url);
  });
  after(() => sorvo?.stop());

  test('a switch on a system entry writes the user override', async () => {
    await openStartup(page);
    assert.match(await screen(page).locator('[data-part="lead"]').textContent(), /log in/i);
    const network = row(page, 'Network');
    await network.locator('.switch').click();
    await toastText(page).filter({ hasText: /^Network: / }).waitFor();
    assert.ok(!(await network.locator('.switch-input').isChecked()));
    const override = readFileSync(join(home, '.config/autostart/nm-applet.desktop'), 'utf8');
    assert.match(override, /\nHidden=true\n/);
    assert.ok(await page.locator('#bar-startup').isVisible());
    await page.screenshot({ path: join(shots, 'en-startup-linux-980-light.png'), fullPage: true });
    assert.deepEqual(page.problems, []);
  });
});

describe('startup items on the simulated Windows', () => {
  let sorvo, page;
  before(async () => {
    sorvo = await startSorvo(makeHome(null, { os: 'windows' }), { os: 'windows' });
    page = await chrome.page({ width: 1280, height: 900 });
    // This binary lies in no bundle it could restart as; the page is told it
    // can, and the restart itself is answered here.
    await page.route('**/api/state', async (route) => {
      const res = await route.fetch();
      const st = await res.json();
      await route.fulfill({ response: res, json: { ...st, canRestart: true } });
    });
    await page.route('**/api/restart', (route) => route.fulfill({ status: 200, json: { ok: true } }));
    await page.goto(sorvo.url);
    await page.locator('#scr-home').waitFor();
  });
  after(() => sorvo?.stop());

  test('without administrator rights the banner offers a restart', async () => {
    await openStartup(page);
    assert.deepEqual(await screen(page).locator('.start-title').allTextContents(), ['현재 사용자 시작 프로그램',
      '현재 사용자 시작프로그램 폴더', '모든 사용자 시작 프로그램', '모든 사용자 시작프로그램 폴더']);
    assert.deepEqual(await banner(page).locator('p').allTextContents(), ['모든 사용자 항목은 관리자 권한이 필요합니다.',
      '변경하거나 삭제하려면 관리자 권한으로 다시 시작하세요. 관리자 권한으로 다시 시작']);
    assert.match(await screen(page).locator('[data-part="foot"]').textContent(), /작업 관리자의 \[시작 앱\]/);
    assert.match(await screen(page).locator('[data-part="lead"]').textContent(), /^로그인할 때 자동으로 실행되는 프로그램입니다/);
    const health = row(page, 'SecurityHealth');
    assert.equal(await health.locator('.switch').count(), 0);
    assert.equal(await health.locator('.item-note').textContent(), '관리자 권한으로 다시 시작하면 변경할 수 있습니다.');
    assert.equal(await row(page, 'Calculator').locator('.start-badge').textContent(), '사용 안 함');
    assert.equal(await page.locator('#bar-startup [data-part="barCount"]').textContent(), '3개');
    await page.screenshot({ path: join(shots, 'ko-startup-windows-1280-light.png'), fullPage: true });
    await banner(page).locator('[data-restart]').click();
    await toastText(page).filter({ hasText: '관리자 권한으로 다시 시작합니다.' }).waitFor();
  });

  test('a switch and the removal of the broken entries', async () => {
    await row(page, 'Spotify').locator('.switch').click();
    await toastText(page).filter({ hasText: 'Spotify: 자동 실행을 껐습니다. 다음 로그인부터 자동으로 실행되지 않습니다.' }).waitFor();
    assert.equal(await row(page, 'Spotify').locator('.item-note').textContent(),
      '다음 로그인부터 실행되지 않습니다. 실행 중인 프로그램은 종료되지 않습니다.');
    await page.locator('#bar-startup [data-part="action"]').click();
    await page.locator('#dlgConfirm').waitFor();
    assert.equal(await page.locator('#cfRows p').first().textContent(),
      'OldHelper, OldSync 외 1개. 실행할 파일이 없는 시작 프로그램입니다.');
    await page.locator('#cfOk').click();
    await banner(page).locator('p', { hasText: '3개 항목을 휴지통으로 이동했습니다.' }).waitFor();
    await screen(page).locator('.start-group').first().waitFor();
    assert.equal(await row(page, 'OldHelper').count(), 0);
    assert.deepEqual(page.problems, []);
  });
});
