// The bank of sixteen patterns and the song chain as the page holds them:
// slot names (A1..A8, B1..B8), the snapshot's bank and song read leniently,
// the chain edits (each gives a new chain, so undo can keep exact before
// and after states) and the texts the strip and the chain editor show.

import { bankSize, maxRepeats, maxSongEntries, type BankState, type SongEntry, type SongState, switchModes, type SwitchMode } from '../api';

/** Slots per row of the strip (A1..A8, B1..B8). */
export const slotsPerBank = 8;

/** "A1" .. "A8", "B1" .. "B8". */
export function slotName(slot: number): string {
  return `${slot < slotsPerBank ? 'A' : 'B'}${(slot % slotsPerBank) + 1}`;
}

/** "A3 Verse", or "A3" for an unnamed slot. */
export function slotTitle(slot: number, name: string): string {
  return name === '' ? slotName(slot) : `${slotName(slot)} ${name}`;
}

export function isSlot(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= 0 && (value as number) < bankSize;
}

export function isRepeats(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= 1 && (value as number) <= maxRepeats;
}

export function emptyBank(): BankState {
  return { current: 0, mode: 'bar', names: Array<string>(bankSize).fill(''), used: Array<boolean>(bankSize).fill(false) };
}

export function emptySong(): SongState {
  return { on: false, loop: true, chain: [] };
}

export function isSwitchMode(value: unknown): value is SwitchMode {
  return (switchModes as readonly unknown[]).includes(value);
}

/** The snapshot's "bank", read leniently: anything unreadable keeps its default. */
export function bankFrom(raw: unknown): BankState {
  const bank = emptyBank();
  if (typeof raw !== 'object' || raw === null) return bank;
  const b = raw as Record<string, unknown>;
  if (isSlot(b.current)) bank.current = b.current;
  if (isSwitchMode(b.mode)) bank.mode = b.mode;
  for (let slot = 0; slot < bankSize; ++slot) {
    const name: unknown = Array.isArray(b.names) ? b.names[slot] : undefined;
    if (typeof name === 'string') bank.names[slot] = name;
    bank.used[slot] = Array.isArray(b.used) && b.used[slot] === true;
  }
  return bank;
}

/** A chain as Tavro keeps it: at most 64 entries, each a slot and 1..99 repeats; anything else is dropped. */
export function chainFrom(raw: unknown): SongEntry[] {
  if (!Array.isArray(raw)) return [];
  const chain: SongEntry[] = [];
  for (const entry of raw) {
    if (chain.length === maxSongEntries) break;
    if (Array.isArray(entry) && entry.length === 2 && isSlot(entry[0]) && isRepeats(entry[1])) chain.push([entry[0], entry[1]]);
  }
  return chain;
}

/** The snapshot's "song", read leniently. */
export function songFrom(raw: unknown): SongState {
  const song = emptySong();
  if (typeof raw !== 'object' || raw === null) return song;
  const s = raw as Record<string, unknown>;
  song.on = s.on === true;
  song.loop = s.loop !== false;
  song.chain = chainFrom(s.chain);
  return song;
}

export function chainsEqual(a: readonly SongEntry[], b: readonly SongEntry[]): boolean {
  return a.length === b.length && a.every((entry, i) => entry[0] === b[i][0] && entry[1] === b[i][1]);
}

export function copyChain(chain: readonly SongEntry[]): SongEntry[] {
  return chain.map(([slot, repeats]) => [slot, repeats]);
}

// ---------------------------------------------------------------- chain edits

/** The chain with an entry inserted before position `at` (at the end when `at` is past it); unchanged when full. */
export function insertEntry(chain: readonly SongEntry[], at: number, slot: number, repeats = 1): SongEntry[] {
  const out = copyChain(chain);
  if (out.length >= maxSongEntries || !isSlot(slot)) return out;
  const index = Math.max(0, Math.min(Math.trunc(at), out.length));
  out.splice(index, 0, [slot, clampRepeats(repeats)]);
  return out;
}

export function removeEntry(chain: readonly SongEntry[], at: number): SongEntry[] {
  const out = copyChain(chain);
  if (at >= 0 && at < out.length) out.splice(at, 1);
  return out;
}

/** The chain with the entry at `from` moved to position `to` (the others close up around it). */
export function moveEntry(chain: readonly SongEntry[], from: number, to: number): SongEntry[] {
  const out = copyChain(chain);
  if (from < 0 || from >= out.length) return out;
  const target = Math.max(0, Math.min(Math.trunc(to), out.length - 1));
  const [entry] = out.splice(from, 1);
  out.splice(target, 0, entry);
  return out;
}

export function clampRepeats(repeats: number): number {
  return Math.max(1, Math.min(maxRepeats, Math.round(repeats) || 1));
}

export function setRepeats(chain: readonly SongEntry[], at: number, repeats: number): SongEntry[] {
  const out = copyChain(chain);
  if (at >= 0 && at < out.length) out[at][1] = clampRepeats(repeats);
  return out;
}

export function setEntrySlot(chain: readonly SongEntry[], at: number, slot: number): SongEntry[] {
  const out = copyChain(chain);
  if (at >= 0 && at < out.length && isSlot(slot)) out[at][0] = slot;
  return out;
}

// ---------------------------------------------------------------- texts

export const switchModeTexts: Record<SwitchMode, { short: string; long: string }> = {
  bar: { short: 'bar', long: 'At the next bar' },
  end: { short: 'end', long: 'At the end of the pattern' },
  now: { short: 'once', long: 'At once' },
};

/** Where the song is, for the header while song mode plays: "Song 3/7"; "" while no entry plays. */
export function songPositionText(entry: number, count: number): string {
  return entry >= 0 && entry < count ? `Song ${entry + 1}/${count}` : '';
}

/** A playing entry's repeat ("2 of 4"), counted from 1. */
export function repeatText(repeat: number, repeats: number): string {
  return `${Math.min(repeat + 1, repeats)} of ${repeats}`;
}

/** What a screen reader hears for a slot of the strip. */
export function slotDescription(
  slot: number,
  state: { name: string; used: boolean; current: boolean; playing: boolean; queued: boolean },
): string {
  const parts = [slotTitle(slot, state.name)];
  if (state.playing) parts.push('playing');
  if (state.queued) parts.push('queued');
  if (state.current) parts.push('edited');
  if (!state.used) parts.push('empty');
  return parts.join(', ');
}
