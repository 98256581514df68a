// Pure helpers of the page: translation, number and date formatting, HTML
// escaping, and the small computations behind the cleaner's screens. Nothing
// here touches the document, so the same module runs in Node for the tests.

// Translation state, filled once from /api/i18n. Korean needs no table: every
// key is already the Korean text.
let DICT = {};
export let LANG = 'ko';
let I18N_OS = '';

// The operating system whose rule set the engine runs, from /api/state.
export let WIN = false;
export let LINUX = false;
// Whether the simulated Windows runs this program as an administrator.
export let ADMIN = false;
// Whether this program can restart itself (on Windows, as an administrator).
export let CAN_RESTART = false;

const LOCALES = {
  ko: 'ko-KR', en: 'en-US', ja: 'ja-JP', 'zh-Hans': 'zh-CN', 'zh-Hant': 'zh-TW',
  de: 'de-DE', es: 'es-ES', fr: 'fr-FR', 'pt-BR': 'pt-BR',
};

export function setTranslations(lang, os, dict) {
  LANG = lang || 'ko';
  I18N_OS = os || '';
  DICT = dict && typeof dict === 'object' ? dict : {};
}

export function setSystem(os, admin = false, canRestart = false) {
  WIN = os === 'windows';
  LINUX = os === 'linux';
  ADMIN = !!admin;
  CAN_RESTART = !!canRestart;
}

// Only the table's own non-empty texts count: a key such as "constructor"
// must not find a property inherited from Object.
function entry(key) {
  const v = Object.hasOwn(DICT, key) ? DICT[key] : '';
  return typeof v === 'string' ? v : '';
}

function lookup(key) {
  return (I18N_OS && entry('[' + I18N_OS + '] ' + key)) || entry(key) || key;
}

// Fills {0}, {1}, … in turn, so a placeholder inside an earlier argument's
// text is filled as well, the same way the server's translator does it.
export function format(text, args) {
  let out = text;
  args.forEach((arg, i) => { out = out.split('{' + i + '}').join(String(arg)); });
  return out;
}

export function t(key, ...args) {
  return format(lookup(key), args);
}

// One Korean text that other languages say in two ways (the status "전체
// 선택", all selected, beside the command Select All) has a second key that
// names its use: "[use] text". Korean, and any table without that key, shows
// the plain text.
export function tc(use, key, ...args) {
  const marked = '[' + use + '] ' + key;
  const text = lookup(marked);
  return format(text === marked ? lookup(key) : text, args);
}

// Marks a text that is translated later, where it is used.
export function N(key) {
  return key;
}

export function osT(winKey, linuxKey, macKey, ...args) {
  return t(WIN ? winKey : LINUX ? linuxKey : macKey, ...args);
}

// Languages that write sizes their own way: the decimal comma, and French
// octets. Korean, English, Japanese and Chinese write "1.2 GB".
const DECIMAL_COMMA = new Set(['de', 'es', 'fr', 'pt-BR']);
const UNITS = { fr: { KB: 'Ko', MB: 'Mo', GB: 'Go' } };

// Sizes in decimal units, as the Finder shows them. A no-break space keeps
// the number and its unit on one line.
export function fmt(bytes) {
  const n = Number(bytes);
  const unitOf = (unit) => UNITS[LANG]?.[unit] || unit;
  if (!(n > 0)) return '0\u00a0' + unitOf('KB');
  if (n < 1000) return '1\u00a0' + unitOf('KB');
  const [unit, div] = n >= 1e9 ? ['GB', 1e9] : n >= 1e6 ? ['MB', 1e6] : ['KB', 1e3];
  const q = n / div;
  const whole = q >= 100 || unit === 'KB';
  let num = String(whole ? Math.round(q) : Math.round(q * 10) / 10);
  if (DECIMAL_COMMA.has(LANG)) num = num.replace('.', ',');
  return num + '\u00a0' + unitOf(unit);
}

export function fmtDate(seconds) {
  return new Date(seconds * 1000).toLocaleDateString(LOCALES[LANG] || 'en-US',
    { year: 'numeric', month: 'long', day: 'numeric' });
}

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function esc(text) {
  return String(text ?? '').replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

export function escGt(text) {
  return String(text ?? '').replace(/[&<>]/g, (c) => ENTITIES[c]);
}

// Markup for a translated sentence that may set words in bold: everything is
// escaped, then only <b> and </b> come back as tags. The arguments are escaped
// before they fill the placeholders.
export function rich(text, ...args) {
  return format(esc(text).replace(/&lt;(\/?)b&gt;/g, '<$1b>'), args.map(esc));
}

// One step of the progress animation: the shown fraction eases towards the
// server's fraction, but never runs ahead of the minimum duration.
export function advance(shown, real, elapsed, minMs) {
  const target = Math.min(real, Math.min(1, elapsed / minMs));
  const next = shown + (target - shown) * 0.16;
  return Math.abs(target - next) < 0.003 ? target : next;
}

export function stepDone(shown, i, n) {
  return shown >= (i + 1) / n - 0.001;
}

export function stepIndex(shown, n) {
  return Math.min(n - 1, Math.floor(shown * n));
}

// What a category card shows in its size column and under it.
export function catSummary(cat, selected) {
  const open = cat.items.filter((it) => !it.locked);
  const chosen = open.filter((it) => selected.has(it.id));
  const registry = cat.action === 'registry';
  const denied = cat.items.length > 0 && !cat.size && !open.length;
  let size = fmt(cat.size);
  if (!cat.items.length) size = t("없음");
  else if (denied) size = t("권한 필요");
  else if (registry) size = t("{0}개", cat.items.length);
  const all = open.length > 0 && chosen.length === open.length;
  let sel = '';
  if (open.length && !chosen.length) sel = t("선택 안 함");
  else if (all) sel = tc("선택 상태", "전체 선택");
  else if (chosen.length && registry) sel = t("{0}개 선택", chosen.length);
  else if (chosen.length) sel = t("{0} 선택", fmt(chosen.reduce((sum, it) => sum + it.size, 0)));
  return {
    size, sel, all, denied,
    some: chosen.length > 0 && !all,
    lockedAll: !open.length,
  };
}

// What the chosen items of a report will do, for the confirmation.
export function plan(report, selected) {
  const p = { bin: 0, registry: 0, trash: 0, del: 0, admin: false, running: [], cats: [] };
  for (const cat of report.categories) {
    const chosen = cat.items.filter((it) => selected.has(it.id) && !it.locked);
    if (!chosen.length) continue;
    p.cats.push(cat.name);
    for (const it of chosen) {
      if (cat.id === 'trash') p.bin += it.size;
      else if (cat.action === 'registry') p.registry += 1;
      else if (cat.action === 'trash') p.trash += it.size;
      else p.del += it.size;
      p.admin ||= !!it.admin;
      if (it.running && !p.running.includes(it.name)) p.running.push(it.name);
    }
  }
  return p;
}

export function cleanRows(p) {
  const rows = [];
  if (p.del > 0) rows.push({ icon: 'bolt', bold: t("즉시 삭제 · {0}", fmt(p.del)),
    text: t("캐시 및 로그 파일입니다. 필요 시 앱이 다시 생성합니다.") });
  if (p.trash > 0) rows.push({ icon: 'trash', bold: t("휴지통으로 이동 · {0}", fmt(p.trash)),
    text: t("잔여 파일 및 손상된 항목입니다. 휴지통에서 복원할 수 있습니다.") });
  if (p.registry > 0) rows.push({ icon: 'key', bold: t("레지스트리 백업 후 삭제 · {0}개", p.registry),
    text: t("삭제 전에 .reg 파일로 백업합니다. 백업 파일을 더블클릭하면 복원됩니다.") });
  if (p.bin > 0) rows.push({ icon: 'trash', style: 'warn', bold: t("휴지통 비우기 · {0}", fmt(p.bin)),
    text: t("휴지통의 파일은 복원할 수 없습니다.") });
  if (p.admin) rows.push({ icon: 'lock', style: 'note', bold: t("모든 사용자 항목 포함"),
    text: t("대상 없는 시작 프로그램입니다. 관리자 암호 창이 표시되면 입력하세요.") });
  if (p.running.length) {
    const [first, ...rest] = p.running;
    const who = rest.length ? t("{0} 외 {1}개", first, rest.length) : first;
    rows.push({ icon: 'clock', style: 'note', bold: t("실행 중인 앱 포함"),
      text: t("{0}. 정리 후 해당 앱을 다시 시작하세요.", who) });
  }
  if (!rows.length) rows.push({ icon: 'unlink', bold: t("손상된 항목 정리"), text: t("휴지통으로 이동합니다.") });
  return rows;
}

// The done screen's title: the freed size (to be highlighted) or a sentence.
export function doneTitle(res) {
  const freed = (res.deleted || 0) + (res.trashed || 0);
  if (freed > 0) return { text: t("{0} 정리 완료"), size: fmt(freed) };
  if (res.registry > 0) return { text: t("정리 완료") };
  if (res.skipped?.length) return { text: t("일부 항목을 정리하지 못했습니다"), partial: true };
  return { text: t("정리 완료") };
}

export function doneSub(res) {
  const parts = [];
  if (res.deleted > 0) parts.push(t("즉시 삭제 {0}", fmt(res.deleted)));
  if (res.trashed > 0) parts.push(t("휴지통으로 이동 {0}", fmt(res.trashed)));
  if (res.registry > 0) parts.push(t("레지스트리 {0}개 백업 후 삭제", res.registry));
  return parts.join(' · ');
}

// One line of the done screen's list of categories.
export function doneCat(done) {
  const registry = done.action === 'registry';
  const skippedAll = done.skipped > 0 && (registry ? done.items === 0 : done.bytes === 0);
  if (skippedAll) return { tag: t("건너뜀"), size: '-', skipped: true };
  if (registry) return { tag: t("백업 후 삭제"), size: t("{0}개", done.items) };
  // The tag says what happened; the plain text is the command elsewhere.
  if (done.action === 'trash') return { tag: tc("결과", "휴지통으로 이동"), size: fmt(done.bytes) };
  return { tag: t("즉시 삭제"), size: fmt(done.bytes) };
}
