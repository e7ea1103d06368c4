import { describe, expect, it } from 'vitest';
import type { SongEntry } from '../src/api';
import {
  bankFrom,
  chainFrom,
  insertEntry,
  moveEntry,
  removeEntry,
  repeatText,
  setEntrySlot,
  setRepeats,
  slotDescription,
  slotName,
  songFrom,
  songPositionText,
} from '../src/model/bank';
import { type Change, History } from '../src/model/history';
import { detailArgs, emptyLane, laneArgs, laneFromSnapshot, putLaneArrays, setStep } from '../src/model/pattern';
import type { BankSlot } from '../src/api';

describe('slot names', () => {
  it.each([
    [0, 'A1'],
    [7, 'A8'],
    [8, 'B1'],
    [15, 'B8'],
  ])('slot %i is %s', (slot, name) => {
    expect(slotName(slot)).toBe(name);
  });

  it.each([
    { state: { name: 'Verse', used: true, current: true, playing: true, queued: false }, want: 'A3 Verse, playing, edited' },
    { state: { name: '', used: false, current: false, playing: false, queued: true }, want: 'A3, queued, empty' },
    { state: { name: '', used: true, current: false, playing: false, queued: false }, want: 'A3' },
  ])('a screen reader hears "$want"', ({ state, want }) => {
    expect(slotDescription(2, state)).toBe(want);
  });
});

describe('the snapshot read leniently', () => {
  it('a bank with every field as Tavro gives it', () => {
    const names = Array<string>(16).fill('');
    names[3] = 'Chorus';
    const used = Array<boolean>(16).fill(false);
    used[3] = used[0] = true;
    expect(bankFrom({ current: 3, mode: 'end', names, used })).toEqual({ current: 3, mode: 'end', names, used });
  });

  it.each([
    ['nothing', undefined],
    ['a current slot outside the bank', { current: 16, mode: 'bar', names: [], used: [] }],
    ['a fractional current slot', { current: 1.5 }],
    ['an unknown switch mode', { current: 0, mode: 'later' }],
    ['names and flags of the wrong kinds', { names: [1, 2], used: ['yes'] }],
  ])('%s keeps the defaults', (_, raw) => {
    const bank = bankFrom(raw);
    expect(bank.current).toBe(0);
    expect(bank.mode).toBe('bar');
    expect(bank.names).toEqual(Array(16).fill(''));
    expect(bank.used).toEqual(Array(16).fill(false));
  });

  it.each([
    {
      name: 'good entries',
      raw: [
        [0, 1],
        [15, 99],
      ],
      want: [
        [0, 1],
        [15, 99],
      ],
    },
    {
      name: 'a slot outside the bank',
      raw: [
        [16, 1],
        [2, 2],
      ],
      want: [[2, 2]],
    },
    {
      name: 'repeats of 0 and 100',
      raw: [
        [1, 0],
        [1, 100],
        [1, 3],
      ],
      want: [[1, 3]],
    },
    {
      name: 'fractions and texts',
      raw: [
        [1.5, 2],
        ['1', 2],
        [1, 2.5],
      ],
      want: [],
    },
    { name: 'entries of the wrong length', raw: [[1], [1, 2, 3]], want: [] },
    { name: 'not a list', raw: { 0: [1, 1] }, want: [] },
  ])('a chain with $name', ({ raw, want }) => {
    expect(chainFrom(raw)).toEqual(want);
  });

  it('a chain keeps at most 64 entries', () => {
    expect(chainFrom(Array.from({ length: 70 }, () => [1, 1]))).toHaveLength(64);
  });

  it.each([
    { raw: { on: true, loop: false, chain: [[2, 4]] }, want: { on: true, loop: false, chain: [[2, 4]] } },
    { raw: {}, want: { on: false, loop: true, chain: [] } },
    { raw: null, want: { on: false, loop: true, chain: [] } },
    { raw: { on: 1, loop: 0 }, want: { on: false, loop: true, chain: [] } },
  ])('the song $raw', ({ raw, want }) => {
    expect(songFrom(raw)).toEqual(want);
  });
});

describe('chain edits', () => {
  const chain: SongEntry[] = [
    [0, 1],
    [1, 2],
    [2, 3],
  ];

  it.each([
    {
      name: 'insert at the start',
      edit: () => insertEntry(chain, 0, 9),
      want: [
        [9, 1],
        [0, 1],
        [1, 2],
        [2, 3],
      ],
    },
    {
      name: 'insert in the middle with repeats',
      edit: () => insertEntry(chain, 2, 9, 4),
      want: [
        [0, 1],
        [1, 2],
        [9, 4],
        [2, 3],
      ],
    },
    {
      name: 'insert past the end appends',
      edit: () => insertEntry(chain, 10, 9),
      want: [
        [0, 1],
        [1, 2],
        [2, 3],
        [9, 1],
      ],
    },
    { name: 'insert of a slot outside the bank', edit: () => insertEntry(chain, 0, 16), want: chain },
    { name: 'insert with repeats beyond 99', edit: () => insertEntry(chain, 3, 4, 250), want: [...chain, [4, 99]] },
    {
      name: 'remove the middle',
      edit: () => removeEntry(chain, 1),
      want: [
        [0, 1],
        [2, 3],
      ],
    },
    { name: 'remove past the end', edit: () => removeEntry(chain, 3), want: chain },
    {
      name: 'move the first to the end',
      edit: () => moveEntry(chain, 0, 2),
      want: [
        [1, 2],
        [2, 3],
        [0, 1],
      ],
    },
    {
      name: 'move the last to the start',
      edit: () => moveEntry(chain, 2, 0),
      want: [
        [2, 3],
        [0, 1],
        [1, 2],
      ],
    },
    {
      name: 'move beyond the end stops at the end',
      edit: () => moveEntry(chain, 0, 7),
      want: [
        [1, 2],
        [2, 3],
        [0, 1],
      ],
    },
    {
      name: 'move before the start stops at the start',
      edit: () => moveEntry(chain, 1, -1),
      want: [
        [1, 2],
        [0, 1],
        [2, 3],
      ],
    },
    {
      name: 'repeats',
      edit: () => setRepeats(chain, 1, 7),
      want: [
        [0, 1],
        [1, 7],
        [2, 3],
      ],
    },
    {
      name: 'repeats below 1',
      edit: () => setRepeats(chain, 1, 0),
      want: [
        [0, 1],
        [1, 1],
        [2, 3],
      ],
    },
    {
      name: 'repeats above 99',
      edit: () => setRepeats(chain, 1, 120),
      want: [
        [0, 1],
        [1, 99],
        [2, 3],
      ],
    },
    {
      name: 'another slot',
      edit: () => setEntrySlot(chain, 2, 12),
      want: [
        [0, 1],
        [1, 2],
        [12, 3],
      ],
    },
    { name: 'a slot outside the bank', edit: () => setEntrySlot(chain, 2, -1), want: chain },
  ])('$name', ({ edit, want }) => {
    expect(edit()).toEqual(want);
    expect(chain).toEqual([
      [0, 1],
      [1, 2],
      [2, 3],
    ]);
  });

  it('a full chain takes no more entries', () => {
    const full: SongEntry[] = Array.from({ length: 64 }, () => [0, 1]);
    expect(insertEntry(full, 0, 5)).toEqual(full);
  });

  it.each([
    { entry: 2, count: 7, want: 'Song 3/7' },
    { entry: -1, count: 7, want: '' },
    { entry: 7, count: 7, want: '' },
  ])('the header shows "$want" for entry $entry of $count', ({ entry, count, want }) => {
    expect(songPositionText(entry, count)).toBe(want);
  });

  it.each([
    { rep: 0, repeats: 4, want: '1 of 4' },
    { rep: 3, repeats: 4, want: '4 of 4' },
    // Shortened while playing: never beyond the count.
    { rep: 5, repeats: 2, want: '2 of 2' },
  ])('repeat $rep of $repeats reads "$want"', ({ rep, repeats, want }) => {
    expect(repeatText(rep, repeats)).toBe(want);
  });
});

describe('a lane written into a bank slot', () => {
  it('reads back as the lane, the other lanes untouched', () => {
    const lanes = Array.from({ length: 11 }, (_, i) => setStep(emptyLane(), 'main', i, true));
    const slot = { slot: 4, name: '', used: true } as BankSlot;
    lanes.forEach((lane, i) => putLaneArrays(slot, i, lane));
    const edited = setStep(setStep(emptyLane(), 'main', 40, true), 'fill', 3, true);
    edited.length = 48;
    edited.rate = 1;
    // Its step details travel with it: a chance, a ratchet, a lock on the fill row.
    edited.prob[40] = 35;
    edited.ratchet[40] = 3;
    edited.flocks[3 * 16 + 2] = 90;
    putLaneArrays(slot, 6, edited);
    expect(laneArgs(6, laneFromSnapshot(slot, 6))).toEqual(laneArgs(6, edited));
    expect(detailArgs(6, laneFromSnapshot(slot, 6))).toEqual(detailArgs(6, edited));
    for (const i of [0, 5, 7, 10]) expect(laneArgs(i, laneFromSnapshot(slot, i))).toEqual(laneArgs(i, lanes[i]));
  });
});

describe('history of the bank and the song', () => {
  const contents = (name: string) => ({ name, used: name !== '', lo: [1] }) as unknown as BankSlot;
  const slotChange = (slot: number, before: string, after: string): Change => ({
    kind: 'slot',
    slot,
    before: contents(before),
    after: contents(after),
  });

  it('an entry remembers the slot it was recorded on and gives it with undo and redo', () => {
    const h = new History();
    const a = emptyLane();
    h.record('paint BD 1', [{ kind: 'lane', index: 0, before: a, after: setStep(a, 'main', 0, true) }], 0, null, 9);
    expect(h.undo()?.slot).toBe(9);
    expect(h.redo()?.slot).toBe(9);
  });

  it.each([
    { name: 'on the same slot merge', second: 3, entries: 1 },
    { name: 'on another slot stay apart', second: 4, entries: 2 },
  ])('nudges with one key $name', ({ second, entries }) => {
    const h = new History();
    const param = (after: number): Change => ({ kind: 'param', id: 'x', before: after - 0.1, after });
    h.record('nudge', [param(0.2)], 0, 'k', 3);
    h.record('nudge', [param(0.3)], 10, 'k', second);
    expect(h.size).toBe(entries);
  });

  it.each<{ name: string; change: Change; recorded: boolean }>([
    { name: 'a slot change whose contents did not change', change: slotChange(2, 'Verse', 'Verse'), recorded: false },
    { name: 'a renamed slot', change: slotChange(2, 'Verse', 'Chorus'), recorded: true },
    { name: 'a chain that did not change', change: { kind: 'song', before: [[1, 2]], after: [[1, 2]] }, recorded: false },
    { name: 'a chain with another repeat', change: { kind: 'song', before: [[1, 2]], after: [[1, 3]] }, recorded: true },
  ])('$name records: $recorded', ({ change, recorded }) => {
    const h = new History();
    expect(h.record('edit', [change], 0)).toBe(recorded);
  });

  it('stored slots and chains are copies', () => {
    const h = new History();
    const chain: SongEntry[] = [[1, 2]];
    const change = slotChange(2, '', 'Verse');
    h.record('two', [change, { kind: 'song', before: [], after: chain }], 0);
    chain[0][1] = 50;
    (change as { after: { name: string } }).after.name = 'Other';
    const undone = h.undo()?.changes ?? [];
    expect(undone.map((c) => (c.kind === 'song' ? c.after : c.kind === 'slot' ? c.after.name : null))).toEqual([[[1, 2]], 'Verse']);
  });
});
