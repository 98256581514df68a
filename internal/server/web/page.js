// What every screen of the page uses: element lookup, icons, the API,
// notices, dialogs, the file-manager buttons of list rows and the places the
// server opens.

import { t, osT, esc } from './util.js';

const TOAST_MS = 3200;

let toastTimer = 0;

export const $ = (sel) => document.querySelector(sel);
export const $$ = (sel, root = document) => [...root.querySelectorAll(sel)];

// ---------------------------------------------------------------- icons

const ICONS = {
  box: '<path d="M3.5 7.5 12 3.2l8.5 4.3v9L12 20.8l-8.5-4.3z"/><path d="M3.5 7.5 12 11.8l8.5-4.3M12 11.8v9"/>',
  globe: '<circle cx="12" cy="12" r="8.8"/><path d="M3.2 12h17.6M12 3.2c2.4 2.5 3.6 5.4 3.6 8.8s-1.2 6.3-3.6 8.8c-2.4-2.5-3.6-5.4-3.6-8.8s1.2-6.3 3.6-8.8z"/>',
  doc: '<path d="M6.5 3.5h7l4 4v13h-11z"/><path d="M13.5 3.5v4h4M9.5 12h5M9.5 15.5h5"/>',
  clock: '<circle cx="12" cy="12" r="8.8"/><path d="M12 7.2V12l3.2 2"/>',
  wrench: '<path d="M14.3 4a4.6 4.6 0 0 0-4 6.4L4.6 16a2 2 0 0 0 2.8 2.9l5.8-5.7a4.6 4.6 0 0 0 6.4-4l-2.8 1.5-2.4-1.1-.4-2.6z"/>',
  ghost: '<path d="M5.5 20V11a6.5 6.5 0 0 1 13 0v9l-2.2-1.4-2.1 1.4-2.2-1.4L9.8 20l-2.1-1.4z"/><path d="M9.7 10.6v1M14.3 10.6v1"/>',
  unlink: '<path d="M9.6 6.8 11 5.4a3.8 3.8 0 0 1 5.4 5.4L15 12.2M9 11.8l-1.4 1.4A3.8 3.8 0 0 0 13 18.6l1.4-1.4"/><path d="M4.5 4.5l2 2M17.5 17.5l2 2M4 9h2M9 4v2M18 15h2M15 18v2"/>',
  trash: '<path d="M4.5 7h15M9.5 7V4.8h5V7M6.5 7l.9 12.2c.1.7.6 1.3 1.4 1.3h6.4c.8 0 1.3-.6 1.4-1.3L17.5 7M10.2 10.8v6M13.8 10.8v6"/>',
  chev: '<path d="m7 10 5 5 5-5"/>',
  reveal: '<path d="M3.5 18V6.5c0-.8.6-1.5 1.5-1.5h4l2 2h8c.8 0 1.5.7 1.5 1.5V11"/><path d="M3.5 18c0 .8.6 1.5 1.5 1.5h6"/><circle cx="16" cy="16" r="3"/><path d="m18.2 18.2 2.3 2.3"/>',
  bolt: '<path d="M12 3.2c.7 4.9 3.6 7.9 8.8 8.8-5.2.9-8.1 3.9-8.8 8.8-.7-4.9-3.6-7.9-8.8-8.8 5.2-.9 8.1-3.9 8.8-8.8z"/>',
  shield: '<path d="M12 3.2 19 6v5.6c0 4.3-2.9 7.7-7 9.2-4.1-1.5-7-4.9-7-9.2V6z"/>',
  key: '<circle cx="8.2" cy="15.8" r="4"/><path d="m11.1 13 8.4-8.5M16.3 7.7l2.4 2.4M14 10l1.9 1.9"/>',
  lock: '<rect x="5" y="10.5" width="14" height="10" rx="2.2"/><path d="M8.2 10.5V8a3.8 3.8 0 0 1 7.6 0v2.5M12 14.4v2.2"/>',
  spin: '<path d="M12 3.2a8.8 8.8 0 1 0 8.8 8.8"/>',
  info: '<circle cx="12" cy="12" r="8.8"/><path d="M12 11v5.4M12 7.8v.1"/>',
  tick: '<path d="m5.5 12.5 4.2 4.2 8.8-9"/>',
  app: '<rect x="3.5" y="3.5" width="17" height="17" rx="4.5"/><path d="M12 8v8M8 12h8"/>',
};

export function icon(name, cls = '') {
  return '<svg class="ic' + (cls && ' ' + cls) + '" viewBox="0 0 24 24" aria-hidden="true">'
    + (Object.hasOwn(ICONS, name) ? ICONS[name] : ICONS.box) + '</svg>';
}

export function drawIcons(root) {
  for (const el of $$('[data-icon]', root)) el.innerHTML = icon(el.dataset.icon);
}

// ---------------------------------------------------------------- API

export function token() {
  return location.hash.slice(1);
}

export async function api(path, body) {
  const init = { method: body === undefined ? 'GET' : 'POST', headers: { 'X-Sorvo-Token': token() } };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  if (!res.ok) {
    const err = new Error(path + ': ' + res.status + ' ' + (await res.text()).trim());
    err.status = res.status;
    throw err;
  }
  return res.json();
}

// ---------------------------------------------------------------- notices

export function toast(text) {
  const box = $('#toast');
  box.textContent = text;
  box.classList.add('on');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => box.classList.remove('on'), TOAST_MS);
}

// Older web views have no modal dialogs; each dialog says what it does then.
export function hasModal(dlg) {
  return typeof dlg.showModal === 'function';
}

// Where focus goes back to when a dialog closes: the control that opened it.
const openers = new WeakMap();

export function openModal(dlg) {
  dlg.returnValue = '';
  if (!dlg.open) openers.set(dlg, document.activeElement);
  dlg.showModal();
}

// A dialog that closes gives focus back to its opener, unless what it did
// meanwhile (a new screen, say) has already placed focus somewhere.
export function restoreFocus(dlg) {
  const opener = openers.get(dlg);
  openers.delete(dlg);
  const lost = !document.activeElement || document.activeElement === document.body;
  if (lost && opener?.isConnected && opener.checkVisibility?.() !== false) opener.focus();
}

let confirmAction = null;

export function confirmBox(title, rows, note, okLabel, action) {
  const dlg = $('#dlgConfirm');
  if (!hasModal(dlg)) {
    if (window.confirm(title)) action();
    return;
  }
  $('#cfTitle').textContent = title;
  $('#cfRows').innerHTML = rows.map(confirmRow).join('');
  $('#cfNote').textContent = note;
  $('#cfOk').textContent = okLabel;
  confirmAction = action;
  openModal(dlg);
}

function confirmRow(row) {
  return '<li class="crow' + (row.style ? ' ' + row.style : '') + '">'
    + '<span class="crow-ic">' + icon(row.icon) + '</span>'
    + '<div><b>' + esc(row.bold) + '</b><p>' + esc(row.text) + '</p></div></li>';
}

export function onConfirmClosed() {
  const action = confirmAction;
  confirmAction = null;
  if ($('#dlgConfirm').returnValue === 'ok' && action) action();
}

// ---------------------------------------------------------------- list rows

// The row button that shows path in the system's file manager.
export function revealButton(path) {
  const tip = esc(osT("탐색기에서 보기", "파일 관리자에서 보기", "Finder에서 보기"));
  return '<button type="button" class="icon-btn reveal" data-path="' + esc(path) + '" title="' + tip
    + '" aria-label="' + tip + '">' + icon('reveal') + '</button>';
}

export async function revealPath(path) {
  try {
    await api('/api/reveal', { path });
  } catch (err) {
    toast(err.status === 410 ? t("파일이 존재하지 않습니다.")
      : osT("탐색기에서 열 수 없습니다.", "파일 관리자에서 열 수 없습니다.", "Finder에서 열 수 없습니다."));
  }
}

// Posts /api/open for a fixed place and toasts the given text when it fails.
export async function openPlace(body, failText) {
  try {
    await api('/api/open', body);
    return true;
  } catch (err) {
    toast(failText);
    return false;
  }
}
