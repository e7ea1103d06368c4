// The song: its chain of (slot, repeats) entries, edited as a whole chain
// with an undo entry of the chain before and after, and the song mode and
// loop switches (settings of the performance, like Play: not undone).

import type { SongEntry } from '../../api';
import { maxSongEntries } from '../../api';
import { chainsEqual, insertEntry, moveEntry, removeEntry, setEntrySlot, setRepeats, slotName } from '../../model/bank';
import type { ActionContext } from './context';
import type { SendQueue } from './sends';

export class SongEdits {
  constructor(
    private readonly ctx: ActionContext,
    private readonly sends: SendQueue,
  ) {}

  private get chain(): SongEntry[] {
    return this.ctx.store.song.chain;
  }

  /** Puts a new chain in place: shown at once, sent with the next frame, one undo entry (merged with the last of the same key). */
  edit(chain: SongEntry[], label: string, key: string | null = null): void {
    const before = this.chain;
    if (chainsEqual(before, chain)) return;
    this.ctx.store.setSong({ chain });
    this.sends.songChain(chain);
    this.ctx.record(label, [{ kind: 'song', before, after: chain }], key);
    this.ctx.changed();
  }

  /** Adds an entry playing the slot once, before position `at` (at the end by default); false when the song is full. */
  add(slot: number, at = this.chain.length): boolean {
    if (this.chain.length >= maxSongEntries) {
      this.ctx.store.showMessage(`Can't add more: a song holds ${maxSongEntries} entries`, this.ctx.now());
      this.ctx.changed();
      return false;
    }
    this.edit(insertEntry(this.chain, at, slot), `add ${slotName(slot)} to the song`);
    return true;
  }

  remove(at: number): void {
    const entry = this.chain[at];
    if (entry === undefined) return;
    this.edit(removeEntry(this.chain, at), `remove ${slotName(entry[0])} from the song`);
  }

  move(from: number, to: number): void {
    const entry = this.chain[from];
    if (entry === undefined) return;
    this.edit(moveEntry(this.chain, from, to), `move ${slotName(entry[0])} to entry ${Math.min(to, this.chain.length - 1) + 1}`);
  }

  /** A burst of repeat nudges of one entry is one undo entry. */
  setRepeats(at: number, repeats: number): void {
    if (this.chain[at] === undefined) return;
    this.edit(setRepeats(this.chain, at, repeats), `repeats of entry ${at + 1}`, `repeats:${at}`);
  }

  setSlot(at: number, slot: number): void {
    if (this.chain[at] === undefined) return;
    this.edit(setEntrySlot(this.chain, at, slot), `entry ${at + 1} plays ${slotName(slot)}`);
  }

  setOn(on: boolean): void {
    this.ctx.store.setSong({ on });
    this.ctx.send(this.ctx.native.songMode(on));
    this.ctx.changed();
  }

  setLoop(loop: boolean): void {
    this.ctx.store.setSong({ loop });
    this.ctx.send(this.ctx.native.songLoop(loop));
    this.ctx.changed();
  }
}
