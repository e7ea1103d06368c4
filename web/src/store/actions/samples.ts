// The instruments' samples: loading a file (through the dialog, by a drop
// on the page), going back to Tavro's sound, and moving the start and end
// points, each answered with the new sample list.

import type { SampleCommand, SampleList } from '../../api';
import type { Points } from '../../model/samples';
import type { ActionContext } from './context';

export class Samples {
  /** Points moved since the last frame, by lane: they go to Tavro with the next one. */
  private readonly pendingPoints = new Map<number, Points>();
  /** Lanes whose points the user is dragging: answers do not move them back meanwhile. */
  private readonly held = new Set<number>();
  /** The drop target Tavro was last told of; -2 before the first. */
  private target = -2;

  constructor(
    private readonly ctx: ActionContext,
    private readonly settle: () => void,
  ) {}

  /** Takes a sample list from Tavro: the store shows it and the status line its message. */
  answer(list: SampleList): void {
    const store = this.ctx.store;
    store.setSamples(list);
    store.showMessage(list.msg, this.ctx.now());
    this.ctx.changed();
  }

  private async command(...args: SampleCommand): Promise<void> {
    this.settle();
    try {
      this.answer(await this.ctx.native.sample(...args));
    } catch {
      this.ctx.unreached();
    }
  }

  /** The "Load sample…" dialog for an instrument. */
  load(lane: number): Promise<void> {
    return this.command('load', lane);
  }

  /** Back to the instrument's own sound. */
  clear(lane: number): Promise<void> {
    return this.command('clear', lane);
  }

  /** Names the instrument a file dropped on the page goes to (-1: none); Tavro hears of changes only. */
  dropTarget(lane: number): void {
    if (lane === this.target) return;
    this.target = lane;
    this.ctx.send(this.ctx.native.sample('target', lane));
  }

  /** The lane a dropped file went to, or -1. */
  get lastDropTarget(): number {
    return this.target;
  }

  /** Moves the points in the page at once; Tavro hears the last of a frame's moves with the next frame. */
  movePoints(lane: number, points: Points): void {
    this.ctx.store.setSamplePoints(lane, points);
    this.pendingPoints.set(lane, points);
    this.ctx.changed();
  }

  /** A drag of a lane's points begins (true) or ends (false). */
  hold(lane: number, held: boolean): void {
    if (held) this.held.add(lane);
    else this.held.delete(lane);
  }

  /** Sends the points moved since the last frame. */
  flush(): void {
    for (const [lane, points] of this.pendingPoints) {
      this.ctx.native
        .sample('points', lane, points.start, points.end)
        .then((list) => {
          // While the user drags, the page's own points are the newest.
          if (this.held.has(lane)) {
            this.ctx.store.setSamples({ ...list, samples: this.ctx.store.samples.samples });
          } else this.ctx.store.setSamples(list);
          this.ctx.changed();
        })
        .catch(() => this.ctx.unreached());
    }
    this.pendingPoints.clear();
  }
}
