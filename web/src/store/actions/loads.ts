// Kit, preset and sound loads as one undo entry each: Tavro's undo point (the
// sound and the whole sequencer as a preset's text) and the current kit are
// taken before and after the load, and undo or redo puts the one or the
// other back through Tavro, which then gives a fresh snapshot. Nothing of
// the sound is inferred on the page.

import type { LoadPoint } from '../../model/history';
import type { ActionContext } from './context';
import type { StateReads } from './state';

export class Loads {
  constructor(
    private readonly ctx: ActionContext,
    private readonly state: StateReads,
  ) {}

  private async point(): Promise<LoadPoint> {
    const preset = await this.ctx.native.undoPoint();
    const kit = this.ctx.store.kit;
    return { preset, kitSource: kit.src, kitName: kit.name };
  }

  /** Runs a load and records it as one entry; a load that changed nothing (a cancelled dialog) records nothing. */
  async recorded(label: string, load: () => Promise<void>): Promise<void> {
    let before: LoadPoint;
    try {
      before = await this.point();
    } catch {
      this.ctx.unreached();
      return;
    }
    await load();
    let after: LoadPoint;
    try {
      after = await this.point();
    } catch {
      this.ctx.unreached();
      return;
    }
    this.ctx.record(label, [{ kind: 'load', before, after }]);
  }

  /** Puts a load's before or after back (undo or redo); the page then shows Tavro's new snapshot. */
  async restore(point: LoadPoint): Promise<void> {
    const store = this.ctx.store;
    try {
      const list = await this.ctx.native.restoreUndoPoint(point.preset, point.kitSource, point.kitName);
      store.setKit(list);
      if (list.reload === true) await this.state.reload(false, false);
      else store.showMessage(list.msg, this.ctx.now());
    } catch {
      this.ctx.unreached();
    }
    this.ctx.changed();
  }
}
