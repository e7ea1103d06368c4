// The selected instrument's source in the sound region, under its title: a
// chip naming what it plays ("Tavro" or the file's name) with its menu ("Load
// sample…", "Back to Tavro's sound") and a line about it, and below them the
// sample's waveform, drawn on a canvas once
// per load, with the start and end handles (sliders for the keyboard and
// screen readers) and the trimmed parts shaded. An instrument playing its own
// sound shows where a file may be dropped instead.

import type { SampleEntry } from '../api';
import { instruments } from '../model/catalogue';
import {
  durationText,
  frameAt,
  keyMove,
  movePoint,
  parsePeaks,
  type Points,
  sameSample,
  sourceName,
  sourceOf,
  sourceText,
} from '../model/samples';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import { h, setAttr, setFlag, setText } from './dom';
import { showMenu } from './menu';

/** The most columns a waveform asks for. */
const mostColumns = 2048;

type Handle = 'start' | 'end';

export class SampleView {
  readonly chip: HTMLButtonElement;
  /** The source row and the waveform, for below the instrument's head. */
  readonly el: HTMLElement;
  private readonly canvas: HTMLCanvasElement;
  private readonly handles: Record<Handle, HTMLElement>;
  private readonly cuts: Record<Handle, HTMLElement>;
  private readonly info: HTMLElement;
  private readonly hint: HTMLElement;
  /** The canvas's size in CSS pixels, from its resize observer. */
  private width = 0;
  private height = 0;
  /** What the canvas shows: lane, sample and width; redrawn only when one changes. */
  private drawn: { lane: number; entry: SampleEntry | null; width: number } | null = null;
  private readonly waves = new Map<number, { entry: SampleEntry; low: Float32Array; high: Float32Array }>();
  private fetching = -1;
  /** A handle being dragged: from where the pointer went down and which frame the handle stood at. */
  private drag: { which: Handle; pointer: number; lane: number; x: number; frame: number } | null = null;
  /** Where the handles were last put: lane, start, end, frames and width (compared each frame, without allocating). */
  private readonly placed = new Float64Array([-1, -1, -1, -1, -1]);

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
  ) {
    this.chip = h('button', {
      class: 'src-chip',
      type: 'button',
      'aria-haspopup': 'menu',
      onclick: () => this.openMenu(),
    });
    this.canvas = h('canvas', { class: 'wave-canvas', 'aria-hidden': 'true' });
    this.cuts = {
      start: h('div', { class: 'wave-cut wave-cut-start', 'aria-hidden': 'true' }),
      end: h('div', { class: 'wave-cut wave-cut-end', 'aria-hidden': 'true' }),
    };
    this.handles = { start: this.makeHandle('start'), end: this.makeHandle('end') };
    this.info = h('div', { class: 'wave-info' });
    this.hint = h('div', { class: 'wave-hint' });
    const box = h('div', { class: 'wave-box' }, this.canvas, this.cuts.start, this.cuts.end, this.handles.start, this.handles.end);
    const row = h('div', { class: 'src-row' }, this.chip, this.info, this.hint);
    this.el = h('div', { class: 'wave', role: 'group', 'data-src': 'own' }, row, box);

    new ResizeObserver((entries) => {
      const rect = entries[0]?.contentRect;
      if (rect === undefined) return;
      this.width = rect.width;
      this.height = rect.height;
      this.actions.context.changed();
    }).observe(box);
  }

  private makeHandle(which: Handle): HTMLElement {
    const handle = h('div', {
      class: `wave-handle wave-${which}`,
      role: 'slider',
      tabindex: '0',
      'aria-valuemin': '0',
      'aria-orientation': 'horizontal',
    });
    handle.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      const lane = this.store.view.lane;
      if (this.entry(lane) === null) return;
      event.preventDefault();
      handle.setPointerCapture(event.pointerId);
      handle.focus();
      const entry = this.entry(lane);
      const frame = entry === null ? 0 : which === 'start' ? entry.start : entry.end;
      this.drag = { which, pointer: event.pointerId, lane, x: event.clientX, frame };
      this.actions.samples.hold(lane, true);
    });
    handle.addEventListener('pointermove', (event) => {
      const drag = this.drag;
      if (drag === null || drag.pointer !== event.pointerId) return;
      // Moved by the pointer's travel since it went down: no layout is read.
      const frames = this.framesOf(drag.lane);
      const from = (drag.frame / Math.max(1, frames)) * this.width;
      this.move(drag.lane, drag.which, frameAt(from + event.clientX - drag.x, this.width, frames));
    });
    const end = (event: PointerEvent) => {
      const drag = this.drag;
      if (drag === null || drag.pointer !== event.pointerId) return;
      this.drag = null;
      this.actions.samples.hold(drag.lane, false);
      this.actions.context.changed();
    };
    handle.addEventListener('pointerup', end);
    handle.addEventListener('pointercancel', end);
    handle.addEventListener('keydown', (event) => {
      const lane = this.store.view.lane;
      const entry = this.entry(lane);
      if (entry === null) return;
      const current = which === 'start' ? entry.start : entry.end;
      const to = keyMove(event.key, event.shiftKey, current, entry.frames);
      if (to === null) return;
      event.preventDefault();
      event.stopPropagation();
      this.move(lane, which, to);
    });
    return handle;
  }

  private entry(lane: number): SampleEntry | null {
    const entry = this.store.samples.samples[lane] ?? null;
    return sourceOf(entry) === 'sample' ? entry : null;
  }

  private framesOf(lane: number): number {
    return this.entry(lane)?.frames ?? 0;
  }

  private move(lane: number, which: Handle, frame: number): void {
    const entry = this.entry(lane);
    if (entry === null) return;
    const points: Points = movePoint({ start: entry.start, end: entry.end }, which, frame, entry.frames);
    this.actions.samples.movePoints(lane, points);
  }

  private openMenu(): void {
    const lane = this.store.view.lane;
    const own = sourceOf(this.store.samples.samples[lane]) === 'own';
    showMenu(
      [
        { label: 'Load sample…', action: () => void this.actions.samples.load(lane) },
        { label: "Back to Tavro's sound", disabled: own, action: () => void this.actions.samples.clear(lane) },
      ],
      { opener: this.chip },
      `${instruments[lane].name} sound source`,
    );
  }

  render(d: Dirty): void {
    const lane = this.store.view.lane;
    if (d.all || d.view || (d.samples & (1 << lane)) !== 0) this.describe(lane);
    this.paint(lane);
  }

  /** The chip, the words and the handles' values for what the lane plays. */
  private describe(lane: number): void {
    const entry = this.store.samples.samples[lane] ?? null;
    const source = sourceOf(entry);
    const name = instruments[lane].name;
    setText(this.chip, sourceName(entry));
    setAttr(this.chip, 'data-src', source);
    setAttr(this.chip, 'title', `${sourceText(lane, entry)}: choose its sound`);
    setAttr(this.chip, 'aria-label', `${sourceText(lane, entry)}. Sound source menu`);
    setAttr(this.el, 'data-src', source);
    setAttr(this.el, 'aria-label', `${name} sample`);

    if (source === 'sample' && entry !== null) {
      const khz = Math.round(entry.rate / 100) / 10;
      const channels = entry.channels === 2 ? 'stereo' : 'mono';
      setText(
        this.info,
        `${durationText(entry.end - entry.start)} of ${durationText(entry.frames)} · ${entry.format} ${khz} kHz ${channels}`,
      );
      setText(this.hint, '');
    } else {
      setText(this.info, '');
      setText(
        this.hint,
        source === 'missing' && entry !== null
          ? `${entry.problem}: ${name} plays Tavro's sound`
          : `Tavro's own ${name}: drop a sound file here to play it instead`,
      );
    }
    for (const which of ['start', 'end'] as const) {
      const handle = this.handles[which];
      setFlag(handle, 'hidden', source !== 'sample');
      if (entry === null || source !== 'sample') continue;
      const at = which === 'start' ? entry.start : entry.end;
      setAttr(handle, 'aria-label', `${name} sample ${which}`);
      setAttr(handle, 'aria-valuemax', String(entry.frames));
      setAttr(handle, 'aria-valuenow', String(at));
      setAttr(handle, 'aria-valuetext', `${which === 'start' ? 'Start' : 'End'} at ${durationText(at)}`);
    }
  }

  /** Puts the handles where the points are and draws the waveform when the lane, its sample or the width changed. */
  private paint(lane: number): void {
    const entry = this.entry(lane);
    const width = Math.round(this.width);
    if (entry !== null && width > 0) {
      const p = this.placed;
      if (p[0] !== lane || p[1] !== entry.start || p[2] !== entry.end || p[3] !== entry.frames || p[4] !== width) {
        p.set([lane, entry.start, entry.end, entry.frames, width]);
        const x = (frame: number) => (frame / entry.frames) * this.width;
        const start = x(entry.start);
        const end = x(entry.end);
        this.handles.start.style.transform = `translateX(${start.toFixed(1)}px)`;
        this.handles.end.style.transform = `translateX(${end.toFixed(1)}px)`;
        this.cuts.start.style.transform = `scaleX(${(start / this.width).toFixed(4)})`;
        this.cuts.end.style.transform = `scaleX(${((this.width - end) / this.width).toFixed(4)})`;
      }
    }
    const drawn = this.drawn;
    if (drawn !== null && drawn.lane === lane && drawn.width === width && sameSample(drawn.entry, entry)) return;
    const wave = this.waves.get(lane);
    if (entry !== null && (wave === undefined || !sameSample(wave.entry, entry))) {
      this.fetch(lane, entry);
      return;
    }
    this.draw(lane, entry, width);
  }

  private fetch(lane: number, entry: SampleEntry): void {
    if (this.fetching === lane) return;
    this.fetching = lane;
    const columns = Math.max(16, Math.min(mostColumns, Math.round(this.width * (window.devicePixelRatio || 1)) || 512));
    this.actions.context.native
      .sampleWave(lane, columns)
      .then((wave) => {
        this.fetching = -1;
        // No sample any more: nothing to draw until the list says so too.
        this.waves.set(lane, { entry, ...parsePeaks(wave?.peaks ?? '') });
        this.drawn = null;
        this.actions.context.changed();
      })
      .catch(() => {
        this.fetching = -1;
        this.actions.context.unreached();
      });
  }

  private draw(lane: number, entry: SampleEntry | null, width: number): void {
    this.drawn = { lane, entry, width };
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(this.width * ratio));
    const hgt = Math.max(1, Math.round(this.height * ratio));
    if (this.canvas.width !== w) this.canvas.width = w;
    if (this.canvas.height !== hgt) this.canvas.height = hgt;
    const g = this.canvas.getContext('2d');
    if (g === null) return;
    g.clearRect(0, 0, w, hgt);
    const wave = this.waves.get(lane);
    if (entry === null || wave === undefined) return;
    g.fillStyle = getComputedStyle(this.canvas).color;
    const columns = wave.low.length;
    const middle = hgt / 2;
    for (let x = 0; x < w; ++x) {
      const c = Math.min(columns - 1, Math.floor((x / w) * columns));
      const top = middle - wave.high[c] * middle;
      const bottom = middle - wave.low[c] * middle;
      g.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
  }
}
