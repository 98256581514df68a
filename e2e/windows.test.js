// The junk cleaner on the simulated Windows, in a real browser against the
// real binary: registry findings are cleaned after their backup, and the
// done screen counts them and opens the backup folder.

import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { fakeOpener, makeHome, openBrowser, shots, startSorvo } from './sorvo.js';

let chrome;
before(async () => { chrome = await openBrowser(); });
after(async () => { await chrome?.close(); });

describe('registry clean on the simulated Windows', () => {
  let sorvo, page, home, opener;
  before(async () => {
    opener = fakeOpener();
    home = makeHome(null, { os: 'windows' });
    sorvo = await startSorvo(home, { os: 'windows', path: opener.path });
    page = await chrome.page();
    await page.goto(sorvo.url);
  });
  after(() => {
    sorvo?.stop();
    opener?.remove();
  });

  test('the done screen shows the registry count and opens the backup folder', async () => {
    await page.locator('#scr-home').waitFor();
    await page.getByRole('button', { name: /검사 시작/ }).first().click();
    await page.locator('#scr-result').waitFor({ timeout: 30_000 });
    const registry = page.locator('article.cat[data-cat="registry"]');
    // Without administrator rights the machine's findings stay locked.
    const report = JSON.parse((await sorvo.api('GET', '/api/state')).body).report;
    const items = report.categories.find((c) => c.id === 'registry').items;
    const open = items.filter((it) => !it.locked);
    assert.ok(open.length >= 3 && open.length < items.length, JSON.stringify(items.map((it) => it.name)));
    assert.equal(await registry.locator('.sel').textContent(), '전체 선택');
    assert.equal(await registry.locator('.cat-size .size').textContent(), `${items.length}개`);

    await page.locator('#cleanBtn').click();
    await page.locator('#dlgConfirm').waitFor();
    await page.locator('#cfOk').click();
    await page.locator('#scr-done').waitFor({ timeout: 60_000 });
    const result = JSON.parse((await sorvo.api('GET', '/api/state')).body).result;
    const removed = open.reduce((n, it) => n + it.paths.length, 0);
    assert.equal(result.registry, removed);
    assert.match(await page.locator('#doneSub').textContent(), new RegExp(`레지스트리 ${removed}개 백업 후 삭제`));
    const row = page.locator('#doneCats li', { hasText: '사용하지 않는 레지스트리' });
    assert.equal(await row.locator('.tag').textContent(), '백업 후 삭제');
    assert.equal(await row.locator('.done-size').textContent(), `${open.length}개`);
    await page.screenshot({ path: join(shots, 'windows-done.png'), fullPage: true });

    // One backup file per removed key or value, in the clean's own folder.
    assert.ok(existsSync(result.backupDir), result.backupDir);
    assert.equal(readdirSync(result.backupDir).length, removed);
    const button = page.locator('#openBackup');
    assert.ok(await button.isVisible());
    await button.click();
    for (let i = 0; i < 50 && opener.calls().length === 0; i++) await new Promise((r) => setTimeout(r, 40));
    assert.deepEqual(opener.calls(), [result.backupDir]);
    assert.equal(await page.locator('#toast.on').count(), 0, 'no failure notice');
    assert.deepEqual(page.problems, []);
  });
});
