// The built-in-apps screen as a person uses it, in a real browser against
// the real binary on a generated fake macOS home (and a Linux one, where
// the tool has no tab).

import assert from 'node:assert/strict';
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

async function openApps(page) {
  await page.locator('.tab[data-tab="apps"]').click();
  await page.locator('#scr-apps .app-row').first().waitFor();
}

const rowNames = (page) => page.locator('#scr-apps .item-name').allTextContents();
const checkedNames = (page) => page.locator('#scr-apps .app-row:has(input:checked) .item-name').allTextContents();
const banner = (page) => page.locator('#scr-apps [data-part="banner"]');
// The fake home has no icons to give: every failed image is a 404.
const realProblems = (page) => page.problems.filter((p) => !/status of 404/.test(p));

describe('built-in apps on a fake macOS home', () => {
  let sorvo, page, home;
  before(async () => {
    home = makeHome(undefined, { os: 'mac' });
    sorvo = await startSorvo(home, { os: 'darwin' });
    page = await chrome.open(sorvo.url, { width: 1280, height: 900 });
  });
  after(() => sorvo?.stop());

  test('the first visit lists the apps largest first and preselects the unused ones', async () => {
    await openApps(page);
    assert.deepEqual(await rowNames(page), ['GarageBand', 'iMovie', 'Pages', 'Keynote', 'Numbers']);
    assert.deepEqual(await checkedNames(page), ['GarageBand', 'iMovie', 'Keynote', 'Numbers']);
    const pages = page.locator('#scr-apps .app-row', { hasText: 'Pages' });
    assert.equal(await pages.locator('.badge').textContent(), '최근 사용');
    assert.match(await pages.locator('.item-detail').textContent(), /^마지막 사용: .+ · .+\/Applications\/Pages\.app$/);
    const garageBand = page.locator('#scr-apps .app-row', { hasText: 'GarageBand' });
    assert.match(await garageBand.locator('.item-detail').textContent(), /^사용 기록 없음 · .+ · 관련 콘텐츠 포함$/);
    assert.equal(await garageBand.locator('.badge').textContent(), '사용 안 함');
    assert.equal(await page.locator('#scr-apps [data-part="foot"]').textContent(),
      'Disk Utility, Mail, Music 등 6개 기본 앱은 macOS 시스템 보호로 삭제할 수 없습니다. '
      + '삭제한 기본 앱은 macOS가 자동으로 다시 설치하지 않습니다. 필요 시 App Store에서 다시 설치할 수 있습니다.');
    assert.equal(await page.locator('#bar-apps [data-part="barCount"]').textContent(), '4개 앱');
    // No icon comes from a fake home: each row falls back to the generic one,
    // drawn at 44 × 44.
    await page.locator('#scr-apps .app-img.generic').nth(4).waitFor();
    const box = await page.locator('#scr-apps .app-img').first().boundingBox();
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [44, 44]);
    assert.deepEqual(realProblems(page), []);
    await page.screenshot({ path: join(shots, 'ko-apps-1280-light.png'), fullPage: true });
  });

  test('cancelling the confirmation moves nothing', async () => {
    for (const name of ['iMovie', 'Keynote']) {
      await page.locator('#scr-apps .app-row', { hasText: name }).locator('input').uncheck();
    }
    assert.equal(await page.locator('#bar-apps [data-part="barCount"]').textContent(), '2개 앱');
    await page.locator('#bar-apps [data-part="action"]').click();
    await page.locator('#dlgConfirm').waitFor();
    assert.equal(await page.locator('#cfTitle').textContent(), '선택한 앱을 삭제하시겠습니까?');
    const rows = await page.locator('#cfRows li').allTextContents();
    assert.match(rows[0], /^휴지통으로 이동 · .+GarageBand, Numbers\. 휴지통에서 복원하거나 App Store에서 다시 설치할 수 있습니다\.$/);
    assert.equal(rows[1], '관련 콘텐츠 포함GarageBand 악기·루프 등 관련 콘텐츠도 함께 이동됩니다.');
    assert.equal(rows.length, 2);
    await page.locator('#dlgConfirm [data-close="cancel"]').click();
    assert.ok(await page.locator('#dlgConfirm').isHidden());
    assert.ok(existsSync(join(home, 'Applications/GarageBand.app')));
    assert.equal(await page.locator('#bar-apps [data-part="barCount"]').textContent(), '2개 앱');
  });

  test('confirming moves the apps and their content to the Trash and scans again', async () => {
    const before = new Set(readdirSync(join(home, '.Trash')));
    await page.locator('#bar-apps [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-apps .banner-title', { hasText: '휴지통으로 이동했습니다' }).waitFor();
    const lines = await banner(page).locator('p').allTextContents();
    assert.match(lines[0], /^2개 앱을 휴지통으로 이동했습니다 \(.+\)\.$/);
    assert.equal(lines[1], 'GarageBand, Numbers');
    await page.locator('#scr-apps .app-row').first().waitFor();
    assert.deepEqual(await rowNames(page), ['iMovie', 'Pages', 'Keynote']);
    const moved = readdirSync(join(home, '.Trash')).filter((name) => !before.has(name)).sort();
    assert.deepEqual(moved, ['Apple', 'GarageBand', 'GarageBand.app', 'Numbers.app']);
    assert.ok(existsSync(join(home, 'Library/Audio/Apple Loops')));
    assert.equal(await page.locator('#bar-apps [data-part="action"]').textContent(), '선택한 앱 삭제');
    await page.screenshot({ path: join(shots, 'ko-apps-result.png'), fullPage: true });
  });

  test('an app that changed after the scan stays and says why', async () => {
    writeFileSync(join(home, 'Applications/Keynote.app/Contents/Info.plist'),
      '<?xml version="1.0"?><plist version="1.0"><dict><key>CFBundleIdentifier</key>'
      + '<string>com.example.keynote</string></dict></plist>');
    for (const box of await page.locator('#scr-apps .app-row input').all()) await box.uncheck();
    await page.locator('#scr-apps .app-row', { hasText: 'Keynote' }).locator('input').check();
    await page.locator('#bar-apps [data-part="action"]').click();
    await page.locator('#cfOk').click();
    await page.locator('#scr-apps .banner-title', { hasText: '삭제하지 못한 앱' }).waitFor();
    assert.equal(await banner(page).locator('p').first().textContent(), '삭제하지 못한 앱: Keynote (검사 후 변경됨)');
    assert.ok(existsSync(join(home, 'Applications/Keynote.app')));
    assert.deepEqual(realProblems(page), []);
  });
});

describe('built-in apps, dark and narrow, in English', () => {
  let sorvo, home;
  before(async () => {
    home = makeHome(undefined, { os: 'mac' });
    sorvo = await startSorvo(home, { os: 'darwin', lang: 'en' });
  });
  after(() => sorvo?.stop());

  for (const [width, dark] of [[390, true], [390, false], [980, true]]) {
    test(`at ${width} px ${dark ? 'dark' : 'light'} the screen fits without sideways scrolling`, async () => {
      const page = await chrome.open(sorvo.url, { width, height: 800, dark });
      await openApps(page);
      assert.equal(await page.locator('#scr-apps .eyebrow').textContent(), 'Manage Built-in Apps');
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${overflow} px too wide`);
      assert.ok(await page.locator('#bar-apps').isVisible());
      await page.screenshot({ path: join(shots, `en-apps-${width}-${dark ? 'dark' : 'light'}.png`), fullPage: true });
      await page.context().close();
    });
  }
});

describe('built-in apps on Linux', () => {
  test('the tab stays hidden and the API says why', async () => {
    const home = makeHome();
    const sorvo = await startSorvo(home);
    try {
      const page = await chrome.open(sorvo.url);
      assert.ok(await page.locator('.tab[data-tab="apps"]').isHidden());
      assert.ok(await page.locator('.tab[data-tab="large"]').isVisible());
      const report = JSON.parse((await sorvo.api('POST', '/api/apps', {})).body);
      assert.equal(report.empty, 'Linux에서는 지원하지 않습니다.');
      await page.context().close();
    } finally {
      sorvo.stop();
    }
  });
});

describe('built-in apps on the simulated Windows', () => {
  for (const admin of [false, true]) {
    test(`${admin ? 'an administrator' : 'a user'} removes a package and hears what was set`, async () => {
      const home = makeHome(null, { os: 'windows', generatorArgs: admin ? ['--admin'] : [] });
      const sorvo = await startSorvo(home, { os: 'windows' });
      try {
        const page = await chrome.page({ width: 1100, height: 900 });
        let icons = 0;
        page.on('request', (r) => { if (r.url().includes('/appicon')) icons++; });
        await page.goto(sorvo.url);
        await page.locator('#scr-home').waitFor();
        await openApps(page);
        assert.equal(await page.locator('#scr-apps [data-part="lead"]').textContent(),
          '삭제할 수 있는 Windows 기본 앱입니다. 삭제할 앱을 선택하세요.');
        assert.deepEqual(await rowNames(page), ['Clipchamp', 'King 게임 (Candy Crush 등): CandyCrushSaga', 'Spotify',
          '날씨', '뉴스', '미디어 플레이어 (그루브 음악)']);
        assert.deepEqual(await checkedNames(page), []);
        const weather = page.locator('#scr-apps .app-row', { hasText: '날씨' });
        assert.equal(await weather.locator('.item-detail').textContent(), '사용 기록 확인 불가 · Microsoft.BingWeather');
        assert.equal(await page.locator('#scr-apps .badge').count(), 0);
        assert.equal(await page.locator('#scr-apps .reveal').count(), 0);
        assert.equal(await page.locator('#scr-apps .app-img.generic').count(), 6);
        assert.equal(icons, 0);
        assert.match(await page.locator('#scr-apps [data-part="foot"]').textContent(),
          /^Microsoft Store, 계산기, 그림판 등 Windows에 필요한 앱은 표시하지 않습니다\. 사용 기록을/);

        await weather.locator('input').check();
        await page.locator('#bar-apps [data-part="action"]').click();
        await page.locator('#dlgConfirm').waitFor();
        assert.equal(await page.locator('#cfRows b').textContent(), '삭제 · 1개 앱');
        assert.equal(await page.locator('#cfRows p').textContent(), admin
          ? '날씨. 모든 사용자 계정에서 삭제합니다. 필요 시 Microsoft Store에서 다시 설치할 수 있습니다.'
          : '날씨. 이 사용자 계정에서 삭제합니다. 필요 시 Microsoft Store에서 다시 설치할 수 있습니다.');
        assert.equal(await page.locator('#cfNote').textContent(),
          '삭제 후 Windows가 추천 앱을 자동으로 설치하지 않도록 설정합니다(설정은 백업 후 변경).');
        await page.locator('#cfOk').click();
        await page.locator('#scr-apps .banner-title', { hasText: '1개 앱을 삭제했습니다.' }).waitFor();
        assert.deepEqual(await banner(page).locator('.banner-text').allTextContents(), ['날씨', admin
          ? '모든 사용자 계정에서 삭제하고, Windows가 앱을 자동으로 다시 설치하지 않도록 설정했습니다.'
          : '이 사용자 계정에서 Windows가 추천 앱을 자동으로 설치하지 않도록 설정했습니다.']);
        await page.locator('#scr-apps .app-row').first().waitFor();
        assert.equal((await rowNames(page)).length, 5);
        assert.deepEqual(page.problems, []);
        await page.screenshot({ path: join(shots, `windows-apps-${admin ? 'admin' : 'user'}.png`), fullPage: true });
        await page.context().close();
      } finally {
        sorvo.stop();
      }
    });
  }
});
