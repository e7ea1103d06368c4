// Drawing recorded as a flat list of operations (an operation's number, then
// its arguments), sent to the paint worker once per frame and drawn there
// in the same order on the same canvases. `RecordedPaint` records, `Replayer`
// draws; between them nothing but numbers and strings travel.

import type { Paint2D, PaintGradient, PaintImage } from './paint2d';

export const Op = {
  /** id, canvas (an OffscreenCanvas handed over with the message) */
  adopt: 1,
  /** id, width, height: an image of the worker's own (a sprite) */
  image: 2,
  /** id: the canvas or image is gone */
  drop: 3,
  /** id: the operations that follow draw on it */
  use: 4,
  /** width, height (a new size wipes the canvas and its state) */
  size: 5,
  setTransform: 6,
  translate: 7,
  rotate: 8,
  scale: 9,
  save: 10,
  restore: 11,
  clearRect: 12,
  fillRect: 13,
  beginPath: 14,
  closePath: 15,
  rect: 16,
  roundRect: 17,
  /** x, y, radius, start, end, anticlockwise (0 or 1) */
  arc: 18,
  clip: 19,
  fill: 20,
  /** text, x, y, maxWidth (NaN: none) */
  fillText: 21,
  fillStyle: 22,
  /** x0, y0, x1, y1, number of stops, then offset and colour of each */
  fillGradient: 23,
  globalAlpha: 24,
  font: 25,
  textBaseline: 26,
  textAlign: 27,
  direction: 28,
  letterSpacing: 29,
  shadowColor: 30,
  shadowBlur: 31,
  /** image id, dx, dy, dw, dh */
  drawImage: 32,
} as const;

export type OpValue = number | string | object;

/** Where recorded operations go: `to(id)` returns the list, after marking that they draw on `id`. */
export interface OpSink {
  to(id: number): OpValue[];
}

class RecordedGradient implements PaintGradient {
  readonly stops: (number | string)[] = [];
  constructor(readonly line: [number, number, number, number]) {}
  addColorStop(offset: number, colour: string): void {
    this.stops.push(offset, colour);
  }
}

/** An image the worker holds, by its number. */
export interface RecordedImage extends PaintImage {
  readonly id: number;
}

/** A context's state as a new (or newly sized) canvas starts it. */
const startState = {
  fillStyle: '#000000' as string | PaintGradient,
  globalAlpha: 1,
  font: '10px sans-serif',
  textBaseline: 'alphabetic' as CanvasTextBaseline,
  textAlign: 'start' as CanvasTextAlign,
  direction: 'inherit' as CanvasDirection,
  letterSpacing: '0px',
  shadowColor: 'rgba(0, 0, 0, 0)',
  shadowBlur: 0,
};

/** Paint2D that records into a sink for the canvas or image `id`. */
export class RecordedPaint implements Paint2D {
  /** What was set, read back as a context reads it back. */
  private state = { ...startState };

  constructor(
    private readonly sink: OpSink,
    private readonly id: number,
  ) {}

  /** Forgets the state set so far (the canvas was given a new size, which resets it). */
  reset(): void {
    this.state = { ...startState };
  }

  private ops(): OpValue[] {
    return this.sink.to(this.id);
  }

  get fillStyle(): string | PaintGradient {
    return this.state.fillStyle;
  }
  set fillStyle(v: string | PaintGradient) {
    this.state.fillStyle = v;
    if (v instanceof RecordedGradient) this.ops().push(Op.fillGradient, ...v.line, v.stops.length / 2, ...v.stops);
    else if (typeof v === 'string') this.ops().push(Op.fillStyle, v);
  }
  get globalAlpha(): number {
    return this.state.globalAlpha;
  }
  set globalAlpha(v: number) {
    this.state.globalAlpha = v;
    this.ops().push(Op.globalAlpha, v);
  }
  get font(): string {
    return this.state.font;
  }
  set font(v: string) {
    this.state.font = v;
    this.ops().push(Op.font, v);
  }
  get textBaseline(): CanvasTextBaseline {
    return this.state.textBaseline;
  }
  set textBaseline(v: CanvasTextBaseline) {
    this.state.textBaseline = v;
    this.ops().push(Op.textBaseline, v);
  }
  get textAlign(): CanvasTextAlign {
    return this.state.textAlign;
  }
  set textAlign(v: CanvasTextAlign) {
    this.state.textAlign = v;
    this.ops().push(Op.textAlign, v);
  }
  get direction(): CanvasDirection {
    return this.state.direction;
  }
  set direction(v: CanvasDirection) {
    this.state.direction = v;
    this.ops().push(Op.direction, v);
  }
  get letterSpacing(): string {
    return this.state.letterSpacing;
  }
  set letterSpacing(v: string) {
    this.state.letterSpacing = v;
    this.ops().push(Op.letterSpacing, v);
  }
  get shadowColor(): string {
    return this.state.shadowColor;
  }
  set shadowColor(v: string) {
    this.state.shadowColor = v;
    this.ops().push(Op.shadowColor, v);
  }
  get shadowBlur(): number {
    return this.state.shadowBlur;
  }
  set shadowBlur(v: number) {
    this.state.shadowBlur = v;
    this.ops().push(Op.shadowBlur, v);
  }
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.ops().push(Op.setTransform, a, b, c, d, e, f);
  }
  translate(x: number, y: number): void {
    this.ops().push(Op.translate, x, y);
  }
  rotate(angle: number): void {
    this.ops().push(Op.rotate, angle);
  }
  scale(x: number, y: number): void {
    this.ops().push(Op.scale, x, y);
  }
  save(): void {
    this.ops().push(Op.save);
  }
  restore(): void {
    this.ops().push(Op.restore);
  }
  clearRect(x: number, y: number, w: number, h: number): void {
    this.ops().push(Op.clearRect, x, y, w, h);
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    this.ops().push(Op.fillRect, x, y, w, h);
  }
  beginPath(): void {
    this.ops().push(Op.beginPath);
  }
  closePath(): void {
    this.ops().push(Op.closePath);
  }
  rect(x: number, y: number, w: number, h: number): void {
    this.ops().push(Op.rect, x, y, w, h);
  }
  roundRect(x: number, y: number, w: number, h: number, radius: number): void {
    this.ops().push(Op.roundRect, x, y, w, h, radius);
  }
  arc(x: number, y: number, radius: number, start: number, end: number, anticlockwise = false): void {
    this.ops().push(Op.arc, x, y, radius, start, end, anticlockwise ? 1 : 0);
  }
  clip(): void {
    this.ops().push(Op.clip);
  }
  fill(): void {
    this.ops().push(Op.fill);
  }
  fillText(text: string, x: number, y: number, maxWidth?: number): void {
    this.ops().push(Op.fillText, text, x, y, maxWidth ?? Number.NaN);
  }
  createLinearGradient(x0: number, y0: number, x1: number, y1: number): PaintGradient {
    return new RecordedGradient([x0, y0, x1, y1]);
  }
  drawImage(image: PaintImage, dx: number, dy: number, dw: number, dh: number): void {
    const id = (image as RecordedImage).id;
    if (typeof id === 'number') this.ops().push(Op.drawImage, id, dx, dy, dw, dh);
  }
}

/** The part of a canvas the replayer needs: its size and its 2D context. */
export interface ReplayCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): unknown;
}

/** The context calls the replayer makes (both canvas contexts have them). */
type ReplayContext = Omit<Paint2D, 'createLinearGradient' | 'drawImage' | 'fillStyle'> & {
  fillStyle: unknown;
  createLinearGradient(x0: number, y0: number, x1: number, y1: number): PaintGradient;
  drawImage(image: unknown, dx: number, dy: number, dw: number, dh: number): void;
};

interface Target {
  canvas: ReplayCanvas;
  ctx: ReplayContext | null;
}

/**
 * Draws recorded operations on the canvases it was given. An operation it
 * does not know, or one for a canvas it does not hold, ends the list: what
 * follows could not be drawn as meant.
 */
export class Replayer {
  private readonly targets = new Map<number, Target>();

  constructor(private readonly makeImage: (width: number, height: number) => ReplayCanvas) {}

  /** The canvas held as `id` (the tests read its pixels). */
  canvas(id: number): ReplayCanvas | undefined {
    return this.targets.get(id)?.canvas;
  }

  get held(): number {
    return this.targets.size;
  }

  replay(ops: readonly OpValue[]): void {
    let t: Target | undefined;
    let ctx: ReplayContext | null = null;
    let k = 0;
    const n = (): number => ops[k++] as number;
    const s = (): string => ops[k++] as string;
    while (k < ops.length) {
      const op = ops[k++];
      if (op === Op.adopt) {
        const id = n();
        this.targets.set(id, { canvas: ops[k++] as ReplayCanvas, ctx: null });
        continue;
      }
      if (op === Op.image) {
        const id = n();
        const w = n();
        const hgt = n();
        this.targets.set(id, { canvas: this.makeImage(Math.max(1, w), Math.max(1, hgt)), ctx: null });
        continue;
      }
      if (op === Op.drop) {
        this.targets.delete(n());
        continue;
      }
      if (op === Op.use) {
        t = this.targets.get(n());
        if (t === undefined) return;
        t.ctx ??= t.canvas.getContext('2d') as ReplayContext | null;
        ctx = t.ctx;
        if (ctx === null) return;
        continue;
      }
      if (t === undefined || ctx === null) return;
      switch (op) {
        case Op.size:
          t.canvas.width = n();
          t.canvas.height = n();
          break;
        case Op.setTransform:
          ctx.setTransform(n(), n(), n(), n(), n(), n());
          break;
        case Op.translate:
          ctx.translate(n(), n());
          break;
        case Op.rotate:
          ctx.rotate(n());
          break;
        case Op.scale:
          ctx.scale(n(), n());
          break;
        case Op.save:
          ctx.save();
          break;
        case Op.restore:
          ctx.restore();
          break;
        case Op.clearRect:
          ctx.clearRect(n(), n(), n(), n());
          break;
        case Op.fillRect:
          ctx.fillRect(n(), n(), n(), n());
          break;
        case Op.beginPath:
          ctx.beginPath();
          break;
        case Op.closePath:
          ctx.closePath();
          break;
        case Op.rect:
          ctx.rect(n(), n(), n(), n());
          break;
        case Op.roundRect:
          ctx.roundRect(n(), n(), n(), n(), n());
          break;
        case Op.arc:
          ctx.arc(n(), n(), n(), n(), n(), n() === 1);
          break;
        case Op.clip:
          ctx.clip();
          break;
        case Op.fill:
          ctx.fill();
          break;
        case Op.fillText: {
          const text = s();
          const x = n();
          const y = n();
          const max = n();
          if (Number.isNaN(max)) ctx.fillText(text, x, y);
          else ctx.fillText(text, x, y, max);
          break;
        }
        case Op.fillStyle:
          ctx.fillStyle = s();
          break;
        case Op.fillGradient: {
          const g = ctx.createLinearGradient(n(), n(), n(), n());
          const stops = n();
          for (let i = 0; i < stops; ++i) g.addColorStop(n(), s());
          ctx.fillStyle = g;
          break;
        }
        case Op.globalAlpha:
          ctx.globalAlpha = n();
          break;
        case Op.font:
          ctx.font = s();
          break;
        case Op.textBaseline:
          ctx.textBaseline = s() as CanvasTextBaseline;
          break;
        case Op.textAlign:
          ctx.textAlign = s() as CanvasTextAlign;
          break;
        case Op.direction:
          ctx.direction = s() as CanvasDirection;
          break;
        case Op.letterSpacing:
          ctx.letterSpacing = s();
          break;
        case Op.shadowColor:
          ctx.shadowColor = s();
          break;
        case Op.shadowBlur:
          ctx.shadowBlur = n();
          break;
        case Op.drawImage: {
          const image = this.targets.get(n())?.canvas;
          const dx = n();
          const dy = n();
          const dw = n();
          const dh = n();
          if (image !== undefined && image.width > 0 && image.height > 0) ctx.drawImage(image, dx, dy, dw, dh);
          break;
        }
        default:
          return;
      }
    }
  }
}
