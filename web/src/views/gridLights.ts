// The grid's moving parts, drawn on two canvases laid over the lanes: each
// lane's playhead on one over the whole grid, its hit light on a narrow one
// over the lights (the lights change in most frames while playing, and a
// canvas costs the browser in proportion to its size whenever it changes).
// As elements they made the browser repaint the page in almost every frame.
// Their looks stay in the style sheets: a hidden `.playhead` element and a
// lit copy of each lane's light give the colours, borders and sizes drawn.

import { laneCount } from '../model/catalogue';
import { Sprite } from '../paint/link';
import type { Paint2D } from '../paint/paint2d';
import type { PaintTurns } from '../store/paintTurns';
import { h } from './dom';
import { coloursIn, Overlay, px } from './overlay';

/** How long a hit light stays fully lit, in ms. */
const hitLightMs = 90;

interface PlayheadLook {
  top: number;
  bottom: number;
  radius: number;
  fill: string;
  /** A horizontal gradient instead of `fill` (from, to). */
  glow: [string, string] | null;
  edge: number;
  edgeColour: string;
  /** A bar beneath the column (left and right insets, bottom, height, radius, colour). */
  bar: { left: number; right: number; bottom: number; height: number; radius: number; colour: string } | null;
}

interface LightLook {
  /** A mark in a font (a lit glyph over the unlit one) or a shape. */
  text: string;
  font: string;
  colour: string;
  blur: number;
  radius: number;
  scale: number;
  /** The unlit opacity the lit shape fades from (a look that lights the light itself). */
  fade: number;
}

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

const allDirty = (1 << laneCount) - 1;

function readPlayhead(el: Element): PlayheadLook {
  const cs = getComputedStyle(el);
  const colours = cs.backgroundImage.includes('gradient') ? coloursIn(cs.backgroundImage) : [];
  const after = getComputedStyle(el, '::after');
  const hasBar = after.content !== 'none' && after.content !== 'normal' && after.display !== 'none';
  return {
    top: px(cs.top),
    bottom: px(cs.bottom),
    radius: px(cs.borderTopLeftRadius),
    fill: cs.backgroundColor,
    glow: colours.length >= 2 ? [colours[0], colours[colours.length - 1]] : null,
    edge: cs.borderLeftStyle === 'none' ? 0 : px(cs.borderLeftWidth),
    edgeColour: cs.borderLeftColor,
    bar: hasBar
      ? {
          left: px(after.left),
          right: px(after.right),
          bottom: px(after.bottom),
          height: px(after.height),
          radius: px(after.borderTopLeftRadius),
          colour: after.backgroundColor,
        }
      : null,
  };
}

function blurOf(shadow: string): number {
  if (shadow === 'none') return 0;
  // "rgb(…) 0px 0px 8px": the third length is the blur.
  const lengths = shadow.replace(/rgba?\([^)]*\)/g, '').match(/-?[\d.]+px/g) ?? [];
  return lengths.length >= 3 ? px(lengths[2]) : 0;
}

function scaleOf(transform: string): number {
  const m = /matrix\(([-\d.e]+)/.exec(transform);
  return m === null ? 1 : Number(m[1]);
}

/**
 * The lit look of a light, read from a lit copy beside it: lighting the light
 * itself for the reading would start its fade-out transition afterwards.
 */
function readLight(led: HTMLElement): LightLook {
  const unlitOpacity = Number(getComputedStyle(led).opacity);
  const copy = led.cloneNode(false) as HTMLElement;
  copy.setAttribute('data-hit', '');
  copy.style.visibility = 'hidden';
  copy.style.position = 'absolute';
  led.after(copy);
  const cs = getComputedStyle(copy);
  const after = getComputedStyle(copy, '::after');
  const content = after.content;
  let look: LightLook;
  if (content !== 'none' && content !== 'normal' && content !== '""' && content !== "''") {
    look = { text: content.replace(/^["']|["']$/g, ''), font: after.font, colour: after.color, blur: 0, radius: 0, scale: 1, fade: 0 };
  } else if (content === '""' || content === "''") {
    look = {
      text: '',
      font: '',
      colour: after.backgroundColor,
      blur: blurOf(after.boxShadow),
      radius: px(cs.borderTopLeftRadius),
      scale: 1,
      fade: 0,
    };
  } else {
    look = {
      text: '',
      font: '',
      colour: cs.backgroundColor,
      blur: blurOf(cs.boxShadow),
      radius: px(cs.borderTopLeftRadius),
      scale: scaleOf(cs.transform),
      fade: Number.isFinite(unlitOpacity) ? unlitOpacity : 0,
    };
  }
  copy.remove();
  return look;
}

function roundRect(ctx: Paint2D, x: number, y: number, w: number, hgt: number, r: number): void {
  // A lane out of view (another compact tab) measures nothing: there is nothing to draw.
  if (w <= 0 || hgt <= 0) return;
  ctx.beginPath();
  if (r > 0) ctx.roundRect(x, y, w, hgt, Math.min(r, w / 2, hgt / 2));
  else ctx.rect(x, y, w, hgt);
  ctx.fill();
}

export class GridLights {
  private readonly overlay: Overlay;
  private readonly glows: Overlay;
  /** A hidden playhead the look is read from. */
  readonly sample: HTMLElement;
  private playhead: PlayheadLook | null = null;
  private lights: LightLook[] = [];
  private readonly cellBoxes: Box[] = [];
  private readonly lightBoxes: Box[] = [];
  /** Each lane's playhead as drawn: x from the lane's first shown step, or -1. */
  readonly playheadX = new Float64Array(laneCount).fill(-1);
  /** Where each lane's playhead was drawn in the grid (-1: nowhere) and how wide. */
  private readonly drawnLeft = new Float64Array(laneCount).fill(-1);
  private readonly drawnWidth = new Float64Array(laneCount);
  /** Each lane's light as drawn, 0 (unlit) to 1. */
  readonly lit = new Float64Array(laneCount);
  private cellWidth = 0;
  /** Bit i: lane i's playhead (its light) changed since it was last drawn. */
  private dirty = allDirty;
  private lightsDirty = allDirty;
  /** The playheads' canvas is wiped before it is next drawn (a new look or step width), not lane by lane. */
  private wipe = true;
  /** Each lane's band (its row, across the grid), cleared and redrawn when the lane changed. */
  private readonly bands: Box[] = [];
  /** Each lane's lit light with its glow, drawn once per look. */
  private sprites: (Sprite | null)[] = [];
  /** How long a light takes to fade after its lit time, in ms (0: it goes out at once). */
  private fadeMs = 0;

  constructor(
    private readonly grid: HTMLElement,
    private readonly cellsBoxes: () => HTMLElement[],
    private readonly leds: () => HTMLElement[],
  ) {
    this.overlay = new Overlay('grid-lights', () => this.restyle());
    this.glows = new Overlay('grid-glows', () => this.restyle());
    this.sample = h('div', { class: 'playhead', 'aria-hidden': 'true' });
  }

  /** The canvases, in the order they go over the lanes. */
  get canvases(): HTMLCanvasElement[] {
    return [this.overlay.canvas, this.glows.canvas];
  }

  /** A step's width changed (a resize, or the number of steps shown). */
  setCellWidth(width: number): void {
    if (width === this.cellWidth) return;
    this.cellWidth = width;
    this.dirty = allDirty;
    this.wipe = true;
  }

  /** Moves a lane's playhead (x in CSS pixels from the first shown step, -1: not on the page). */
  setPlayhead(lane: number, x: number): void {
    if (this.playheadX[lane] === x) return;
    this.playheadX[lane] = x;
    this.dirty |= 1 << lane;
  }

  /** Sets how lit each light is from its last hit; returns whether a light still changes. */
  setLights(now: number, hitTime: Float64Array): boolean {
    let changing = false;
    for (let i = 0; i < laneCount; ++i) {
      const t = hitTime[i];
      let v = 0;
      if (t > 0) {
        const age = now - t;
        if (age < hitLightMs) v = 1;
        else if (age < hitLightMs + this.fadeMs) v = 1 - (age - hitLightMs) / this.fadeMs;
      }
      v = Math.round(v * 20) / 20;
      if (v > 0) changing = true;
      if (v !== this.lit[i]) {
        this.lit[i] = v;
        this.lightsDirty |= 1 << i;
      }
    }
    return changing;
  }

  /** Reads the looks and where the lanes stand (after a resize or a change of look), then redraws. */
  private restyle(): void {
    const origin = this.grid.getBoundingClientRect();
    const boxOf = (el: Element): Box => {
      const r = el.getBoundingClientRect();
      return { x: r.left - origin.left, y: r.top - origin.top, w: r.width, h: r.height };
    };
    const boxes = this.cellsBoxes();
    this.cellBoxes.length = 0;
    this.bands.length = 0;
    // Bands end on whole device pixels, so that clearing one lane leaves no
    // half-cleared row of its neighbour's drawing behind.
    const scale = this.overlay.scale;
    const snap = (v: number): number => Math.round(v * scale) / scale;
    for (const box of boxes) {
      this.cellBoxes.push(boxOf(box));
      const lane = boxOf(box.parentElement ?? box);
      const top = snap(lane.y);
      this.bands.push({ x: 0, y: top, w: snap(origin.width) + 1, h: snap(lane.y + lane.h) - top });
    }
    this.lightBoxes.length = 0;
    this.lights = [];
    for (const led of this.leds()) {
      this.lightBoxes.push(boxOf(led));
      this.lights.push(readLight(led));
    }
    this.playhead = readPlayhead(this.sample);
    const led = this.leds()[0];
    const duration = led ? getComputedStyle(led, '::after').transitionDuration + ',' + getComputedStyle(led).transitionDuration : '';
    this.fadeMs = Math.max(0, ...duration.split(',').map((d) => (d.endsWith('ms') ? px(d) : px(d) * 1000)));
    for (const sprite of this.sprites) sprite?.dispose();
    this.sprites = this.lights.map((look, i) => this.lightSprite(look, this.lightBoxes[i]));
    // The lights' canvas reaches just past the widest lit light with its glow.
    let right = 0;
    this.lightBoxes.forEach((b, i) => {
      const sprite = this.sprites[i];
      const half = sprite ? sprite.width / this.overlay.scale / 2 : b.w;
      right = Math.max(right, b.x + b.w / 2 + half + 2);
    });
    // Set in the next frame: a size changed while sizes are being reported
    // would be reported only after the page had been drawn with the old one.
    const width = `${Math.ceil(right)}px`;
    if (this.glows.canvas.style.width !== width) requestAnimationFrame(() => (this.glows.canvas.style.width = width));
    this.dirty = allDirty;
    this.lightsDirty = allDirty;
    this.wipe = true;
    this.draw();
  }

  /**
   * A lit light drawn once, with room for its glow: blurring a shadow in every
   * frame of a fade would cost more than the rest of the drawing.
   */
  private lightSprite(look: LightLook, b: Box): Sprite | null {
    if (look.text !== '' || b.w === 0 || b.h === 0) return null;
    const dpr = this.overlay.scale;
    const pad = look.blur * 2 + Math.max(b.w, b.h) * (look.scale - 1);
    const sprite = new Sprite(Math.ceil((b.w + 2 * pad) * dpr), Math.ceil((b.h + 2 * pad) * dpr));
    const ctx = sprite.paint;
    if (ctx === null) return null;
    ctx.scale(dpr, dpr);
    ctx.fillStyle = look.colour;
    if (look.blur > 0) {
      ctx.shadowColor = look.colour;
      ctx.shadowBlur = look.blur;
    }
    const w = b.w * look.scale;
    const hgt = b.h * look.scale;
    roundRect(ctx, pad + (b.w - w) / 2, pad + (b.h - hgt) / 2, w, hgt, look.radius * look.scale);
    return sprite;
  }

  /** Draws the lanes that changed since the last frame, at once; nothing when none did. */
  draw(): void {
    if (this.dirty !== 0) this.drawPlayheads();
    if (this.lightsDirty !== 0) this.drawLights();
  }

  /**
   * Asks for turns to draw what changed: the playheads and the lights are
   * drawn in frames of their own (the lights sit at the grid's left edge,
   * a playhead anywhere across it).
   */
  drawIn(turns: PaintTurns): void {
    if (this.dirty !== 0) turns.ask('playheads', () => this.drawPlayheads(), true);
    if (this.lightsDirty !== 0) turns.ask('lights', () => this.drawLights());
  }

  /**
   * Redraws the playheads that moved. Only the places a playhead left and
   * reached are cleared and drawn, so that a browser which repaints what a
   * canvas changed (not the whole canvas) repaints two steps, not the grid.
   */
  private drawPlayheads(): void {
    if (this.playhead === null) return;
    // Every lane's playhead moving at once (lanes of one rate) is no reason to wipe the grid.
    const ctx = this.overlay.begin(this.wipe);
    if (ctx === null) return;
    this.wipe = false;
    const wiped = this.overlay.wiped;
    this.eachBand(ctx, wiped ? allDirty : this.dirty, (band, i) => {
      const left = this.drawnLeft[i];
      // One pixel more on each side takes the edges a fractional position smoothed.
      if (!wiped && left !== -1) ctx.clearRect(left - 1, band.y, this.drawnWidth[i] + 2, band.h);
      this.drawnLeft[i] = -1;
      this.drawPlayhead(ctx, i);
    });
    this.dirty = 0;
  }

  /** Redraws the lights that changed, each lane's band of the lights' canvas. */
  private drawLights(): void {
    if (this.playhead === null) return;
    const ctx = this.glows.begin(this.lightsDirty === allDirty);
    if (ctx === null) return;
    const wiped = this.glows.wiped;
    this.eachBand(ctx, wiped ? allDirty : this.lightsDirty, (band, i) => {
      if (!wiped) ctx.clearRect(band.x, band.y, band.w, band.h);
      this.drawLight(ctx, i);
    });
    this.lightsDirty = 0;
  }

  /** Draws each lane in `lanes` clipped to its band. */
  private eachBand(ctx: Paint2D, lanes: number, drawLane: (band: Box, lane: number) => void): void {
    for (let i = 0; i < laneCount && i < this.bands.length; ++i) {
      if ((lanes & (1 << i)) === 0) continue;
      const band = this.bands[i];
      ctx.save();
      ctx.beginPath();
      ctx.rect(band.x, band.y, band.w, band.h);
      ctx.clip();
      drawLane(band, i);
      ctx.restore();
    }
  }

  private drawPlayhead(ctx: Paint2D, i: number): void {
    const p = this.playhead;
    const x0 = this.playheadX[i];
    if (p === null || x0 < 0) return;
    const b = this.cellBoxes[i];
    const x = b.x + x0;
    const y = b.y + p.top;
    const hgt = b.h - p.top - p.bottom;
    const w = this.cellWidth;
    if (p.glow !== null) {
      const g = ctx.createLinearGradient(x, 0, x + w, 0);
      g.addColorStop(0, p.glow[0]);
      g.addColorStop(1, p.glow[1]);
      ctx.fillStyle = g;
    } else {
      ctx.fillStyle = p.fill;
    }
    this.drawnLeft[i] = x;
    this.drawnWidth[i] = w;
    roundRect(ctx, x, y, w, hgt, p.radius);
    if (p.edge > 0) {
      ctx.fillStyle = p.edgeColour;
      ctx.fillRect(x, y, p.edge, hgt);
    }
    if (p.bar !== null) {
      ctx.fillStyle = p.bar.colour;
      roundRect(ctx, x + p.bar.left, y + hgt - p.bar.bottom - p.bar.height, w - p.bar.left - p.bar.right, p.bar.height, p.bar.radius);
    }
  }

  private drawLight(ctx: Paint2D, i: number): void {
    const v = this.lit[i];
    if (v <= 0 || i >= this.lightBoxes.length) return;
    const look = this.lights[i];
    const b = this.lightBoxes[i];
    ctx.globalAlpha = look.fade + (1 - look.fade) * v;
    const sprite = this.sprites[i];
    if (look.text !== '') {
      ctx.fillStyle = look.colour;
      ctx.font = look.font;
      ctx.textBaseline = 'middle';
      ctx.fillText(look.text, b.x, b.y + b.h / 2);
    } else if (sprite) {
      // The sprite is the light at full size; a look that grows its light grows it with the light.
      const s = (1 + (look.scale - 1) * v) / look.scale;
      const dpr = this.overlay.scale;
      const w = sprite.width / dpr;
      const hgt = sprite.height / dpr;
      const cx = b.x + b.w / 2;
      const cy = b.y + b.h / 2;
      ctx.drawImage(sprite, cx - (w * s) / 2, cy - (hgt * s) / 2, w * s, hgt * s);
    }
    ctx.globalAlpha = 1;
  }
}
