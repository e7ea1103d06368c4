// The step grid: eleven lanes in catalogue order, each with its header
// (light, name, mute, solo, length and rate) and its cells, 64 main steps and
// 16 fill steps built once. A page of 16 or 32 steps shows at a time; the
// playheads and the hit lights are drawn on a canvas over the lanes
// (gridLights.ts), and a cell is rewritten only when what it shows changed.

import { fillSteps, instruments, laneCount, maxSteps, rates } from '../model/catalogue';
import { ariaKeys } from '../model/keymap';
import { cycleText, beatsText, layerOf, loopLength, realignBeats } from '../model/pattern';
import { velocityRange } from '../model/limits';
import { detailSummary, hasDetails, hasLocks } from '../model/stepDetails';
import { pitchText } from '../model/valueText';
import type { Actions } from '../store/actions';
import type { PaintTurns } from '../store/paintTurns';
import type { Dirty } from '../store/store';
import { allLanes, type Store } from '../store/store';
import { h, setAttr, setFlag, setText } from './dom';
import { GridLights } from './gridLights';
import { Readout } from './readout';

export interface LaneRow {
  row: HTMLElement;
  led: HTMLElement;
  name: HTMLButtonElement;
  mute: HTMLButtonElement;
  solo: HTMLButtonElement;
  length: HTMLButtonElement;
  rate: HTMLButtonElement;
  /** "▸37" while the lane plays on another page, painted without touching the layout. */
  away: Readout;
  cellsBox: HTMLElement;
  loopEnd: HTMLElement;
  /** Main cells (gridcell wrappers and their buttons), then the fill cells. */
  wraps: HTMLElement[];
  cells: HTMLButtonElement[];
  fillWraps: HTMLElement[];
  fillCells: HTMLButtonElement[];
}

/** The first and past-the-last step the grid shows on the current page and layer. */
export function visibleRange(store: Store): [number, number] {
  const v = store.view;
  if (v.layer === 'fill') return [0, fillSteps];
  const first = v.page * v.density;
  return [first, first + v.density];
}

export class Grid {
  readonly el: HTMLElement;
  readonly rows: LaneRow[] = [];
  /** The cell that holds the grid's tab stop: lane and step. */
  focusLane = 0;
  focusStep = 0;
  /** Cell width and row height in CSS pixels, from the resize observer. */
  cellWidth = 0;
  /** The lanes' step area's width, from the last resize. */
  private boxWidth = 0;
  /** Step whose velocity is being dragged, shown with its number. */
  dragStep: { lane: number; step: number } | null = null;

  private readonly cellKeys: Int32Array[] = [];
  private readonly fillKeys: Int32Array[] = [];
  /** What the step details of each shown cell say (a change of a value keeps the key). */
  private readonly cellSummaries: string[][] = [];
  private readonly fillSummaries: string[][] = [];
  /** The playheads and hit lights. */
  readonly lights: GridLights;
  private shownRange = '';

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
  ) {
    this.el = h('div', { class: 'grid', role: 'grid', 'aria-label': 'Pattern', 'aria-rowcount': String(laneCount) });
    for (let i = 0; i < laneCount; ++i) this.rows.push(this.buildRow(i));
    this.lights = new GridLights(
      this.el,
      () => this.rows.map((r) => r.cellsBox),
      () => this.rows.map((r) => r.led),
    );
    this.rows[0].cellsBox.append(this.lights.sample);
    this.el.append(...this.lights.canvases);
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        this.boxWidth = entry.contentRect.width;
        this.measureSteps();
      }
    });
    observer.observe(this.rows[0].cellsBox);
  }

  /**
   * A step's width follows the lanes' width (a resize) and the number of
   * steps shown (the density or the fill layer), which changes without one.
   */
  private measureSteps(): void {
    const [first, end] = visibleRange(this.store);
    const width = this.boxWidth / (end - first);
    if (Math.abs(width - this.cellWidth) > 0.01) {
      this.cellWidth = width;
      this.lights.setCellWidth(width);
      this.placeLoopEnds();
      this.renderPlayheads();
      this.lights.draw();
    }
  }

  private buildRow(i: number): LaneRow {
    const inst = instruments[i];
    const led = h('span', { class: 'led', 'aria-hidden': 'true' });
    const name = h(
      'button',
      {
        class: 'lane-name',
        type: 'button',
        tabindex: '-1',
        title: `${inst.name}: select and play`,
        'aria-label': `${inst.name}: select and play`,
        'aria-keyshortcuts': ariaKeys('grid', 'audition'),
      },
      h('span', { class: 'lane-short', text: inst.short }),
      h('span', { class: 'lane-long', text: inst.name }),
    );
    const mute = h('button', {
      class: 'lane-m',
      type: 'button',
      tabindex: '-1',
      'aria-pressed': 'false',
      'aria-label': `Mute ${inst.name}`,
      title: `Mute ${inst.name} (M)`,
      text: 'M',
    });
    const solo = h('button', {
      class: 'lane-s',
      type: 'button',
      tabindex: '-1',
      'aria-pressed': 'false',
      'aria-label': `Solo ${inst.name}`,
      title: `Solo ${inst.name} (S; Alt: only this one)`,
      text: 'S',
    });
    // The grid is one tab stop: everything in the lane headers is also a key in the grid
    // (M, S, Shift+Enter, ",", ".", "<", ">"), so their buttons are left out of the tab order.
    const length = h('button', { class: 'lane-len', type: 'button', tabindex: '-1', 'data-lane': String(i) });
    const rate = h('button', { class: 'lane-rate', type: 'button', tabindex: '-1', 'data-lane': String(i) });
    const away = new Readout(h('span', { class: 'lane-away', 'aria-hidden': 'true' }), '▸64', true);
    const head = h(
      'div',
      { class: 'lane-head', role: 'rowheader' },
      led,
      name,
      mute,
      solo,
      h('span', { class: 'lane-chip' }, length, h('span', { class: 'chip-sep', 'aria-hidden': 'true', text: '·' }), rate),
      away.el,
    );

    const wraps: HTMLElement[] = [];
    const cells: HTMLButtonElement[] = [];
    const fillWraps: HTMLElement[] = [];
    const fillCells: HTMLButtonElement[] = [];
    const cellsBox = h('div', { class: 'cells', role: 'none' });
    const makeCell = (step: number, fill: boolean) => {
      const cell = h(
        'button',
        {
          class: fill ? 'cell fcell' : 'cell',
          type: 'button',
          tabindex: '-1',
          'aria-pressed': 'false',
          'data-lane': String(i),
          'data-step': String(step),
          'data-beat': step % 4 === 0 ? '' : undefined,
          'data-alt': Math.floor(step / 4) % 2 === 1 ? '' : undefined,
        },
        h('i', { class: 'vf', 'aria-hidden': 'true' }),
        h('b', { class: 'vn', 'aria-hidden': 'true' }),
        h('s', { class: 'pt', 'aria-hidden': 'true' }),
        // The corner marks of a step with details and of a step with locks.
        h('u', { class: 'mk', 'aria-hidden': 'true' }),
      );
      const wrap = h('div', { class: 'gc', role: 'gridcell' }, cell);
      cellsBox.append(wrap);
      return { wrap, cell };
    };
    for (let s = 0; s < maxSteps; ++s) {
      const { wrap, cell } = makeCell(s, false);
      wraps.push(wrap);
      cells.push(cell);
    }
    for (let s = 0; s < fillSteps; ++s) {
      const { wrap, cell } = makeCell(s, true);
      wrap.hidden = true;
      fillWraps.push(wrap);
      fillCells.push(cell);
    }
    const loopEnd = h('div', { class: 'loop-end', 'aria-hidden': 'true', 'data-lane': String(i) });
    cellsBox.append(loopEnd);

    const row = h('div', { class: 'lane', role: 'row', 'data-lane': String(i), 'data-family': inst.family }, head, cellsBox);
    this.el.append(row);
    this.cellKeys.push(new Int32Array(maxSteps).fill(-1));
    this.fillKeys.push(new Int32Array(fillSteps).fill(-1));
    this.cellSummaries.push(new Array<string>(maxSteps).fill(''));
    this.fillSummaries.push(new Array<string>(fillSteps).fill(''));
    return { row, led, name, mute, solo, length, rate, away, cellsBox, loopEnd, wraps, cells, fillWraps, fillCells };
  }

  /** The button of a step on the current layer. */
  cellAt(lane: number, step: number): HTMLButtonElement | undefined {
    const row = this.rows[lane];
    return this.store.view.layer === 'fill' ? row.fillCells[step] : row.cells[step];
  }

  /** Moves the tab stop (and focus, when asked) to a cell. */
  focusCell(lane: number, step: number, focus: boolean): void {
    const old = this.cellAt(this.focusLane, this.focusStep);
    this.focusLane = lane;
    this.focusStep = step;
    const cell = this.cellAt(lane, step);
    if (old && old !== cell) old.tabIndex = -1;
    if (cell) {
      cell.tabIndex = 0;
      if (focus) cell.focus({ preventScroll: true });
    }
  }

  /** Writes what changed; the playheads and lights draw in their turns. */
  render(now: number, d: Dirty, turns: PaintTurns): boolean {
    const s = this.store;
    const v = s.view;
    const rangeKey = `${v.layer}:${v.page}:${v.density}`;
    const rangeChanged = d.all || d.view || rangeKey !== this.shownRange;
    if (rangeChanged) this.showRange(rangeKey);

    const laneMask = d.all || rangeChanged || d.settings ? allLanes : d.lanes;
    if (laneMask) for (let i = 0; i < laneCount; ++i) if (laneMask & (1 << i)) this.renderLane(i);
    if (this.dragStep !== null) this.renderLane(this.dragStep.lane);

    if (d.all || d.globals || d.view || d.lanes) this.renderHeads();
    if (d.all || d.transport || d.view) {
      setAttr(this.el, 'data-fill', String(s.fill));
      setFlag(this.el, 'data-playing', s.playing);
    }
    if (d.all || d.positions || rangeChanged || d.transport) this.renderPlayheads();
    const lit = this.renderLights(now);
    this.lights.drawIn(turns);
    return lit;
  }

  /** Shows the current page at once (a key moved the focus onto another page). */
  syncRange(): void {
    const v = this.store.view;
    const key = `${v.layer}:${v.page}:${v.density}`;
    if (key !== this.shownRange) {
      this.showRange(key);
      for (let i = 0; i < laneCount; ++i) this.renderLane(i);
    }
  }

  private showRange(key: string): void {
    this.shownRange = key;
    const [first, end] = visibleRange(this.store);
    const fill = this.store.view.layer === 'fill';
    setAttr(this.el, 'data-layer', this.store.view.layer);
    setAttr(this.el, 'data-density', String(fill ? fillSteps : this.store.view.density));
    setAttr(this.el, 'aria-colcount', String(fill ? fillSteps : maxSteps));
    for (const row of this.rows) {
      row.wraps.forEach((w, step) => (w.hidden = fill || step < first || step >= end));
      row.fillWraps.forEach((w) => (w.hidden = !fill));
      setAttr(row.cellsBox, 'data-cols', String(end - first));
    }
    this.measureSteps();
    this.placeLoopEnds();
    if (this.focusStep < first || this.focusStep >= end) this.focusCell(this.focusLane, first, false);
    else this.focusCell(this.focusLane, this.focusStep, false);
  }

  private renderLane(i: number): void {
    const s = this.store;
    const lane = s.lanes[i];
    const inst = instruments[i];
    const row = this.rows[i];
    const fill = s.view.layer === 'fill';
    const l = layerOf(lane, s.view.layer);
    const n = loopLength(lane, s.view.layer);
    const keys = fill ? this.fillKeys[i] : this.cellKeys[i];
    const summaries = fill ? this.fillSummaries[i] : this.cellSummaries[i];
    const cells = fill ? row.fillCells : row.cells;
    const [first, end] = fill ? [0, fillSteps] : visibleRange(s);
    const pitchShown = inst.tom;
    const played = s.melodic ? 1 : 0;
    const dragging = this.dragStep !== null && this.dragStep.lane === i ? this.dragStep.step : -1;
    for (let step = first; step < end; ++step) {
      const on = l.on[step];
      const acc = on ? l.acc[step] : 0;
      const vel = l.vel[step];
      const pitch = pitchShown ? l.pitch[step] : 0;
      const out = step >= n ? 1 : 0;
      const shows = dragging === step ? 1 : 0;
      const detailed = on && hasDetails(l, step) ? 1 : 0;
      const locked = on && hasLocks(l, step) ? 1 : 0;
      const summary = detailed || locked ? detailSummary(l, step) : '';
      const key =
        on |
        (acc << 1) |
        (out << 2) |
        (shows << 3) |
        (played << 4) |
        ((pitch + 32) << 5) |
        (vel << 11) |
        (n << 18) |
        (detailed << 25) |
        (locked << 26);
      if (keys[step] === key && summaries[step] === summary) continue;
      keys[step] = key;
      summaries[step] = summary;
      const cell = cells[step];
      setFlag(cell, 'data-detail', detailed === 1);
      setFlag(cell, 'data-lock', locked === 1);
      setAttr(cell, 'data-details', summary === '' ? null : summary);
      setAttr(cell, 'aria-pressed', on ? 'true' : 'false');
      setFlag(cell, 'data-on', on === 1);
      setFlag(cell, 'data-acc', acc === 1);
      setFlag(cell, 'data-out', out === 1);
      setFlag(cell, 'data-showvel', shows === 1);
      const vf = cell.firstElementChild as HTMLElement;
      vf.style.transform = on ? `scaleY(${Math.max(0.2, vel / velocityRange.max).toFixed(3)})` : '';
      setText(cell.children[1], on ? String(vel) : '');
      const pt = cell.children[2];
      setText(pt, on && pitch !== 0 ? pitchText(pitch) : '');
      setFlag(cell, 'data-pitchoff', on === 1 && pitch !== 0 && played === 0);
      let label = `${inst.name}, ${fill ? 'fill step' : 'step'} ${step + 1} of ${n}`;
      label += on ? `, on, velocity ${vel}` : ', off';
      if (acc) label += ', accented';
      if (on && pitch !== 0) label += `, pitch ${pitch > 0 ? '+' : ''}${pitch}${played ? '' : ' (stored, not played)'}`;
      if (summary !== '') label += `, ${summary}`;
      if (out) label += ', beyond loop';
      setAttr(cell, 'aria-label', label);
    }
  }

  private renderHeads(): void {
    const s = this.store;
    const g = s.globals;
    const lanes = s.lanes;
    const realign = realignBeats(lanes);
    for (let i = 0; i < laneCount; ++i) {
      const row = this.rows[i];
      const lane = lanes[i];
      const inst = instruments[i];
      const muted = (g.mutes & (1 << i)) !== 0;
      const soloed = (g.solos & (1 << i)) !== 0;
      setAttr(row.mute, 'aria-pressed', String(muted));
      setAttr(row.solo, 'aria-pressed', String(soloed));
      setFlag(row.row, 'data-muted', muted);
      setFlag(row.row, 'data-dim', g.solos !== 0 && !soloed);
      if (row.row.hasAttribute('data-selected') !== (s.view.lane === i)) {
        setFlag(row.row, 'data-selected', s.view.lane === i);
        // A look may colour the selected lane's header differently.
        row.away.restyle();
      }
      const fill = s.view.layer === 'fill';
      setText(row.length, fill ? '16' : String(lane.length));
      setText(row.rate, fill ? '1/16' : rates[lane.rate].name);
      setFlag(row.length, 'disabled', fill);
      setFlag(row.rate, 'disabled', fill);
      setAttr(row.length, 'aria-label', `${inst.name} length ${lane.length} steps`);
      setAttr(row.rate, 'aria-label', `${inst.name} rate ${rates[lane.rate].name}`);
      setAttr(
        row.length,
        'title',
        `Length ${lane.length}: one cycle lasts ${cycleText(lane)}; all lanes meet again after ${beatsText(realign)}. Drag, wheel, or double-click to type.`,
      );
      setAttr(row.rate, 'title', `Rate ${rates[lane.rate].name}: click for a list, or use the wheel`);
    }
  }

  /** Places each lane's loop-end bracket after its last step, when that step is on the page. */
  placeLoopEnds(): void {
    const s = this.store;
    const [first, end] = visibleRange(s);
    for (let i = 0; i < laneCount; ++i) {
      const row = this.rows[i];
      const n = s.view.layer === 'fill' ? fillSteps : s.lanes[i].length;
      const visible = n > first && n <= end && s.view.layer === 'main';
      row.loopEnd.hidden = !visible;
      if (visible) row.loopEnd.style.transform = `translateX(${((n - first) * this.cellWidth).toFixed(1)}px)`;
    }
  }

  private renderPlayheads(): void {
    const s = this.store;
    const [first, end] = visibleRange(s);
    const fill = s.view.layer === 'fill';
    for (let i = 0; i < laneCount; ++i) {
      const row = this.rows[i];
      const pos = fill ? (s.fill === 2 ? s.fpos : -1) : s.pos[i];
      const onPage = pos >= first && pos < end;
      this.lights.setPlayhead(i, onPage ? (pos - first) * this.cellWidth : -1);
      const away = !fill && pos >= 0 && !onPage ? `▸${pos + 1}` : '';
      row.away.set(away);
    }
    if (s.view.follow && s.playing && !fill) {
      const pos = s.pos[s.view.lane];
      if (pos >= 0 && (pos < first || pos >= end)) {
        this.actions.view.set({ page: Math.floor(pos / s.view.density) });
      }
    }
  }

  private renderLights(now: number): boolean {
    const hits = this.store.hitTime;
    const changing = this.lights.setLights(now, hits);
    for (let i = 0; i < laneCount; ++i) if (hits[i] > 0 && this.lights.lit[i] === 0) hits[i] = 0;
    return changing;
  }

  /** Forgets what the cells show, so the next frame rewrites them (a new variant changes nothing here, a new snapshot does). */
  invalidate(): void {
    for (const k of this.cellKeys) k.fill(-1);
    for (const k of this.fillKeys) k.fill(-1);
  }
}
