// What a reader sees of the page's type: where lines break, which font draws
// each text, and how its colours contrast. Used by the browser tests.

import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

// ---------------------------------------------------------------- line breaks

// Runs in the page: every line break inside a visible text node of the
// given roots, with the characters on both sides and whether the break cuts
// a word. A word is a word-like segment of Intl.Segmenter in the page's
// language; Chinese is typeset by breaking between any two Han characters,
// so there only words that hold Latin letters or digits count. A word in a
// run without spaces wider than the line it stands on (a long file name, a
// Japanese phrase in a narrow column) has to be cut and is let be. A number
// and its unit must also stay together, and no line starts with the hyphen
// of a compound.
export function lineBreaksInPage(selectors) {
  const lang = document.documentElement.lang || 'ko';
  const segmenter = new Intl.Segmenter(lang, { granularity: 'word' });
  const hanOnly = lang.startsWith('zh');
  const unit = /^(KB|MB|GB|Ko|Mo|Go)/;
  const found = [];
  const roots = selectors.flatMap((s) => [...document.querySelectorAll(s)]);
  for (const root of roots) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.nodeValue;
      if (!text.trim() || !node.parentElement.checkVisibility()) continue;
      // Where each character sits; a character lower than the previous one
      // starts a new line.
      const range = document.createRange();
      const tops = [];
      for (let i = 0; i < text.length; i++) {
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = [...range.getClientRects()].find((r) => r.width > 0);
        tops.push(rect ? rect.top : null);
      }
      let block = node.parentElement;
      while (getComputedStyle(block).display === 'inline' && block.parentElement) block = block.parentElement;
      const line = block.clientWidth - parseFloat(getComputedStyle(block).paddingLeft)
        - parseFloat(getComputedStyle(block).paddingRight);
      // The width of the run without spaces around a word, as drawn, added
      // over the lines it is cut across.
      const runWidth = (seg) => {
        const start = text.slice(0, seg.index).search(/\S*$/);
        const end = seg.index + text.slice(seg.index).search(/\s|$/);
        range.setStart(node, start);
        range.setEnd(node, end);
        return [...range.getClientRects()].reduce((sum, r) => sum + r.width, 0);
      };
      const inside = new Set();
      for (const seg of segmenter.segment(text)) {
        const latin = /[\p{Script=Latin}\d]/u.test(seg.segment);
        if (!seg.isWordLike || (hanOnly && !latin)) continue;
        if (runWidth(seg) > line) continue;
        for (let i = seg.index + 1; i < seg.index + seg.segment.length; i++) inside.add(i);
      }
      let last = null;
      for (let i = 0; i < text.length; i++) {
        if (tops[i] === null) continue;
        if (last !== null && tops[i] > tops[last] + 2) {
          const before = text.slice(0, i).trimEnd();
          const after = text.slice(i).trimStart();
          const cutsWord = inside.has(i);
          const splitsSize = /\d$/.test(before) && unit.test(after);
          // A compound breaks after its hyphen, never before it.
          const leadsHyphen = /\p{L}$/u.test(before) && /^[-\u2010]/.test(after);
          if (cutsWord || splitsSize || leadsHyphen) {
            found.push({ text, at: i, where: node.parentElement.className || node.parentElement.tagName,
              why: cutsWord ? 'mid-word' : splitsSize ? 'number and unit' : 'before a hyphen' });
          }
        }
        last = i;
      }
    }
  }
  return found;
}

// ---------------------------------------------------------------- fonts

const fontFiles = (build) => ['Pretendard.woff2', 'Pretendard-Latin.woff2']
  .map((f) => join(build, 'generated/web/fonts', f));

function parseCharset(text) {
  const ranges = [];
  for (const part of text.trim().split(/\s+/)) {
    if (!part) continue;
    const [a, b] = part.split('-').map((h) => parseInt(h, 16));
    ranges.push([a, b ?? a]);
  }
  return ranges;
}

// Code points each font family can draw, as fontconfig reads the files: the
// system's faces by family name, the page's own font from the built files.
export function coverage(build) {
  const cache = new Map();
  const pageFont = fontFiles(build).flatMap((file) => parseCharset(
    execFileSync('fc-query', ['--format', '%{charset}\n', file]).toString().split('\n')[0]));
  return (family, custom) => {
    const key = (custom ? 'web:' : '') + family;
    if (!cache.has(key)) {
      const ranges = custom ? pageFont : execFileSync('fc-list', ['--format', '%{charset}\n', ':family=' + family])
        .toString().split('\n').flatMap(parseCharset);
      cache.set(key, ranges);
    }
    const ranges = cache.get(key);
    return (cp) => ranges.some(([a, b]) => cp >= a && cp <= b);
  };
}

// The fonts that draw each visible text of the roots, through the DevTools
// protocol: [{ text, fonts: [{ familyName, isCustomFont, glyphCount }] }].
export async function fontsInPage(page, selectors) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const texts = await page.evaluate((sels) => {
    let n = 0;
    const out = [];
    for (const el of document.querySelectorAll('[data-fontcheck]')) el.removeAttribute('data-fontcheck');
    for (const root of sels.flatMap((s) => [...document.querySelectorAll(s)])) {
      for (const el of [root, ...root.querySelectorAll('*')]) {
        const own = [...el.childNodes].filter((c) => c.nodeType === Node.TEXT_NODE).map((c) => c.nodeValue).join('');
        if (!own.trim() || !el.checkVisibility()) continue;
        el.dataset.fontcheck = String(n++);
        out.push(own);
      }
    }
    return out;
  }, selectors);
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
  const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '[data-fontcheck]' });
  const result = [];
  for (const nodeId of nodeIds) {
    const { attributes } = await cdp.send('DOM.getAttributes', { nodeId });
    const index = Number(attributes[attributes.indexOf('data-fontcheck') + 1]);
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    result.push({ text: texts[index], fonts });
  }
  await cdp.detach();
  return result;
}

// Characters of a text that none of the fonts drawing it has: those come
// out as empty boxes.
export function missingGlyphs(entry, covers) {
  const fonts = entry.fonts.filter((f) => f.glyphCount > 0).map((f) => covers(f.familyName, f.isCustomFont));
  return [...new Set(entry.text)].filter((ch) => {
    const cp = ch.codePointAt(0);
    if (/\s/.test(ch) || cp < 0x20 || (cp >= 0x200b && cp <= 0x200f) || cp === 0x2060) return false;
    return !fonts.some((has) => has(cp));
  });
}

// ---------------------------------------------------------------- contrast

// sRGB relative luminance and contrast ratio as WCAG 2.x defines them.
export function luminance([r, g, b]) {
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// Runs in the page: for each selector's first visible element, the colour
// it shows and the colour behind it, as the browser computes them, each
// [r, g, b] on a 0..255 scale. The part is the text ('text'), the border
// ('border'), the element's own fill ('fill'), the fill of its ::after
// ('knob', the thumb of a switch) or the line of a drawing ('stroke'). Translucent colours and opacity are laid
// over what lies beneath them, so that a tinted badge or a faded row is
// measured as it is seen.
export function coloursInPage(cases) {
  const parse = (css) => {
    const probe = document.createElement('canvas').getContext('2d');
    probe.fillStyle = '#000';
    probe.fillStyle = css;
    probe.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = probe.getImageData(0, 0, 1, 1).data;
    return { rgb: [r, g, b], alpha: a / 255 };
  };
  const over = (top, alpha, base) => top.map((c, i) => Math.round(c * alpha + base[i] * (1 - alpha)));
  const behind = (el) => {
    const layers = [];
    let base = [255, 255, 255];
    for (let e = el; e; e = e.parentElement) {
      const bg = parse(getComputedStyle(e).backgroundColor);
      if (bg.alpha === 1) {
        base = bg.rgb;
        break;
      }
      if (bg.alpha > 0) layers.push(bg);
    }
    return layers.reverse().reduce((rgb, layer) => over(layer.rgb, layer.alpha, rgb), base);
  };
  const opacity = (el) => {
    let o = 1;
    for (let e = el; e; e = e.parentElement) o *= Number(getComputedStyle(e).opacity);
    return o;
  };
  return cases.map(({ selector, part }) => {
    const el = [...document.querySelectorAll(selector)].find((e) => e.checkVisibility());
    if (!el) return { selector, missing: true };
    const style = getComputedStyle(el);
    const shown = {
      text: [style.color, el],
      // A border of no width shows nothing, whatever its colour.
      border: [parseFloat(style.borderTopWidth) > 0 ? style.borderTopColor : 'transparent', el.parentElement],
      fill: [style.backgroundColor, el.parentElement],
      knob: [getComputedStyle(el, '::after').backgroundColor, el],
      stroke: [style.stroke, el],
    }[part];
    const bg = behind(shown[1]);
    const fg = parse(shown[0]);
    return { selector, part, fg: over(fg.rgb, fg.alpha * opacity(el), bg), bg };
  });
}
