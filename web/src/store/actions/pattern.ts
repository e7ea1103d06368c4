// Edits of the pattern's lanes: single edits with their own undo entry
// (merged with the last one of the same key), strokes that become one entry
// when the pointer comes up, and an imported MIDI pattern.

import type { ImportedPattern } from '../../api';
import { laneCount } from '../../model/catalogue';
import type { Change } from '../../model/history';
import { tempoRange } from '../../model/limits';
import { type Lane, lanesFromImport } from '../../model/pattern';
import type { ActionContext } from './context';
import type { SendQueue } from './sends';

export class PatternEdits {
  /** The lane Copy took, for Paste. */
  copied: Lane | null = null;
  /** Velocity the next drawn step gets, per lane. */
  readonly lastVelocity = new Uint8Array(laneCount).fill(110);
  private strokeBefore: (Lane | null)[] | null = null;

  constructor(
    private readonly ctx: ActionContext,
    private readonly sends: SendQueue,
  ) {}

  /** One edit of one or more lanes with its own undo entry (merged with the last one of the same key). */
  editLanes(edits: [number, Lane][], label: string, key: string | null = null): void {
    if (this.strokeBefore !== null) {
      for (const [i, lane] of edits) this.strokeEdit(i, lane);
      return;
    }
    const lanes = this.ctx.store.lanes;
    const changes: Change[] = edits.map(([i, lane]) => ({
      kind: 'lane',
      index: i,
      before: lanes[i],
      after: lane,
    }));
    for (const [i, lane] of edits) this.sends.putLane(i, lane);
    this.ctx.record(label, changes, key);
  }

  editLane(i: number, lane: Lane, label: string, key: string | null = null): void {
    this.editLanes([[i, lane]], label, key);
  }

  /** Starts a stroke: the lane edits until `endStroke` become one undo entry. */
  beginStroke(): void {
    this.strokeBefore = new Array<Lane | null>(laneCount).fill(null);
  }

  strokeEdit(i: number, lane: Lane): void {
    if (this.strokeBefore !== null && this.strokeBefore[i] === null) this.strokeBefore[i] = this.ctx.store.lanes[i];
    this.sends.putLane(i, lane);
  }

  get inStroke(): boolean {
    return this.strokeBefore !== null;
  }

  /** Ends the stroke: the final lanes go out at once, and one undo entry is recorded. */
  endStroke(label: string): void {
    const before = this.strokeBefore;
    this.strokeBefore = null;
    if (before === null) return;
    const changes: Change[] = [];
    before.forEach((lane, i) => {
      if (lane !== null) changes.push({ kind: 'lane', index: i, before: lane, after: this.ctx.store.lanes[i] });
    });
    this.sends.flush();
    this.ctx.record(label, changes);
  }

  /** Abandons a stroke and puts the lanes back as they were (Escape during a drag). */
  cancelStroke(): void {
    const before = this.strokeBefore;
    this.strokeBefore = null;
    if (before === null) return;
    before.forEach((lane, i) => {
      if (lane !== null) this.sends.putLane(i, lane);
    });
    this.sends.flush();
  }

  /** An imported MIDI pattern: eleven lanes and the tempo, as one undo entry. */
  applyImport(seq: ImportedPattern): void {
    const store = this.ctx.store;
    const lanes = lanesFromImport(seq, store.lanes);
    const changes: Change[] = lanes.map((lane, i) => ({ kind: 'lane', index: i, before: store.lanes[i], after: lane }));
    const before = { ...store.globals };
    lanes.forEach((lane, i) => this.sends.putLane(i, lane));
    if (typeof seq.bpm === 'number' && Number.isFinite(seq.bpm)) {
      const bpm = Math.min(tempoRange.max, Math.max(tempoRange.min, seq.bpm));
      store.setGlobals({ ...store.globals, bpm });
      this.sends.global('bpm', bpm);
      changes.push({ kind: 'globals', before, after: { ...store.globals } });
    }
    this.sends.flush();
    this.ctx.record('MIDI import', changes);
  }
}
