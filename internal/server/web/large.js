// The large-files screen: old installers and big files in the user's
// folders, grouped, each with its folder and date.

import { t, N, fmt, fmtDate, esc, catSummary } from './util.js';
import { $$, icon, revealButton } from './page.js';
import { registerTool, part, failureLine } from './tools.js';

function largeFiles(report) {
  return report.groups.flatMap((g) => g.files);
}

function chosenLarge(tool) {
  return largeFiles(tool.report).filter((f) => tool.selected.has(f.id));
}

function drawLarge(tool) {
  const r = tool.report;
  part(tool, 'total').textContent = fmt(r.total);
  part(tool, 'list').innerHTML = r.groups.filter((g) => g.files.length).map((g) => largeCard(tool, g)).join('');
  for (const card of $$('.cat', part(tool, 'list'))) updateLargeCard(tool, card);
  part(tool, 'empty').hidden = r.total > 0;
  part(tool, 'foot').textContent = t("검사한 폴더: {0}", r.folders.join(', '));
}

function largeCard(tool, g) {
  return '<article class="cat open" data-group="' + esc(g.id) + '">'
    + '<div class="cat-head">'
    + '<input type="checkbox" class="check cat-all" aria-label="' + esc(g.name) + '">'
    + '<div class="cat-toggle">'
    + '<span class="cat-ic">' + icon(g.id === 'installer' ? 'box' : 'doc') + '</span>'
    + '<span class="cat-text"><span class="cat-name" title="' + esc(g.name) + '">' + esc(g.name) + '</span>'
    + '<span class="cat-desc">' + esc(g.desc) + '</span></span>'
    + '<span class="cat-size"><span class="size">' + esc(fmt(g.size)) + '</span><span class="sel"></span></span>'
    + '</div></div>'
    + '<div class="cat-items"><ul class="items">' + g.files.map((f) => largeRow(tool, f)).join('') + '</ul>'
    + (g.more ? '<p class="more">' + esc(t("외 {0}개 항목", g.more)) + '</p>' : '')
    + '</div></article>';
}

function largeRow(tool, f) {
  const detail = f.dir + ' · ' + t("수정한 날짜: {0}", fmtDate(f.modified));
  return '<li class="item">'
    + '<label class="item-label"><input type="checkbox" class="check" data-id="' + esc(f.id) + '"'
    + (tool.selected.has(f.id) ? ' checked' : '') + '>'
    + '<span class="item-main"><span class="item-name" title="' + esc(f.name) + '">' + esc(f.name) + '</span>'
    + '<span class="item-detail" title="' + esc(f.path) + '">' + esc(detail) + '</span></span></label>'
    + '<span class="item-size">' + esc(fmt(f.size)) + '</span>'
    + revealButton(f.path)
    + '</li>';
}

function largeGroup(tool, card) {
  return tool.report.groups.find((g) => g.id === card.dataset.group);
}

// The select-all box is checked when all of the group is chosen and mixed
// when some is; the size line says how much is chosen.
function updateLargeCard(tool, card) {
  const g = largeGroup(tool, card);
  const s = catSummary({ items: g.files, size: g.size }, tool.selected);
  const all = card.querySelector('.cat-all');
  all.checked = s.all;
  all.indeterminate = s.some;
  card.querySelector('.sel').textContent = s.sel;
}

function onLargeChange(tool, box) {
  const card = box.closest('.cat');
  if (!card) return;
  if (box.classList.contains('cat-all')) {
    for (const f of largeGroup(tool, card).files) {
      if (box.checked) tool.selected.add(f.id);
      else tool.selected.delete(f.id);
    }
    for (const b of $$('input[data-id]', card)) b.checked = tool.selected.has(b.dataset.id);
  } else if (box.checked) tool.selected.add(box.dataset.id);
  else tool.selected.delete(box.dataset.id);
  updateLargeCard(tool, card);
}

function largeConfirm(tool) {
  const files = chosenLarge(tool);
  const size = files.reduce((sum, f) => sum + f.size, 0);
  let names = files.slice(0, 5).map((f) => f.name).join(', ');
  if (files.length > 5) names += ' ' + t("외 {0}개", files.length - 5);
  return {
    title: t("선택한 파일을 휴지통으로 이동하시겠습니까?"),
    rows: [{ icon: 'trash', bold: t("휴지통으로 이동 · {0}", fmt(size)), text: names }],
    note: t("휴지통에서 복원할 수 있습니다. 휴지통을 비우면 디스크 공간이 확보됩니다."),
    ok: t("이동"),
  };
}

function largeMessage(res) {
  const lines = [];
  if (res.trashed?.length) {
    lines.push(esc(t("{0}개 파일을 휴지통으로 이동했습니다 ({1}).", res.trashed.length, fmt(res.bytes))));
  }
  const failed = failureLine(N("이동하지 못한 파일: {0}"), res);
  if (failed) lines.push(failed);
  return lines;
}

registerTool({
  name: 'large',
  frame: {
    eyebrow: N("큰 파일 및 오래된 설치 파일"),
    lead: N("사용자 폴더에서 500MB 이상인 파일과 다운로드 폴더의 오래된 설치 파일을 찾습니다. 선택한 파일만 휴지통으로 이동됩니다."),
    emptyTitle: N("큰 파일이나 오래된 설치 파일이 없습니다."),
    barLabel: N("선택한 파일"),
    action: N("휴지통으로 이동"),
  },
  scan: '/api/large',
  remove: '/api/large/remove',
  scanFail: N("파일을 검사할 수 없습니다."),
  removeFail: N("파일을 이동할 수 없습니다."),
  count: N("{0}개 파일"),
  none: N("선택한 파일 없음"),
  nothing: '',
  preselect: () => [],
  barShown: (report) => report.total > 0,
  selectedSize: (tool) => chosenLarge(tool).reduce((sum, f) => sum + f.size, 0),
  draw: drawLarge,
  onChange: onLargeChange,
  confirm: largeConfirm,
  message: largeMessage,
});
