// Recording sound locks the way hardware does: while a step is held (the
// pointer on it, or L held with the grid's focus on it), moving a knob of
// the lane's instrument locks that value on the step instead of moving the
// parameter. The knob shows the locked value while the step is held and its
// own value again afterwards; the locks of one hold are one undo entry, and
// Escape drops them.

import { instruments } from '../../model/catalogue';
import { lockSlots } from '../../model/limits';
import { cloneLane, type Lane, type Layer, layerOf, plainDetails } from '../../model/pattern';
import { toPosition, valueText } from '../../model/valueText';
import type { ActionContext } from './context';
import type { PatternEdits } from './pattern';
import type { SendQueue } from './sends';

/** What a hold did, for the one who holds the step (a pointer that must not erase the step it locked). */
export interface HoldToken {
  recorded: boolean;
}

interface Hold {
  lane: number;
  layer: Layer;
  step: number;
  source: 'pointer' | 'key';
  before: Lane;
  /** The knobs' own values (normalised), to show again at the release. */
  knobs: Map<string, number>;
  token: HoldToken;
  label: string;
}

export class LockRecording {
  /** Shows a short text while recording ("Lock: Tune 84 on step 5"); empty hides it. */
  onReadout: (text: string) => void = () => undefined;
  private held: Hold | null = null;

  constructor(
    private readonly ctx: ActionContext,
    private readonly sends: SendQueue,
    private readonly pattern: PatternEdits,
  ) {}

  /** The held step, or null. */
  get holding(): { lane: number; step: number; layer: Layer; source: 'pointer' | 'key' } | null {
    return this.held;
  }

  /** Holds a step (another hold ends first). */
  hold(lane: number, step: number, layer: Layer, source: 'pointer' | 'key'): HoldToken {
    this.release();
    const token: HoldToken = { recorded: false };
    this.held = { lane, layer, step, source, before: this.ctx.store.lanes[lane], knobs: new Map(), token, label: '' };
    return token;
  }

  /** Whether a move of this parameter would become a lock now. */
  applies(id: string): boolean {
    const h = this.held;
    if (h === null) return false;
    const index = this.ctx.store.lockable[h.lane].indexOf(id);
    return index >= 0 && index < lockSlots;
  }

  /** A knob's new value (normalised) while a step is held: true when it became a lock on that step. */
  take(id: string, value: number): boolean {
    const h = this.held;
    if (h === null || !this.applies(id)) return false;
    const store = this.ctx.store;
    const p = store.param(id);
    if (p === undefined) return false;
    if (!h.knobs.has(id)) {
      h.knobs.set(id, p.value);
      store.heldParams.add(id);
    }
    store.setParamValue(id, value);
    const position = toPosition(p.info, value);
    const next = cloneLane(store.lanes[h.lane]);
    const l = layerOf(next, h.layer);
    if (!l.on[h.step]) {
      // A lock on an empty step makes it a step, as on hardware.
      plainDetails(l, h.step);
      l.on[h.step] = 1;
      l.vel[h.step] = this.pattern.lastVelocity[h.lane];
    }
    l.locks[h.step * lockSlots + store.lockable[h.lane].indexOf(id)] = position;
    this.sends.putLane(h.lane, next);
    h.token.recorded = true;
    const name = instruments[h.lane].controls.find((c) => c.id === id)?.label ?? p.info.name;
    h.label = `lock ${name} on ${instruments[h.lane].short} ${h.step + 1}`;
    this.onReadout(`Lock: ${name} ${valueText(p.info, position)} on step ${h.step + 1}`);
    this.ctx.changed();
    return true;
  }

  /** Ends the hold: the knobs show their own values again, and what it locked is one undo entry. */
  release(): void {
    const h = this.held;
    if (h === null) return;
    this.held = null;
    this.showKnobs(h);
    if (h.token.recorded) {
      this.sends.flush();
      this.ctx.record(h.label, [{ kind: 'lane', index: h.lane, before: h.before, after: this.ctx.store.lanes[h.lane] }]);
    }
    this.onReadout('');
  }

  /** Escape while holding: the locks of this hold are dropped. True when there was a hold. */
  cancel(): boolean {
    const h = this.held;
    if (h === null) return false;
    this.held = null;
    this.showKnobs(h);
    if (h.token.recorded) {
      this.sends.putLane(h.lane, h.before);
      this.sends.flush();
    }
    this.onReadout('');
    return true;
  }

  private showKnobs(h: Hold): void {
    const store = this.ctx.store;
    for (const [id, value] of h.knobs) {
      store.setParamValue(id, value);
      store.heldParams.delete(id);
    }
    this.ctx.changed();
  }
}
