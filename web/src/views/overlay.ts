// A canvas laid over part of the page for what moves in every frame while the
// pattern plays (the playheads, the meter). Changing an element's transform
// or colour makes the browser repaint and recomposite the whole page in that
// frame, which costs several milliseconds on a page this size; drawing on a
// canvas repaints only the canvas. What the canvas draws still comes from the
// style sheets: its owner reads colours and sizes from the computed style
// when the look, the layout or the size changes (`restyle`), never per frame.

import { type Paint2D, scratchContext } from '../paint/paint2d';
import { type Surface, surfaceFor, whenPaintSettles } from '../paint/link';
import { h } from './dom';

export class Overlay {
  readonly canvas: HTMLCanvasElement;
  cssWidth = 0;
  cssHeight = 0;
  private readonly surface: Surface;
  private pixelWidth = 0;
  private pixelHeight = 0;
  private restyleRequested = false;
  private disposed = false;
  private readonly sizes: ResizeObserver;
  private readonly looks: MutationObserver;

  private shownOnce = false;

  /**
   * `restyle` runs after a resize and after a change of look or layout, in a
   * frame of its own: it re-reads what it needs from the page and redraws.
   * `shown` runs once the first drawing can be on the screen: two frames
   * after it, because the paint worker presents it a frame or so after the
   * page asked. Whatever the canvas must cover stays as it is until then.
   */
  constructor(
    className: string,
    private readonly restyle: () => void,
    private readonly shown: () => void = () => {
      // Nothing waits for the first drawing.
    },
  ) {
    this.canvas = h('canvas', { class: `overlay ${className}`, 'aria-hidden': 'true', width: '0', height: '0' });
    this.surface = surfaceFor(this.canvas);
    this.sizes = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const css = entry.contentBoxSize?.[0];
        const device = entry.devicePixelContentBoxSize?.[0];
        const w = css ? css.inlineSize : entry.contentRect.width;
        const hgt = css ? css.blockSize : entry.contentRect.height;
        const dpr = window.devicePixelRatio || 1;
        this.cssWidth = w;
        this.cssHeight = hgt;
        this.pixelWidth = Math.max(0, Math.round(device ? device.inlineSize : w * dpr));
        this.pixelHeight = Math.max(0, Math.round(device ? device.blockSize : hgt * dpr));
      }
      // Sizes are read here, after the layout, so measuring costs no extra layout.
      this.restyle();
    });
    try {
      this.sizes.observe(this.canvas, { box: 'device-pixel-content-box' });
    } catch {
      // No device-pixel boxes in this browser: CSS pixels times the pixel ratio then.
      this.sizes.observe(this.canvas);
    }
    // A new look or layout changes colours and positions without always changing this size.
    this.looks = new MutationObserver(() => this.requestRestyle());
    this.looks.observe(document.body, { attributes: true, attributeFilter: ['data-iface', 'data-layout'] });
    // Nothing is drawn while the paint worker starts.
    whenPaintSettles(() => this.requestRestyle());
  }

  /** Takes the canvas off the page for good: it is no longer told of sizes or looks. */
  dispose(): void {
    this.disposed = true;
    this.sizes.disconnect();
    this.looks.disconnect();
    this.surface.dispose();
    this.canvas.remove();
  }

  /** Whether the canvas has a size on the page (a hidden one has none and draws nothing). */
  get hasSize(): boolean {
    return this.pixelWidth > 0 && this.pixelHeight > 0 && this.cssWidth > 0 && this.cssHeight > 0;
  }

  /** Device pixels per CSS pixel of the canvas. */
  get scale(): number {
    return this.cssWidth > 0 && this.pixelWidth > 0 ? this.pixelWidth / this.cssWidth : window.devicePixelRatio || 1;
  }

  /** Re-reads the look in the next frame (a state that styles what is drawn changed). */
  requestRestyle(): void {
    if (this.restyleRequested) return;
    this.restyleRequested = true;
    requestAnimationFrame(() => {
      this.restyleRequested = false;
      if (!this.disposed) this.restyle();
    });
  }

  /**
   * The canvas's context in CSS pixels, or null while it has no size
   * (hidden). `clear`: wipe everything drawn before; otherwise the caller
   * redraws what changed and `wiped` says whether a new size wiped it anyway.
   * A canvas that was never drawn on has no context and costs no layer.
   */
  begin(clear = true): Paint2D | null {
    if (!this.hasSize) return null;
    const s = this.surface;
    this.wiped = clear;
    if (s.setSize(this.pixelWidth, this.pixelHeight)) this.wiped = true;
    const ctx = s.context();
    if (ctx === null) return null;
    if (!this.shownOnce) {
      this.shownOnce = true;
      requestAnimationFrame(() => requestAnimationFrame(() => this.disposed || this.shown()));
    }
    if (clear) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, s.width, s.height);
    }
    ctx.setTransform(s.width / this.cssWidth, 0, 0, s.height / this.cssHeight, 0, 0);
    return ctx;
  }

  /** Whether the last `begin` left an empty canvas. */
  wiped = false;
}

/** A computed length in CSS pixels ("12px"; anything else is 0). */
export const px = (v: string): number => Number.parseFloat(v) || 0;

/** The colours of a computed gradient, in order (a stop with two positions comes twice). */
export function coloursIn(image: string): string[] {
  return image.match(/rgba?\([^)]*\)|#[0-9a-f]{3,8}\b/gi) ?? [];
}

/** A colour as the canvas writes it back ("#rrggbb" or "rgba(…)"), which also parses it. */
function rgbaOf(color: string): [number, number, number, number] | null {
  const ctx = scratchContext();
  if (ctx === null) return null;
  ctx.fillStyle = '#000000';
  ctx.fillStyle = color;
  const s = String(ctx.fillStyle);
  if (s.startsWith('#') && s.length === 7) {
    return [parseInt(s.slice(1, 3), 16), parseInt(s.slice(3, 5), 16), parseInt(s.slice(5, 7), 16), 1];
  }
  const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(s);
  if (m === null) return null;
  return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
}

/**
 * The opaque colour an element's background shows: its own background
 * colour over its ancestors' (a see-through background blends with what is
 * beneath), for a canvas that must cover part of it exactly.
 */
export function shownBackground(el: Element): string {
  const layers: [number, number, number, number][] = [];
  for (let e: Element | null = el; e !== null; e = e.parentElement) {
    const c = rgbaOf(getComputedStyle(e).backgroundColor);
    if (c === null || c[3] === 0) continue;
    layers.push(c);
    if (c[3] >= 1) break;
  }
  let rgb = [0, 0, 0];
  for (let k = layers.length - 1; k >= 0; --k) {
    const [r, g, b, a] = layers[k];
    rgb = [r * a + rgb[0] * (1 - a), g * a + rgb[1] * (1 - a), b * a + rgb[2] * (1 - a)];
  }
  return `rgb(${rgb.map((v) => Math.round(v)).join(', ')})`;
}
