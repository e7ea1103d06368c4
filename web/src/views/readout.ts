// Short texts that change while the pattern plays (a control's value, the
// glyph look's text bar, a lane's position on another page) are painted on a
// small canvas instead of being written into the document. Replacing an
// element's text makes the browser lay the page out again; painting a
// canvas only repaints its own pixels.
//
// The readout keeps the size of an invisible sizing text (the widest string
// it will show) in the element's own font, so the layout never depends on
// the value. The canvas covers that box and paints the value in the
// element's computed font, colour, alignment and case, at the device's pixel
// density: it is re-read when the look, the layout or the zoom changes, and
// the value is repainted only when its text differs from what is shown.
//
// A canvas costs a layer of its own in the browser's compositor, and every
// layer is rebuilt in every frame while something moves. So a readout shows
// its value as plain text (laid out once) while the value stays put, and
// turns to its canvas only when the value changes twice within a second (a
// knob moving, a lane playing on another page): the few values that keep
// changing while the pattern plays have canvases, the many others do not.

import { type Surface, surfaceFor, whenPaintSettles } from '../paint/link';
import { scratchContext } from '../paint/paint2d';
import { h } from './dom';

interface InkStyle {
  font: string;
  color: string;
  align: 'left' | 'center' | 'right';
  upper: boolean;
  letterSpacing: string;
}

const stretchNames: Record<string, string> = {
  '50%': 'ultra-condensed',
  '62.5%': 'extra-condensed',
  '75%': 'condensed',
  '87.5%': 'semi-condensed',
  '112.5%': 'semi-expanded',
  '125%': 'expanded',
  '150%': 'extra-expanded',
  '200%': 'ultra-expanded',
};

function inkStyleOf(el: Element): InkStyle {
  const cs = getComputedStyle(el);
  const stretch = stretchNames[cs.fontStretch] ?? (cs.fontStretch.endsWith('%') ? '' : cs.fontStretch);
  const font = [
    cs.fontStyle === 'normal' ? '' : cs.fontStyle,
    stretch === 'normal' ? '' : stretch,
    cs.fontWeight,
    cs.fontSize,
    cs.fontFamily,
  ]
    .filter((part) => part !== '')
    .join(' ');
  const a = cs.textAlign;
  const align =
    a === 'center' || a === '-webkit-center' ? 'center' : a === 'right' || a === 'end' || a === '-webkit-right' ? 'right' : 'left';
  return {
    font,
    color: cs.color,
    align,
    upper: cs.textTransform === 'uppercase',
    letterSpacing: cs.letterSpacing === 'normal' ? '0px' : cs.letterSpacing,
  };
}

/** Every readout on the page: one size observer, one frame for restyling. */
class ReadoutPainter {
  private readonly byCanvas = new Map<Element, Readout>();
  private readonly bySizer = new Map<Element, Readout>();
  private observer: ResizeObserver | null = null;
  private readonly stale = new Set<Readout>();
  private frameRequested = false;
  private dprQuery: MediaQueryList | null = null;

  add(r: Readout, sizer: Element): void {
    this.byCanvas.set(r.canvas, r);
    this.bySizer.set(sizer, r);
    if (this.observer === null) this.start();
    try {
      this.observer?.observe(r.canvas, { box: 'device-pixel-content-box' });
    } catch {
      // No device-pixel boxes in this browser: CSS pixels times the pixel ratio then.
      this.observer?.observe(r.canvas);
    }
    // The sizing text's own width tells whether the box cuts the text off.
    this.observer?.observe(sizer);
  }

  /** Re-reads the look of every readout in the next frame. */
  restyleAll(): void {
    for (const r of this.byCanvas.values()) this.stale.add(r);
    this.request();
  }

  restyle(r: Readout): void {
    this.stale.add(r);
    this.request();
  }

  private request(): void {
    if (this.frameRequested) return;
    this.frameRequested = true;
    requestAnimationFrame(() => {
      this.frameRequested = false;
      const list = [...this.stale];
      this.stale.clear();
      for (const r of list) r.restyleNow();
    });
  }

  private start(): void {
    this.observer = new ResizeObserver((entries) => {
      // Whether a text is cut off is judged once every size of this layout is known.
      const judged = new Set<Readout>();
      for (const entry of entries) {
        const css = entry.contentBoxSize?.[0];
        const sized = this.bySizer.get(entry.target);
        if (sized !== undefined) {
          sized.sizerWidth = css ? css.inlineSize : entry.contentRect.width;
          judged.add(sized);
          continue;
        }
        const r = this.byCanvas.get(entry.target);
        if (r === undefined) continue;
        const device = entry.devicePixelContentBoxSize?.[0];
        const w = css ? css.inlineSize : entry.contentRect.width;
        const hgt = css ? css.blockSize : entry.contentRect.height;
        const dpr = window.devicePixelRatio || 1;
        r.resize(w, hgt, device ? device.inlineSize : Math.round(w * dpr), device ? device.blockSize : Math.round(hgt * dpr));
        judged.add(r);
      }
      for (const r of judged) r.paintIfCut();
    });
    // A new look or layout changes fonts and colours without always changing sizes.
    new MutationObserver(() => this.restyleAll()).observe(document.body, {
      attributes: true,
      attributeFilter: ['data-iface', 'data-layout'],
    });
    this.watchPixelRatio();
    // Nothing is painted while the paint worker starts.
    whenPaintSettles(() => this.restyleAll());
  }

  /** Browsers that give no device-pixel box still redraw when the pixel ratio changes. */
  private watchPixelRatio(): void {
    this.dprQuery = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    this.dprQuery.addEventListener(
      'change',
      () => {
        const dpr = window.devicePixelRatio || 1;
        for (const r of this.byCanvas.values())
          r.resize(r.cssWidth, r.cssHeight, Math.round(r.cssWidth * dpr), Math.round(r.cssHeight * dpr));
        this.watchPixelRatio();
      },
      { once: true },
    );
  }
}

let painter: ReadoutPainter | null = null;

function thePainter(): ReadoutPainter {
  painter ??= new ReadoutPainter();
  return painter;
}

/** Repaints every readout with the look now in force (fonts loaded, a colour rule changed). */
export function restyleReadouts(): void {
  thePainter().restyleAll();
}

/** A change this soon after the last one turns a readout to its canvas. */
const quickChangeMs = 1000;

export class Readout {
  readonly canvas: HTMLCanvasElement;
  private readonly sizer: HTMLElement;
  /** The value as text, while the readout is not painted. */
  private readonly plain: HTMLElement;
  private painted = false;
  private lastChange = -Infinity;
  private readonly surface: Surface;
  private text = '';
  private style: InkStyle | null = null;
  private baseline = 0;
  cssWidth = 0;
  cssHeight = 0;
  /** The sizing text's own width in CSS pixels. */
  sizerWidth = 0;
  private pixelWidth = 0;
  private pixelHeight = 0;

  /**
   * Fills `el` (which keeps its classes and styles) with a sizing text, the
   * plain text and the canvas. `painted`: a value that changes quickly
   * whenever it shows at all is painted from the first.
   */
  constructor(
    readonly el: HTMLElement,
    widest: string,
    painted = false,
  ) {
    this.painted = painted;
    this.sizer = h('span', { class: 'painted-size', 'aria-hidden': 'true', text: widest });
    this.plain = h('span', { class: 'painted-text', 'aria-hidden': 'true' });
    this.canvas = h('canvas', { class: 'painted-ink', width: '0', height: '0' });
    this.surface = surfaceFor(this.canvas);
    el.classList.add('painted');
    if (painted) this.plain.style.visibility = 'hidden';
    el.replaceChildren(this.sizer, this.plain, this.canvas);
    // What is painted, for the page's tests (the element's text is only the sizing text).
    Object.defineProperty(el, 'readoutValue', { get: () => this.text });
    thePainter().add(this, this.sizer);
  }

  /** What the readout shows; paints only when it differs. */
  get value(): string {
    return this.text;
  }

  set(text: string): void {
    if (text === this.text) return;
    // The first value after none (loading, a lane leaving the page) is not a change of value.
    const now = performance.now();
    const quick = this.text !== '' && now - this.lastChange < quickChangeMs;
    if (this.text !== '') this.lastChange = now;
    this.text = text;
    // A text longer than the widest one is painted too: the canvas condenses it to the box.
    if (!this.painted && (quick || text.length > (this.sizer.textContent ?? '').length)) {
      this.painted = true;
      // Hidden, not removed: a change of visibility is painted without a layout.
      this.plain.style.visibility = 'hidden';
    }
    if (this.painted) this.paint();
    else this.plain.textContent = text;
  }

  /**
   * A text wider than the box (a long choice in a narrow column) would be
   * cut off at both ends as plain text, so it is painted, condensed to the
   * box. Judged after a layout, with the box and the sizing text measured.
   */
  paintIfCut(): void {
    if (this.painted || this.cssWidth === 0 || this.sizerWidth <= this.cssWidth + 0.5) return;
    this.painted = true;
    this.plain.style.visibility = 'hidden';
    this.paint();
  }

  /** The widest text the readout will show; changing it lays the page out once. */
  setWidest(widest: string): void {
    if (this.sizer.textContent !== widest) this.sizer.textContent = widest;
  }

  /** Re-reads the element's font and colour in the next frame (after a state that styles it changed). */
  restyle(): void {
    thePainter().restyle(this);
  }

  restyleNow(): void {
    this.style = null;
    this.paint();
  }

  resize(cssWidth: number, cssHeight: number, pixelWidth: number, pixelHeight: number): void {
    this.cssWidth = cssWidth;
    this.cssHeight = cssHeight;
    this.pixelWidth = Math.max(0, Math.round(pixelWidth));
    this.pixelHeight = Math.max(0, Math.round(pixelHeight));
    this.style = null;
    this.paint();
  }

  private paint(): void {
    const s = this.surface;
    if (this.pixelWidth === 0 || this.pixelHeight === 0 || this.cssWidth === 0 || this.cssHeight === 0) return;
    // The canvas takes its size even while unused, so that turning to it later
    // lays nothing out again.
    if (s.setSize(this.pixelWidth, this.pixelHeight)) this.style = null;
    // A canvas that was never drawn on has no context and costs no layer.
    if (!this.painted || (!s.started && this.text === '')) return;
    const ctx = s.context();
    if (ctx === null) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, s.width, s.height);
    if (this.text === '') return;
    ctx.setTransform(s.width / this.cssWidth, 0, 0, s.height / this.cssHeight, 0, 0);
    if (this.style === null) {
      // Set once per look: the state survives until the canvas is resized. A fixed
      // direction spares the browser from resolving the canvas's own style per paint.
      this.style = inkStyleOf(this.el);
      ctx.font = this.style.font;
      ctx.fillStyle = this.style.color;
      ctx.textAlign = this.style.align;
      ctx.textBaseline = 'alphabetic';
      ctx.direction = 'ltr';
      ctx.letterSpacing = this.style.letterSpacing;
      const m = measureFont(this.style.font, this.style.letterSpacing);
      // The line's content box is centred in the element, as the browser places text.
      this.baseline = (this.cssHeight - (m.ascent + m.descent)) / 2 + m.ascent;
    }
    const st = this.style;
    const shown = st.upper ? this.text.toUpperCase() : this.text;
    const x = st.align === 'center' ? this.cssWidth / 2 : st.align === 'right' ? this.cssWidth : 0;
    // A text wider than its box (a long choice in a narrow column) is drawn
    // condensed to the box rather than cut off at both ends.
    ctx.fillText(shown, x, this.baseline, this.cssWidth);
  }
}

/** A font's ascent and descent, measured on the page's own scratch canvas. */
function measureFont(font: string, letterSpacing: string): { ascent: number; descent: number } {
  const measurer = scratchContext();
  if (measurer === null) return { ascent: 0, descent: 0 };
  measurer.font = font;
  if ('letterSpacing' in measurer) (measurer as { letterSpacing: string }).letterSpacing = letterSpacing;
  const m = measurer.measureText('0');
  return { ascent: m.fontBoundingBoxAscent ?? m.actualBoundingBoxAscent, descent: m.fontBoundingBoxDescent ?? m.actualBoundingBoxDescent };
}
