// Reading Tavro's whole state: a new snapshot (the undo history ends there),
// and a state loaded through the program's own dialog.

import type { Snapshot } from '../../api';
import type { ActionContext } from './context';

/** How long the page looks for a state loaded through the program's dialog. */
const stateWatchMs = 120000;

/** What a loaded state changes (the sound, the pattern edited, the rest of the bank and the song), as text to compare. */
function loadedPart(snapshot: Snapshot): string {
  return JSON.stringify({ params: snapshot.params, seq: { ...snapshot.seq, playing: false }, bank: snapshot.bank, song: snapshot.song });
}

export class StateReads {
  constructor(
    private readonly ctx: ActionContext,
    private readonly settle: () => void,
  ) {}

  /** Reads a new snapshot; the undo history ends here. */
  async reload(restoreView = false): Promise<void> {
    const { store, native } = this.ctx;
    const snapshot = await native.getState();
    store.applySnapshot(snapshot, restoreView);
    this.ctx.history.clear();
    store.dirty.history = true;
    this.ctx.changed();
  }

  /**
   * Loads a saved state through the program's own dialog. The dialog says
   * nothing when it closes, so the page looks at the snapshot once a second
   * (for at most two minutes) and takes it when the pattern or the sound
   * changed.
   */
  async loadState(): Promise<void> {
    const { store, native } = this.ctx;
    this.settle();
    let before: string;
    try {
      before = loadedPart(await native.getState());
      await native.appAction('load');
    } catch {
      this.ctx.unreached();
      return;
    }
    const started = this.ctx.now();
    const look = async () => {
      let snapshot: Snapshot;
      try {
        snapshot = await native.getState();
      } catch {
        this.ctx.unreached();
        return;
      }
      if (loadedPart(snapshot) !== before) {
        store.applySnapshot(snapshot, false);
        this.ctx.history.clear();
        store.dirty.history = true;
        this.ctx.changed();
        return;
      }
      if (this.ctx.now() - started < stateWatchMs) setTimeout(() => void look(), 1000);
    };
    setTimeout(() => void look(), 1000);
  }
}
