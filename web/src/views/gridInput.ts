// What the hands do on the step grid: click, drag-paint, velocity drags,
// accents, the wheel with Ctrl (velocity) or Alt (tom pitch), and the
// keyboard inside the grid (one tab stop, arrows move, letters edit). The
// lane heads beside it have their own file (laneHeads.ts).

import { fillSteps, instruments, laneCount, rates } from '../model/catalogue';
import { bindingFor, type Command } from '../model/keymap';
import {
  clampVelocity,
  clearLayer,
  cloneLane,
  double,
  layerOf,
  loopLength,
  offsetVelocities,
  paste,
  rotate,
  setLength,
  setPitch,
  setRate,
  setStep,
  setVelocity,
  stepRangeText,
  toggleAccent,
  type Lane,
  type Layer,
} from '../model/pattern';
import { lockSlots, ratchetCounts } from '../model/limits';
import { clampChance, clampTiming, conditions, ratchetCode, ratchetHits, ratchetRamp } from '../model/stepDetails';
import type { Actions } from '../store/actions';
import type { HoldToken } from '../store/actions/locks';
import type { Store } from '../store/store';
import { keyPress, primary, wheelNotches } from './dom';
import type { Grid } from './grid';
import type { DetailTab } from './stepDetails';

type Stroke =
  | { mode: 'undecided'; lane: number; step: number; x: number; y: number; pointer: number; hold: HoldToken }
  | { mode: 'paint'; on: boolean; lane: number; first: number; last: number; pointer: number }
  | {
      mode: 'velocity';
      lane: number;
      step: number;
      y: number;
      start: number;
      fine: boolean;
      whole: boolean;
      base: Lane;
      pointer: number;
    };

/** A key pressed on a cell, with what its command needs to know. */
interface CellKey {
  i: number;
  step: number;
  lane: Lane;
  layer: Layer;
  /** The step is on in the shown layer. */
  on: boolean;
  short: string;
  /** The step as undo labels name it ("BD 5"). */
  label: string;
  /** The binding's direction or amount. */
  by: number;
  event: KeyboardEvent;
}

export interface GridHooks {
  /** Opens the step's details (double-click, I), on one of its tabs. */
  stepDetails(lane: number, step: number, tab?: DetailTab): void;
  /** Opens the lane and step menu at a point. */
  laneMenu(lane: number, step: number | null, x: number, y: number): void;
  /** Shows a short readout ("Vel 96") while dragging; empty hides it. */
  readout(text: string): void;
}

export class GridInput {
  private stroke: Stroke | null = null;
  /** The lane as it was before the last click erased a step, so the double-click it began can put the step back. */
  private lastErase: { lane: number; step: number; before: Lane } | null = null;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
    private readonly grid: Grid,
    private readonly hooks: GridHooks,
  ) {
    const el = grid.el;
    el.addEventListener('pointerdown', this.onPointerDown);
    el.addEventListener('pointerover', this.onPointerOver);
    window.addEventListener('pointermove', this.onPointerMove);
    window.addEventListener('pointerup', this.onPointerUp);
    window.addEventListener('pointercancel', this.onPointerUp);
    el.addEventListener('dblclick', this.onDoubleClick);
    el.addEventListener('contextmenu', this.onContextMenu);
    el.addEventListener('wheel', this.onWheel, { passive: false });
    el.addEventListener('keydown', this.onKeyDown);
    el.addEventListener('focusin', (event) => {
      const cell = this.cellOf(event.target);
      if (cell) this.grid.focusCell(cell.lane, cell.step, false);
    });
    // L held on a step: the hold ends when L comes up, wherever the focus went meanwhile.
    document.addEventListener('keyup', (event) => {
      if ((event.key === 'l' || event.key === 'L') && this.actions.locks.holding?.source === 'key') this.releaseHold();
    });
    window.addEventListener('blur', () => this.releaseHold());
  }

  /** Marks the held step on the grid and starts the hold. */
  private holdStep(lane: number, step: number, source: 'pointer' | 'key'): HoldToken {
    const token = this.actions.locks.hold(lane, step, this.layer, source);
    this.grid.cellAt(lane, step)?.setAttribute('data-held', '');
    return token;
  }

  private releaseHold(): void {
    const held = this.actions.locks.holding;
    if (held === null) return;
    this.grid.cellAt(held.lane, held.step)?.removeAttribute('data-held');
    this.actions.locks.release();
  }

  /** Escape while a step is held drops its new locks (true), else a drag is cancelled. */
  cancelHold(): boolean {
    const held = this.actions.locks.holding;
    if (held === null) return false;
    this.grid.cellAt(held.lane, held.step)?.removeAttribute('data-held');
    return this.actions.locks.cancel();
  }

  private get layer() {
    return this.store.view.layer;
  }

  private cellOf(target: EventTarget | null): { lane: number; step: number } | null {
    if (!(target instanceof Element)) return null;
    const cell = target.closest('.cell');
    if (cell === null) return null;
    return { lane: Number(cell.getAttribute('data-lane')), step: Number(cell.getAttribute('data-step')) };
  }

  private lane(i: number): Lane {
    return this.store.lanes[i];
  }

  // ------------------------------------------------------------ pointer

  private readonly onPointerDown = (event: PointerEvent) => {
    const at = this.cellOf(event.target);
    if (at === null || event.button !== 0) return;
    event.preventDefault();
    if (this.lastErase !== null && (this.lastErase.lane !== at.lane || this.lastErase.step !== at.step)) this.lastErase = null;
    (event.target as Element).releasePointerCapture?.(event.pointerId);
    this.grid.focusCell(at.lane, at.step, true);
    if (this.store.view.lane !== at.lane) this.actions.view.set({ lane: at.lane });
    const lane = this.lane(at.lane);
    const l = layerOf(lane, this.layer);
    const short = instruments[at.lane].short;

    if (event.shiftKey) {
      this.actions.pattern.editLane(
        at.lane,
        toggleAccent(lane, this.layer, at.step, this.actions.pattern.lastVelocity[at.lane]),
        `accent ${stepRangeText(short, at.step, at.step)}`,
      );
      return;
    }
    this.actions.pattern.beginStroke();
    if (l.on[at.step]) {
      // Held without moving, the step takes a knob's moves as locks.
      const hold = this.holdStep(at.lane, at.step, 'pointer');
      this.stroke = { mode: 'undecided', lane: at.lane, step: at.step, x: event.clientX, y: event.clientY, pointer: event.pointerId, hold };
      if (event.altKey) this.startVelocity(at.lane, at.step, event, true);
    } else {
      this.stroke = { mode: 'paint', on: true, lane: at.lane, first: at.step, last: at.step, pointer: event.pointerId };
      this.paint(at.lane, at.step, true);
    }
  };

  private startVelocity(lane: number, step: number, event: PointerEvent, whole: boolean): void {
    if (this.actions.locks.holding?.source === 'pointer') this.releaseHold();
    const l = layerOf(this.lane(lane), this.layer);
    this.stroke = {
      mode: 'velocity',
      lane,
      step,
      y: event.clientY,
      start: l.vel[step],
      fine: event.shiftKey,
      whole: whole || event.altKey,
      base: this.lane(lane),
      pointer: event.pointerId,
    };
    this.grid.dragStep = { lane, step };
    this.hooks.readout(`Vel ${l.vel[step]}`);
  }

  private paint(lane: number, step: number, on: boolean): void {
    const current = this.lane(lane);
    if ((layerOf(current, this.layer).on[step] === 1) === on) return;
    this.actions.pattern.strokeEdit(lane, setStep(current, this.layer, step, on, this.actions.pattern.lastVelocity[lane]));
  }

  private readonly onPointerOver = (event: PointerEvent) => {
    const s = this.stroke;
    if (s === null || event.pointerId !== s.pointer) return;
    const at = this.cellOf(event.target);
    if (at === null) return;
    if (s.mode === 'undecided' && (at.lane !== s.lane || at.step !== s.step)) {
      if (s.hold.recorded) return; // a step that took locks stays as it is
      // Leaving a lit cell sideways: erase along the way.
      this.releaseHold();
      this.stroke = { mode: 'paint', on: false, lane: s.lane, first: s.step, last: s.step, pointer: s.pointer };
      this.paint(s.lane, s.step, false);
    }
    const p = this.stroke;
    if (p !== null && p.mode === 'paint') {
      this.paint(at.lane, at.step, p.on);
      if (at.lane === p.lane) p.last = at.step;
    }
  };

  private readonly onPointerMove = (event: PointerEvent) => {
    const s = this.stroke;
    if (s === null || event.pointerId !== s.pointer) return;
    if (s.mode === 'undecided') {
      const dx = event.clientX - s.x;
      const dy = event.clientY - s.y;
      if (!s.hold.recorded && Math.abs(dy) >= 4 && Math.abs(dy) > Math.abs(dx)) this.startVelocity(s.lane, s.step, event, false);
      return;
    }
    if (s.mode !== 'velocity') return;
    // Shift switches to fine steps without a jump: the drag starts over at the current value.
    if (event.shiftKey !== s.fine) {
      const l = layerOf(this.lane(s.lane), this.layer);
      s.start = l.vel[s.step];
      s.y = event.clientY;
      s.fine = event.shiftKey;
      if (s.whole) s.base = this.lane(s.lane);
      return;
    }
    const units = Math.round((s.y - event.clientY) / (s.fine ? 8 : 2));
    const base = layerOf(s.base, this.layer);
    if (s.whole) {
      const offset = units + (s.start - base.vel[s.step]);
      this.actions.pattern.strokeEdit(s.lane, offsetVelocities(s.base, this.layer, offset));
    } else {
      this.actions.pattern.strokeEdit(s.lane, setVelocity(this.lane(s.lane), this.layer, s.step, s.start + units));
    }
    const vel = layerOf(this.lane(s.lane), this.layer).vel[s.step];
    this.actions.pattern.lastVelocity[s.lane] = vel;
    this.hooks.readout(`Vel ${vel}`);
  };

  private readonly onPointerUp = (event: PointerEvent) => {
    const s = this.stroke;
    if (s === null || event.pointerId !== s.pointer) return;
    this.stroke = null;
    const short = instruments[s.lane].short;
    if (s.mode === 'undecided') {
      const locked = s.hold.recorded;
      this.releaseHold();
      // A click erases; a hold that took locks leaves the step on.
      if (!locked) {
        this.lastErase = { lane: s.lane, step: s.step, before: this.lane(s.lane) };
        this.paint(s.lane, s.step, false);
      }
      this.actions.pattern.endStroke(`erase ${stepRangeText(short, s.step, s.step)}`);
    } else if (s.mode === 'paint') {
      this.actions.pattern.endStroke(`${s.on ? 'paint' : 'erase'} ${stepRangeText(short, s.first, s.last)}`);
    } else {
      this.grid.dragStep = null;
      this.hooks.readout('');
      this.store.dirty.lanes |= 1 << s.lane;
      this.actions.pattern.endStroke(`velocity ${s.whole ? short : stepRangeText(short, s.step, s.step)}`);
    }
  };

  /** Escape during a drag: everything goes back as it was. */
  cancel(): boolean {
    if (this.stroke === null) return false;
    const s = this.stroke;
    this.stroke = null;
    if (s.mode === 'velocity') {
      this.grid.dragStep = null;
      this.hooks.readout('');
      this.store.dirty.lanes |= 1 << s.lane;
    }
    this.actions.pattern.cancelStroke();
    return true;
  }

  private readonly onDoubleClick = (event: MouseEvent) => {
    const at = this.cellOf(event.target);
    if (at === null) return;
    event.preventDefault();
    // The two clicks before it toggled the step twice: a step they erased and
    // drew again gets its details back; one they drew is on.
    const lane = this.lane(at.lane);
    const erased = this.lastErase;
    this.lastErase = null;
    if (erased !== null && erased.lane === at.lane && erased.step === at.step) {
      this.actions.pattern.editLane(at.lane, erased.before, `paint ${stepRangeText(instruments[at.lane].short, at.step, at.step)}`);
    } else if (!layerOf(lane, this.layer).on[at.step]) {
      this.actions.pattern.editLane(
        at.lane,
        setStep(lane, this.layer, at.step, true, this.actions.pattern.lastVelocity[at.lane]),
        `paint ${stepRangeText(instruments[at.lane].short, at.step, at.step)}`,
      );
    }
    this.hooks.stepDetails(at.lane, at.step);
  };

  private readonly onContextMenu = (event: MouseEvent) => {
    const at = this.cellOf(event.target);
    const head = (event.target as Element).closest?.('.lane');
    if (at === null && head === null) return;
    event.preventDefault();
    const lane = at?.lane ?? Number(head?.getAttribute('data-lane'));
    this.hooks.laneMenu(lane, at?.step ?? null, event.clientX, event.clientY);
  };

  private readonly onWheel = (event: WheelEvent) => {
    const at = this.cellOf(event.target);
    if (at === null) return;
    // A bare wheel never edits.
    if (!primary(event) && !event.altKey) return;
    event.preventDefault();
    const notches = Math.sign(wheelNotches(event));
    if (notches === 0) return;
    const lane = this.lane(at.lane);
    const l = layerOf(lane, this.layer);
    const short = instruments[at.lane].short;
    const label = stepRangeText(short, at.step, at.step);
    if (event.altKey && !primary(event)) {
      if (!instruments[at.lane].tom || !l.on[at.step]) return;
      this.actions.pattern.editLane(
        at.lane,
        setPitch(lane, this.layer, at.step, l.pitch[at.step] + notches),
        `pitch ${label}`,
        `pitch:${at.lane}:${at.step}`,
      );
      return;
    }
    if (!l.on[at.step]) return;
    const vel = l.vel[at.step] + notches * (event.shiftKey ? 1 : 4);
    this.actions.pattern.editLane(at.lane, setVelocity(lane, this.layer, at.step, vel), `velocity ${label}`, `vel:${at.lane}:${at.step}`);
    this.actions.pattern.lastVelocity[at.lane] = clampVelocity(vel);
  };

  // ------------------------------------------------------------ keyboard

  private move(lane: number, step: number): void {
    const s = this.store;
    const size = s.view.layer === 'fill' ? fillSteps : 64;
    const l = Math.min(laneCount - 1, Math.max(0, lane));
    const st = Math.min(size - 1, Math.max(0, step));
    if (s.view.layer === 'main') {
      const page = Math.floor(st / s.view.density);
      if (page !== s.view.page) this.actions.view.set({ page });
    }
    if (l !== s.view.lane) this.actions.view.set({ lane: l });
    // Focus moves at once, so a key pressed right after lands on the new cell.
    this.grid.syncRange();
    this.grid.focusCell(l, st, true);
  }

  private readonly onKeyDown = (event: KeyboardEvent) => {
    const at = this.cellOf(event.target);
    if (at === null) return;
    const bound = bindingFor('grid', keyPress(event));
    if (bound === null) return;
    if (bound.once === true && event.repeat) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const lane = this.lane(at.lane);
    const layer = this.layer;
    this.keyCommands[bound.command]({
      i: at.lane,
      step: at.step,
      lane,
      layer,
      on: layerOf(lane, layer).on[at.step] === 1,
      short: instruments[at.lane].short,
      label: stepRangeText(instruments[at.lane].short, at.step, at.step),
      by: bound.by ?? 0,
      event,
    });
    event.preventDefault();
    event.stopPropagation();
  };

  /** What the grid's keys do on the focused cell (the keys are the keymap's). */
  private readonly keyCommands: Record<Command<'grid'>, (k: CellKey) => void> = {
    moveStep: (k) => this.move(k.i, k.step + k.by),
    moveLane: (k) => this.move(k.i + k.by, k.step),
    loopStart: (k) => this.move(k.i, 0),
    loopEnd: (k) => this.move(k.i, loopLength(k.lane, k.layer) - 1),
    firstLane: (k) => this.move(0, k.step),
    lastLane: (k) => this.move(laneCount - 1, k.step),
    page: (k) => {
      if (k.layer === 'main') this.move(k.i, k.step + k.by * this.store.view.density);
    },
    toggleStep: (k) =>
      this.edit(
        k,
        setStep(k.lane, k.layer, k.step, !k.on, this.actions.pattern.lastVelocity[k.i]),
        `${k.on ? 'erase' : 'paint'} ${k.label}`,
      ),
    stepOff: (k) => {
      if (k.on) this.edit(k, setStep(k.lane, k.layer, k.step, false), `erase ${k.label}`);
    },
    accent: (k) => this.edit(k, toggleAccent(k.lane, k.layer, k.step, this.actions.pattern.lastVelocity[k.i]), `accent ${k.label}`),
    velocity: (k) => this.nudgeVelocity(k.i, k.step, k.by * (k.event.shiftKey ? 1 : 8)),
    pitch: (k) => {
      if (!instruments[k.i].tom) return;
      const by = k.by * (k.event.shiftKey ? 12 : 1);
      let next = k.lane;
      if (!k.on) next = setStep(next, k.layer, k.step, true, this.actions.pattern.lastVelocity[k.i]);
      next = setPitch(next, k.layer, k.step, layerOf(k.lane, k.layer).pitch[k.step] + by);
      this.edit(k, next, `pitch ${k.label}`, `pitch:${k.i}:${k.step}`);
    },
    length: (k) => {
      if (k.layer !== 'main') return;
      const by = k.by * (k.event.altKey ? 4 : 1);
      this.edit(k, setLength(k.lane, k.lane.length + by), `length ${k.short}`, `length:${k.i}`);
    },
    rate: (k) => {
      if (k.layer !== 'main') return;
      const next = Math.min(rates.length - 1, Math.max(0, k.lane.rate + k.by));
      this.edit(k, setRate(k.lane, next), `rate ${k.short}`, `rate:${k.i}`);
    },
    rotate: (k) => this.edit(k, rotate(k.lane, k.layer, k.by), `rotate ${k.short}`, `rotate:${k.i}`),
    copy: (k) => {
      this.actions.pattern.copied = k.lane;
      this.store.showMessage(`Copied ${instruments[k.i].name}`, performance.now());
    },
    paste: (k) => {
      const copied = this.actions.pattern.copied;
      if (copied) this.edit(k, paste(k.lane, copied, k.layer, 'all'), `paste ${k.short}`);
    },
    double: (k) => {
      if (k.layer === 'main') this.edit(k, double(k.lane), `double ${k.short}`);
    },
    clearLane: (k) => this.edit(k, clearLayer(k.lane, k.layer), `clear ${k.short}`),
    mute: (k) => this.actions.globals.toggleMute(k.i),
    solo: (k) => this.actions.globals.toggleSolo(k.i, false),
    audition: (k) => this.actions.transport.audition(k.i),
    details: (k) => {
      if (!k.on) this.edit(k, setStep(k.lane, k.layer, k.step, true, this.actions.pattern.lastVelocity[k.i]), `paint ${k.label}`);
      this.hooks.stepDetails(k.i, k.step);
    },
    chance: (k) => this.detail(k, 'chance', (l) => (l.prob[k.step] = clampChance(l.prob[k.step] + k.by))),
    condition: (k) =>
      this.detail(k, 'condition', (l) => {
        const at = conditions.findIndex((c) => c.code === l.cond[k.step]);
        l.cond[k.step] = conditions[(Math.max(0, at) + k.by + conditions.length) % conditions.length].code;
      }),
    ratchet: (k) =>
      this.detail(k, 'ratchet', (l) => {
        const at = (ratchetCounts as readonly number[]).indexOf(ratchetHits(l.ratchet[k.step]));
        const hits = ratchetCounts[Math.min(ratchetCounts.length - 1, Math.max(0, at + k.by))];
        l.ratchet[k.step] = ratchetCode(hits, ratchetRamp(l.ratchet[k.step]));
      }),
    timing: (k) => this.detail(k, 'timing', (l) => (l.timing[k.step] = clampTiming(l.timing[k.step] + k.by))),
    lockHold: (k) => this.holdStep(k.i, k.step, 'key'),
    clearLocks: (k) => this.detail(k, 'locks', (l) => l.locks.fill(0xff, k.step * lockSlots, (k.step + 1) * lockSlots)),
  };

  /** A detail of the focused step changed by a key (the step comes on when it was off); nudges of one kind on one step are one undo entry. */
  private detail(k: CellKey, what: string, change: (l: ReturnType<typeof layerOf>) => void): void {
    let next = k.on ? k.lane : setStep(k.lane, k.layer, k.step, true, this.actions.pattern.lastVelocity[k.i]);
    next = cloneLane(next);
    change(layerOf(next, k.layer));
    this.edit(k, next, `${what} ${k.label}`, `${what}:${k.i}:${k.step}`);
  }

  private edit(k: CellKey, lane: Lane, label: string, key: string | null = null): void {
    this.actions.pattern.editLane(k.i, lane, label, key);
  }

  private nudgeVelocity(i: number, step: number, by: number): void {
    const lane = this.lane(i);
    const l = layerOf(lane, this.layer);
    if (!l.on[step]) return;
    const vel = l.vel[step] + by;
    this.actions.pattern.editLane(
      i,
      setVelocity(lane, this.layer, step, vel),
      `velocity ${stepRangeText(instruments[i].short, step, step)}`,
      `vel:${i}:${step}`,
    );
    this.actions.pattern.lastVelocity[i] = clampVelocity(vel);
  }
}
