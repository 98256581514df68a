// The built-in-apps screen: the removable apps that came with the system,
// with their last use, and the apps the system keeps to itself.

import { WIN, ADMIN, t, N, fmt, fmtDate, esc } from './util.js';
import { revealButton } from './page.js';
import { registerTool, part, failureLine, appImage } from './tools.js';

const MAC_LEAD = N("삭제할 수 있는 macOS 기본 앱입니다. 90일 이상 사용하지 않은 앱이 선택됩니다.");
const NONE = N("삭제할 수 있는 기본 앱이 없습니다.");

function chosenApps(tool) {
  return tool.report.apps.filter((a) => tool.selected.has(a.id));
}

function usageText(a) {
  if (a.noUsage) return t("사용 기록 확인 불가");
  return a.lastUsed ? t("마지막 사용: {0}", fmtDate(a.lastUsed)) : t("사용 기록 없음");
}

function badge(a) {
  if (a.noUsage) return '';
  const [text, style] = a.running ? [t("실행 중"), 'running'] : a.unused ? [t("사용 안 함"), ''] : [t("최근 사용"), 'recent'];
  return '<span class="badge' + (style && ' ' + style) + '">' + esc(text) + '</span>';
}

function appRow(tool, a) {
  let detail = usageText(a) + ' · ' + (WIN ? a.bundleId : a.path);
  if (a.extras.length) detail += ' · ' + t("관련 콘텐츠 포함");
  return '<li class="item app-row">'
    + '<label class="item-label"><input type="checkbox" class="check" data-id="' + esc(a.id) + '"'
    + (tool.selected.has(a.id) ? ' checked' : '') + '>'
    + appImage(tool, a)
    + '<span class="item-main"><span class="item-name" title="' + esc(a.name) + '">' + esc(a.name) + '</span>'
    + '<span class="item-detail" title="' + esc(a.path) + '">' + esc(detail) + '</span>'
    + (a.note ? '<span class="item-note">' + esc(a.note) + '</span>' : '') + '</span></label>'
    + badge(a)
    + '<span class="item-size">' + esc(fmt(a.size)) + '</span>'
    + (WIN ? '' : revealButton(a.path))
    + '</li>';
}

function footText(r) {
  if (r.notes?.length) return r.notes.join(' ');
  if (!r.protected.length) return '';
  return t("{0} 등 {1}개 기본 앱은 macOS 시스템 보호로 삭제할 수 없습니다.", r.protected.slice(0, 3).join(', '),
    r.protected.length) + ' '
    + t("삭제한 기본 앱은 macOS가 자동으로 다시 설치하지 않습니다. 필요 시 App Store에서 다시 설치할 수 있습니다.");
}

function drawApps(tool) {
  const r = tool.report;
  part(tool, 'lead').textContent = WIN ? t("삭제할 수 있는 Windows 기본 앱입니다. 삭제할 앱을 선택하세요.")
    : t(MAC_LEAD);
  part(tool, 'total').textContent = fmt(r.total);
  part(tool, 'list').innerHTML = r.apps.length
    ? '<div class="cat open"><ul class="items apps">' + r.apps.map((a) => appRow(tool, a)).join('') + '</ul></div>'
    : '';
  part(tool, 'empty').hidden = r.apps.length > 0;
  part(tool, 'emptyTitle').textContent = r.empty || t(NONE);
  part(tool, 'emptyText').hidden = !!r.empty;
  const foot = footText(r);
  part(tool, 'foot').textContent = foot;
  part(tool, 'footBox').hidden = !foot;
}

function onAppsChange(tool, box) {
  if (!box.dataset.id) return;
  if (box.checked) tool.selected.add(box.dataset.id);
  else tool.selected.delete(box.dataset.id);
}

function appsConfirm(tool) {
  const apps = chosenApps(tool);
  const names = apps.map((a) => a.name).join(', ');
  const rows = [];
  if (WIN) {
    rows.push({ icon: 'trash', bold: t("삭제 · {0}개 앱", apps.length),
      text: ADMIN ? t("{0}. 모든 사용자 계정에서 삭제합니다. 필요 시 Microsoft Store에서 다시 설치할 수 있습니다.", names)
        : t("{0}. 이 사용자 계정에서 삭제합니다. 필요 시 Microsoft Store에서 다시 설치할 수 있습니다.", names) });
  } else {
    rows.push({ icon: 'trash', bold: t("휴지통으로 이동 · {0}", fmt(apps.reduce((sum, a) => sum + a.size, 0))),
      text: t("{0}. 휴지통에서 복원하거나 App Store에서 다시 설치할 수 있습니다.", names) });
  }
  if (apps.some((a) => a.extras.length)) {
    rows.push({ icon: 'info', style: 'note', bold: t("관련 콘텐츠 포함"),
      text: t("GarageBand 악기·루프 등 관련 콘텐츠도 함께 이동됩니다.") });
  }
  if (apps.some((a) => a.running)) {
    rows.push({ icon: 'info', style: 'note', bold: t("실행 중인 앱 포함"),
      text: t("실행 중인 앱은 삭제되지 않을 수 있습니다. 앱을 종료한 후 삭제하세요.") });
  }
  return {
    title: t("선택한 앱을 삭제하시겠습니까?"),
    rows,
    note: WIN ? t("삭제 후 Windows가 추천 앱을 자동으로 설치하지 않도록 설정합니다(설정은 백업 후 변경).")
      : t("관리자 암호 창이 표시되면 입력하세요. 처음에는 Finder 제어 허용 창이 표시될 수 있습니다."),
    ok: t("삭제"),
  };
}

function appsMessage(res) {
  const lines = [];
  const n = res.removed.length;
  if (n && WIN) {
    lines.push(esc(t("{0}개 앱을 삭제했습니다.", n)), esc(res.removed.join(', ')));
    if (res.note) lines.push(esc(res.note));
  } else if (n) {
    lines.push(esc(t("{0}개 앱을 휴지통으로 이동했습니다 ({1}).", n, fmt(res.bytes))), esc(res.removed.join(', ')));
  }
  const failed = failureLine(N("삭제하지 못한 앱: {0}"), res);
  if (failed) lines.push(failed);
  return lines;
}

registerTool({
  name: 'apps',
  frame: {
    eyebrow: N("기본 앱 관리"),
    lead: MAC_LEAD,
    emptyTitle: NONE,
    emptyText: N("Pages, Numbers, Keynote, GarageBand, iMovie가 설치되어 있지 않습니다."),
    barLabel: N("선택한 앱"),
    action: N("선택한 앱 삭제"),
  },
  scan: '/api/apps',
  remove: '/api/apps/remove',
  scanFail: N("기본 앱을 검사할 수 없습니다."),
  removeFail: N("앱을 삭제할 수 없습니다."),
  count: N("{0}개 앱"),
  none: N("선택한 앱 없음"),
  nothing: N("삭제한 앱이 없습니다."),
  busyLabel: N("삭제 중..."),
  busyBanner: () => [esc(t("삭제 중...")),
    esc(WIN ? t("잠시 기다리세요.") : t("관리자 암호 창이 표시되면 입력하세요."))],
  preselect: (report) => report.apps.filter((a) => a.checked).map((a) => a.id),
  barShown: (report) => report.apps.length > 0,
  selectedSize: (tool) => chosenApps(tool).reduce((sum, a) => sum + a.size, 0),
  draw: drawApps,
  onChange: onAppsChange,
  confirm: appsConfirm,
  message: appsMessage,
});
