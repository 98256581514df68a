// The frame every tool screen shares, and the tool screens by tab name.

import { WIN, t, fmt, esc, escGt } from './util.js';
import { $, $$, icon, api, toast, confirmBox, revealPath } from './page.js';

// The tool screens by tab name, as each tool's module registers itself.
export const TOOLS = {};

// Adds a tool's description (name, endpoints, texts and drawing) with the
// state the frame keeps for it, and puts its screen and bar in the page.
export function registerTool(desc) {
  TOOLS[desc.name] = Object.assign(desc, {
    report: null, selected: new Set(), loads: 0, loading: false, removing: false,
  });
  buildFrame(desc);
}

// A tool's screen and bar are copies of the page's one tool frame, filled
// with the texts its description names in frame: eyebrow, barLabel and
// action, and lead, foot, emptyTitle and emptyText where the tool has them
// before its first drawing. The bar shows a size only for a tool that
// measures one (selectedSize). A tool may name its list's element and class
// (listTag, listClass), markup after the list (afterList) and a language of
// its own (lang). The texts are keys: the page translates the frames with
// the rest of the document.
function buildFrame(desc) {
  const f = desc.frame;
  const [screen, bar] = document.getElementById('toolFrame').content.cloneNode(true).children;
  const el = (root, name) => root.querySelector('[data-part="' + name + '"]');
  screen.id = 'scr-' + desc.name;
  screen.dataset.screen = desc.name;
  bar.id = 'bar-' + desc.name;
  bar.dataset.tool = desc.name;
  if (f.lang) screen.lang = bar.lang = f.lang;
  for (const [root, name] of [[screen, 'eyebrow'], [screen, 'lead'], [screen, 'foot'], [bar, 'barLabel'],
    [bar, 'action']]) {
    el(root, name).textContent = f[name] || '';
  }
  // An empty state without words (the startup screen never shows one)
  // leaves no blank lines.
  for (const name of ['emptyTitle', 'emptyText']) {
    if (f[name]) el(screen, name).textContent = f[name];
    else el(screen, name).remove();
  }
  if (!desc.selectedSize) el(bar, 'barSize').remove();
  if (f.listTag) {
    const list = document.createElement(f.listTag);
    list.className = f.listClass;
    list.dataset.part = 'list';
    el(screen, 'list').replaceWith(list);
  }
  if (f.afterList) el(screen, 'list').insertAdjacentHTML('afterend', f.afterList);
  $('#stage').append(screen);
  $('.app').append(bar);
}

// Every tool screen has one frame (a section with data-part elements and its
// bar): a summary with "다시 검사", a banner, the loading line, the list, the
// empty state and a foot note. The frame loads the report, keeps the
// selection, confirms and removes; each tool names its endpoints and texts
// and draws its own list (see large.js); registerTool adds the state the
// frame keeps for it. A tool may also name afterRemove, called with a
// removal's result before the tool scans again.

// Optional parts of a tool's description: busyFail, the scan's failure text
// when the server is busy with another task (409); bind(tool), once, for its
// own controls; onLoad(tool), when a load starts, to clear what the frame
// does not know; runs(state) and follow(tool), for a removal that goes on in
// the background: the page follows it once it has started, and a page opened
// meanwhile starts following it (see runningTool).

// While a tool follows its background removal, the tabs and the brand
// button stay disabled, whatever screen is shown.
let following = false;

export function tabsLocked() {
  return following;
}

export function setFollowing(on) {
  following = on;
  for (const el of $$('.tab, #brand')) el.disabled = on;
}

// The tool whose removal runs on the server by the state of /api/state;
// none when nothing runs.
export function runningTool(st) {
  return Object.values(TOOLS).find((tool) => tool.runs?.(st));
}

// The element of the tool's screen or bar that plays the named part.
export function part(tool, name) {
  const sel = '[data-part="' + name + '"]';
  return document.querySelector('#scr-' + tool.name + ' ' + sel + ', #bar-' + tool.name + ' ' + sel);
}

export function toolBarShown(name) {
  const tool = TOOLS[name];
  return !!tool?.report && !tool.loading && tool.barShown(tool.report);
}

export function bindTool(tool) {
  part(tool, 'rescan').addEventListener('click', () => loadTool(tool));
  part(tool, 'action').addEventListener('click', () => askRemove(tool));
  part(tool, 'list').addEventListener('change', (ev) => {
    tool.onChange(tool, ev.target);
    updateToolBar(tool);
  });
  part(tool, 'list').addEventListener('click', (ev) => {
    const reveal = ev.target.closest('.reveal');
    if (reveal) revealPath(reveal.dataset.path);
  });
  tool.bind?.(tool);
}

// The first visit loads; later ones show the kept report. The caller shows
// the tool's screen first.
export function openTool(tool) {
  if (tool.report) drawTool(tool);
  else loadTool(tool);
}

// The banner's lines, already markup: the first in bold. A spinner stands
// for something that runs, else the information icon.
export function setBanner(tool, lines, spin = false) {
  part(tool, 'banner').hidden = !lines.length;
  part(tool, 'bannerIcon').innerHTML = spin ? icon('spin', 'spinning') : icon('info');
  part(tool, 'bannerText').innerHTML = lines.map((line, i) =>
    '<p class="' + (i ? 'banner-text' : 'banner-title') + '">' + line + '</p>').join('');
}

// Runs the tool's scan; an answer to an older load than the last is dropped.
// A tool may send a scan body of its own (scanBody), word the loading line
// after it (loadingText) and add banners once a load without a message is
// drawn (loaded).
export async function loadTool(tool, banner = []) {
  const seq = ++tool.loads;
  const body = tool.scanBody ? tool.scanBody(tool) : {};
  tool.loading = true;
  setBanner(tool, banner);
  if (tool.loadingText) part(tool, 'loading').textContent = tool.loadingText(body);
  part(tool, 'loading').hidden = false;
  part(tool, 'list').innerHTML = '';
  part(tool, 'empty').hidden = true;
  tool.onLoad?.(tool);
  syncToolBar(tool);
  let report;
  try {
    report = await api(tool.scan, body);
  } catch (err) {
    if (seq !== tool.loads) return;
    tool.loading = false;
    part(tool, 'loading').hidden = true;
    toast(t(err.status === 409 && tool.busyFail ? tool.busyFail : tool.scanFail));
    return;
  }
  if (seq !== tool.loads) return;
  tool.loading = false;
  tool.report = report;
  tool.selected = new Set(tool.preselect(report));
  drawTool(tool);
  if (!banner.length && tool.loaded) tool.loaded(tool, body);
}

function drawTool(tool) {
  part(tool, 'loading').hidden = !tool.loading;
  if (tool.loading) return;
  tool.draw(tool);
  syncToolBar(tool);
  updateToolBar(tool);
}

function syncToolBar(tool) {
  $('#bar-' + tool.name).hidden = $('#scr-' + tool.name).hidden || !toolBarShown(tool.name);
}

export function updateToolBar(tool) {
  const n = tool.selected.size;
  // A bar without a size (the startup items') counts only.
  const size = part(tool, 'barSize');
  if (size) size.textContent = fmt(tool.report ? tool.selectedSize(tool) : 0);
  part(tool, 'barCount').textContent = n ? t(tool.count, n) : t(tool.none);
  part(tool, 'action').disabled = n === 0 || tool.removing;
}

function askRemove(tool) {
  if (!tool.selected.size) return;
  const c = tool.confirm(tool);
  confirmBox(c.title, c.rows, c.note, c.ok, () => removeTool(tool));
}

// A tool may name what its button and banner say while its removal runs
// (busyLabel, busyBanner).
async function removeTool(tool) {
  const report = tool.report;
  const action = part(tool, 'action');
  const label = action.textContent;
  tool.removing = true;
  if (tool.busyLabel) action.textContent = t(tool.busyLabel);
  if (tool.busyBanner) setBanner(tool, tool.busyBanner(), true);
  updateToolBar(tool);
  let res;
  try {
    res = await api(tool.remove, { report: report.id, ids: [...tool.selected] });
  } catch (err) {
    tool.removing = false;
    action.textContent = label;
    if (err.status === 409) {
      return loadTool(tool, [esc(t("검사 결과가 변경되었습니다.")), esc(t("다시 검사했습니다."))]);
    }
    setBanner(tool, []);
    updateToolBar(tool);
    toast(t(tool.removeFail));
    return;
  }
  tool.removing = false;
  action.textContent = label;
  if (tool.follow) return tool.follow(tool);
  tool.afterRemove?.(res);
  loadTool(tool, finderMsg(res, tool.nothing) || tool.message(res));
}

// Drops the named tool's report, so that opening its tab scans again (a
// removal by another tool changed what it shows). Nothing when that tool's
// screen is not part of the page.
export function forgetReport(name) {
  if (Object.hasOwn(TOOLS, name)) TOOLS[name].report = null;
}

// The 44 x 44 picture of a report row from the icon route; the generic
// picture, or the one named by fallback, stands in where there is none to
// ask for (on Windows none ever is) and for any image that fails to load.
export function appImage(tool, row, { fallback = 'app', has = true } = {}) {
  if (WIN || !has) return genericImage(fallback);
  const src = 'appicon?id=' + encodeURIComponent(row.id) + '&r=' + tool.report.id;
  return '<img class="app-img" width="44" height="44" alt="" data-fallback="' + esc(fallback) + '" src="'
    + esc(src) + '">';
}

function genericImage(name) {
  return '<span class="app-img generic">' + icon(name) + '</span>';
}

// Error events do not bubble: the document hears them while they descend.
document.addEventListener('error', (ev) => {
  const img = ev.target;
  if (img instanceof HTMLImageElement && img.classList.contains('app-img')) {
    img.outerHTML = genericImage(img.dataset.fallback);
  }
}, true);

// The banner for a result whose Finder call the user can act on; null for
// any other result.
export function finderMsg(res, nothing) {
  if (res.reason === 'automation') {
    return [esc(t("Finder 제어 권한이 없습니다.")),
      escGt(t("시스템 설정 > 개인정보 보호 및 보안 > 자동화에서 Sorvo의 Finder 항목을 켠 후 다시 시도하세요."))];
  }
  if (res.reason === 'cancelled') return [esc(t("취소되었습니다.")), ...(nothing ? [esc(t(nothing))] : [])];
  return null;
}

// The tool's failure sentence over "name (reason)" entries; null when
// nothing failed or the Finder message says why.
export function failureLine(key, res) {
  if (!res.failed?.length || res.reason === 'automation' || res.reason === 'cancelled') return null;
  return esc(t(key, res.failed.map((f) => f.name + ' (' + f.reason + ')').join(', ')));
}
