// The bank of patterns: choosing the slot that is edited and plays, and the
// slot operations (copy, paste, clear, duplicate, rename, copy one slot onto
// another), each an undo entry with the slot's whole contents before and
// after, as Tavro gives them ("bankGet").
//
// Bank work runs one task after another: each task reads what the one
// before it wrote, and a slot's contents are read after the lane edits
// still queued for the current slot have gone out. The lanes the page shows
// are always the current slot's: choosing a slot reads it first and then,
// in one go, sends what was queued for the slot before, the choice, and
// shows the new slot, so no edit reaches the wrong slot.

import type { BankSlot, SwitchMode } from '../../api';
import { isSlot, slotName } from '../../model/bank';
import type { Lane } from '../../model/pattern';
import { putLaneArrays } from '../../model/pattern';
import type { SlotContents } from '../../model/history';
import type { ActionContext } from './context';
import type { SendQueue } from './sends';

/** How long after the last lane edit the page asks whether the current slot still counts as empty. */
const usedLookDelayMs = 400;

/** What "bankPut" takes of a slot. */
function putForm(contents: SlotContents): Omit<BankSlot, 'slot' | 'used'> {
  const form: Partial<SlotContents> = { ...contents };
  delete form.used;
  return form as Omit<BankSlot, 'slot' | 'used'>;
}

function withoutNumber(slot: BankSlot): SlotContents {
  const contents: Partial<BankSlot> = { ...slot };
  delete contents.slot;
  return contents as SlotContents;
}

export class BankEdits {
  /** The slot the page copied last (for Paste); null before the first copy. */
  copied: number | null = null;
  private queue: Promise<unknown> = Promise.resolve();
  private usedTimer: ReturnType<typeof setTimeout> | undefined;
  /** Slots whose lanes went out since the strip last asked whether they hold something. */
  private readonly edited = new Set<number>();

  constructor(
    private readonly ctx: ActionContext,
    private readonly sends: SendQueue,
  ) {
    ctx.store.onCurrentMoved = (slot) => void this.follow(slot);
    sends.onLanesSent = () => this.lookAtCurrentSoon();
  }

  /** Runs bank work after the work queued before it; a call that did not reach Tavro tells the user. */
  run(task: () => Promise<void>): Promise<void> {
    const next = this.queue.then(task).catch(() => this.ctx.unreached());
    this.queue = next;
    return next;
  }

  /** The slot becomes the edited one and plays (at once while stopped, else as the switch mode says). */
  select(slot: number): Promise<void> {
    if (!isSlot(slot)) return Promise.resolve();
    const { store, native } = this.ctx;
    store.selecting++;
    return this.run(async () => {
      try {
        this.sends.flush();
        const contents = await native.bankGet(slot);
        if (contents === null) return;
        // What was queued for the slot shown, the choice and the new slot's lanes, in this order.
        this.sends.flush();
        const chosen = native.bankSelect(slot);
        this.ctx.history.seal();
        store.showSlot(contents);
        this.ctx.changed();
        await chosen;
      } finally {
        store.choiceAnswered();
        store.selecting--;
      }
    });
  }

  /** Tavro edits another slot than the page shows (a MIDI program change chose it): show that one. */
  follow(slot: number): Promise<void> {
    const { store, native } = this.ctx;
    if (store.selecting > 0 || !isSlot(slot)) return Promise.resolve();
    store.selecting++;
    return this.run(async () => {
      try {
        this.sends.flush();
        const contents = await native.bankGet(slot);
        if (contents === null) return;
        this.ctx.history.seal();
        store.showSlot(contents);
        this.ctx.changed();
      } finally {
        store.choiceAnswered();
        store.selecting--;
      }
    });
  }

  setMode(mode: SwitchMode): void {
    this.ctx.store.setBank({ mode });
    this.ctx.send(this.ctx.native.bankMode(mode));
    this.ctx.changed();
  }

  copy(slot: number): void {
    if (!isSlot(slot)) return;
    this.copied = slot;
    void this.run(async () => {
      this.sends.flush();
      await this.ctx.native.bankCopy(slot);
      this.ctx.store.showMessage(`Copied ${slotName(slot)}`, this.ctx.now());
      this.ctx.changed();
    });
  }

  paste(slot: number): Promise<void> {
    const from = this.copied;
    if (from === null) {
      this.ctx.store.showMessage('Nothing copied yet: copy a pattern first', this.ctx.now());
      this.ctx.changed();
      return Promise.resolve();
    }
    return this.change(slot, `paste ${slotName(from)} into ${slotName(slot)}`, () => this.ctx.native.bankPaste(slot));
  }

  clear(slot: number): Promise<void> {
    return this.change(slot, `clear ${slotName(slot)}`, async () => {
      await this.ctx.native.bankClear(slot);
      return true;
    });
  }

  rename(slot: number, name: string): Promise<void> {
    return this.change(slot, `rename ${slotName(slot)}`, async () => {
      await this.ctx.native.bankRename(slot, name);
      return true;
    });
  }

  /** Asks for a name, then renames the slot. */
  async renameAsked(slot: number): Promise<void> {
    if (!isSlot(slot)) return;
    const name = await this.ctx.asker.prompt(`Rename ${slotName(slot)}`, 'Name', this.ctx.store.bank.names[slot]);
    if (name !== null) await this.rename(slot, name);
  }

  /** Writes one slot's pattern and name over another's (a drag from slot to slot, Ctrl+click). */
  copyTo(from: number, to: number): Promise<void> {
    if (!isSlot(from) || from === to) return Promise.resolve();
    return this.change(to, `copy ${slotName(from)} to ${slotName(to)}`, async () => {
      const source = await this.ctx.native.bankGet(from);
      return source !== null && (await this.ctx.native.bankPut(to, putForm(withoutNumber(source))));
    });
  }

  /** Copies the slot into the next empty one after it. */
  duplicate(slot: number): Promise<void> {
    if (!isSlot(slot)) return Promise.resolve();
    const { store, native } = this.ctx;
    return this.run(async () => {
      this.sends.flush();
      // The empty slot Tavro will take, read before it does: the undo entry's before.
      let before: BankSlot | null = null;
      for (let step = 1; step < store.bank.used.length && before === null; ++step) {
        const candidate = (slot + step) % store.bank.used.length;
        if (store.bank.used[candidate] && candidate !== store.bank.current) continue;
        const read = await native.bankGet(candidate);
        if (read !== null && !read.used) before = read;
        else if (read !== null) store.slotRead(read);
      }
      if (before === null) {
        store.showMessage(`No empty slot left to duplicate ${slotName(slot)} into`, this.ctx.now());
        this.ctx.changed();
        return;
      }
      const target = await native.bankDuplicate(slot);
      if (!isSlot(target)) return;
      const after = await native.bankGet(target);
      if (after === null) return;
      this.took(after);
      if (target === before.slot)
        this.ctx.record(`duplicate ${slotName(slot)} to ${slotName(target)}`, [
          { kind: 'slot', slot: target, before: withoutNumber(before), after: withoutNumber(after) },
        ]);
      store.showMessage(`Duplicated ${slotName(slot)} to ${slotName(target)}`, this.ctx.now());
      this.ctx.changed();
    });
  }

  /** Undo and redo: writes a slot's stored contents back. */
  putContents(slot: number, contents: SlotContents): Promise<void> {
    return this.run(async () => {
      this.sends.flush();
      if (!(await this.ctx.native.bankPut(slot, putForm(contents)))) return;
      this.took({ ...contents, slot });
      this.ctx.changed();
    });
  }

  /** Undo and redo of lane edits made while another slot was edited: the lanes go into that slot. */
  putLanes(slot: number, lanes: [number, Lane][]): Promise<void> {
    return this.run(async () => {
      const { native } = this.ctx;
      this.sends.flush();
      const contents = await native.bankGet(slot);
      if (contents === null) return;
      for (const [i, lane] of lanes) putLaneArrays(contents, i, lane);
      if (!(await native.bankPut(slot, putForm(withoutNumber(contents))))) return;
      const after = await native.bankGet(slot);
      if (after !== null) this.took(after);
      this.ctx.changed();
    });
  }

  /**
   * A slot operation with its undo entry: the slot's contents before, the
   * work (false: nothing was done), the contents after.
   */
  private change(slot: number, label: string, work: () => Promise<boolean>): Promise<void> {
    if (!isSlot(slot)) return Promise.resolve();
    const { native } = this.ctx;
    return this.run(async () => {
      this.sends.flush();
      const before = await native.bankGet(slot);
      if (before === null || !(await work())) return;
      const after = await native.bankGet(slot);
      if (after === null) return;
      this.took(after);
      this.ctx.record(label, [{ kind: 'slot', slot, before: withoutNumber(before), after: withoutNumber(after) }]);
      this.ctx.changed();
    });
  }

  /** A slot as Tavro now holds it: the current slot's lanes are shown, any slot's name and use go to the strip. */
  private took(contents: BankSlot): void {
    const store = this.ctx.store;
    if (contents.slot === store.bank.current) store.showSlot(contents);
    else store.slotRead(contents);
  }

  /** After lane edits: whether the slot edited now holds something (or is empty again) shows in the strip. */
  private lookAtCurrentSoon(): void {
    this.edited.add(this.ctx.store.bank.current);
    clearTimeout(this.usedTimer);
    this.usedTimer = setTimeout(() => {
      const slots = [...this.edited];
      this.edited.clear();
      void this.run(async () => {
        const store = this.ctx.store;
        for (const slot of slots) {
          const read = await this.ctx.native.bankGet(slot);
          if (read === null || read.used === store.bank.used[slot]) continue;
          store.slotRead(read);
          this.ctx.changed();
        }
      });
    }, usedLookDelayMs);
  }
}
