// The queue of what the user's edits send: edits show in the store at once,
// and the calls they cause go out at the start of the next frame, one
// "seqLane" per lane (and a "seqDetails" when its step details changed), one
// "setParam" per parameter and one each of "seqBpm", "seqSwing" and
// "seqAccent", and one "songChain", however many edits the frame saw.

import type { SongEntry } from '../../api';
import { laneCount } from '../../model/catalogue';
import { detailArgs, laneArgs, type Lane } from '../../model/pattern';
import type { ActionContext } from './context';

/** The pattern globals that are sent as one value each. */
export type GlobalField = 'bpm' | 'swing' | 'accent';

export class SendQueue {
  private lanes = 0;
  private readonly params = new Map<string, number>();
  private readonly globals: Record<GlobalField, number | null> = { bpm: null, swing: null, accent: null };
  private chain: SongEntry[] | null = null;
  /** Called after lanes of the current slot went out (the bank looks whether the slot is still empty). */
  onLanesSent: () => void = () => {
    // Nothing to tell until the bank actions listen.
  };

  /** Runs after every flush: other rooms' queued calls (a sample's points). */
  afterFlush: () => void = () => {
    // Nothing else queues calls until a room says so.
  };

  constructor(private readonly ctx: ActionContext) {}

  /** Puts a lane into the store; it goes out with the next frame. */
  putLane(i: number, lane: Lane): void {
    this.ctx.store.setLane(i, lane);
    this.lanes |= 1 << i;
    this.ctx.changed();
  }

  /** Queues a parameter's value (the store has it already). */
  param(id: string, value: number): void {
    this.params.set(id, value);
  }

  /** Takes a parameter's queued value out of the queue, if there is one. */
  takeParam(id: string): number | undefined {
    const value = this.params.get(id);
    this.params.delete(id);
    return value;
  }

  /** Sends a new seed of the chance draws at once (the store has it already). */
  seed(seed: string): void {
    this.ctx.send(this.ctx.native.seqSeed(seed));
  }

  /** Queues a tempo, swing or accent amount (the store has it already). */
  global(field: GlobalField, value: number): void {
    this.globals[field] = value;
  }

  /** Queues the whole song chain (the store has it already). */
  songChain(chain: SongEntry[]): void {
    this.chain = chain;
  }

  /** Sends everything queued since the last frame. */
  flush(): void {
    const { store, native } = this.ctx;
    for (let i = 0; i < laneCount; ++i) {
      if ((this.lanes & (1 << i)) === 0) continue;
      this.ctx.send(native.seqLane(...laneArgs(i, store.lanes[i])));
      const details = detailArgs(i, store.lanes[i]);
      const sent = details.join(',');
      if (sent !== store.detailsSent[i]) {
        store.detailsSent[i] = sent;
        this.ctx.send(native.seqDetails(...details));
      }
    }
    const lanesSent = this.lanes !== 0;
    this.lanes = 0;
    if (lanesSent) this.onLanesSent();
    if (this.chain !== null) this.ctx.send(native.songChain(this.chain));
    this.chain = null;
    for (const [id, value] of this.params) this.ctx.send(native.setParam(id, value));
    this.params.clear();
    const { bpm, swing, accent } = this.globals;
    if (bpm !== null) this.ctx.send(native.seqBpm(bpm));
    if (swing !== null) this.ctx.send(native.seqSwing(swing));
    if (accent !== null) this.ctx.send(native.seqAccent(accent));
    this.globals.bpm = this.globals.swing = this.globals.accent = null;
    this.afterFlush();
  }
}
