// A control's face drawn on a canvas while its value keeps moving from
// outside (automation, MIDI CC, a stream of changes). Redrawing a face
// through its style (`--v`) repaints and recomposites the whole page in that
// frame; a canvas over the face repaints only itself.
//
// What the canvas draws follows the look's style sheet. A look names how its
// faces show a value with `--face-paint` on the control: `ring` (an arc of
// `--face-sweep` degrees from `--face-from`, clockwise from twelve o'clock,
// between the face's edge and its cap, the `.ctl-fill`, with the cap's
// pointer when it has one), `bar-x` or `bar-y` (the `.ctl-fill` grown from
// its left or bottom edge), or `none` (the face is not painted). Colours and
// sizes are read from the computed style when the look, the layout or the
// size changes. Under the canvas the face is left at zero, and a ring's
// pointer is hidden (`data-painted`).

import { writeFaceValue } from './faceValue';
import { coloursIn, Overlay, px } from './overlay';

type Kind = 'ring' | 'bar-x' | 'bar-y';

interface Look {
  kind: Kind;
  /** The value's colour and the rest of the track's (ring), or the bar's colour. */
  on: string;
  track: string;
  from: number;
  sweep: number;
  /** Ring: the cap's radius; bars: the fill's box in the face. */
  inner: number;
  box: { x: number; y: number; w: number; h: number };
  pointer: { width: number; length: number; inset: number; colour: string } | null;
}

/** How the control's look paints its face, or null when it does not. */
export function faceKind(control: Element): Kind | null {
  const k = getComputedStyle(control).getPropertyValue('--face-paint').trim();
  return k === 'ring' || k === 'bar-x' || k === 'bar-y' ? k : null;
}

export class FacePainter {
  private readonly overlay: Overlay;
  private look: Look | null = null;
  private value = 0;

  /** `lost`: the look no longer paints faces; the control takes its face back. */
  constructor(
    private readonly control: HTMLElement,
    private readonly face: HTMLElement,
    private readonly lost: () => void,
  ) {
    // The face under the canvas is left at zero once the canvas's face can be seen.
    this.overlay = new Overlay(
      'face-ink',
      () => this.restyle(),
      () => {
        control.setAttribute('data-painted', '');
        writeFaceValue(face, '0');
      },
    );
    face.append(this.overlay.canvas);
  }

  /** Shows a value from 0 to 1. */
  set(value: number): void {
    if (value === this.value && this.look !== null) return;
    this.value = value;
    this.draw();
  }

  get shown(): number {
    return this.value;
  }

  /** Gives the face back to the style sheet; the painter is done. */
  remove(): void {
    this.overlay.dispose();
    this.control.removeAttribute('data-painted');
  }

  private restyle(): void {
    const kind = faceKind(this.control);
    if (kind === null) {
      this.remove();
      this.lost();
      return;
    }
    const face = getComputedStyle(this.face);
    const fill = this.face.querySelector<HTMLElement>('.ctl-fill');
    const fillStyle = fill ? getComputedStyle(fill) : null;
    const colours = coloursIn(face.backgroundImage);
    const cs = getComputedStyle(this.control);
    const box = fill ? { x: fill.offsetLeft, y: fill.offsetTop, w: fill.offsetWidth, h: fill.offsetHeight } : { x: 0, y: 0, w: 0, h: 0 };
    let pointer: Look['pointer'] = null;
    if (kind === 'ring' && fill) {
      const after = getComputedStyle(fill, '::after');
      if (after.content !== 'none' && after.content !== 'normal') {
        pointer = { width: px(after.width), length: px(after.height), inset: px(after.top), colour: after.backgroundColor };
      }
    }
    this.look = {
      kind,
      on: kind === 'ring' ? (colours[0] ?? fillStyle?.backgroundColor ?? 'transparent') : (fillStyle?.backgroundColor ?? 'transparent'),
      // The browser writes a stop with two positions as two stops of one colour.
      track: colours.find((c) => c !== colours[0]) ?? 'transparent',
      from: px(cs.getPropertyValue('--face-from')),
      sweep: px(cs.getPropertyValue('--face-sweep')) || 360,
      inner: box.w / 2,
      box,
      pointer,
    };
    this.draw();
  }

  private draw(): void {
    const look = this.look;
    if (look === null) return;
    const ctx = this.overlay.begin();
    if (ctx === null) return;
    const w = this.overlay.cssWidth;
    const h = this.overlay.cssHeight;
    const v = Math.min(1, Math.max(0, this.value));
    if (look.kind === 'bar-x') {
      ctx.fillStyle = look.on;
      ctx.fillRect(look.box.x, look.box.y, look.box.w * v, look.box.h);
      return;
    }
    if (look.kind === 'bar-y') {
      ctx.fillStyle = look.on;
      ctx.fillRect(look.box.x, look.box.y + look.box.h * (1 - v), look.box.w, look.box.h * v);
      return;
    }
    const cx = w / 2;
    const cy = h / 2;
    const outer = Math.min(w, h) / 2;
    // Canvas angles start at three o'clock; the look's start at twelve.
    const start = ((look.from - 90) * Math.PI) / 180;
    const at = start + (look.sweep * v * Math.PI) / 180;
    const end = start + (look.sweep * Math.PI) / 180;
    const arc = (a: number, b: number, colour: string): void => {
      if (b <= a) return;
      ctx.beginPath();
      ctx.arc(cx, cy, outer, a, b);
      ctx.arc(cx, cy, look.inner, b, a, true);
      ctx.closePath();
      ctx.fillStyle = colour;
      ctx.fill();
    };
    arc(start, at, look.on);
    arc(at, end, look.track);
    if (look.pointer !== null) {
      const p = look.pointer;
      ctx.save();
      ctx.translate(cx, cy);
      ctx.rotate(((look.from + look.sweep * v) * Math.PI) / 180);
      ctx.fillStyle = p.colour;
      ctx.beginPath();
      const top = -look.inner + p.inset;
      if (p.width > 0) ctx.roundRect(-p.width / 2, top, p.width, p.length, p.width / 2);
      ctx.fill();
      ctx.restore();
    }
  }
}
