// Behaviour of the Sorvo page: start-up and translation, navigation, the
// cleaner's screens (home, progress, result, done), Full Disk Access, restart,
// the update notice and the browser-mode heartbeat. The tool screens are
// modules of their own on the frame of tools.js.

import {
  LANG, WIN, LINUX, setTranslations, setSystem, t, N, osT, fmt, esc, rich,
  advance, stepDone, stepIndex, catSummary, plan, cleanRows, doneTitle, doneSub, doneCat,
} from './util.js';
import {
  $, $$, icon, drawIcons, token, api, toast, hasModal, openModal, restoreFocus, confirmBox, onConfirmClosed,
  revealButton, revealPath, openPlace,
} from './page.js';
import { TOOLS, bindTool, openTool, toolBarShown, tabsLocked, runningTool } from './tools.js';
import './large.js';
import './apps.js';
import './startup.js';
import './uninst.js';
import './security.js';

const MIN_SCAN = 1600;
const MIN_CLEAN = 1100;
const MAX_ITEMS = 300;
const POLL_MS = 120;
const PING_MS = 20000;
const UPDATE_TRIES = 20;
const UPDATE_WATCH_MS = 1500;
const UPDATE_FOLLOW_MS = 400;
const SITE_HOST = 'sorvo.kr';

// Tool tabs without a Linux counterpart. Every tool tab also needs its screen
// in the document before it shows.
const LINUX_HIDDEN = ['sec', 'apps', 'uninst'];
const CLEAN_SCREENS = ['home', 'busy', 'result', 'done'];

// Steps shown while scanning when the server names no rules.
const DEFAULT_STEPS = [N("앱 캐시"), N("브라우저 캐시"), N("로그 파일"), N("임시 파일")];

const state = {
  report: null,
  selected: new Set(),
  expanded: new Set(),
  rules: [],
  canRestart: false,
  isAdmin: false,
  backupDir: '',
  cleanScreen: 'home',
  version: '',
  translated: false,
  bound: false,
  watching: false,
  beating: false,
};

// The progress screen's run: kind, steps, fractions and the final state.
let busy = null;

function fail(err) {
  console.error(err);
  stopBusy();
  toast(t("오류가 발생했습니다. Sorvo를 다시 시작하세요."));
  show('home');
}

// ---------------------------------------------------------------- navigation

function show(screen) {
  $('#stage').scrollTop = 0;
  const before = $('.screen:not([hidden])');
  for (const el of $$('.screen')) el.hidden = el.dataset.screen !== screen;
  $('#bar-result').hidden = screen !== 'result';
  for (const bar of $$('.bar[data-tool]')) bar.hidden = bar.dataset.tool !== screen || !toolBarShown(bar.dataset.tool);
  if (CLEAN_SCREENS.includes(screen)) state.cleanScreen = screen;
  const tab = CLEAN_SCREENS.includes(screen) ? 'clean' : screen;
  const locked = screen === 'busy' || tabsLocked();
  for (const el of $$('.tab')) {
    el.disabled = locked;
    if (el.dataset.tab === tab) el.setAttribute('aria-current', 'page');
    else el.removeAttribute('aria-current');
  }
  currentTabIntoView();
  $('#brand').disabled = locked;
  const now = $('.screen:not([hidden])');
  if (now && (now !== before || !now.contains(document.activeElement))) focusScreen(now);
}

// In a narrow window the tab strip scrolls: the current tab stays in view,
// also when the window is made narrower.
function currentTabIntoView() {
  $('.tab[aria-current="page"]')?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

// A new screen takes focus at its heading (or its first control), so that
// keyboard and screen-reader users land on it rather than on the page body.
function focusScreen(scr) {
  const target = scr.querySelector('h1, h2') || scr.querySelector('button:not([disabled]), input:not([disabled])');
  if (!target) return;
  if (!target.matches('button, input')) target.tabIndex = -1;
  target.focus({ preventScroll: true });
}

function openTab(name) {
  if (Object.hasOwn(TOOLS, name)) {
    show(name);
    return openTool(TOOLS[name]);
  }
  if (name !== 'clean') return show(name);
  const last = state.cleanScreen;
  if (last === 'busy' || (last === 'result' && !state.report)) return show('home');
  show(last);
}

function updateTabs() {
  for (const el of $$('.tab')) {
    const name = el.dataset.tab;
    if (name === 'clean') continue;
    el.hidden = !document.getElementById('scr-' + name)
      || (name === 'sec' && LANG !== 'ko')
      || (LINUX && LINUX_HIDDEN.includes(name));
  }
}

// ---------------------------------------------------------------- translation

function translateDom(root) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.nodeValue;
    const key = text.replace(/\s+/g, ' ').trim();
    if (!key) continue;
    const tr = t(key);
    if (tr !== key) node.nodeValue = text.match(/^\s*/)[0] + tr + text.match(/\s*$/)[0];
  }
  for (const el of $$('[title],[aria-label],[alt],[placeholder]', root)) {
    for (const name of ['title', 'aria-label', 'alt', 'placeholder']) {
      const value = el.getAttribute(name);
      if (value === null) continue;
      const tr = t(value.trim());
      if (tr !== value.trim()) el.setAttribute(name, tr);
    }
  }
}

async function loadTranslations() {
  try {
    const tr = await api('/api/i18n');
    setTranslations(tr.lang || 'ko', tr.os, tr.dict);
    state.translated = true;
  } catch (err) {
    return; // Korean stays; the next start-up pass tries again.
  }
  document.documentElement.lang = LANG;
  if (LANG !== 'ko') translateDom(document.body);
}

// Texts that carry markup or a value cannot live in the document as keys.
function fillTexts() {
  setLead(t("캐시, 로그, 삭제된 프로그램의 잔여 파일을 검색합니다."));
  $('#permText').innerHTML = rich(t("휴지통, Safari 캐시, 삭제된 앱의 컨테이너를 검사하려면 <b>전체 디스크 접근 권한</b>이 필요합니다."));
  const steps = $$('#fdaSteps li');
  steps[0].innerHTML = rich(t("<b>시스템 설정 열기</b>를 클릭합니다."));
  steps[1].innerHTML = rich(t("목록에서 <b>Sorvo</b>를 켭니다. 목록에 없으면 <b>+</b>를 클릭하여 응용 프로그램 폴더의 Sorvo를 추가합니다."));
  $('#siteText').textContent = SITE_HOST;
  $('#siteBtn').title = t("Sorvo 사이트 열기") + ' (' + SITE_HOST + ')';
}

function setLead(first) {
  $('#homeLead').replaceChildren(first, document.createElement('br'), t("검사 중에는 파일을 변경하지 않습니다."));
}

function setWinTexts() {
  document.documentElement.dataset.os = 'windows';
  $('#subtitle').textContent = state.isAdmin ? t("Windows 정리 도구 · 관리자 권한") : t("Windows 정리 도구");
  $('#permTitle').textContent = t("관리자 권한 필요");
  $('#permText').textContent = t("모든 사용자 항목(HKLM 레지스트리, Program Files, ProgramData)은 관리자 권한으로 실행해야 정리할 수 있습니다.");
  const btn = $('#permBtn');
  btn.textContent = t("관리자 권한으로 다시 시작");
  btn.dataset.restart = '';
  btn.hidden = !state.canRestart;
  $('#footText').textContent = t("캐시와 로그 파일은 즉시 삭제됩니다. 잔여 파일과 손상된 항목은 휴지통으로 이동되고, 레지스트리는 백업(.reg) 후 삭제됩니다.");
  $('#chipReg').hidden = false;
  setLead(t("캐시, 로그, 삭제된 프로그램의 잔여 파일, 사용하지 않는 레지스트리를 검색합니다."));
}

function setLinuxTexts() {
  document.documentElement.dataset.os = 'linux';
  $('#subtitle').textContent = t("Linux 정리 도구");
  // Linux has no Full Disk Access: the banner only says that folders the
  // account cannot open were left out, and there is nothing to set up.
  $('#permTitle').textContent = t("일부 폴더를 읽을 수 없음");
  $('#permText').textContent = t("다른 사용자의 폴더나 접근이 막힌 폴더는 검사하지 못했습니다. 현재 계정으로 열 수 있는 항목만 정리합니다.");
  $('#permBtn').hidden = true;
  $('#footText').textContent = t("캐시와 로그 파일은 즉시 삭제됩니다. 잔여 파일과 손상된 항목은 휴지통으로 이동되며 파일 관리자에서 복원할 수 있습니다.");
}

function setOsTexts(os) {
  if (WIN) setWinTexts();
  else if (LINUX) setLinuxTexts();
  else if (os !== 'darwin') $('#subtitle').textContent = t("정리 도구");
}

// ---------------------------------------------------------------- start-up

async function init() {
  if (!state.translated) await loadTranslations();
  fillTexts();
  if (!state.bound) bind();
  if (!token()) {
    toast(t("Sorvo 앱에서 실행하세요."));
    window.addEventListener('hashchange', init, { once: true });
    return;
  }
  let st;
  try {
    st = await api('/api/state');
  } catch (err) {
    return fail(err);
  }
  state.rules = st.rules || [];
  state.canRestart = !!st.canRestart;
  state.isAdmin = !!st.admin;
  state.version = st.version || '';
  $('#ver').textContent = state.version;
  watchUpdate();
  setSystem(st.os, st.admin, st.canRestart);
  updateTabs();
  setOsTexts(st.os);
  if (st.heartbeat) startHeartbeat();
  resume(st);
}

function resume(st) {
  const running = runningTool(st);
  if (running) {
    show(running.name);
    running.follow(running);
  } else if (st.phase === 'scanning' || st.phase === 'cleaning') {
    startBusy(st.phase === 'scanning' ? 'scan' : 'clean', scanSteps());
    poll(busy);
  } else if (st.phase === 'ready' && st.report) showReport(st.report);
  else if (st.phase === 'done' && st.result) showDone(st.result);
  else if (st.autoScan) startScan();
  else show('home');
}

function bind() {
  state.bound = true;
  drawIcons(document);
  $('#brand').addEventListener('click', () => show('home'));
  window.addEventListener('resize', currentTabIntoView);
  for (const el of $$('.tab')) el.addEventListener('click', () => openTab(el.dataset.tab));
  $('#siteBtn').addEventListener('click', () => openPlace({ what: 'site' }, t("브라우저를 열 수 없습니다.")));
  for (const el of $$('[data-scan]')) el.addEventListener('click', startScan);
  $('#homeBtn').addEventListener('click', () => show('home'));
  $('#cats').addEventListener('change', onCatsChange);
  $('#cats').addEventListener('click', onCatsClick);
  $('#cleanBtn').addEventListener('click', askClean);
  $('#permBtn').addEventListener('click', (ev) => { if (!ev.currentTarget.hasAttribute('data-restart')) openFda(); });
  $('#openTrash').addEventListener('click', () => openPlace({ what: 'trash' }, t("휴지통을 열 수 없습니다.")));
  $('#openBackup').addEventListener('click',
    () => openPlace({ what: 'backup', path: state.backupDir }, t("백업 폴더를 열 수 없습니다.")));
  $('#fdaOpen').addEventListener('click', openFdaPane);
  for (const tool of Object.values(TOOLS)) bindTool(tool);
  $('#upInstall').addEventListener('click', installUpdate);
  $('#upQuit').addEventListener('click', quitForUpdate);
  for (const dlg of $$('dialog')) dlg.addEventListener('close', () => restoreFocus(dlg));
  $('#dlgConfirm').addEventListener('close', onConfirmClosed);
  // The update notice cannot be dismissed: Escape is refused, and should the
  // web view close the dialog anyway it opens again.
  $('#dlgUpdate').addEventListener('cancel', (ev) => ev.preventDefault());
  $('#dlgUpdate').addEventListener('close', () => openModal($('#dlgUpdate')));
  for (const el of $$('dialog [data-close]')) {
    el.addEventListener('click', () => el.closest('dialog').close(el.dataset.close));
  }
  document.addEventListener('click', (ev) => {
    const link = ev.target.closest('[data-restart]');
    if (link) restartApp(link);
  });
}

function startHeartbeat() {
  if (state.beating) return;
  state.beating = true;
  setInterval(() => api('/api/ping', {}).catch(() => {}), PING_MS);
  window.addEventListener('pagehide', (ev) => {
    if (ev.persisted) return;
    fetch('/api/bye', { method: 'POST', keepalive: true, headers: { 'X-Sorvo-Token': token() } }).catch(() => {});
  });
}

// ---------------------------------------------------------------- progress

function scanSteps() {
  return state.rules.length ? state.rules : DEFAULT_STEPS.map((s) => t(s));
}

function startBusy(kind, steps) {
  stopBusy();
  const run = {
    kind, steps, real: 0, shown: 0, final: null, label: t("준비 중"), drawn: '',
    min: kind === 'scan' ? MIN_SCAN : MIN_CLEAN, start: performance.now(), raf: 0,
  };
  busy = run;
  $('#busyTitle').textContent = kind === 'scan' ? t("검사 중...") : t("정리 중...");
  $('#busySteps').innerHTML = steps.map((s) => '<li><span class="tickmark">' + icon('tick') + '</span>'
    + '<span class="step-name" title="' + esc(s) + '">' + esc(s) + '</span></li>').join('');
  drawBusy(run);
  show('busy');
  run.raf = requestAnimationFrame((now) => frame(run, now));
}

function stopBusy() {
  if (busy) cancelAnimationFrame(busy.raf);
  busy = null;
}

function frame(run, now) {
  if (run !== busy) return;
  run.shown = advance(run.shown, run.real, now - run.start, run.min);
  drawBusy(run);
  if (run.shown >= 0.999 && run.final) {
    setTimeout(() => finishBusy(run), 260);
    return;
  }
  run.raf = requestAnimationFrame((next) => frame(run, next));
}

function drawBusy(run) {
  const pct = Math.round(run.shown * 100);
  $('#busyRing').setAttribute('stroke-dashoffset', String(100 - run.shown * 100));
  $('#busyPct').textContent = String(pct);
  $('#busyMeter').setAttribute('aria-valuenow', String(pct));
  const label = busyLabel(run);
  if (label !== run.drawn) $('#busyLabel').textContent = run.drawn = label;
  const n = run.steps.length;
  const current = stepIndex(run.shown, n);
  $$('#busySteps li').forEach((li, i) => {
    const done = stepDone(run.shown, i, n);
    li.classList.toggle('done', done);
    li.classList.toggle('now', !done && i === current);
  });
}

function busyLabel(run) {
  if (run.shown >= 0.999) return run.kind === 'scan' ? t("검사 완료") : t("정리 완료");
  if (run.kind === 'scan' && run.steps.length) {
    return t("{0} 검사 중", run.steps[stepIndex(run.shown, run.steps.length)]);
  }
  return run.label;
}

async function poll(run) {
  let st;
  try {
    st = await api('/api/state');
  } catch (err) {
    if (run === busy) fail(err);
    return;
  }
  if (run !== busy) return;
  if (st.phase === 'scanning' || st.phase === 'cleaning') {
    const p = st.progress || {};
    if (p.total > 0) run.real = Math.min(0.97, p.done / p.total);
    if (run.kind === 'clean' && p.label) run.label = p.label;
    setTimeout(() => poll(run), POLL_MS);
    return;
  }
  run.real = 1;
  run.final = st;
}

function finishBusy(run) {
  if (run !== busy) return;
  busy = null;
  const st = run.final;
  if (st.phase === 'ready' && st.report) showReport(st.report);
  else if (st.phase === 'done' && st.result) showDone(st.result);
  else show('home');
}

async function startScan() {
  startBusy('scan', scanSteps());
  const run = busy;
  try {
    await api('/api/scan', {});
  } catch (err) {
    // 409: a scan is already running; it is followed like our own.
    if (err.status !== 409) return fail(err);
  }
  poll(run);
}

// ---------------------------------------------------------------- result

function showReport(report) {
  state.report = report;
  state.selected = new Set();
  state.expanded = new Set();
  for (const cat of report.categories) {
    for (const it of cat.items) if (it.checked && !it.locked) state.selected.add(it.id);
  }
  $('#resTotal').textContent = fmt(report.total);
  $('#permBanner').hidden = !needsPermission(report);
  $('#cats').innerHTML = report.categories.map(catCard).join('');
  for (const card of $$('#cats .cat')) updateCard(card, findCat(card.dataset.cat));
  updateBar();
  show('result');
}

function needsPermission(report) {
  const cats = report.categories;
  const locked = cats.some((c) => c.items.some((it) => it.locked));
  if (WIN) return !state.isAdmin && locked;
  return !report.fullDisk && (locked || cats.some((c) => c.denied > 0));
}

function findCat(id) {
  return state.report.categories.find((c) => c.id === id);
}

function catCard(cat) {
  const s = catSummary(cat, state.selected);
  const id = esc(cat.id);
  return '<article class="cat" data-cat="' + id + '">'
    + '<div class="cat-head">'
    + '<input type="checkbox" class="check cat-all" aria-label="' + esc(cat.name) + '"'
    + (s.lockedAll ? ' disabled' : '') + '>'
    + '<button type="button" class="cat-toggle" aria-expanded="false" aria-controls="items-' + id + '"'
    + (cat.items.length ? '' : ' disabled') + '>'
    + '<span class="cat-ic">' + icon(cat.icon) + '</span>'
    + '<span class="cat-text"><span class="cat-name" title="' + esc(cat.name) + '">' + esc(cat.name) + '</span>'
    + '<span class="cat-desc">' + esc(cat.desc) + '</span></span>'
    + '<span class="cat-size"><span class="size' + (s.denied ? ' denied' : '') + '">' + esc(s.size) + '</span>'
    + '<span class="sel">' + esc(s.sel) + '</span></span>'
    + '<span class="chev">' + icon('chev') + '</span>'
    + '</button></div>'
    + '<div class="cat-items" id="items-' + id + '" hidden></div>'
    + '</article>';
}

function itemRows(cat) {
  const shown = cat.items.slice(0, MAX_ITEMS);
  const more = cat.items.length - shown.length;
  return '<ul class="items">' + shown.map(itemRow).join('') + '</ul>'
    + (more > 0 ? '<p class="more">' + esc(t("외 {0}개 항목", more)) + '</p>' : '');
}

function itemRow(it) {
  const paths = it.paths || [];
  const target = paths.find((p) => !p.virtual);
  const tip = paths.map((p) => p.path).join('\n');
  let size = fmt(it.size);
  if (it.kind === 'registry') size = t("레지스트리");
  else if (it.locked && !it.size) size = t("권한 필요");
  return '<li class="item' + (it.locked ? ' locked' : '') + '">'
    + '<label class="item-label"><input type="checkbox" class="check" data-id="' + esc(it.id) + '"'
    + (it.locked ? ' disabled' : '') + (state.selected.has(it.id) ? ' checked' : '') + '>'
    + '<span class="item-main"><span class="item-name" title="' + esc(it.name) + '">' + esc(it.name) + '</span>'
    + (it.detail ? '<span class="item-detail" title="' + esc(tip) + '">' + esc(it.detail) + '</span>' : '')
    + (it.note ? '<span class="item-note">' + esc(it.note) + '</span>' : '')
    + '</span></label>'
    + '<span class="item-size">' + esc(size) + '</span>'
    + (target ? revealButton(target.path) : '<span class="icon-gap"></span>')
    + '</li>';
}

function onCatsChange(ev) {
  const box = ev.target;
  const card = box.closest('.cat');
  const cat = findCat(card.dataset.cat);
  if (box.classList.contains('cat-all')) {
    for (const it of cat.items) {
      if (it.locked) continue;
      if (box.checked) state.selected.add(it.id);
      else state.selected.delete(it.id);
    }
    for (const b of $$('input[data-id]', card)) b.checked = state.selected.has(b.dataset.id);
  } else if (box.checked) state.selected.add(box.dataset.id);
  else state.selected.delete(box.dataset.id);
  updateCard(card, cat);
  updateBar();
}

function onCatsClick(ev) {
  const reveal = ev.target.closest('.reveal');
  if (reveal) return revealPath(reveal.dataset.path);
  const toggle = ev.target.closest('.cat-toggle');
  if (toggle) toggleCard(toggle.closest('.cat'));
}

function toggleCard(card) {
  const id = card.dataset.cat;
  const open = !state.expanded.has(id);
  const list = card.querySelector('.cat-items');
  if (open) state.expanded.add(id);
  else state.expanded.delete(id);
  // Rows are built only while a card is open, so a report with thousands of
  // items stays light.
  list.innerHTML = open ? itemRows(findCat(id)) : '';
  list.hidden = !open;
  card.classList.toggle('open', open);
  card.querySelector('.cat-toggle').setAttribute('aria-expanded', String(open));
}

function updateCard(card, cat) {
  const s = catSummary(cat, state.selected);
  const all = card.querySelector('.cat-all');
  all.checked = s.all;
  all.indeterminate = s.some;
  card.querySelector('.sel').textContent = s.sel;
}

function selectedSize() {
  let size = 0;
  for (const cat of state.report.categories) {
    for (const it of cat.items) if (state.selected.has(it.id)) size += it.size;
  }
  return size;
}

function updateBar() {
  const n = state.selected.size;
  $('#barSize').textContent = fmt(selectedSize());
  $('#barCount').textContent = n ? t("{0}개 항목", n) : t("선택한 항목 없음");
  $('#cleanBtn').disabled = n === 0;
}
// ---------------------------------------------------------------- clean

function askClean() {
  const p = plan(state.report, state.selected);
  confirmBox(t("선택한 항목을 정리하시겠습니까?"), cleanRows(p),
    t("정리 중에도 다른 앱을 사용할 수 있습니다."), t("정리"), () => startClean(p.cats));
}

async function startClean(steps) {
  const report = state.report;
  const ids = [...state.selected];
  startBusy('clean', steps);
  const run = busy;
  try {
    await api('/api/clean', { report: report.id, ids });
  } catch (err) {
    if (err.status !== 409) return fail(err);
    toast(t("검사 결과가 변경되었습니다. 다시 검사합니다."));
    return startScan();
  }
  poll(run);
}

function showDone(res) {
  state.report = null;
  state.selected = new Set();
  state.backupDir = res.backupDir || '';
  const title = doneTitle(res);
  $('#doneBadge').innerHTML = icon(title.partial ? 'info' : 'tick');
  $('#doneBadge').classList.toggle('partial', !!title.partial);
  $('#doneTitle').replaceChildren(...titleNodes(title));
  $('#doneSub').textContent = doneSub(res);
  $('#doneCats').innerHTML = (res.cats || []).map(doneRow).join('');
  $('#doneCats').hidden = !res.cats?.length;
  showSkips(res.skipped || []);
  $('#openTrash').hidden = !(res.trashed > 0);
  $('#openBackup').hidden = !res.backupDir;
  show('done');
  if (res.reason === 'automation') toast(t("Finder 제어 권한이 없어 일부 항목을 정리하지 못했습니다."));
}

// The freed size stands highlighted inside its translated sentence.
function titleNodes(title) {
  if (!title.size) return [title.text];
  const em = document.createElement('em');
  em.textContent = title.size;
  const [before, ...after] = title.text.split('{0}');
  return [before, em, after.join('{0}')];
}

function doneRow(done) {
  const v = doneCat(done);
  return '<li' + (v.skipped ? ' class="skipped"' : '') + '><span class="done-name" title="' + esc(done.name) + '">'
    + esc(done.name) + '</span>'
    + '<span class="tag">' + esc(v.tag) + '</span><span class="done-size">' + esc(v.size) + '</span></li>';
}

function showSkips(skipped) {
  const box = $('#doneSkips');
  box.hidden = !skipped.length;
  box.open = false;
  $('#skipsTitle').textContent = t("건너뛴 항목 {0}개", skipped.length);
  $('#skipsList').innerHTML = skipped.map((s) => '<li><span class="skip-name"'
    + (s.path ? ' title="' + esc(s.path) + '"' : '') + '>' + esc(s.name) + '</span>'
    + '<span class="skip-reason">' + esc(s.reason) + '</span></li>').join('');
}
// ---------------------------------------------------------------- Full Disk Access and restart

function openFda() {
  const dlg = $('#dlgFda');
  if (!hasModal(dlg)) {
    openPlace({ what: 'fda' }, t("시스템 설정을 열 수 없습니다."));
    return;
  }
  $$('#fdaSteps li')[2].innerHTML = state.canRestart
    ? rich(t("<b>다시 시작</b>을 클릭합니다. Sorvo가 다시 열리고 검사가 시작됩니다."))
    : rich(t("Sorvo를 종료한 후 다시 실행합니다."));
  setPrimary($('#fdaOpen'), true);
  setPrimary($('#fdaRestart'), false);
  $('#fdaRestart').hidden = !state.canRestart;
  $('#fdaRestart').disabled = false;
  openModal(dlg);
}

function setPrimary(btn, primary) {
  btn.classList.toggle('primary', primary);
}

async function openFdaPane() {
  if (!(await openPlace({ what: 'fda' }, t("시스템 설정을 열 수 없습니다.")))) return;
  setPrimary($('#fdaOpen'), false);
  setPrimary($('#fdaRestart'), true);
  $('#fdaRestart').focus();
}

async function restartApp(btn) {
  btn.disabled = true;
  try {
    await api('/api/restart', {});
    toast(osT("관리자 권한으로 다시 시작합니다.", "Sorvo를 다시 시작합니다.", "Sorvo를 다시 시작합니다."));
  } catch (err) {
    toast(err.status === 409 ? t("정리 중에는 다시 시작할 수 없습니다.")
      : osT("관리자 권한으로 다시 시작하지 못했습니다.",
        "다시 시작할 수 없습니다. Sorvo를 종료한 후 다시 실행하세요.",
        "다시 시작할 수 없습니다. Sorvo를 종료한 후 다시 실행하세요."));
    btn.disabled = false;
  }
}

// ---------------------------------------------------------------- update notice

async function watchUpdate() {
  if (state.watching) return;
  state.watching = true;
  for (let i = 0; i < UPDATE_TRIES; i++) {
    let info;
    try {
      info = (await api('/api/update')).update || {};
    } catch (err) {
      return;
    }
    if (info.checked) {
      if (info.available) showUpdate(info);
      return;
    }
    await sleep(UPDATE_WATCH_MS);
  }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function showUpdate(info) {
  $('#upLead').innerHTML = rich(t("Sorvo <b>{0}</b> 버전이 출시되었습니다. (현재 버전 {1})"), info.latest, state.version);
  $('#upHow').textContent = info.auto
    ? t("[설치]를 클릭하면 새 버전을 내려받아 자동으로 설치하고, 업데이트 내역을 웹 브라우저에서 엽니다. 설치가 끝나면 Sorvo가 다시 실행됩니다.")
    : t("[설치]를 클릭하면 업데이트 내역이 웹 브라우저에서 열립니다. 새 버전을 내려받아 설치하세요. Sorvo는 종료됩니다.");
  const dlg = $('#dlgUpdate');
  if (hasModal(dlg)) openModal(dlg);
  else dlg.setAttribute('open', '');
  $('#upInstall').focus();
}

function setUpdateButtons(enabled) {
  $('#upInstall').disabled = !enabled;
  $('#upQuit').disabled = !enabled;
}

// The box under the notice: a message (bold first line allowed), and either a
// spinner, a progress bar or an error look.
function updateBox(lines, { error = false, percent = null, spin = false } = {}) {
  const box = $('#upBox');
  box.hidden = false;
  box.classList.toggle('error', error);
  $('#upSpin').hidden = !spin;
  $('#upBar').hidden = percent === null;
  if (percent !== null) $('#upBar').value = percent;
  $('#upMsg').replaceChildren(...lines.map((line) => {
    const p = document.createElement(line.bold ? 'b' : 'span');
    p.textContent = line.text;
    return p;
  }));
}

async function installUpdate() {
  setUpdateButtons(false);
  updateBox([{ text: t("준비 중...") }], { spin: true });
  let answer;
  try {
    answer = await api('/api/update/install', {});
  } catch (err) {
    updateBox([{ text: err.status === 409
      ? t("정리 중에는 설치할 수 없습니다. 정리가 끝난 후 다시 클릭하세요.")
      : t("새 버전을 설치할 수 없습니다. Sorvo를 다시 시작하세요.") }], { error: true });
    setUpdateButtons(true);
    return;
  }
  if (!answer.auto) return quitNotice(t("새 버전 안내 페이지를 웹 브라우저에서 열었습니다. 새 버전을 내려받아 설치하세요."));
  followInstall();
}

async function followInstall() {
  const replaced = t("새 버전을 설치하고 있습니다. 잠시 후 Sorvo가 다시 실행됩니다.");
  for (;;) {
    let p;
    try {
      p = (await api('/api/update')).progress || {};
    } catch (err) {
      return quitNotice(replaced);
    }
    if (p.stage === 'restarting') return quitNotice(replaced);
    if (p.stage === 'error') {
      updateBox([{ text: t("자동 업데이트를 하지 못했습니다."), bold: true }, { text: p.error || '' },
        { text: t("열린 페이지에서 새 버전을 내려받아 설치할 수도 있습니다.") }], { error: true });
      $('#upInstall').hidden = true;
      $('#upQuit').disabled = false;
      return;
    }
    if (p.stage === 'installing') updateBox([{ text: t("설치 준비 중...") }], { percent: 100 });
    else {
      const percent = p.total > 0 ? Math.min(100, Math.floor((p.received * 100) / p.total)) : 0;
      updateBox([{ text: t("새 버전을 내려받는 중... {0}%", percent) }], { percent });
    }
    await sleep(UPDATE_FOLLOW_MS);
  }
}

async function quitForUpdate() {
  const quit = $('#upQuit');
  quit.disabled = true;
  try {
    await api('/api/quit', {});
  } catch (err) {
    if (err.status === 409) {
      updateBox([{ text: t("정리 중에는 종료할 수 없습니다. 정리가 끝난 후 다시 클릭하세요.") }], { error: true });
      quit.disabled = false;
      return;
    }
  }
  quitNotice(t("새 버전을 설치하지 않아 Sorvo를 종료했습니다. 다시 실행하면 새 버전 설치를 안내합니다."));
  window.close();
}

function quitNotice(text) {
  $('#upTitle').textContent = t("Sorvo 종료");
  const p = document.createElement('p');
  p.textContent = text;
  $('#upBody').replaceChildren(p);
  $('#upActions').hidden = true;
}

init();
