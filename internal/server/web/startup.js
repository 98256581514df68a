// The startup-items screen: what starts by itself, grouped as the system
// groups it, with a switch per item that may be turned off and the removal
// of items whose program is gone.

import { t, N, osT, esc, escGt, WIN, LINUX, ADMIN, CAN_RESTART } from './util.js';
import { icon, api, toast, revealButton } from './page.js';
import { registerTool, part, setBanner, loadTool, failureLine } from './tools.js';

const BADGES = {
  broken: ['warn', N("대상 없음")],
  running: ['good', N("실행 중")],
  on: ['good', N("사용")],
  off: ['', N("사용 안 함")],
  empty: ['', N("설정 없음")],
};

const MAC_LEAD = N("로그인하거나 Mac을 켤 때 자동으로 실행되는 프로그램과 서비스입니다. 스위치로 자동 실행을 끌 수 있으며, 실행할 파일이 없는 항목이 삭제 대상으로 선택됩니다.");

function items(tool) {
  return tool.report.items;
}

function chosen(tool) {
  return items(tool).filter((it) => tool.selected.has(it.id));
}

function drawStartup(tool) {
  const r = tool.report;
  part(tool, 'total').textContent = t("{0}개", r.items.length);
  part(tool, 'lead').textContent = WIN || LINUX
    ? t("로그인할 때 자동으로 실행되는 프로그램입니다. 스위치로 자동 실행을 끌 수 있으며, 실행할 파일이 없는 항목이 삭제 대상으로 선택됩니다.")
    : t(MAC_LEAD);
  part(tool, 'list').innerHTML = r.groups.map((g) => groupBlock(tool, g)).join('');
  part(tool, 'empty').hidden = true;
  part(tool, 'foot').textContent = osT(
    "스위치를 끄면 다음 로그인부터 자동으로 실행되지 않습니다(작업 관리자의 [시작 앱]과 같음). 실행 중인 프로그램은 종료되지 않습니다.",
    "스위치를 끄면 다음 로그인부터 자동으로 실행되지 않습니다(설정의 시작 프로그램과 같음). 실행 중인 프로그램은 종료되지 않습니다.",
    "스위치를 끄면 다음 로그인(시스템 서비스는 Mac 시작)부터 자동으로 실행되지 않습니다. 실행 중인 프로그램은 종료되지 않습니다. 로그인 항목은 시스템 설정 > 일반 > 로그인 항목에서 변경하세요.");
}

function groupBlock(tool, g) {
  const r = tool.report;
  const list = r.items.filter((it) => it.kind === g.kind);
  const unread = g.kind === 'login' && !r.loginRead;
  const broken = list.filter((it) => it.status === 'broken').length;
  let count = '';
  if (!unread) count = broken ? t("{0}개 · 대상 없음 {1}개", list.length, broken) : t("{0}개", list.length);
  let body;
  if (unread) {
    body = '<div class="start-unread"><p>'
      + esc(t("로그인 항목 기록은 macOS가 보호하는 정보입니다. 읽을 때 관리자 암호 창이 표시되며, 한 번 읽으면 Sorvo를 종료할 때까지 다시 묻지 않습니다."))
      + '</p><button type="button" class="btn small" data-login>' + esc(t("로그인 항목 보기")) + '</button></div>';
  } else if (list.length) {
    body = '<ul class="items">' + list.map((it) => startRow(tool, it)).join('') + '</ul>';
  } else {
    body = '<p class="more">' + esc(t("항목 없음")) + '</p>';
  }
  return '<article class="cat open start-group" data-group="' + esc(g.kind) + '">'
    + '<div class="cat-head start-head"><div class="cat-text">'
    + '<span class="cat-name"><span class="start-title">' + esc(g.title) + '</span>'
    + (count ? ' <span class="start-count">' + esc(count) + '</span>' : '')
    + '</span><span class="start-desc">' + esc(g.desc) + '</span>'
    + (g.hint ? '<span class="start-hint">' + icon('reveal') + esc(g.hint) + '</span>' : '')
    + '</div></div><div class="cat-items">' + body + '</div></article>';
}

function startRow(tool, it) {
  const detail = [it.program || it.path];
  if (it.label && it.label !== it.name) detail.push(it.label);
  const [style, key] = BADGES[it.status] || ['', ''];
  const dim = it.status === 'off' || it.status === 'empty';
  const box = '<input type="checkbox" class="check" data-id="' + esc(it.id) + '"'
    + (it.selectable ? '' : ' hidden disabled') + (tool.selected.has(it.id) ? ' checked' : '')
    + ' aria-label="' + esc(it.name) + '">';
  const reveal = it.reveal || (it.exists ? it.path : '');
  return '<li class="item start-item' + (dim ? ' dim' : '') + '" data-item="' + esc(it.id) + '">'
    + '<label class="item-label">' + box
    + '<span class="item-main"><span class="item-name" title="' + esc(it.name) + '">' + esc(it.name) + '</span>'
    + '<span class="item-detail" title="' + esc(it.path) + '">' + esc(detail.join(' · ')) + '</span>'
    + (it.note ? '<span class="item-note">' + esc(it.note) + '</span>' : '')
    + '</span></label>'
    + (it.when ? '<span class="start-when">' + esc(it.when) + '</span>' : '')
    + '<span class="tag start-badge' + (style ? ' ' + style : '') + '">' + esc(key ? t(key) : it.status) + '</span>'
    + (it.toggle ? switchMarkup(it) : '')
    + (reveal ? revealButton(reveal) : '')
    + '</li>';
}

function switchMarkup(it) {
  const tip = it.on ? t("자동 실행 끄기") : t("자동 실행 켜기");
  return '<label class="switch" title="' + esc(tip) + '"><input type="checkbox" role="switch" class="switch-input"'
    + ' data-switch="' + esc(it.id) + '"' + (it.on ? ' checked' : '')
    + ' aria-label="' + esc(t("{0} 자동 실행", it.name)) + '"><span class="switch-track"></span></label>';
}

function redrawRow(tool, id, it) {
  const row = part(tool, 'list').querySelector('[data-item="' + CSS.escape(id) + '"]');
  if (row) row.outerHTML = startRow(tool, it);
}

function onStartupChange(tool, box) {
  if (box.dataset.switch) return toggle(tool, box);
  if (!box.dataset.id) return;
  if (box.checked) tool.selected.add(box.dataset.id);
  else tool.selected.delete(box.dataset.id);
}

function onStartupClick(tool, ev) {
  if (ev.target.closest('[data-login]')) loadWithLogin(tool);
}

function loadWithLogin(tool) {
  tool.wantLogin = true;
  loadTool(tool);
}

async function toggle(tool, box) {
  const report = tool.report;
  const item = items(tool).find((it) => it.id === box.dataset.switch);
  if (!item) return;
  const on = box.checked;
  const daemon = item.kind === 'daemon';
  box.disabled = true;
  if (daemon) setBanner(tool, [esc(t("설정 변경 중...")), esc(t("관리자 암호 창이 표시되면 입력하세요."))], true);
  let res;
  try {
    res = await api('/api/startup/toggle', { report: report.id, id: item.id, on });
  } catch (err) {
    box.checked = !on;
    box.disabled = false;
    if (daemon) setBanner(tool, []);
    toast(err.status === 409 ? t("다른 작업이 진행 중입니다. 잠시 후 다시 시도하세요.") : t("설정을 변경할 수 없습니다."));
    return;
  }
  if (tool.report !== report) return;
  if (res.reason === 'changed') {
    return loadTool(tool, [esc(t("검사 후 변경된 항목입니다.")), esc(t("다시 검사했습니다."))]);
  }
  const id = item.id;
  if (res.item) Object.assign(item, res.item);
  redrawRow(tool, id, item);
  if (daemon) setBanner(tool, []);
  if (res.reason === 'cancelled') return toast(t("취소되었습니다. 설정을 변경하지 않았습니다."));
  if (res.reason === 'failed') return toast(t("{0}의 설정을 변경할 수 없습니다.", item.name));
  if (res.reason === 'settings') {
    return setBanner(tool, [esc(t("{0}: 자동 실행을 켰습니다.", item.name)),
      escGt(t("시스템 설정의 로그인 항목에서 백그라운드 실행이 꺼져 있습니다. 시스템 설정 > 일반 > 로그인 항목에서 허용하세요."))]);
  }
  if (daemon) {
    toast(on ? t("{0}: 자동 실행을 켰습니다. Mac을 다시 시작하면 자동으로 실행됩니다.", item.name)
      : t("{0}: 자동 실행을 껐습니다. Mac을 다시 시작하면 자동으로 실행되지 않습니다.", item.name));
  } else {
    toast(on ? t("{0}: 자동 실행을 켰습니다. 다음 로그인부터 자동으로 실행됩니다.", item.name)
      : t("{0}: 자동 실행을 껐습니다. 다음 로그인부터 자동으로 실행되지 않습니다.", item.name));
  }
}

// Banners after a load that carried no message of its own.
function onLoaded(tool, body) {
  const r = tool.report;
  if (WIN && !ADMIN && CAN_RESTART && r.items.some((it) => it.kind === 'run-all' || it.kind === 'folder-all')) {
    setBanner(tool, [esc(t("모든 사용자 항목은 관리자 권한이 필요합니다.")),
      esc(t("변경하거나 삭제하려면 관리자 권한으로 다시 시작하세요."))
        + ' <button type="button" class="link" data-restart>' + esc(t("관리자 권한으로 다시 시작")) + '</button>']);
  }
  if (body.login && !r.loginRead) {
    setBanner(tool, [esc(t("로그인 항목을 읽지 못했습니다.")),
      escGt(t("관리자 암호 창을 취소했거나 macOS가 허용하지 않았습니다. 시스템 설정 > 일반 > 로그인 항목에서 확인할 수 있습니다."))]);
  }
}

// The chosen names, the first two and the count of the rest beyond two.
function names(list) {
  if (list.length <= 2) return list.map((it) => it.name).join(', ');
  return t("{0}, {1} 외 {2}개", list[0].name, list[1].name, list.length - 2);
}

function startupConfirm(tool) {
  const list = chosen(tool);
  const rows = [{ icon: 'trash', bold: t("휴지통으로 이동 · {0}개 항목", list.length),
    text: t("{0}. 실행할 파일이 없는 시작 프로그램입니다.", names(list)) }];
  if (list.some((it) => it.admin)) {
    rows.push({ icon: 'lock', style: 'note', bold: t("모든 사용자 항목 포함"), text: t("관리자 암호 창이 표시되면 입력하세요.") });
  }
  return { title: t("선택한 항목을 삭제하시겠습니까?"), rows, note: t("휴지통에서 복원할 수 있습니다."), ok: t("삭제") };
}

function startupMessage(res) {
  const lines = [];
  if (res.removed?.length) {
    lines.push(esc(t("{0}개 항목을 휴지통으로 이동했습니다.", res.removed.length)), esc(res.removed.join(', ')));
  }
  const failed = failureLine(N("삭제하지 못한 항목: {0}"), res);
  if (failed) lines.push(failed);
  return lines;
}

const tool = {
  name: 'startup',
  frame: {
    eyebrow: N("시작 프로그램"),
    lead: MAC_LEAD,
    barLabel: N("선택한 항목"),
    action: N("선택 항목 삭제"),
  },
  scan: '/api/startup',
  remove: '/api/startup/remove',
  scanFail: N("시작 프로그램을 검사할 수 없습니다."),
  removeFail: N("항목을 삭제할 수 없습니다."),
  count: N("{0}개"),
  none: N("없음"),
  nothing: N("삭제한 항목이 없습니다."),
  wantLogin: false,
  scanBody(tool) {
    const body = { login: tool.wantLogin };
    tool.wantLogin = false;
    return body;
  },
  loadingText: (body) => (body.login ? t("로그인 항목 기록을 읽는 중... 관리자 암호 창이 표시되면 입력하세요.") : t("검사 중...")),
  loaded: onLoaded,
  preselect: (report) => report.items.filter((it) => it.checked && it.selectable).map((it) => it.id),
  barShown: (report) => report.broken > 0,
  busyBanner: () => [esc(t("삭제 중...")),
    esc(osT("잠시 기다리세요.", "잠시 기다리세요.", "관리자 암호 창이 표시되면 입력하세요."))],
  draw: drawStartup,
  onChange: onStartupChange,
  confirm: startupConfirm,
  message: startupMessage,
};
registerTool(tool);

// The login-items button lies inside the list, which the frame redraws.
document.addEventListener('click', (ev) => {
  if (part(tool, 'list')?.contains(ev.target)) onStartupClick(tool, ev);
});
