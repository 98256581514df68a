// The uninstaller screen: the apps the user installed, each with what it
// left behind, removed together (on Windows: the maker's uninstaller runs
// first, then what is left goes to the Trash).

import { WIN, t, N, fmt, fmtDate, esc } from './util.js';
import { revealButton } from './page.js';
import { registerTool, part, failureLine, appImage, forgetReport } from './tools.js';

const MAC_LEAD = N("설치한 앱과 그 앱의 설정·데이터·캐시를 함께 삭제합니다. 삭제할 앱을 선택하세요.");
const NONE = N("삭제할 수 있는 앱이 없습니다.");
const MAC_FOOT = N("앱과 잔여 파일은 휴지통으로 이동되며 복원할 수 있습니다. 애플 기본 앱은 [기본 앱] 메뉴에서 관리합니다.");

function chosenApps(tool) {
  return tool.report.apps.filter((a) => tool.selected.has(a.id));
}

function usageText(a) {
  if (a.noUsage) return '';
  return a.lastUsed ? t("마지막 사용: {0}", fmtDate(a.lastUsed)) : t("사용 기록 없음");
}

function leftoversText(a) {
  return a.leftovers.length ? t("잔여 파일 {0}개 ({1})", a.leftovers.length, fmt(a.leftSize)) : t("잔여 파일 없음");
}

function drawUninst(tool) {
  const r = tool.report;
  part(tool, 'total').textContent = fmt(r.total);
  part(tool, 'lead').textContent = WIN
    ? t("설치한 프로그램을 제거하고, 제거 후 남은 폴더도 함께 삭제합니다. 삭제할 프로그램을 선택하세요.")
    : t(MAC_LEAD);
  part(tool, 'list').innerHTML = r.apps.length
    ? '<div class="cat open"><ul class="items apps">' + r.apps.map((a) => uninstRow(tool, a)).join('') + '</ul></div>'
    : '';
  part(tool, 'empty').hidden = r.apps.length > 0;
  part(tool, 'emptyTitle').textContent = r.empty || t(NONE);
  part(tool, 'foot').textContent = WIN
    ? t("제조사 제거 프로그램이 먼저 실행되고, 남은 폴더는 휴지통으로 이동됩니다. Windows 기본 앱은 [기본 앱] 메뉴에서 관리합니다.")
    : t(MAC_FOOT);
}

function uninstRow(tool, a) {
  const detail = [usageText(a), a.vendor || '', leftoversText(a)].filter((s) => s).join(' · ');
  const tip = [a.path, ...a.leftovers.map((l) => l.path)].filter((s) => s).join('\n');
  return '<li class="item app-row' + (a.running ? ' locked' : '') + '">'
    + '<label class="item-label"><input type="checkbox" class="check" data-id="' + esc(a.id) + '"'
    + (tool.selected.has(a.id) ? ' checked' : '') + (a.running ? ' disabled' : '')
    + ' aria-label="' + esc(a.name) + '">'
    + appImage(tool, a)
    + '<span class="item-main"><span class="item-name" title="' + esc(a.name) + '">' + esc(a.name) + '</span>'
    + '<span class="item-detail" title="' + esc(tip) + '">' + esc(detail) + '</span>'
    + (a.note ? '<span class="item-note">' + esc(a.note) + '</span>' : '') + '</span></label>'
    + (a.running ? '<span class="badge running">' + esc(t("실행 중")) + '</span>' : '')
    + '<span class="item-size">' + esc(fmt(a.size)) + '</span>'
    + (a.path ? revealButton(a.path) : '')
    + '</li>';
}

function onUninstChange(tool, box) {
  if (!box.dataset.id) return;
  if (box.checked) tool.selected.add(box.dataset.id);
  else tool.selected.delete(box.dataset.id);
}

function uninstConfirm(tool) {
  const apps = chosenApps(tool);
  const names = apps.map((a) => a.name).join(', ');
  const size = apps.reduce((sum, a) => sum + a.size, 0);
  const left = apps.reduce((sum, a) => sum + a.leftovers.length, 0);
  const rows = [{
    icon: 'trash',
    bold: WIN ? t("제거 · {0}개 프로그램", apps.length) : t("휴지통으로 이동 · {0}", fmt(size)),
    text: names,
  }];
  if (left) {
    rows.push({
      icon: 'info', style: 'note', bold: t("잔여 파일 {0}개 포함", left),
      text: t("앱의 설정, 데이터, 캐시도 함께 휴지통으로 이동됩니다. 로그인 정보와 앱에 저장한 자료도 삭제되므로 필요한 자료는 먼저 백업하세요."),
    });
  }
  return {
    title: t("선택한 앱을 삭제하시겠습니까?"),
    rows,
    note: WIN
      ? t("제거 프로그램 창이 차례로 표시됩니다. 창의 안내에 따라 제거하세요. 제거가 끝나면 남은 폴더를 휴지통으로 이동합니다.")
      : t("관리자 암호 창이 표시되면 입력하세요. 처음에는 Finder 제어 허용 창이 표시될 수 있습니다."),
    ok: t("삭제"),
  };
}

function uninstBusyBanner() {
  return WIN
    ? [esc(t("제거 중...")), esc(t("제거 프로그램 창의 안내에 따라 제거하세요."))]
    : [esc(t("삭제 중...")), esc(t("관리자 암호 창이 표시되면 입력하세요."))];
}

function uninstMessage(res) {
  const lines = [];
  if (res.removed?.length) {
    lines.push(esc(t("{0}개 앱을 삭제했습니다 ({1}).", res.removed.length, fmt(res.bytes))));
    lines.push(esc(res.removed.join(', ')));
  }
  const failed = failureLine(N("삭제하지 못한 항목: {0}"), res);
  if (failed) lines.push(failed);
  return lines;
}

registerTool({
  name: 'uninst',
  frame: {
    eyebrow: N("앱 삭제"),
    lead: MAC_LEAD,
    foot: MAC_FOOT,
    emptyTitle: NONE,
    barLabel: N("선택한 앱"),
    action: N("선택한 앱 삭제"),
  },
  scan: '/api/uninstall',
  remove: '/api/uninstall/remove',
  scanFail: N("앱을 검사할 수 없습니다."),
  removeFail: N("앱을 삭제할 수 없습니다."),
  count: N("{0}개 앱"),
  none: N("선택한 앱 없음"),
  nothing: N("삭제한 앱이 없습니다."),
  preselect: () => [],
  barShown: (report) => report.apps.length > 0,
  selectedSize: (tool) => chosenApps(tool).reduce((sum, a) => sum + a.size, 0),
  draw: drawUninst,
  onChange: onUninstChange,
  confirm: uninstConfirm,
  busyBanner: uninstBusyBanner,
  message: uninstMessage,
  // What the built-in apps tab lists may have changed with the apps removed.
  afterRemove: () => forgetReport('apps'),
});
