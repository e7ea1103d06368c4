// How readable a text is: the contrast ratio (WCAG's, 1 to 21) of an
// element's text colour with the colours painted behind it, the element's
// own background and its ancestors' blended down to the first opaque one.

/** Runs in the page: the ratio for the first element matching `selector`. */
export function textContrast(selector) {
  const rgba = (text) => {
    const m = text.match(/[\d.]+/g).map(Number);
    return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1];
  };
  const luminance = ([r, g, b]) => {
    const f = (c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const el = document.querySelector(selector);
  const layers = [];
  for (let e = el; e; e = e.parentElement) {
    const c = rgba(getComputedStyle(e).backgroundColor);
    if (c[3] > 0) layers.push(c);
    if (c[3] >= 1) break;
  }
  let behind = [0, 0, 0];
  for (const c of layers.reverse()) behind = behind.map((v, i) => v * (1 - c[3]) + c[i] * c[3]);
  const a = luminance(rgba(getComputedStyle(el).color));
  const b = luminance(behind);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}
