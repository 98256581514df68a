// The security-programs screen: Korean banking and public-sector security
// programs with their files, the root certificates they added, and their
// removal, which runs on the server in the background while the page
// follows it.
//
// These programs exist only for Korean users, so the tab shows only in
// Korean and the screen's texts are written here in Korean, never looked
// up in a translation table.

import { WIN, LINUX, CAN_RESTART, format, fmt, fmtDate, esc } from './util.js';
import { icon, api, openPlace, revealButton } from './page.js';
import {
  registerTool, part, setBanner, loadTool, updateToolBar, setFollowing, finderMsg, failureLine, appImage,
} from './tools.js';

const POLL_MS = 600;
const POLL_FAILED_MS = 1500;

const ko = (text, ...args) => format(text, args);

// The Mac says "Mac" where the other systems say "computer".
const onMac = () => !WIN && !LINUX;

const STORES = {
  system: "시스템 키체인",
  login: "로그인 키체인",
  machine: "컴퓨터 인증서 저장소",
  user: "사용자 인증서 저장소",
};

// The certificates block under the programs: listed, never removed. The
// Mac's texts; setSystemTexts words it for Windows.
const CERTS = '<div class="card certs" data-part="certs" hidden><div class="certs-head"><div class="certs-text">'
  + '<h2 class="certs-title">보안 프로그램이 추가한 루트 인증서</h2>'
  + '<p class="certs-lead" data-part="certsLead">보안 프로그램을 제거해도 남는 경우가 있습니다. 키체인 접근에서 인증서를 선택하고 '
  + 'Delete 키를 눌러 삭제하세요.</p></div>'
  + '<button type="button" class="btn small" data-part="keychain">키체인 접근 열기</button></div>'
  + '<ul class="cert-list" data-part="certList"></ul></div>';

function programs(report) {
  return report?.programs || [];
}

function chosen(tool) {
  return programs(tool.report).filter((p) => tool.selected.has(p.id));
}

function sizeOf(list) {
  return list.reduce((sum, p) => sum + p.size, 0);
}

function names(list) {
  return list.map((p) => p.name).join(', ');
}

function status(p) {
  const n = p.paths.length;
  if (p.kind === 'installer') return ko("설치 파일 {0}개", n);
  if (p.kind === 'hidden') return ko("파일 {0}곳", n);
  if (p.installed) return p.uninstaller ? ko("설치됨 · 제조사 제거 프로그램 있음") : ko("설치됨");
  if (!n && p.locked.length) return ko("드라이버만 남음");
  return ko("잔여 파일 {0}곳", n);
}

function badge(p) {
  if (p.running) return { text: "실행 중" };
  if (p.installed) return { text: "설치됨", style: 'warn' };
  if (p.kind === 'installer') return { text: "설치 파일" };
  if (!p.paths.length) return { text: "드라이버" };
  return { text: "잔여 파일" };
}

function programRow(tool, p) {
  const detail = [p.vendor, p.desc].filter(Boolean).join(' · ') + ' · ' + status(p);
  const tip = [...p.paths.map((t) => t.path), ...p.locked.map((path) => ko("{0} (삭제 안 함)", path))].join('\n');
  const b = badge(p);
  const shown = p.paths[0]?.path || p.locked[0];
  return '<li class="item sec-row">'
    + '<label class="item-label">'
    + '<input type="checkbox" class="check" data-id="' + esc(p.id) + '" aria-label="' + esc(p.name) + '"'
    + (p.selectable ? (tool.selected.has(p.id) ? ' checked' : '') : ' hidden disabled') + '>'
    + appImage(tool, p, { fallback: 'shield', has: p.hasIcon })
    + '<span class="item-main"><span class="item-name" title="' + esc(p.name) + '">' + esc(p.name) + '</span>'
    + '<span class="item-detail" title="' + esc(tip) + '">' + esc(detail) + '</span>'
    + (p.note ? '<span class="item-note">' + esc(p.note) + '</span>' : '')
    + '</span></label>'
    + '<span class="badge' + (b.style ? ' ' + b.style : '') + '">' + esc(b.text) + '</span>'
    + '<span class="item-size">' + esc(fmt(p.size)) + '</span>'
    + (shown ? revealButton(shown) : '')
    + '</li>';
}

function certRow(c) {
  const line = [c.vendor, c.issuer && c.issuer !== c.name ? ko("발급자: {0}", c.issuer) : '']
    .filter(Boolean).join(' · ');
  const store = STORES[c.keychain] || c.keychain;
  return '<li class="cert">'
    + '<span class="cert-ic">' + icon('key') + '</span>'
    + '<span class="item-main"><span class="item-name" title="' + esc(c.name) + '">' + esc(c.name) + '</span>'
    + '<span class="item-detail" title="' + esc('SHA-1 ' + c.sha1) + '">' + esc(line) + '</span></span>'
    + '<span class="cert-store"><span>' + esc(store) + '</span>'
    + (c.expires ? '<span class="cert-expires">' + esc(ko("만료 {0}", fmtDate(c.expires))) + '</span>' : '')
    + '</span></li>';
}

function drawSec(tool) {
  const r = tool.report;
  const list = programs(r);
  part(tool, 'total').textContent = fmt(sizeOf(list));
  part(tool, 'list').innerHTML = list.map((p) => programRow(tool, p)).join('');
  part(tool, 'empty').hidden = list.length > 0;
  const certs = r.certs || [];
  part(tool, 'certs').hidden = !certs.length;
  part(tool, 'certList').innerHTML = certs.map(certRow).join('');
}

// The texts that differ on Windows; the screen is built with the Mac's.
function setSystemTexts(tool) {
  if (!WIN) return;
  part(tool, 'certsLead').textContent = ko("보안 프로그램을 제거해도 남는 경우가 있습니다. 인증서 관리자의 [신뢰할 수 있는 루트 인증 기관]에서 인증서를 선택하고 Delete 키를 눌러 삭제하세요.");
  part(tool, 'keychain').textContent = ko("인증서 관리자 열기");
  part(tool, 'foot').textContent = ko("공동인증서(NPKI 폴더)와 안랩 V3는 삭제하지 않습니다. 설치된 프로그램은 제조사 제거 프로그램이 먼저 실행됩니다.");
}

function bindSec(tool) {
  part(tool, 'keychain').addEventListener('click', () => {
    openPlace({ what: 'keychain' }, WIN ? ko("인증서 관리자를 열 수 없습니다.") : ko("키체인 접근을 열 수 없습니다."));
  });
}

// Of the two banners the later one stands: the Full Disk Access one replaces
// the administrator one.
function secBanner(report) {
  let lines = [];
  if (WIN && report.needAdmin && !report.admin && CAN_RESTART) {
    lines = [esc(ko("관리자 권한으로 실행하면 제거 후 남은 파일까지 정리합니다.")),
      esc(ko("Program Files, ProgramData의 파일은 관리자 권한이 필요합니다."))
        + ' <button type="button" class="link" data-restart>' + esc(ko("관리자 권한으로 다시 시작")) + '</button>'];
  }
  if (!report.fullDisk) {
    lines = [esc(ko("다운로드 폴더는 검사하지 않았습니다.")),
      esc(ko("보안 프로그램 설치 파일까지 찾으려면 [정리] 메뉴의 안내에 따라 전체 디스크 접근 권한을 허용하세요."))];
  }
  return lines;
}

function onSecChange(tool, box) {
  if (box.checked) tool.selected.add(box.dataset.id);
  else tool.selected.delete(box.dataset.id);
}

function secConfirm(tool) {
  const list = chosen(tool);
  const byMaker = list.filter((p) => p.installed && p.uninstaller);
  const others = list.filter((p) => !byMaker.includes(p));
  const rows = [];
  if (byMaker.length) {
    rows.push({ icon: 'shield', bold: ko("제조사 제거 프로그램 실행 · {0}개", byMaker.length),
      text: ko("{0}. 제거 창이 순서대로 표시됩니다. 각 창에서 제거를 완료하세요.", names(byMaker)) });
  }
  const size = sizeOf(others);
  rows.push({ icon: 'trash',
    bold: size ? ko("잔여 파일 휴지통으로 이동 · {0}", fmt(size)) : ko("잔여 파일 휴지통으로 이동"),
    text: others.length ? ko("{0}. 제거 프로그램이 남긴 파일도 함께 이동됩니다.", names(others))
      : ko("제거 프로그램이 남긴 파일도 함께 이동됩니다.") });
  if (list.some((p) => p.running)) {
    rows.push({ icon: 'clock', style: 'note', bold: ko("실행 중인 프로그램 포함"),
      text: onMac() ? ko("제거 후 Mac을 다시 시작하세요.") : ko("제거 후 컴퓨터를 다시 시작하세요.") });
  }
  return {
    title: ko("선택한 보안 프로그램을 제거하시겠습니까?"),
    rows,
    note: WIN ? ko("사용자 계정 컨트롤 창이 표시되면 [예]를 클릭하세요. 공동인증서는 삭제되지 않습니다.")
      : ko("관리자 암호 창이 표시되면 입력하세요. 공동인증서는 삭제되지 않습니다."),
    ok: ko("제거"),
  };
}

// The step counter leaves out the last step, the clean-up after the
// makers' uninstallers. Before the first step (no steps counted yet) no
// program is being removed and no maker's window is open: the job's own
// label ("준비 중") says so.
function progressLines(p) {
  if (p?.phase === 'uninstall' && !p.total) return [esc(p.label)];
  if (p?.phase === 'uninstall') {
    const counter = p.total > 1 ? ' (' + (p.step + 1) + '/' + (p.total - 1) + ')' : '';
    return [esc(ko("{0} 제거 중{1}", p.label, counter)),
      esc(WIN ? ko("제조사 제거 창이 표시되었습니다. 창의 안내에 따라 제거를 완료하세요. 창이 보이지 않으면 작업 표시줄을 확인하세요.")
        : ko("제조사 제거 창이 표시되었습니다. 창의 안내에 따라 제거를 완료하세요. 창이 보이지 않으면 Dock을 확인하세요."))];
  }
  return [esc(ko("잔여 파일 정리 중...")),
    esc(WIN ? ko("잠시 기다리세요.") : ko("관리자 암호 창이 표시되면 입력하세요."))];
}

function resultLines(res) {
  if (!res) return [esc(ko("제거를 완료했습니다."))];
  let lines = finderMsg(res, "삭제한 파일이 없습니다.");
  if (!lines) {
    lines = [];
    if (res.removed?.length) {
      lines.push(esc(res.bytes ? ko("{0}개 보안 프로그램을 제거했습니다 ({1}).", res.removed.length, fmt(res.bytes))
        : ko("{0}개 보안 프로그램을 제거했습니다.", res.removed.length)), esc(res.removed.join(', ')));
    }
    const failed = failureLine("제거하지 못한 항목: {0}", res);
    if (failed) lines.push(failed);
  }
  if (res.reboot) {
    lines.push('<b>' + esc(onMac() ? ko("Mac을 다시 시작하면 제거가 완료됩니다.")
      : ko("컴퓨터를 다시 시작하면 제거가 완료됩니다.")) + '</b>');
  }
  return lines.length ? lines : [esc(ko("제거를 완료했습니다."))];
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Follows the removal on the server until it ends: the list is dimmed and
// takes no input, the tabs are disabled and the banner tells the step; then
// the screen scans again and says how it went.
async function followSec(tool) {
  setSystemTexts(tool);
  tool.removing = true;
  setFollowing(true);
  setInert(tool, true);
  updateToolBar(tool);
  let job;
  for (;;) {
    try {
      job = (await api('/api/state')).sec;
    } catch (err) {
      await sleep(POLL_FAILED_MS);
      continue;
    }
    if (!job?.running) break;
    setBanner(tool, progressLines(job.progress), true);
    await sleep(POLL_MS);
  }
  tool.removing = false;
  setFollowing(false);
  setInert(tool, false);
  loadTool(tool, resultLines(job?.result));
}

function setInert(tool, on) {
  const list = part(tool, 'list');
  list.classList.toggle('dim', on);
  list.inert = on;
}

registerTool({
  name: 'sec',
  frame: {
    lang: 'ko',
    eyebrow: "금융·공공 보안 프로그램",
    lead: "은행, 카드사, 공공기관 사이트에서 설치한 보안 프로그램과 잔여 파일입니다. 삭제해도 필요 시 해당 사이트에서 다시 설치됩니다.",
    emptyTitle: "보안 프로그램이 없습니다.",
    emptyText: "알려진 금융·공공 보안 프로그램과 잔여 파일이 발견되지 않았습니다.",
    foot: "공동인증서(NPKI 폴더)는 삭제하지 않습니다. 설치된 프로그램은 제조사 제거 프로그램이 먼저 실행됩니다.",
    barLabel: "선택한 프로그램",
    action: "선택한 프로그램 제거",
    listTag: 'ul',
    listClass: 'card sec-list',
    afterList: CERTS,
  },
  scan: '/api/security',
  remove: '/api/security/remove',
  scanFail: "보안 프로그램을 검사할 수 없습니다.",
  busyFail: "다른 작업이 진행 중입니다.",
  removeFail: "보안 프로그램을 제거할 수 없습니다.",
  count: "{0}개 프로그램",
  none: "선택한 프로그램 없음",
  preselect: (report) => programs(report).filter((p) => p.checked && p.selectable).map((p) => p.id),
  barShown: (report) => programs(report).some((p) => p.selectable),
  selectedSize: (tool) => sizeOf(chosen(tool)),
  bind: bindSec,
  onLoad: (tool) => {
    setSystemTexts(tool);
    part(tool, 'certs').hidden = true;
  },
  loaded: (tool) => setBanner(tool, secBanner(tool.report)),
  draw: drawSec,
  onChange: onSecChange,
  confirm: secConfirm,
  runs: (st) => !!st.sec?.running,
  follow: followSec,
});
