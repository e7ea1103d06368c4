// The value lane under the grid: one value of the selected lane's visible
// steps as bars: the velocities, tom pitches or accents, or a step detail
// (the chance as bars, the timing as offsets either way, the ratchet's hit
// count, the condition and the number of locks as labels). Dragging draws
// values like a pencil, Shift+drag draws a straight ramp from where the drag
// began, and Alt+click resets a step. A condition or the locks are chosen in
// the step's details, which a click opens on their tab.

import { fillSteps, instruments, maxSteps } from '../model/catalogue';
import { chanceRange, lockSlots, ratchetCounts, timingRange, velocityRange } from '../model/limits';
import { clampVelocity, cloneLane, defaultVelocity, type Lane, type LayerView, layerOf, neutralChance, notLocked } from '../model/pattern';
import { conditionOf, locksOf, ratchetCode, ratchetHits, ratchetRamp, ratchetText, timingText } from '../model/stepDetails';
import type { ValueMode } from '../model/viewState';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import { h, setAttr, setFlag, setText } from './dom';
import { visibleRange } from './grid';
import type { DetailTab } from './stepDetails';

interface Geometry {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** How each mode shows, draws and resets one step's value. */
interface ModeSpec {
  tab: string;
  label: string;
  /** Drawn by dragging (the others open the step's details). */
  drawn: boolean;
  /** Shown as offsets either way from the middle. */
  bipolar: boolean;
  /** The value a height fraction 0..1 gives. */
  fromHeight(f: number): number;
  /** The bar's height fraction (negative: below the middle) and its number. */
  show(l: LayerView, step: number): [number, string];
  set(l: LayerView, step: number, value: number): void;
  reset(l: LayerView, step: number): void;
  /** What undo calls the edit. */
  what: string;
  detailTab?: DetailTab;
}

const ratchetIndex = (hits: number) => Math.max(0, (ratchetCounts as readonly number[]).indexOf(hits));

const modes: Record<ValueMode, ModeSpec> = {
  vel: {
    tab: 'Vel',
    label: 'Velocity',
    drawn: true,
    bipolar: false,
    fromHeight: (f) => Math.max(velocityRange.min, Math.round(f * velocityRange.max)),
    show: (l, s) => [l.vel[s] / velocityRange.max, String(l.vel[s])],
    set: (l, s, v) => (l.vel[s] = clampVelocity(v)),
    reset: (l, s) => (l.vel[s] = defaultVelocity),
    what: 'velocities',
  },
  pitch: {
    tab: 'Pitch',
    label: 'Tom pitch',
    drawn: true,
    bipolar: true,
    fromHeight: (f) => Math.round(f * 48 - 24),
    show: (l, s) => [l.pitch[s] / 24, l.pitch[s] === 0 ? '' : l.pitch[s] > 0 ? `+${l.pitch[s]}` : String(l.pitch[s])],
    set: (l, s, v) => (l.pitch[s] = Math.min(24, Math.max(-24, v))),
    reset: (l, s) => (l.pitch[s] = 0),
    what: 'pitches',
  },
  acc: {
    tab: 'Acc',
    label: 'Accent',
    drawn: true,
    bipolar: false,
    fromHeight: () => 0, // an accent drag sets or clears, as its first step decides
    show: (l, s) => [l.acc[s] ? 1 : 0.08, ''],
    set: (l, s, v) => (l.acc[s] = v),
    reset: (l, s) => (l.acc[s] = 0),
    what: 'accents',
  },
  prob: {
    tab: 'Prob',
    label: 'Probability',
    drawn: true,
    bipolar: false,
    fromHeight: (f) => Math.round(f * chanceRange.max),
    show: (l, s) => [l.prob[s] / chanceRange.max, l.prob[s] >= chanceRange.max ? '' : String(l.prob[s])],
    set: (l, s, v) => (l.prob[s] = Math.min(chanceRange.max, Math.max(chanceRange.min, v))),
    reset: (l, s) => (l.prob[s] = neutralChance),
    what: 'probabilities',
    detailTab: 'chance',
  },
  cond: {
    tab: 'Cond',
    label: 'Condition',
    drawn: false,
    bipolar: false,
    fromHeight: () => 0,
    show: (l, s) => [l.cond[s] === 0 ? 0 : 0.25, conditionOf(l.cond[s]).short],
    set: (l, s, v) => (l.cond[s] = v),
    reset: (l, s) => (l.cond[s] = 0),
    what: 'conditions',
    detailTab: 'condition',
  },
  ratchet: {
    tab: 'Ratch',
    label: 'Ratchet',
    drawn: true,
    bipolar: false,
    // Drawn as the position in the list of counts, so a ramp climbs through them.
    fromHeight: (f) => Math.min(ratchetCounts.length - 1, Math.floor(f * ratchetCounts.length)),
    show: (l, s) => [ratchetIndex(ratchetHits(l.ratchet[s])) / (ratchetCounts.length - 1), ratchetText(l.ratchet[s])],
    set: (l, s, v) =>
      (l.ratchet[s] = ratchetCode(ratchetCounts[Math.min(ratchetCounts.length - 1, Math.max(0, v))], ratchetRamp(l.ratchet[s]))),
    reset: (l, s) => (l.ratchet[s] = 1),
    what: 'ratchets',
    detailTab: 'ratchet',
  },
  timing: {
    tab: 'Time',
    label: 'Timing',
    drawn: true,
    bipolar: true,
    fromHeight: (f) => Math.round(f * (timingRange.max - timingRange.min) + timingRange.min),
    show: (l, s) => [l.timing[s] / timingRange.max, timingText(l.timing[s]).replace('/24', '')],
    set: (l, s, v) => (l.timing[s] = Math.min(timingRange.max, Math.max(timingRange.min, v))),
    reset: (l, s) => (l.timing[s] = 0),
    what: 'timing',
    detailTab: 'timing',
  },
  locks: {
    tab: 'Lock',
    label: 'Sound locks',
    drawn: false,
    bipolar: false,
    fromHeight: () => 0,
    show: (l, s) => {
      const n = locksOf(l, s).length;
      return [n / lockSlots, n === 0 ? '' : String(n)];
    },
    set: () => undefined,
    reset: (l, s) => l.locks.fill(notLocked, s * lockSlots, (s + 1) * lockSlots),
    what: 'locks',
    detailTab: 'locks',
  },
};

const modeOrder = Object.keys(modes) as ValueMode[];

export interface ValueLaneHooks {
  /** Opens a step's details on one of its tabs. */
  stepDetails(lane: number, step: number, tab: DetailTab): void;
}

export class ValueLane {
  readonly el: HTMLElement;
  private readonly barsBox: HTMLElement;
  private readonly bars: HTMLElement[] = [];
  private readonly fills: HTMLElement[] = [];
  private readonly tabs: HTMLButtonElement[] = [];
  private readonly caption: HTMLElement;
  private readonly melodic: HTMLButtonElement;
  private geometry: Geometry = { left: 0, top: 0, width: 0, height: 0 };
  private readonly keys: string[] = new Array<string>(maxSteps + fillSteps).fill('');
  private drag: { pointer: number; base: Lane; startStep: number; startValue: number; ramp: boolean; accentTo: number } | null = null;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
    private readonly hooks: ValueLaneHooks,
  ) {
    for (const mode of modeOrder) {
      const spec = modes[mode];
      this.tabs.push(
        h('button', {
          class: 'vmode',
          type: 'button',
          'aria-pressed': 'false',
          'data-mode': mode,
          title: `Show ${spec.label.toLowerCase()}`,
          'aria-label': `Value lane shows ${spec.label.toLowerCase()}`,
          text: spec.tab,
          onclick: () => actions.view.set({ valueMode: mode }),
        }),
      );
    }
    this.caption = h('span', { class: 'vcaption' });
    this.melodic = h('button', {
      class: 'vmelodic',
      type: 'button',
      text: 'Play pitches',
      title: 'Melodic toms are off: tom pitches are stored, not played. Switch melodic toms on.',
      onclick: () => actions.settings.setMelodic(true),
    });
    this.barsBox = h('div', { class: 'vbars', 'aria-hidden': 'true' });
    for (let s = 0; s < maxSteps + fillSteps; ++s) {
      const fill = h('i', { class: 'vfill' });
      const bar = h('div', { class: 'vbar' }, fill);
      bar.hidden = true;
      this.bars.push(bar);
      this.fills.push(fill);
      this.barsBox.append(bar);
    }
    this.el = h(
      'div',
      { class: 'vlane', role: 'group', 'aria-label': 'Value lane' },
      h('div', { class: 'vlane-head' }, h('div', { class: 'vmodes' }, ...this.tabs), this.caption, this.melodic),
      this.barsBox,
    );
    new ResizeObserver(() => {
      // Read once here, when layout is fresh; pointer handlers use the cached box.
      const r = this.barsBox.getBoundingClientRect();
      this.geometry = { left: r.left, top: r.top, width: r.width, height: r.height };
    }).observe(this.barsBox);
    this.barsBox.addEventListener('pointerdown', this.down);
    this.barsBox.addEventListener('pointermove', this.move);
    this.barsBox.addEventListener('pointerup', this.up);
    this.barsBox.addEventListener('pointercancel', this.up);
  }

  private get mode(): ValueMode {
    const m = this.store.view.valueMode;
    return m === 'pitch' && !instruments[this.store.view.lane].tom ? 'vel' : m;
  }

  private stepAt(x: number): number {
    const [first, end] = visibleRange(this.store);
    const g = this.geometry;
    if (g.width <= 0) return -1;
    const col = Math.floor(((x - g.left) / g.width) * (end - first));
    return Math.min(end - 1, Math.max(first, first + col));
  }

  /** The mode's value at a height. */
  private valueAt(y: number): number {
    const g = this.geometry;
    const f = Math.min(1, Math.max(0, 1 - (y - g.top) / Math.max(1, g.height)));
    return modes[this.mode].fromHeight(f);
  }

  private readonly down = (event: PointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const i = this.store.view.lane;
    const step = this.stepAt(event.clientX);
    if (step < 0) return;
    const spec = modes[this.mode];
    const lane = this.store.lanes[i];
    const l = layerOf(lane, this.store.view.layer);
    if (event.altKey) {
      const out = cloneLane(lane);
      spec.reset(layerOf(out, this.store.view.layer), step);
      this.actions.pattern.editLane(i, out, `reset ${instruments[i].short} ${step + 1}`);
      return;
    }
    if (!spec.drawn) {
      if (l.on[step] && spec.detailTab !== undefined) this.hooks.stepDetails(i, step, spec.detailTab);
      return;
    }
    this.barsBox.setPointerCapture(event.pointerId);
    this.actions.pattern.beginStroke();
    this.drag = {
      pointer: event.pointerId,
      base: lane,
      startStep: step,
      startValue: this.valueAt(event.clientY),
      ramp: event.shiftKey,
      accentTo: l.acc[step] ? 0 : 1,
    };
    this.draw(event);
  };

  private readonly move = (event: PointerEvent) => {
    if (this.drag !== null && event.pointerId === this.drag.pointer) this.draw(event);
  };

  private readonly up = (event: PointerEvent) => {
    if (this.drag === null || event.pointerId !== this.drag.pointer) return;
    this.drag = null;
    const i = this.store.view.lane;
    this.actions.pattern.endStroke(`${modes[this.mode].what} ${instruments[i].short}`);
  };

  private draw(event: PointerEvent): void {
    const d = this.drag;
    if (d === null) return;
    const i = this.store.view.lane;
    const layer = this.store.view.layer;
    const spec = modes[this.mode];
    const step = this.stepAt(event.clientX);
    const value = this.valueAt(event.clientY);
    // A ramp starts again from the lane as it was; a pencil keeps what it drew.
    const out = cloneLane(d.ramp ? d.base : this.store.lanes[i]);
    const o = layerOf(out, layer);
    const a = Math.min(d.startStep, step);
    const b = Math.max(d.startStep, step);
    for (let s = d.ramp ? a : step; s <= (d.ramp ? b : step); ++s) {
      if (!o.on[s]) continue;
      if (this.mode === 'acc') {
        spec.set(o, s, d.accentTo);
        continue;
      }
      const t = b === a ? 1 : (s - d.startStep) / (step - d.startStep);
      const v = d.ramp ? Math.round(d.startValue + (value - d.startValue) * t) : value;
      spec.set(o, s, v);
    }
    this.actions.pattern.strokeEdit(i, out);
  }

  render(d: Dirty): void {
    const s = this.store;
    const i = s.view.lane;
    const all = d.all || d.view || d.settings;
    if (!all && !(d.lanes & (1 << i))) return;
    const mode = this.mode;
    const spec = modes[mode];
    const fill = s.view.layer === 'fill';
    const [first, end] = visibleRange(s);
    const l = layerOf(s.lanes[i], s.view.layer);
    if (all) {
      this.tabs.forEach((t) => {
        const m = t.getAttribute('data-mode');
        setAttr(t, 'aria-pressed', String(m === mode));
        setFlag(t, 'disabled', m === 'pitch' && !instruments[i].tom);
      });
      setText(this.caption, `${instruments[i].name} · ${spec.label}${mode === 'pitch' && !s.melodic ? ' · stored, not played' : ''}`);
      setAttr(this.el, 'data-mode', mode);
      setFlag(this.el, 'data-bipolar', spec.bipolar);
      this.melodic.hidden = !(mode === 'pitch' && !s.melodic);
      setAttr(this.el, 'data-family', instruments[i].family);
      setAttr(this.barsBox, 'data-cols', String(end - first));
      this.bars.forEach((bar, k) => {
        const step = fill ? k - maxSteps : k;
        bar.hidden = fill ? k < maxSteps : k >= maxSteps || step < first || step >= end;
      });
      this.keys.fill('');
    }
    for (let step = first; step < end; ++step) {
      const k = fill ? maxSteps + step : step;
      const on = l.on[step] === 1;
      const [height, num] = on ? spec.show(l, step) : [0, ''];
      const key = `${mode}:${on ? 1 : 0}:${height}:${num}`;
      if (this.keys[k] === key) continue;
      this.keys[k] = key;
      const bar = this.bars[k];
      setFlag(bar, 'data-on', on);
      setFlag(bar, 'data-neg', height < 0);
      this.fills[k].style.transform = `scaleY(${Math.min(1, Math.abs(height)).toFixed(3)})`;
      bar.setAttribute('data-num', num);
    }
  }
}
