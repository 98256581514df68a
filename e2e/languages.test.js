// The junk screens in all nine languages, and the tool screens in the
// languages of the longest words and of no spaces, from a phone's width to a
// desktop's:
// no word cut in two, no sideways scrolling, every glyph drawn by a font
// that has it and Han text in each language's own face, focus on each new
// screen, and the contrast of the small text and control borders.

import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { build, hangul, makeHome, openBrowser, shots, startSorvo } from './sorvo.js';
import { coloursInPage, contrast, coverage, fontsInPage, lineBreaksInPage, missingGlyphs } from './typeset.js';

const LANGS = ['ko', 'en', 'ja', 'zh-Hans', 'zh-Hant', 'de', 'es', 'fr', 'pt-BR'];
const WIDTHS = [320, 360, 768, 1280];
// The CJK face each language's Han text must come from (Debian's Noto CJK).
const HAN_FACE = { ja: 'Noto Sans CJK JP', 'zh-Hans': 'Noto Sans CJK SC', 'zh-Hant': 'Noto Sans CJK TC' };
const SHELL = ['header.top', '.screen:not([hidden])', '.bar:not([hidden])', 'dialog[open]'];

let chrome;
let covers;
before(async () => {
  chrome = await openBrowser();
  covers = coverage(build);
});
after(async () => { await chrome?.close(); });

// Checks the screen as it stands at both widths and saves a picture of each.
async function checkScreen(page, lang, name) {
  for (const width of WIDTHS) {
    await page.setViewportSize({ width, height: 800 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${lang} ${name} at ${width} px: ${overflow} px wider than the window`);
    const breaks = await page.evaluate(lineBreaksInPage, SHELL);
    assert.deepEqual(breaks, [], `${lang} ${name} at ${width} px breaks inside words`);
    assert.deepEqual(await page.evaluate(hiddenTexts), [], `${lang} ${name} at ${width} px hides texts`);
    await page.screenshot({ path: join(shots, `lang-${lang}-${name}-${width}.png`), fullPage: true });
  }
  const drawn = await fontsInPage(page, SHELL);
  assert.ok(drawn.length > 0, 'the browser reported the fonts of the texts');
  for (const entry of drawn) {
    assert.deepEqual(missingGlyphs(entry, covers), [],
      `${lang} ${name}: "${entry.text}" drawn by ${entry.fonts.map((f) => f.familyName).join(', ')}`);
    const cjk = entry.fonts.filter((f) => /CJK/.test(f.familyName)).map((f) => f.familyName);
    if (HAN_FACE[lang] && /\p{Script=Han}/u.test(entry.text)) {
      assert.ok(cjk.includes(HAN_FACE[lang]), `${lang} ${name}: "${entry.text}" not in ${HAN_FACE[lang]}: ${cjk}`);
    }
    for (const face of cjk) {
      assert.equal(face, HAN_FACE[lang] || 'Noto Sans CJK KR', `${lang} ${name}: "${entry.text}" in ${face}`);
    }
  }
}

// Runs in the page: what a narrow window keeps from being read. The names
// of categories, rows and progress steps are shown whole; a row's details
// may end in an ellipsis, but not after the first few letters; nothing in the bottom bar lies under its action button; and
// the tab of the screen shown is in view in the tab strip.
function hiddenTexts() {
  const found = [];
  const visible = (el) => el.checkVisibility();
  for (const el of document.querySelectorAll('.screen:not([hidden]) :is(.cat-name, .item-name, .done-name, .step-name)')) {
    if (visible(el) && el.scrollWidth > el.clientWidth + 1) found.push('cut: ' + el.textContent);
  }
  for (const el of document.querySelectorAll('.screen:not([hidden]) :is(.item-detail, .item-note)')) {
    if (visible(el) && el.scrollWidth > el.clientWidth + 1 && el.clientWidth < 120) {
      found.push('cut short: ' + el.textContent);
    }
  }
  const bar = document.querySelector('.bar:not([hidden])');
  if (bar) {
    const button = bar.querySelector('.btn').getBoundingClientRect();
    for (const el of bar.querySelectorAll('.bar-info > *')) {
      const r = el.getBoundingClientRect();
      if (visible(el) && el.textContent && r.right > button.left && r.left < button.right) {
        found.push('under the button: ' + el.textContent);
      }
    }
  }
  const tab = document.querySelector('.tab[aria-current="page"]');
  const strip = tab.parentElement.getBoundingClientRect();
  const r = tab.getBoundingClientRect();
  if (r.left < strip.left - 1 || r.right > strip.right + 1) found.push('tab out of view: ' + tab.textContent);
  return found;
}

// The heading or control that holds focus lies in the screen now shown.
async function focusedScreen(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    return el && el !== document.body ? el.closest('.screen')?.dataset.screen || el.tagName : 'body';
  });
}

describe('every language at 320, 360, 768 and 1280 px', () => {
  for (const lang of LANGS) {
    test(lang, async () => {
      const sorvo = await startSorvo(makeHome(), { lang });
      const page = await chrome.page({ width: 1280, height: 800 });
      try {
        // The scan's answers are held while the progress screen is checked.
        let hold = null;
        await page.route('**/api/state', async (route) => {
          if (hold) await hold;
          return route.continue();
        });
        await page.goto(sorvo.url);
        await page.waitForFunction((l) => document.documentElement.lang === l && document.querySelector('#ver').textContent,
          lang);
        await checkScreen(page, lang, 'home');

        // Keyboard only: Enter on the scan button.
        let release;
        hold = new Promise((r) => { release = r; });
        await page.locator('#scr-home .scan-btn').focus();
        await page.keyboard.press('Enter');
        await page.locator('#scr-busy').waitFor();
        assert.equal(await focusedScreen(page), 'busy');
        await checkScreen(page, lang, 'progress');
        hold = null;
        release();

        await page.locator('#scr-result').waitFor({ timeout: 30_000 });
        assert.equal(await focusedScreen(page), 'result');
        for (const toggle of await page.locator('#cats .cat-toggle:not([disabled])').all()) {
          if (await toggle.getAttribute('aria-expanded') !== 'true') await toggle.click();
        }
        await checkScreen(page, lang, 'result');

        // A dialog closed with its own button gives focus back to its opener.
        await page.locator('#cleanBtn').focus();
        await page.keyboard.press('Enter');
        await page.locator('#dlgConfirm[open]').waitFor();
        await checkScreen(page, lang, 'confirm');
        await page.locator('#dlgConfirm [data-close="cancel"]').click();
        assert.equal(await page.evaluate(() => document.activeElement.id), 'cleanBtn');

        await page.locator('#cleanBtn').click();
        await page.locator('#cfOk').click();
        await page.locator('#scr-done').waitFor({ timeout: 30_000 });
        assert.equal(await focusedScreen(page), 'done');
        await checkScreen(page, lang, 'done');
        assert.deepEqual(page.problems, []);
      } finally {
        await page.context().close();
        sorvo.stop();
      }
    });
  }
});

describe('tool screens at every width', () => {
  for (const lang of ['ko', 'de', 'ja']) {
    test(lang, async () => {
      const sorvo = await startSorvo(makeHome(null, { os: 'mac' }), { lang, os: 'darwin' });
      const page = await chrome.open(sorvo.url, { width: 1280, height: 800 });
      try {
        for (const name of ['uninst', 'large', 'startup', 'sec', 'apps']) {
          const tab = page.locator(`.tab[data-tab="${name}"]`);
          if (await tab.isHidden()) continue;
          await page.setViewportSize({ width: 1280, height: 800 });
          await tab.click();
          await page.locator(`#scr-${name} [data-part="loading"]`).waitFor({ state: 'hidden' });
          // Each screen and bar is built from the one tool frame, in the page's language.
          const frame = await page.locator(`#scr-${name} :is(.eyebrow, [data-part="rescan"]), `
            + `#bar-${name} :is(.bar-label, [data-part="action"])`).allTextContents();
          assert.equal(frame.length, 4, `${lang} ${name}: ${frame}`);
          for (const text of frame) assert.equal(hangul.test(text), lang === 'ko', `${lang} ${name}: "${text}"`);
          await checkScreen(page, lang, name);
        }
        assert.deepEqual(page.problems.filter((p) => !/status of 404/.test(p)), []);
      } finally {
        await page.context().close();
        sorvo.stop();
      }
    });
  }
});

describe('translated texts that depend on their use', () => {
  test('a wholly selected category says so; the done tag says what happened', async () => {
    const sorvo = await startSorvo(makeHome(), { lang: 'en' });
    const page = await chrome.page();
    try {
      await page.goto(sorvo.url);
      await page.locator('#scr-home .scan-btn').click();
      await page.locator('#scr-result').waitFor({ timeout: 30_000 });
      const sels = await page.locator('#cats .sel').allTextContents();
      assert.ok(sels.includes('All selected'), sels.join(' | '));
      assert.ok(!sels.includes('Select All'), sels.join(' | '));
      assert.match(await page.locator('#barCount').textContent(), /^Items: \d+$/);
      await page.locator('#cleanBtn').click();
      await page.locator('#cfOk').click();
      await page.locator('#scr-done').waitFor({ timeout: 30_000 });
      const tags = await page.locator('#doneCats .tag').allTextContents();
      assert.ok(tags.includes('Moved to Trash'), tags.join(' | '));
      assert.ok(!tags.some((tag) => /^Move /.test(tag)), tags.join(' | '));
    } finally {
      await page.context().close();
      sorvo.stop();
    }
  });

  test('the Linux permission banner speaks of unreadable folders, not of macOS', async () => {
    const sorvo = await startSorvo(makeHome(), { lang: 'de' });
    const page = await chrome.page();
    try {
      const report = { id: 1, total: 4000, fullDisk: false, tookMs: 1, categories: [
        { id: 'app-cache', name: 'App-Caches', desc: '', icon: 'box', action: 'delete', size: 4000, denied: 2,
          items: [{ id: 'app-cache/1', name: 'a', size: 4000, files: 1, checked: true, locked: false,
            paths: [{ path: '/x/a', size: 4000 }] }] }] };
      await page.route('**/api/state', async (route) => {
        const res = await route.fetch();
        return route.fulfill({ response: res, json: { ...(await res.json()), phase: 'ready', report } });
      });
      await page.goto(sorvo.url);
      await page.locator('#permBanner').waitFor();
      assert.equal(await page.locator('#permTitle').textContent(), 'Einige Ordner konnten nicht gelesen werden');
      assert.doesNotMatch(await page.locator('#permBanner').innerText(), /Safari|Festplattenvollzugriff|macOS/);
      assert.equal(await page.locator('#permBtn').isHidden(), true);
    } finally {
      await page.context().close();
      sorvo.stop();
    }
  });
});

describe('contrast', () => {
  // Small text on its surface needs 4.5:1; a border that marks a control 3:1.
  const text = ['.brand-ver', '.subtitle', '.tab[aria-current]', '.eyebrow', '.muted', '.cat-desc', '.cat-size .sel',
    '.item-detail', '.item-size', '.foot', '.bar-label', '.bar-count', '.item-note']
    .map((selector) => ({ selector, part: 'text', min: 4.5 }));
  // A primary button's label is normal-sized text on the button's fill.
  text.push({ selector: '#cleanBtn', part: 'text', min: 4.5 });
  const borders = ['.cat-head .check:not(:checked):not(:indeterminate)', '.item .check:not(:checked)', '.summary .btn']
    .map((selector) => ({ selector, part: 'border', min: 3 }));

  test('small text and control borders reach WCAG AA in light and dark', async () => {
    const sorvo = await startSorvo(makeHome(), { lang: 'en' });
    try {
      const figures = [];
      for (const dark of [false, true]) {
        // Without transitions, so that no colour is caught on its way.
        const page = await chrome.page({ width: 1280, dark, reducedMotion: 'reduce' });
        await page.goto(sorvo.url);
        if (!dark) {
          await page.locator('#scr-home .scan-btn').click();
        }
        await page.locator('#scr-result').waitFor({ timeout: 30_000 });
        // An unchecked category and an unchecked item, in an open card.
        const card = page.locator('#cats .cat:has(.cat-toggle:not([disabled]))').first();
        await card.locator('.cat-toggle').click();
        await card.locator('.item .check').first().uncheck();
        await page.locator('#cats .cat-all:not([disabled])').last().uncheck();
        // Away from the boxes, whose border turns blue under the pointer.
        await page.mouse.move(0, 0);
        const measured = await page.evaluate(coloursInPage, [...text, ...borders]);
        for (const [i, m] of measured.entries()) {
          assert.ok(!m.missing, `${m.selector} is not on the page`);
          const want = [...text, ...borders][i].min;
          const ratio = contrast(m.fg, m.bg);
          figures.push(`${dark ? 'dark' : 'light'} ${m.selector} ${m.part} ${ratio.toFixed(2)}:1`);
          assert.ok(ratio >= want, `${dark ? 'dark' : 'light'} ${m.selector}: ${ratio.toFixed(2)}:1 < ${want}:1`);
        }
        await page.context().close();
      }
      console.log(figures.join('\n'));
    } finally {
      sorvo.stop();
    }
  });

  // What of cases falls short of its ratio on the page as it stands.
  async function shortfalls(page, cases, dark) {
    const found = [];
    for (const [i, m] of (await page.evaluate(coloursInPage, cases)).entries()) {
      assert.ok(!m.missing, `${m.selector} is not on the page`);
      const ratio = contrast(m.fg, m.bg);
      if (ratio < cases[i].min) {
        found.push(`${dark ? 'dark' : 'light'} ${m.selector} ${m.part}: ${ratio.toFixed(2)}:1 < ${cases[i].min}:1`);
      }
    }
    return found;
  }

  // The startup screen: a switch shows its state by its track and its
  // thumb, each 3:1 against what surrounds it, on and off; an item turned
  // off is dimmed but still read (4.5:1), and so is a tinted badge.
  const startup = [
    { selector: '.switch-input:not(:checked) + .switch-track', part: 'fill', min: 3 },
    { selector: '.switch-input:not(:checked) + .switch-track', part: 'knob', min: 3 },
    { selector: '.switch-input:checked + .switch-track', part: 'fill', min: 3 },
    { selector: '.switch-input:checked + .switch-track', part: 'knob', min: 3 },
    { selector: '.start-badge.good', part: 'text', min: 4.5 },
    { selector: '.start-item.dim .item-name', part: 'text', min: 4.5 },
    { selector: '.start-item.dim .item-detail', part: 'text', min: 4.5 },
  ];

  test('switches, badges and dimmed rows of the startup screen reach WCAG AA in light and dark', async () => {
    const sorvo = await startSorvo(makeHome(null, { os: 'mac' }), { os: 'darwin', lang: 'en' });
    try {
      const failures = [];
      for (const dark of [false, true]) {
        const page = await chrome.open(sorvo.url, { width: 1280, dark, reducedMotion: 'reduce' });
        await page.locator('.tab[data-tab="startup"]').click();
        await page.locator('#scr-startup .start-item.dim').first().waitFor();
        await page.mouse.move(0, 0);
        failures.push(...await shortfalls(page, startup, dark));
        await page.context().close();
      }
      assert.deepEqual(failures, []);
    } finally {
      sorvo.stop();
    }
  });

  // The progress screen halfway: a step done, the step under way and those
  // to come each show their circle, and the ring's track and fill stand out
  // from the page; the download bar's outline from the box it lies in.
  const progress = [
    { selector: '#busySteps li:not(.done):not(.now) .tickmark', part: 'border', min: 3 },
    { selector: '#busySteps li.now .tickmark', part: 'border', min: 3 },
    { selector: '#busySteps li.done .tickmark', part: 'fill', min: 3 },
    { selector: '#busySteps li.done .tickmark', part: 'text', min: 3 },
    { selector: '.meter-track', part: 'stroke', min: 3 },
    { selector: '.meter-fill', part: 'stroke', min: 3 },
    { selector: '#upBar', part: 'border', min: 3 },
  ];

  test('step circles and progress tracks reach WCAG AA in light and dark', async () => {
    const sorvo = await startSorvo(makeHome(), { lang: 'en' });
    try {
      const failures = [];
      for (const dark of [false, true]) {
        const page = await chrome.page({ width: 1280, dark, reducedMotion: 'reduce' });
        await page.route('**/api/state', async (route) => {
          const res = await route.fetch();
          const st = await res.json();
          return route.fulfill({ response: res, json: { ...st, phase: 'scanning', progress: { done: 1, total: 2 } } });
        });
        await page.route('**/api/update**', (route) => {
          if (route.request().url().endsWith('/install')) return route.fulfill({ json: { ok: true, auto: true } });
          return route.fulfill({ json: { update: { checked: true, available: true, latest: '9.0', auto: true },
            progress: { stage: 'downloading', received: 50, total: 200 } } });
        });
        await page.goto(sorvo.url);
        await page.locator('#busySteps li.done').first().waitFor();
        await page.locator('#busySteps li.now').waitFor();
        await page.locator('#upInstall').click();
        await page.locator('#upBar:visible').waitFor();
        failures.push(...await shortfalls(page, progress, dark));
        await page.context().close();
      }
      assert.deepEqual(failures, []);
    } finally {
      sorvo.stop();
    }
  });

  test('the contrast formula gives the standard\'s figures', () => {
    assert.equal(contrast([0, 0, 0], [255, 255, 255]).toFixed(1), '21.0');
    assert.equal(contrast([255, 255, 255], [255, 255, 255]), 1);
    // #767676 is the lightest grey that reaches 4.5:1 on white.
    assert.ok(contrast([0x76, 0x76, 0x76], [255, 255, 255]) >= 4.5);
    assert.ok(contrast([0x77, 0x77, 0x77], [255, 255, 255]) < 4.5);
  });
});
