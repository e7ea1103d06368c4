// The value lane under the grid: the velocities, tom pitches or accents of
// the selected lane's visible steps as bars. Dragging draws values like a
// pencil, Shift+drag draws a straight ramp from where the drag began, and
// Alt+click resets a step.

import { fillSteps, instruments, maxSteps } from '../model/catalogue';
import { clampVelocity, cloneLane, defaultVelocity, type Lane, layerOf } from '../model/pattern';
import { velocityRange } from '../model/limits';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import { h, setAttr, setFlag, setText } from './dom';
import { visibleRange } from './grid';
import type { ViewState } from '../model/viewState';

type Mode = ViewState['valueMode'];

interface Geometry {
  left: number;
  top: number;
  width: number;
  height: number;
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
  private readonly keys = new Int32Array(maxSteps + fillSteps).fill(-1);
  private drag: { pointer: number; base: Lane; startStep: number; startValue: number; ramp: boolean; accentTo: number } | null = null;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
  ) {
    const modes: [Mode, string, string][] = [
      ['vel', 'Vel', 'Velocity'],
      ['pitch', 'Pitch', 'Tom pitch'],
      ['acc', 'Acc', 'Accent'],
    ];
    for (const [mode, text, label] of modes) {
      this.tabs.push(
        h('button', {
          class: 'vmode',
          type: 'button',
          'aria-pressed': 'false',
          'data-mode': mode,
          title: `Show ${label.toLowerCase()}`,
          'aria-label': `Value lane shows ${label.toLowerCase()}`,
          text,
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

  private get mode(): Mode {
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

  /** The value at a height: velocity 1..127 or pitch -24..24. */
  private valueAt(y: number): number {
    const g = this.geometry;
    const f = Math.min(1, Math.max(0, 1 - (y - g.top) / Math.max(1, g.height)));
    return this.mode === 'pitch' ? Math.round(f * 48 - 24) : Math.max(velocityRange.min, Math.round(f * velocityRange.max));
  }

  private readonly down = (event: PointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    this.barsBox.setPointerCapture(event.pointerId);
    const i = this.store.view.lane;
    const step = this.stepAt(event.clientX);
    if (step < 0) return;
    const lane = this.store.lanes[i];
    const l = layerOf(lane, this.store.view.layer);
    if (event.altKey) {
      const out = cloneLane(lane);
      const o = layerOf(out, this.store.view.layer);
      if (this.mode === 'vel') o.vel[step] = defaultVelocity;
      else if (this.mode === 'pitch') o.pitch[step] = 0;
      else o.acc[step] = 0;
      this.actions.pattern.editLane(i, out, `reset ${instruments[i].short} ${step + 1}`);
      return;
    }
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
    const what = this.mode === 'vel' ? 'velocities' : this.mode === 'pitch' ? 'pitches' : 'accents';
    this.actions.pattern.endStroke(`${what} ${instruments[i].short}`);
  };

  private draw(event: PointerEvent): void {
    const d = this.drag;
    if (d === null) return;
    const i = this.store.view.lane;
    const layer = this.store.view.layer;
    const step = this.stepAt(event.clientX);
    const value = this.valueAt(event.clientY);
    // A ramp starts again from the lane as it was; a pencil keeps what it drew.
    const out = cloneLane(d.ramp ? d.base : this.store.lanes[i]);
    const o = layerOf(out, layer);
    const a = Math.min(d.startStep, step);
    const b = Math.max(d.startStep, step);
    for (let s = d.ramp ? a : step; s <= (d.ramp ? b : step); ++s) {
      if (!o.on[s]) continue;
      const t = b === a ? 1 : (s - d.startStep) / (step - d.startStep);
      const v = d.ramp ? Math.round(d.startValue + (value - d.startValue) * t) : value;
      if (this.mode === 'vel') o.vel[s] = clampVelocity(v);
      else if (this.mode === 'pitch') o.pitch[s] = Math.min(24, Math.max(-24, v));
      else o.acc[s] = d.accentTo;
    }
    this.actions.pattern.strokeEdit(i, out);
  }

  render(d: Dirty): void {
    const s = this.store;
    const i = s.view.lane;
    const all = d.all || d.view || d.settings;
    if (!all && !(d.lanes & (1 << i))) return;
    const mode = this.mode;
    const fill = s.view.layer === 'fill';
    const [first, end] = visibleRange(s);
    const l = layerOf(s.lanes[i], s.view.layer);
    if (all) {
      this.tabs.forEach((t) => {
        const m = t.getAttribute('data-mode');
        setAttr(t, 'aria-pressed', String(m === mode));
        setFlag(t, 'disabled', m === 'pitch' && !instruments[i].tom);
      });
      setText(this.caption, `${instruments[i].name}${mode === 'pitch' && !s.melodic ? ' · stored, not played' : ''}`);
      setAttr(this.el, 'data-mode', mode);
      this.melodic.hidden = !(mode === 'pitch' && !s.melodic);
      setAttr(this.el, 'data-family', instruments[i].family);
      setAttr(this.barsBox, 'data-cols', String(end - first));
      this.bars.forEach((bar, k) => {
        const step = fill ? k - maxSteps : k;
        bar.hidden = fill ? k < maxSteps : k >= maxSteps || step < first || step >= end;
      });
      this.keys.fill(-1);
    }
    for (let step = first; step < end; ++step) {
      const k = fill ? maxSteps + step : step;
      const on = l.on[step];
      const v = mode === 'vel' ? l.vel[step] : mode === 'pitch' ? l.pitch[step] + 24 : l.acc[step];
      const key = on | (v << 1) | (mode === 'vel' ? 0 : mode === 'pitch' ? 1 << 10 : 2 << 10);
      if (this.keys[k] === key) continue;
      this.keys[k] = key;
      const bar = this.bars[k];
      const f = this.fills[k];
      setFlag(bar, 'data-on', on === 1);
      if (mode === 'pitch') {
        const p = l.pitch[step];
        setFlag(bar, 'data-neg', p < 0);
        f.style.transform = on ? `scaleY(${(Math.abs(p) / 24).toFixed(3)})` : 'scaleY(0)';
        bar.setAttribute('data-num', on && p !== 0 ? (p > 0 ? `+${p}` : String(p)) : '');
      } else if (mode === 'acc') {
        f.style.transform = on ? (l.acc[step] ? 'scaleY(1)' : 'scaleY(0.08)') : 'scaleY(0)';
        bar.setAttribute('data-num', '');
      } else {
        f.style.transform = on ? `scaleY(${(l.vel[step] / velocityRange.max).toFixed(3)})` : 'scaleY(0)';
        bar.setAttribute('data-num', on ? String(l.vel[step]) : '');
      }
    }
  }
}
