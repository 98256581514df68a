// Unit tests of the page's pure helpers (web/util.js): translation lookup,
// sizes, dates, escaping, the progress animation and the texts and rows the
// cleaner's screens are built from.

import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

// The page's files live outside any Node package, so the module is loaded
// from its source the way the browser sees it: as an ES module.
const source = await readFile(new URL('../internal/server/web/util.js', import.meta.url), 'utf8');
const page = await import('data:text/javascript,' + encodeURIComponent(source));
const { t, N, osT, fmt, fmtDate, esc, escGt, rich, setTranslations, setSystem } = page;

beforeEach(() => {
  setTranslations('ko', '', {});
  setSystem('darwin');
});

describe('fmt', () => {
  const cases = [
    [undefined, '0\u00a0KB'], [null, '0\u00a0KB'], [0, '0\u00a0KB'], [-5, '0\u00a0KB'], [NaN, '0\u00a0KB'],
    [1, '1\u00a0KB'], [999, '1\u00a0KB'], [1000, '1\u00a0KB'], [1500, '2\u00a0KB'], [99950, '100\u00a0KB'], [999999, '1000\u00a0KB'],
    [1000000, '1\u00a0MB'], [1234567, '1.2\u00a0MB'], [1250000, '1.3\u00a0MB'], [99960000, '100\u00a0MB'], [150000000, '150\u00a0MB'],
    [1e9, '1\u00a0GB'], [12345678901, '12.3\u00a0GB'], [2.5e12, '2500\u00a0GB'],
  ];
  for (const [bytes, want] of cases) {
    test(`${bytes} reads ${want}`, () => assert.equal(fmt(bytes), want));
  }

  test('each language writes its decimal sign and units; number and unit never part', () => {
    const sizes = [0, 1234567, 12345678901, 150000000];
    const cases = [
      ['ko', ['0 KB', '1.2 MB', '12.3 GB', '150 MB']],
      ['en', ['0 KB', '1.2 MB', '12.3 GB', '150 MB']],
      ['ja', ['0 KB', '1.2 MB', '12.3 GB', '150 MB']],
      ['zh-Hant', ['0 KB', '1.2 MB', '12.3 GB', '150 MB']],
      ['de', ['0 KB', '1,2 MB', '12,3 GB', '150 MB']],
      ['es', ['0 KB', '1,2 MB', '12,3 GB', '150 MB']],
      ['pt-BR', ['0 KB', '1,2 MB', '12,3 GB', '150 MB']],
      ['fr', ['0 Ko', '1,2 Mo', '12,3 Go', '150 Mo']],
    ];
    for (const [lang, want] of cases) {
      setTranslations(lang, '', {});
      assert.deepEqual(sizes.map(fmt), want.map((s) => s.replace(' ', '\u00a0')), lang);
    }
  });
});

describe('tc', () => {
  const { tc } = page;
  const en = {
    '전체 선택': 'Select All',
    '[선택 상태] 전체 선택': 'All selected',
    '휴지통으로 이동': 'Move to Trash',
    '[결과] 휴지통으로 이동': 'Moved to Trash',
    '[windows] [결과] 휴지통으로 이동': 'Moved to Recycle Bin',
  };

  test('the text of one use is told apart from the plain text', () => {
    setTranslations('en', 'darwin', en);
    assert.equal(tc('선택 상태', '전체 선택'), 'All selected');
    assert.equal(t('전체 선택'), 'Select All');
    setTranslations('en', 'windows', en);
    assert.equal(tc('결과', '휴지통으로 이동'), 'Moved to Recycle Bin');
  });

  test('Korean and tables without that use show the plain text', () => {
    setTranslations('ko', '', {});
    assert.equal(tc('선택 상태', '전체 선택'), '전체 선택');
    setTranslations('de', '', { '전체 선택': 'Alle auswählen', '{0} 선택': '{0} ausgewählt' });
    assert.equal(tc('선택 상태', '전체 선택'), 'Alle auswählen');
    assert.equal(tc('상태', '{0} 선택', '1\u00a0MB'), '1\u00a0MB ausgewählt');
  });
});

describe('t', () => {
  const en = {
    '준비 중': 'Preparing',
    '휴지통 이동 실패': 'Failed to move to the Trash',
    '[windows] 휴지통 이동 실패': 'Failed to move to the Recycle Bin',
    '{0}개 항목': '{0} items',
    '비어 있음': '',
    '[linux] 준비 중': '',
    '숫자': 5,
  };

  test('Korean returns the key with its placeholders filled', () => {
    assert.equal(t('{0}개 항목', 3), '3개 항목');
    assert.equal(t('준비 중'), '준비 중');
  });

  test('the variant of the current system wins over the plain text', () => {
    setTranslations('en', 'windows', en);
    assert.equal(t('휴지통 이동 실패'), 'Failed to move to the Recycle Bin');
    setTranslations('en', 'darwin', en);
    assert.equal(t('휴지통 이동 실패'), 'Failed to move to the Trash');
    setTranslations('de', 'windows', { '휴지통 이동 실패': 'Verschieben fehlgeschlagen' });
    assert.equal(t('휴지통 이동 실패'), 'Verschieben fehlgeschlagen');
  });

  test('empty, missing and non-text entries fall back', () => {
    setTranslations('en', 'linux', en);
    assert.equal(t('준비 중'), 'Preparing', 'empty variant falls back to the plain text');
    assert.equal(t('비어 있음'), '비어 있음', 'empty text falls back to the key');
    assert.equal(t('없는 키'), '없는 키');
    assert.equal(t('숫자'), '숫자');
  });

  test('names of Object properties are not translations', () => {
    setTranslations('en', 'darwin', JSON.parse('{"__proto__": "own"}'));
    assert.equal(t('constructor'), 'constructor');
    assert.equal(t('toString'), 'toString');
    assert.equal(t('__proto__'), 'own');
    setTranslations('en', 'darwin', null);
    assert.equal(t('준비 중'), '준비 중');
  });

  test('placeholders are filled in order, repeatedly and only when given', () => {
    setTranslations('en', '', en);
    assert.equal(t('{0}개 항목', 7), '7 items');
    assert.equal(t('{0}-{0}', 1), '1-1');
    assert.equal(t('{0} {1}', 'a'), 'a {1}');
    // An argument that itself holds a later placeholder is filled too, as on the server.
    assert.equal(t('{0} {1}', '{1}', 'b'), 'b b');
    assert.equal(t('{1}{10}', 'x', 'y'), 'y{10}');
  });
});

test('N marks a key without translating it', () => {
  setTranslations('en', '', { '앱 캐시': 'App caches' });
  assert.equal(N('앱 캐시'), '앱 캐시');
  assert.equal(t(N('앱 캐시')), 'App caches');
});

test('osT takes the key of the engine\'s system', () => {
  const keys = ['탐색기에서 보기 {0}', '파일 관리자에서 보기 {0}', 'Finder에서 보기 {0}'];
  for (const [os, want] of [['windows', 0], ['linux', 1], ['darwin', 2], ['', 2]]) {
    setSystem(os);
    assert.equal(osT(...keys, 'x'), keys[want].replace('{0}', 'x'), os);
  }
});

describe('fmtDate', () => {
  // Noon UTC, so the day is the same in every time zone the tests may run in.
  const noon = 1718452800;
  const cases = [['ko', '2024년 6월 15일'], ['en', 'June 15, 2024'], ['de', '15. Juni 2024'],
    ['ja', '2024年6月15日'], ['pt-BR', '15 de junho de 2024'], ['xx', 'June 15, 2024']];
  for (const [lang, want] of cases) {
    test(lang, () => {
      setTranslations(lang, '', {});
      assert.equal(fmtDate(noon), want);
    });
  }
});

describe('escaping', () => {
  test('esc escapes every character that matters in text and attributes', () => {
    assert.equal(esc(`<a href="x">Tom & 'Jerry'</a>`),
      '&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;');
    assert.equal(esc('&amp;'), '&amp;amp;');
    assert.equal(esc(undefined), '');
    assert.equal(esc(42), '42');
  });

  test('escGt keeps quotes but escapes the menu-path sign', () => {
    assert.equal(escGt(`시스템 설정 > 일반 "로그인" & <i>`), '시스템 설정 &gt; 일반 "로그인" &amp; &lt;i&gt;');
  });

  test('rich lets only plain bold tags through and escapes its arguments', () => {
    assert.equal(rich('<b>열기</b>를 <i>클릭</i>'), '<b>열기</b>를 &lt;i&gt;클릭&lt;/i&gt;');
    assert.equal(rich('<b onclick="x">a</b>'), '&lt;b onclick=&quot;x&quot;&gt;a</b>');
    assert.equal(rich('Sorvo <b>{0}</b> ({1})', '<img src=x onerror=alert(1)>', '2.1.3'),
      'Sorvo <b>&lt;img src=x onerror=alert(1)&gt;</b> (2.1.3)');
  });
});

describe('progress animation', () => {
  const { advance, stepDone, stepIndex } = page;

  test('a finished scan still takes the minimum duration', () => {
    for (const min of [1600, 1100]) {
      let shown = 0;
      let now = 0;
      while (shown < 0.999) {
        now += 16;
        shown = advance(shown, 1, now, min);
      }
      assert.ok(now >= min, `reached the end at ${now} ms, before ${min} ms`);
      assert.ok(now < min + 600, `took ${now} ms for a ${min} ms minimum`);
    }
  });

  test('eases towards the server\'s fraction and snaps when close', () => {
    assert.equal(advance(0, 1, 0, 1600), 0);
    assert.ok(Math.abs(advance(0.2, 0.3, 5000, 1600) - 0.216) < 1e-9);
    assert.equal(advance(0.499, 1, 800, 1600), 0.5);
    assert.ok(advance(0.9, 0.5, 5000, 1600) < 0.9, 'follows a lower target down');
  });

  test('steps are done at their share of the ring', () => {
    assert.equal(stepDone(0.2489, 0, 4), false);
    assert.equal(stepDone(0.25, 0, 4), true);
    assert.equal(stepDone(0.999, 3, 4), true);
    assert.deepEqual([0, 0.3, 0.5, 0.99, 1].map((s) => stepIndex(s, 4)), [0, 1, 2, 3, 3]);
  });
});

// A report in the server's form, small enough to read.
function item(id, size, extra = {}) {
  return { id, name: extra.name || id, size, files: 1, checked: true, locked: false, running: false,
    admin: false, paths: [{ path: '/x/' + id, size }], ...extra };
}

function report() {
  return {
    id: 7, total: 0, fullDisk: true, tookMs: 10,
    categories: [
      { id: 'trash', name: '휴지통', action: 'delete', items: [item('trash/1', 5_000_000)], size: 5_000_000, denied: 0 },
      { id: 'app-cache', name: '앱 캐시', action: 'delete', size: 3_000_000, denied: 0,
        items: [item('app-cache/1', 2_000_000, { running: true, name: 'Safari' }),
          item('app-cache/2', 1_000_000, { running: true, name: 'Safari' }),
          item('app-cache/3', 0, { running: true, name: 'Xcode' })] },
      { id: 'leftovers', name: '잔여 파일', action: 'trash', size: 4_000_000, denied: 0,
        items: [item('leftovers/1', 4_000_000), item('leftovers/2', 9_000_000, { locked: true })] },
      { id: 'broken', name: '손상된 항목', action: 'trash', size: 0, denied: 0,
        items: [item('broken/1', 0, { admin: true })] },
      { id: 'reg', name: '레지스트리', action: 'registry', size: 0, denied: 0,
        items: [item('reg/1', 0, { kind: 'registry' }), item('reg/2', 0, { kind: 'registry' })] },
    ],
  };
}

describe('clean confirmation', () => {
  const { plan, cleanRows } = page;

  test('only Trash-emptying selected shows only the warning row', () => {
    const rows = cleanRows(plan(report(), new Set(['trash/1'])));
    assert.deepEqual(rows.map((r) => [r.icon, r.style, r.bold]), [['trash', 'warn', '휴지통 비우기 · 5\u00a0MB']]);
  });

  test('rows come in their fixed order and skip locked items', () => {
    const all = new Set(report().categories.flatMap((c) => c.items.map((it) => it.id)));
    const p = plan(report(), all);
    assert.deepEqual(p.cats, ['휴지통', '앱 캐시', '잔여 파일', '손상된 항목', '레지스트리']);
    assert.deepEqual(cleanRows(p).map((r) => r.bold), [
      '즉시 삭제 · 3\u00a0MB', '휴지통으로 이동 · 4\u00a0MB', '레지스트리 백업 후 삭제 · 2개', '휴지통 비우기 · 5\u00a0MB',
      '모든 사용자 항목 포함', '실행 중인 앱 포함',
    ]);
    assert.equal(cleanRows(p)[5].text, 'Safari 외 1개. 정리 후 해당 앱을 다시 시작하세요.');
  });

  test('one running app is named alone', () => {
    const rows = cleanRows(plan(report(), new Set(['app-cache/1', 'app-cache/2'])));
    assert.deepEqual(rows.map((r) => r.icon), ['bolt', 'clock']);
    assert.equal(rows[1].text, 'Safari. 정리 후 해당 앱을 다시 시작하세요.');
  });

  test('a selection that frees nothing explains the damaged-item clean', () => {
    const rows = cleanRows(plan(report(), new Set(['leftovers/2', 'app-cache/3'])));
    assert.deepEqual(rows.map((r) => r.icon), ['clock']);
    const none = cleanRows(plan({ categories: [{ id: 'broken', name: 'b', action: 'trash',
      items: [item('broken/1', 0)] }] }, new Set(['broken/1'])));
    assert.deepEqual(none.map((r) => [r.icon, r.bold, r.text]), [['unlink', '손상된 항목 정리', '휴지통으로 이동합니다.']]);
  });
});

describe('category summary', () => {
  const { catSummary } = page;
  const cat = (action, items, size) => ({ id: 'c', action, items, size });
  const cases = [
    ['empty', cat('delete', [], 0), [], { size: '없음', sel: '', lockedAll: true, denied: false }],
    ['all locked without size', cat('trash', [item('a', 0, { locked: true })], 0), ['a'],
      { size: '권한 필요', sel: '', lockedAll: true, denied: true }],
    ['none selected', cat('delete', [item('a', 2000), item('b', 3000)], 5000), [],
      { size: '5\u00a0KB', sel: '선택 안 함', all: false, some: false }],
    ['all unlocked selected', cat('delete', [item('a', 2000), item('b', 3000, { locked: true })], 5000), ['a'],
      { size: '5\u00a0KB', sel: '전체 선택', all: true, some: false, lockedAll: false }],
    ['some selected', cat('delete', [item('a', 2000), item('b', 3000)], 5000), ['b'],
      { sel: '3\u00a0KB 선택', all: false, some: true }],
    ['registry counts', cat('registry', [item('a', 0), item('b', 0), item('c', 0)], 0), ['a', 'c'],
      { size: '3개', sel: '2개 선택', some: true }],
  ];
  for (const [name, c, chosen, want] of cases) {
    test(name, () => {
      const got = catSummary(c, new Set(chosen));
      for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, k);
    });
  }
});

describe('done screen', () => {
  const { doneTitle, doneSub, doneCat } = page;

  test('title and sub-line follow what was freed', () => {
    const cases = [
      [{ deleted: 1_000_000, trashed: 500_000, skipped: [{}] }, { text: '{0} 정리 완료', size: '1.5\u00a0MB' },
        '즉시 삭제 1\u00a0MB · 휴지통으로 이동 500\u00a0KB'],
      [{ deleted: 0, trashed: 0, registry: 3, skipped: [{}] }, { text: '정리 완료' }, '레지스트리 3개 백업 후 삭제'],
      [{ deleted: 0, trashed: 0, skipped: [{}] }, { text: '일부 항목을 정리하지 못했습니다', partial: true }, ''],
      [{ deleted: 0, trashed: 0, skipped: [] }, { text: '정리 완료' }, ''],
    ];
    for (const [res, title, sub] of cases) {
      assert.deepEqual(doneTitle(res), title);
      assert.equal(doneSub(res), sub);
    }
  });

  test('each category shows its tag and size', () => {
    const cases = [
      [{ action: 'delete', bytes: 2000, items: 1, skipped: 0 }, '즉시 삭제', '2\u00a0KB'],
      [{ action: 'trash', bytes: 2000, items: 1, skipped: 1 }, '휴지통으로 이동', '2\u00a0KB'],
      [{ action: 'trash', bytes: 0, items: 1, skipped: 1 }, '건너뜀', '-'],
      [{ action: 'registry', bytes: 0, items: 4, skipped: 1 }, '백업 후 삭제', '4개'],
      [{ action: 'registry', bytes: 0, items: 0, skipped: 2 }, '건너뜀', '-'],
      [{ action: 'delete', bytes: 0, items: 1, skipped: 0 }, '즉시 삭제', '0\u00a0KB'],
    ];
    for (const [done, tag, size] of cases) {
      const got = doneCat(done);
      assert.deepEqual([got.tag, got.size], [tag, size], JSON.stringify(done));
    }
  });
});
