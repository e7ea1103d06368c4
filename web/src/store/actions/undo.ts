// Undo and redo: the history's stored states go back into the store and out
// to Tavro (a parameter inside a gesture of its own, so a host records it; a
// load's point through Tavro, loads.ts).

import type { Change } from '../../model/history';
import type { ActionContext } from './context';
import type { GlobalEdits } from './globals';
import type { Loads } from './loads';
import type { SendQueue } from './sends';

export class UndoRedo {
  constructor(
    private readonly ctx: ActionContext,
    private readonly sends: SendQueue,
    private readonly globals: GlobalEdits,
    private readonly loads: Loads,
  ) {}

  private replay(changes: Change[], useBefore: boolean): void {
    const { store, native } = this.ctx;
    for (const change of changes) {
      if (change.kind === 'load') {
        // Whatever waits to be sent belongs to before the load's point.
        this.sends.flush();
        void this.loads.restore(useBefore ? change.before : change.after);
      } else if (change.kind === 'lane') {
        this.sends.putLane(change.index, useBefore ? change.before : change.after);
      } else if (change.kind === 'param') {
        const value = useBefore ? change.before : change.after;
        store.setParamValue(change.id, value);
        this.ctx.send(native.gesture(change.id, true));
        this.ctx.send(native.setParam(change.id, value));
        this.ctx.send(native.gesture(change.id, false));
      } else {
        const g = useBefore ? change.before : change.after;
        const now = store.globals;
        if (g.bpm !== now.bpm) this.sends.global('bpm', g.bpm);
        if (g.swing !== now.swing) this.sends.global('swing', g.swing);
        if (g.accent !== now.accent) this.sends.global('accent', g.accent);
        if (g.mutes !== now.mutes) this.globals.applyMutes(g.mutes);
        if (g.solos !== now.solos) this.globals.applySolos(g.solos);
        if (g.seed !== undefined && g.seed !== now.seed) this.sends.seed(g.seed);
        store.setGlobals({ ...g });
      }
    }
    this.sends.flush();
    store.dirty.history = true;
    this.ctx.changed();
  }

  undo(): void {
    const r = this.ctx.history.undo();
    if (r === null) return;
    this.replay(r.changes, true);
    this.ctx.store.showMessage(`Undone: ${r.label}`, this.ctx.now());
  }

  redo(): void {
    const r = this.ctx.history.redo();
    if (r === null) return;
    this.replay(r.changes, false);
    this.ctx.store.showMessage(`Redone: ${r.label}`, this.ctx.now());
  }
}
