// Undo and redo. Every entry holds explicit before and after states of what
// it changed (a lane, the pattern globals, a parameter's value, a whole bank
// slot, or the song chain), so undo and redo replay stored states and never
// infer anything from the current one. Each entry also names the bank slot
// that was being edited when it was recorded: its lanes are that slot's,
// whichever slot is edited when it is undone. Entries with the same grouping
// key that follow each other within the grouping window merge into one (a
// burst of key nudges); a stroke or a knob gesture records one entry at its
// end.

import type { BankSlot, SongEntry } from '../api';
import { chainsEqual, copyChain } from './bank';
import { cloneLane, type Lane, lanesEqual } from './pattern';

export interface Globals {
  bpm: number;
  swing: number;
  accent: number;
  /** Solo mask, bit i = instrument i. */
  solos: number;
  /** Mute mask, bit i = instrument i. */
  mutes: number;
  /** The chance draws' seed, 16 hexadecimal digits (absent: not known yet). */
  seed?: string;
}

/** A bank slot as "bankGet" gives it, without its number: Tavro's own layout, kept as it came. */
export type SlotContents = Omit<BankSlot, 'slot'>;

export type Change =
  | { kind: 'lane'; index: number; before: Lane; after: Lane }
  | { kind: 'globals'; before: Globals; after: Globals }
  | { kind: 'param'; id: string; before: number; after: number }
  | { kind: 'slot'; slot: number; before: SlotContents; after: SlotContents }
  | { kind: 'song'; before: SongEntry[]; after: SongEntry[] };

export interface Entry {
  label: string;
  changes: Change[];
  key: string | null;
  time: number;
  /** The bank slot edited when the entry was recorded; its lane changes are that slot's. */
  slot: number;
}

export const historyLimit = 256;
export const groupingWindowMs = 600;

function sameGlobals(a: Globals, b: Globals): boolean {
  return a.bpm === b.bpm && a.swing === b.swing && a.accent === b.accent && a.solos === b.solos && a.mutes === b.mutes && a.seed === b.seed;
}

function changeIsEmpty(change: Change): boolean {
  switch (change.kind) {
    case 'lane':
      return lanesEqual(change.before, change.after);
    case 'globals':
      return sameGlobals(change.before, change.after);
    case 'param':
      return change.before === change.after;
    case 'slot':
      return JSON.stringify(change.before) === JSON.stringify(change.after);
    case 'song':
      return chainsEqual(change.before, change.after);
  }
}

function sameTarget(a: Change, b: Change): boolean {
  if (a.kind !== b.kind) return false;
  if (a.kind === 'lane' && b.kind === 'lane') return a.index === b.index;
  if (a.kind === 'param' && b.kind === 'param') return a.id === b.id;
  if (a.kind === 'slot' && b.kind === 'slot') return a.slot === b.slot;
  return true;
}

function copyChange(change: Change): Change {
  switch (change.kind) {
    case 'lane':
      return { kind: 'lane', index: change.index, before: cloneLane(change.before), after: cloneLane(change.after) };
    case 'globals':
      return { kind: 'globals', before: { ...change.before }, after: { ...change.after } };
    case 'param':
      return { ...change };
    case 'slot':
      return { kind: 'slot', slot: change.slot, before: copyContents(change.before), after: copyContents(change.after) };
    case 'song':
      return { kind: 'song', before: copyChain(change.before), after: copyChain(change.after) };
  }
}

function copyContents(contents: SlotContents): SlotContents {
  return JSON.parse(JSON.stringify(contents)) as SlotContents;
}

/** What undoing or redoing an entry must put back: the entry's changes in the order to apply them. */
export interface Replay {
  label: string;
  changes: Change[];
  /** true: apply each change's `before`; false: its `after`. */
  useBefore: boolean;
  /** The bank slot the entry's lane changes belong to. */
  slot: number;
}

export class History {
  private done: Entry[] = [];
  private undone: Entry[] = [];

  constructor(private readonly limit = historyLimit) {}

  /**
   * Records an edit. Changes whose before and after are equal are dropped;
   * an edit with nothing left records nothing. When `key` equals the key of
   * the newest entry and `now` is within the grouping window of it, the edit
   * merges into that entry (each target keeps its first before state),
   * provided both were recorded on the same bank slot. Returns whether
   * anything was recorded.
   */
  record(label: string, changes: Change[], now: number, key: string | null = null, slot = 0): boolean {
    const kept = changes.filter((c) => !changeIsEmpty(c)).map(copyChange);
    if (kept.length === 0) return false;
    this.undone.length = 0;

    const last = this.done[this.done.length - 1];
    if (key !== null && last !== undefined && last.key === key && last.slot === slot && now - last.time <= groupingWindowMs) {
      for (const change of kept) {
        const existing = last.changes.find((c) => sameTarget(c, change));
        if (existing === undefined) last.changes.push(change);
        else existing.after = change.after;
      }
      last.changes = last.changes.filter((c) => !changeIsEmpty(c));
      last.time = now;
      last.label = label;
      if (last.changes.length === 0) this.done.pop();
      return true;
    }

    this.done.push({ label, changes: kept, key, time: now, slot });
    if (this.done.length > this.limit) this.done.splice(0, this.done.length - this.limit);
    return true;
  }

  /** Takes the newest entry off the undo stack; its before states are to be applied (last change first). */
  undo(): Replay | null {
    const entry = this.done.pop();
    if (entry === undefined) return null;
    this.undone.push(entry);
    return { label: entry.label, changes: [...entry.changes].reverse().map(copyChange), useBefore: true, slot: entry.slot };
  }

  redo(): Replay | null {
    const entry = this.undone.pop();
    if (entry === undefined) return null;
    entry.key = null; // a redone entry never merges with a later edit
    this.done.push(entry);
    return { label: entry.label, changes: entry.changes.map(copyChange), useBefore: false, slot: entry.slot };
  }

  /** Ends any grouping with the newest entry, so the next edit starts an entry of its own. */
  seal(): void {
    const last = this.done[this.done.length - 1];
    if (last !== undefined) last.key = null;
  }

  /** A barrier: loading a kit, a preset or a state, a reset or a reload forgets everything. */
  clear(): void {
    this.done.length = 0;
    this.undone.length = 0;
  }

  get undoLabel(): string | null {
    return this.done[this.done.length - 1]?.label ?? null;
  }

  get redoLabel(): string | null {
    return this.undone[this.undone.length - 1]?.label ?? null;
  }

  get size(): number {
    return this.done.length;
  }
}
