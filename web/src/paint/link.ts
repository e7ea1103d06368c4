// Where the page's canvases are drawn. Drawing on a canvas of the page costs
// its main thread the drawing and, in every frame something changed, the
// hand-over of each changed canvas to the compositor; while the pattern
// plays that is most of the page's work. Where the browser can hand a
// canvas's control to a worker (`transferControlToOffscreen`), the page
// records what it draws (the same calls, see `RecordedPaint`) and sends it
// once per frame to one paint worker, which draws and presents the canvases
// from its own thread. Elsewhere (in WebKitGTK, see `workerPaysOff`, or with
// `window.__tavroPaintDirect` set before the page starts) every canvas is
// drawn directly.

import { Op, type OpSink, type OpValue, RecordedPaint } from './ops';
import { DirectPaint, type Paint2D, type PaintImage } from './paint2d';
import PaintWorker from './worker?worker&inline';

/** Pixels of a canvas, as drawn, for the page's tests. */
export interface Pixels {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

class WorkerLink implements OpSink {
  private readonly worker: Worker;
  /** Whether the worker answered: only then are canvases handed to it. */
  ready = false;
  /** It did not answer in time, or failed before it did: canvases are drawn directly. */
  failed = false;
  private ops: OpValue[] = [];
  private transfer: Transferable[] = [];
  private current = -1;
  private flushQueued = false;
  private nextId = 1;
  private nextRequest = 1;
  private readonly reads = new Map<number, (p: Pixels | null) => void>();

  constructor() {
    this.worker = new PaintWorker();
    this.worker.onmessage = (e: MessageEvent) => {
      const ready = (e.data as { ready?: boolean }).ready;
      if (ready === true) {
        if (!this.failed) this.ready = true;
        settled();
        return;
      }
      if (ready === false) {
        // The worker runs but cannot draw on a canvas of its own.
        this.giveUp();
        return;
      }
      const { request, width, height, data } = e.data as { request: number; width: number; height: number; data: Uint8ClampedArray | null };
      const done = this.reads.get(request);
      this.reads.delete(request);
      done?.(data ? { width, height, data } : null);
    };
    this.worker.onerror = (e) => {
      paintError(e.message);
      if (!this.ready) this.giveUp();
    };
    setTimeout(() => {
      if (!this.ready) this.giveUp();
    }, answerWithinMs);
  }

  private giveUp(): void {
    if (this.failed) return;
    this.failed = true;
    paintError('it did not start; canvases are drawn directly');
    this.worker.terminate();
    settled();
  }

  get pending(): boolean {
    return !this.ready && !this.failed;
  }

  newId(): number {
    return this.nextId++;
  }

  to(id: number): OpValue[] {
    this.queueFlush();
    if (this.current !== id) {
      this.current = id;
      this.ops.push(Op.use, id);
    }
    return this.ops;
  }

  /** Adds operations that are not drawing (adopt, image, drop). */
  control(values: OpValue[], transfer?: Transferable): void {
    // These leave the canvas drawn on unchanged.
    this.queueFlush();
    this.ops.push(...values);
    if (transfer) this.transfer.push(transfer);
  }

  private queueFlush(): void {
    if (this.flushQueued) return;
    this.flushQueued = true;
    queueMicrotask(this.flush);
  }

  private readonly flush = (): void => {
    this.flushQueued = false;
    if (this.ops.length === 0) return;
    // The list is copied into the message, so it can be filled again at once.
    this.worker.postMessage(this.ops, this.transfer);
    this.ops.length = 0;
    this.transfer = [];
    this.current = -1;
  };

  pixels(id: number): Promise<Pixels | null> {
    this.flush();
    const request = this.nextRequest++;
    return new Promise((resolve) => {
      this.reads.set(request, resolve);
      this.worker.postMessage({ read: id, request });
    });
  }
}

/** How long the worker has to answer before canvases are drawn without it. */
const answerWithinMs = 3000;

let link: WorkerLink | null = null;
let onSettled: (() => void)[] = [];

function settled(): void {
  const list = onSettled;
  onSettled = [];
  for (const f of list) f();
}

/**
 * Runs `redraw` once the paint worker has answered or been given up, when it
 * is still starting: canvases wait for it (drawing nothing) meanwhile.
 */
export function whenPaintSettles(redraw: () => void): void {
  if (link !== null && link.pending) onSettled.push(redraw);
}

let paintError: (text: string) => void = (text) => console.error('paint worker:', text);

/** Where the paint worker's failures are reported. */
export function onPaintError(report: (text: string) => void): void {
  paintError = report;
}

/**
 * Whether handing the canvases to a worker pays off in this browser.
 * Chromium composites every canvas on its own, so one presented from the
 * worker costs the page's main thread nothing. WebKitGTK, as the program
 * embeds it, paints without compositing: there a canvas presented from a
 * worker is repainted whole each time, while a canvas the page draws
 * repaints only what was drawn (two steps of the playheads' canvas at a
 * step, not the whole grid), and its main thread gains little from the
 * worker. `window.__tavroPaintWorker` set before the page starts uses the
 * worker wherever it can draw (to compare).
 */
function workerPaysOff(): boolean {
  return (window as { __tavroPaintWorker?: boolean }).__tavroPaintWorker === true || /Chrom(e|ium)\//.test(navigator.userAgent);
}

/**
 * Starts the paint worker where the browser can hand canvases to one and
 * that pays off (not with `window.__tavroPaintDirect` set). Canvases first
 * drawn before it answered, or where it never does (a policy that refuses
 * it), are drawn by the page itself.
 */
export function startPaintWorker(): void {
  const w = window as { __tavroPaintDirect?: boolean };
  if (
    link !== null ||
    w.__tavroPaintDirect ||
    !workerPaysOff() ||
    typeof OffscreenCanvas !== 'function' ||
    typeof HTMLCanvasElement.prototype.transferControlToOffscreen !== 'function'
  ) {
    return;
  }
  try {
    link = new WorkerLink();
  } catch (error) {
    paintError(`not started, canvases are drawn directly: ${String(error)}`);
  }
}

/** The paint worker once it has answered, else null (canvases are drawn directly). */
function readyLink(): WorkerLink | null {
  return link !== null && link.ready ? link : null;
}

/** Where the page's canvases are drawn, for its performance log. */
export function paintPlace(): string {
  return readyLink() !== null ? `paint worker (${drawnDirectly} drawn directly)` : 'page';
}

/**
 * A canvas of the page drawn through Paint2D. Its bitmap's size is set here
 * (the element's own `width` and `height` cannot change once a worker draws
 * it); before anything is drawn the canvas stays the page's plain element,
 * which costs no layer.
 */
export class Surface {
  private paint: Paint2D | null = null;
  private recorded: RecordedPaint | null = null;
  /** The worker drawing the canvas and its number there, once handed over. */
  private link: WorkerLink | null = null;
  private id = 0;
  private disposed = false;
  private w: number;
  private hgt: number;

  constructor(readonly canvas: HTMLCanvasElement) {
    this.w = canvas.width;
    this.hgt = canvas.height;
  }

  get width(): number {
    return this.w;
  }

  get height(): number {
    return this.hgt;
  }

  /** Sets the bitmap's size; returns whether it changed (which wipes what was drawn). */
  setSize(width: number, height: number): boolean {
    if (width === this.w && height === this.hgt) return false;
    this.w = width;
    this.hgt = height;
    if (this.link !== null) {
      this.link.to(this.id).push(Op.size, width, height);
      this.recorded?.reset();
    } else {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    return true;
  }

  /** Whether anything was ever drawn (the canvas has a context). */
  get started(): boolean {
    return this.paint !== null;
  }

  /**
   * What draws on the canvas; the first call gives the canvas to the worker
   * where there is one. Null while the worker is starting (see `whenPaintSettles`).
   */
  context(): Paint2D | null {
    if (this.paint !== null) return this.paint;
    if (this.disposed || (link !== null && link.pending)) return null;
    const l = readyLink();
    if (l !== null) {
      this.link = l;
      this.id = l.newId();
      const offscreen = this.canvas.transferControlToOffscreen();
      l.control([Op.adopt, this.id, offscreen], offscreen);
      this.recorded = new RecordedPaint(l, this.id);
      this.paint = this.recorded;
    } else {
      const ctx = this.canvas.getContext('2d');
      if (ctx === null) return null;
      this.paint = new DirectPaint(ctx);
      ++drawnDirectly;
    }
    return this.paint;
  }

  /** The surface is gone for good: the worker lets its canvas go. */
  dispose(): void {
    this.link?.control([Op.drop, this.id]);
    this.link = null;
    this.paint = null;
    this.recorded = null;
    this.disposed = true;
  }

  /** The pixels as drawn (worker or not), for the page's tests; null before anything was drawn. */
  pixels(): Promise<Pixels | null> {
    if (this.link !== null) return this.link.pixels(this.id);
    const ctx = this.paint instanceof DirectPaint ? this.paint.ctx : null;
    if (ctx === null || this.w === 0 || this.hgt === 0) return Promise.resolve(null);
    const image = ctx.getImageData(0, 0, this.w, this.hgt);
    return Promise.resolve({ width: image.width, height: image.height, data: image.data });
  }
}

/** An image drawn once (in device pixels) and placed on surfaces afterwards: its canvas on the page's thread, its number for the worker. */
export class Sprite implements PaintImage {
  readonly paint: Paint2D | null;
  /** The worker's number for the image (0 on the page's thread). */
  readonly id: number;
  readonly canvas: HTMLCanvasElement | null = null;
  private readonly link: WorkerLink | null;

  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    const l = readyLink();
    this.link = l;
    if (l !== null) {
      this.id = l.newId();
      l.control([Op.image, this.id, width, height]);
      this.paint = new RecordedPaint(l, this.id);
    } else {
      this.id = 0;
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      this.canvas = canvas;
      const ctx = canvas.getContext('2d');
      this.paint = ctx ? new DirectPaint(ctx) : null;
    }
  }

  /** The worker lets the image go. */
  dispose(): void {
    this.link?.control([Op.drop, this.id]);
  }
}

/** How many canvases of the page were drawn by the page itself, for its tests. */
let drawnDirectly = 0;

/** Every surface by its canvas, for the page's tests (`window.__tavroPaint`). */
const surfaces = new WeakMap<HTMLCanvasElement, Surface>();

export function surfaceFor(canvas: HTMLCanvasElement): Surface {
  let s = surfaces.get(canvas);
  if (s === undefined) {
    s = new Surface(canvas);
    surfaces.set(canvas, s);
  }
  return s;
}

/** The test hook: a canvas's pixels as drawn, wherever it is drawn. */
export function installPaintHook(): void {
  (window as { __tavroPaint?: unknown }).__tavroPaint = {
    get worker() {
      return readyLink() !== null;
    },
    get drawnDirectly() {
      return drawnDirectly;
    },
    pixels: (canvas: HTMLCanvasElement) => surfaces.get(canvas)?.pixels() ?? Promise.resolve(null),
  };
}
