// What the page's canvases draw with: the few parts of the 2D context the
// overlays, faces and readouts use. The same drawing code then runs either
// straight on a canvas's own context (`DirectPaint`) or recorded and sent to
// the paint worker, which draws on the canvas from its own thread.

/** A gradient being built (colour stops are added after it is made). */
export interface PaintGradient {
  addColorStop(offset: number, colour: string): void;
}

/** An image drawn once and then placed in many frames (a lit light with its glow). */
export interface PaintImage {
  readonly width: number;
  readonly height: number;
}

export interface Paint2D {
  fillStyle: string | PaintGradient;
  globalAlpha: number;
  font: string;
  textBaseline: CanvasTextBaseline;
  textAlign: CanvasTextAlign;
  direction: CanvasDirection;
  letterSpacing: string;
  shadowColor: string;
  shadowBlur: number;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  translate(x: number, y: number): void;
  rotate(angle: number): void;
  scale(x: number, y: number): void;
  save(): void;
  restore(): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  beginPath(): void;
  closePath(): void;
  rect(x: number, y: number, w: number, h: number): void;
  roundRect(x: number, y: number, w: number, h: number, radius: number): void;
  arc(x: number, y: number, radius: number, start: number, end: number, anticlockwise?: boolean): void;
  clip(): void;
  fill(): void;
  fillText(text: string, x: number, y: number, maxWidth?: number): void;
  createLinearGradient(x0: number, y0: number, x1: number, y1: number): PaintGradient;
  drawImage(image: PaintImage, dx: number, dy: number, dw: number, dh: number): void;
}

let scratch: CanvasRenderingContext2D | null | undefined;

/**
 * The context of a canvas never shown, for reading colours and measuring
 * fonts on the page's thread (the shown canvases may be drawn by the worker).
 */
export function scratchContext(): CanvasRenderingContext2D | null {
  if (scratch === undefined) scratch = document.createElement('canvas').getContext('2d');
  return scratch;
}

/** An image drawn on a canvas of the page's own thread. */
export interface DirectImage extends PaintImage {
  readonly canvas: HTMLCanvasElement | null;
}

/** Paint2D on a canvas's own context. */
export class DirectPaint implements Paint2D {
  constructor(readonly ctx: CanvasRenderingContext2D) {}

  get fillStyle(): string | PaintGradient {
    return this.ctx.fillStyle as string | CanvasGradient;
  }
  set fillStyle(v: string | PaintGradient) {
    this.ctx.fillStyle = v;
  }
  get globalAlpha(): number {
    return this.ctx.globalAlpha;
  }
  set globalAlpha(v: number) {
    this.ctx.globalAlpha = v;
  }
  get font(): string {
    return this.ctx.font;
  }
  set font(v: string) {
    this.ctx.font = v;
  }
  get textBaseline(): CanvasTextBaseline {
    return this.ctx.textBaseline;
  }
  set textBaseline(v: CanvasTextBaseline) {
    this.ctx.textBaseline = v;
  }
  get textAlign(): CanvasTextAlign {
    return this.ctx.textAlign;
  }
  set textAlign(v: CanvasTextAlign) {
    this.ctx.textAlign = v;
  }
  get direction(): CanvasDirection {
    return this.ctx.direction;
  }
  set direction(v: CanvasDirection) {
    this.ctx.direction = v;
  }
  get letterSpacing(): string {
    return (this.ctx as { letterSpacing?: string }).letterSpacing ?? '0px';
  }
  set letterSpacing(v: string) {
    if ('letterSpacing' in this.ctx) (this.ctx as { letterSpacing: string }).letterSpacing = v;
  }
  get shadowColor(): string {
    return this.ctx.shadowColor;
  }
  set shadowColor(v: string) {
    this.ctx.shadowColor = v;
  }
  get shadowBlur(): number {
    return this.ctx.shadowBlur;
  }
  set shadowBlur(v: number) {
    this.ctx.shadowBlur = v;
  }
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.ctx.setTransform(a, b, c, d, e, f);
  }
  translate(x: number, y: number): void {
    this.ctx.translate(x, y);
  }
  rotate(angle: number): void {
    this.ctx.rotate(angle);
  }
  scale(x: number, y: number): void {
    this.ctx.scale(x, y);
  }
  save(): void {
    this.ctx.save();
  }
  restore(): void {
    this.ctx.restore();
  }
  clearRect(x: number, y: number, w: number, h: number): void {
    this.ctx.clearRect(x, y, w, h);
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    this.ctx.fillRect(x, y, w, h);
  }
  beginPath(): void {
    this.ctx.beginPath();
  }
  closePath(): void {
    this.ctx.closePath();
  }
  rect(x: number, y: number, w: number, h: number): void {
    this.ctx.rect(x, y, w, h);
  }
  roundRect(x: number, y: number, w: number, h: number, radius: number): void {
    this.ctx.roundRect(x, y, w, h, radius);
  }
  arc(x: number, y: number, radius: number, start: number, end: number, anticlockwise = false): void {
    this.ctx.arc(x, y, radius, start, end, anticlockwise);
  }
  clip(): void {
    this.ctx.clip();
  }
  fill(): void {
    this.ctx.fill();
  }
  fillText(text: string, x: number, y: number, maxWidth?: number): void {
    if (maxWidth === undefined) this.ctx.fillText(text, x, y);
    else this.ctx.fillText(text, x, y, maxWidth);
  }
  createLinearGradient(x0: number, y0: number, x1: number, y1: number): PaintGradient {
    return this.ctx.createLinearGradient(x0, y0, x1, y1);
  }
  drawImage(image: PaintImage, dx: number, dy: number, dw: number, dh: number): void {
    const canvas = (image as DirectImage).canvas;
    if (canvas) this.ctx.drawImage(canvas, dx, dy, dw, dh);
  }
}
