// Undo and redo: the history's stored states go back into the store and out
// to Tavro (a parameter inside a gesture of its own, so a host records it).
// Lanes go back into the bank slot they were edited in: through the pattern
// functions when it is still the slot edited, else into that slot as a
// whole, leaving the slot edited and playing as it is.

import { slotName } from '../../model/bank';
import type { Replay } from '../../model/history';
import type { Lane } from '../../model/pattern';
import type { BankEdits } from './bank';
import type { ActionContext } from './context';
import type { GlobalEdits } from './globals';
import type { SendQueue } from './sends';

export class UndoRedo {
  constructor(
    private readonly ctx: ActionContext,
    private readonly sends: SendQueue,
    private readonly globals: GlobalEdits,
    private readonly bank: BankEdits,
  ) {}

  private replay({ changes, useBefore, slot }: Replay): void {
    const { store, native } = this.ctx;
    const elsewhere: [number, Lane][] = [];
    for (const change of changes) {
      if (change.kind === 'lane') {
        const lane = useBefore ? change.before : change.after;
        if (slot === store.bank.current) this.sends.putLane(change.index, lane);
        else elsewhere.push([change.index, lane]);
      } else if (change.kind === 'slot') {
        void this.bank.putContents(change.slot, useBefore ? change.before : change.after);
      } else if (change.kind === 'song') {
        const chain = useBefore ? change.before : change.after;
        store.setSong({ chain });
        this.sends.songChain(chain);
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
    if (elsewhere.length > 0) void this.bank.putLanes(slot, elsewhere);
    store.dirty.history = true;
    this.ctx.changed();
  }

  /** The entry's words, naming its slot when that is not the one edited now. */
  private said(r: Replay): string {
    const lanes = r.changes.some((c) => c.kind === 'lane');
    return lanes && r.slot !== this.ctx.store.bank.current ? `${r.label} (${slotName(r.slot)})` : r.label;
  }

  undo(): void {
    const r = this.ctx.history.undo();
    if (r === null) return;
    this.replay(r);
    this.ctx.store.showMessage(`Undone: ${this.said(r)}`, this.ctx.now());
  }

  redo(): void {
    const r = this.ctx.history.redo();
    if (r === null) return;
    this.replay(r);
    this.ctx.store.showMessage(`Redone: ${this.said(r)}`, this.ctx.now());
  }
}
