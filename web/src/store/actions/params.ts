// The user's changes of parameters: a drag, a wheel or key burst, or a single
// complete change, each bracketed by "gesture" calls so that a host records
// it as one automation move, and each one undo entry. While a step is held,
// a change of its instrument's parameters becomes a sound lock on the step
// instead (locks.ts), and the parameter does not move.

import type { ActionContext } from './context';
import type { LockRecording } from './locks';
import type { SendQueue } from './sends';

/** A wheel or key burst ends this long after its last step. */
const gestureIdleMs = 400;

export class ParamGestures {
  private readonly before = new Map<string, number>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();

  constructor(
    private readonly ctx: ActionContext,
    private readonly sends: SendQueue,
    private readonly locks: LockRecording,
  ) {}

  /** Begins a change of a parameter by the user (a drag, a wheel or key burst). */
  begin(id: string): void {
    if (this.locks.applies(id)) return;
    const { store, native } = this.ctx;
    const p = store.param(id);
    if (p === undefined) return;
    if (!this.before.has(id)) {
      this.before.set(id, p.value);
      store.heldParams.add(id);
      this.ctx.send(native.gesture(id, true));
    }
  }

  /** A new value during a change (sent once per frame). */
  move(id: string, value: number): void {
    if (!this.before.has(id) && this.locks.take(id, value)) return;
    if (!this.before.has(id)) this.begin(id);
    if (this.ctx.store.setParamValue(id, value)) {
      this.sends.param(id, value);
      this.ctx.changed();
    }
  }

  /** Ends a change: the last value goes out, the gesture ends, one undo entry is recorded. */
  end(id: string): void {
    const { store, native } = this.ctx;
    const before = this.before.get(id);
    if (before === undefined) return;
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(id);
    this.before.delete(id);
    const value = this.sends.takeParam(id);
    if (value !== undefined) this.ctx.send(native.setParam(id, value));
    this.ctx.send(native.gesture(id, false));
    const p = store.param(id);
    if (p !== undefined) store.releaseParam(id, p.value, this.ctx.now());
    else store.heldParams.delete(id);
    if (p !== undefined) {
      this.ctx.record(`${p.info.name} ${p.position}`, [{ kind: 'param', id, before, after: p.value }]);
    }
  }

  /** A change that ends by itself 400 ms after its last step (wheel notches, key presses). */
  nudge(id: string, value: number): void {
    this.move(id, value);
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.set(
      id,
      setTimeout(() => this.end(id), gestureIdleMs),
    );
  }

  /** A single complete change (reset to default, typed value, a list choice). */
  setOnce(id: string, value: number): void {
    this.move(id, value);
    this.end(id);
  }

  /** Ends the wheel and key bursts still waiting for their idle end. */
  endWaiting(): void {
    for (const id of [...this.timers.keys()]) this.end(id);
  }
}
