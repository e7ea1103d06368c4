import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BankSlot, Native, Snapshot, SongEntry } from '../src/api';
import { emptyLane, laneArgs, laneArrayKeys, laneFromSnapshot, type Lane, putLaneArrays, setStep } from '../src/model/pattern';
import { Actions } from '../src/store/actions';
import { Store } from '../src/store/store';

// A small bank on the far side of the native functions, kept as Tavro keeps
// it: sixteen slots, the current one edited by "seqLane", a clipboard, a
// song chain. Every call is recorded in order.
function fakeTavro() {
  const emptySlot = (slot: number): BankSlot => {
    const s = { slot, name: '', used: false } as BankSlot;
    for (let i = 0; i < 11; ++i) putLaneArrays(s, i, emptyLane());
    return s;
  };
  const empty = emptySlot(0);
  const slots = Array.from({ length: 16 }, (_, i) => emptySlot(i));
  // A slot holds something when it has a name or a lane that is not the default one.
  const settle = (slot: BankSlot) =>
    (slot.used = slot.name !== '' || laneArrayKeys.some((key) => JSON.stringify(slot[key]) !== JSON.stringify(empty[key])));
  let current = 0;
  let clipboard: BankSlot | null = null;
  let chain: SongEntry[] = [];
  const calls: [string, unknown[]][] = [];
  const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;
  const answers: Partial<Record<keyof Native, (...a: never[]) => unknown>> = {
    getState: () => snapshot(),
    bankGet: (slot: number) => copy(slots[slot]),
    bankSelect: (slot: number) => void (current = slot),
    bankPut: (slot: number, contents: BankSlot) => {
      slots[slot] = { ...copy(contents), slot, used: false };
      settle(slots[slot]);
      return true;
    },
    bankCopy: (slot: number) => void (clipboard = copy(slots[slot])),
    bankPaste: (slot: number) => {
      if (clipboard === null) return false;
      slots[slot] = { ...copy(clipboard), slot };
      return true;
    },
    bankClear: (slot: number) => void (slots[slot] = emptySlot(slot)),
    bankRename: (slot: number, name: string) => {
      slots[slot].name = name;
      settle(slots[slot]);
    },
    bankDuplicate: (slot: number) => {
      for (let step = 1; step < 16; ++step) {
        const target = (slot + step) % 16;
        if (slots[target].used) continue;
        slots[target] = { ...copy(slots[slot]), slot: target };
        return target;
      }
      return -1;
    },
    seqLane: (...args: unknown[]) => {
      // The lane's thirteen arguments are its fields in the snapshot's order, for one lane.
      const seq = Object.fromEntries(laneArrayKeys.map((key, k) => [key, [args[k + 1]]]));
      putLaneArrays(slots[current], args[0] as number, laneFromSnapshot(seq, 0));
      settle(slots[current]);
    },
    songChain: (entries: SongEntry[]) => (chain = copy(entries)),
  };
  const native = new Proxy({} as Native, {
    get:
      (_, name: string) =>
      (...args: unknown[]) => {
        calls.push([name, args]);
        const answer = answers[name as keyof Native] as ((...a: unknown[]) => unknown) | undefined;
        return Promise.resolve(answer?.(...args));
      },
  });
  return {
    native,
    calls,
    slots,
    get current() {
      return current;
    },
    get chain() {
      return chain;
    },
    names: () => calls.map(([n]) => n),
    lane: (slot: number, i: number) => laneFromSnapshot(slots[slot], i),
  };
}

function snapshot(): Snapshot {
  const seq = { bpm: 120, swing: 0.5, accent: 0.5, solos: 0, mutes: 0, enabled: true, playing: false, every: 0 } as Record<string, unknown>;
  for (let i = 0; i < 11; ++i) putLaneArrays(seq as never, i, emptyLane());
  return {
    params: [],
    seq,
    zoom: 1,
    ui: { iface: 'lumen' },
    view: null,
    touch: false,
    standalone: true,
    melodic: 0,
    gm: false,
    kit: { src: 'f', name: 'Classic', factory: [], user: [], msg: '' },
    drag: true,
    bank: { current: 0, mode: 'bar', names: Array(16).fill(''), used: Array(16).fill(false) },
    song: { on: false, loop: true, chain: [] },
  } as unknown as Snapshot;
}

let time = 0;
function setup() {
  const tavro = fakeTavro();
  const store = new Store();
  store.applySnapshot(snapshot(), true);
  const actions = new Actions(store, { request() {} }, tavro.native, () => time);
  /** Lets every queued native answer and bank task run. */
  const settled = async () => {
    for (let i = 0; i < 50; ++i) await Promise.resolve();
  };
  const draw = (lane: number, step: number) => {
    actions.pattern.editLane(lane, setStep(store.lanes[lane], 'main', step, true), `paint ${step}`);
    actions.sends.flush();
  };
  return { tavro, store, actions, settled, draw };
}

const steps = (lane: Lane) => [...lane.steps].flatMap((on, s) => (on ? [s] : []));

beforeEach(() => {
  time = 1000;
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('choosing a slot', () => {
  it('sends what was queued for the slot shown before the choice, then shows the chosen slot', async () => {
    const { tavro, store, actions, settled } = setup();
    await actions.bank.select(1);
    tavro.slots[1] = { ...tavro.slots[1] };
    putLaneArrays(tavro.slots[1], 2, setStep(emptyLane(), 'main', 9, true));
    await actions.bank.select(0);
    // An edit of A1 still waiting for its frame when B1 is chosen.
    actions.pattern.editLane(0, setStep(store.lanes[0], 'main', 3, true), 'paint');
    const chosen = actions.bank.select(1);
    await chosen;
    await settled();
    expect(steps(tavro.lane(0, 0))).toEqual([3]);
    expect(steps(tavro.lane(1, 0))).toEqual([]);
    expect(tavro.current).toBe(1);
    expect(store.bank.current).toBe(1);
    expect(steps(store.lanes[2])).toEqual([9]);
    // The waiting edit went out before the choice, and B1 was read before it was chosen.
    const order = tavro.names();
    const choice = order.lastIndexOf('bankSelect');
    expect(order.lastIndexOf('seqLane')).toBeLessThan(choice);
    expect(order.lastIndexOf('bankGet')).toBeLessThan(choice);
  });

  it('the status event naming another edited slot (a MIDI program change) shows that slot, unless the page is choosing one', async () => {
    const { tavro, store, settled } = setup();
    putLaneArrays(tavro.slots[5], 1, setStep(emptyLane(), 'main', 4, true));
    const tick = (cur: number) => {
      store.receiveTick({ slot: cur, queued: -1, cur, entry: -1, rep: 0 } as never);
      store.applyPending(0);
    };
    store.selecting = 1;
    tick(5);
    await settled();
    expect(store.bank.current).toBe(0);
    store.selecting = 0;
    tick(5);
    await settled();
    expect(store.bank.current).toBe(5);
    expect(steps(store.lanes[1])).toEqual([4]);
  });

  it('an event sent before Tavro answered the choice of a slot does not take the page back to the slot before', async () => {
    const { tavro, store, actions, settled } = setup();
    putLaneArrays(tavro.slots[10], 3, setStep(emptyLane(), 'main', 6, true));
    const done = actions.bank.select(10);
    // The event of the frame before the answer, merged while the choice is on its way.
    store.receiveTick({ slot: 0, queued: -1, cur: 0, entry: -1, rep: 0 } as never);
    await done;
    await settled();
    store.applyPending(0);
    await settled();
    expect(store.bank.current).toBe(10);
    expect(steps(store.lanes[3])).toEqual([6]);
    expect(tavro.calls.filter(([n, a]) => n === 'bankGet' && a[0] === 0)).toEqual([]);
  });

  it.each([
    { name: 'the playing and the queued slot', tick: { slot: 2, queued: 6, cur: 0, entry: -1, rep: 0 }, want: [2, 6, -1, 0] },
    { name: 'a song entry and its repeat', tick: { slot: 3, queued: -1, cur: 0, entry: 4, rep: 1 }, want: [3, -1, 4, 1] },
    { name: 'a slot outside the bank is not taken', tick: { slot: 16, queued: -1, cur: 0, entry: 0, rep: 0 }, want: [0, -1, -1, 0] },
  ])('the status event gives $name', ({ tick, want }) => {
    const { store } = setup();
    store.receiveTick(tick as never);
    store.applyPending(0);
    expect([store.playingSlot, store.queuedSlot, store.songEntry, store.songRepeat]).toEqual(want);
  });
});

describe('slot operations and their undo', () => {
  it.each([
    {
      name: 'paste',
      run: async (a: Actions) => {
        a.bank.copy(0);
        await a.bank.paste(3);
      },
    },
    { name: 'copy one slot onto another', run: (a: Actions) => a.bank.copyTo(0, 3) },
    { name: 'duplicate into the next empty slot', run: (a: Actions) => a.bank.duplicate(0) },
  ])('$name writes A1 into A4; undo empties A4 again, redo fills it', async ({ run }) => {
    const { tavro, store, actions, settled, draw } = setup();
    draw(0, 5);
    // A2 and A3 hold something: the duplicate goes past them.
    tavro.slots[1].name = 'Verse';
    tavro.slots[1].used = tavro.slots[2].used = true;
    tavro.slots[2].name = 'Chorus';
    await run(actions);
    await settled();
    expect(steps(tavro.lane(3, 0))).toEqual([5]);
    expect(store.bank.used[3]).toBe(true);
    actions.undoRedo.undo();
    await settled();
    expect(tavro.slots[3].used).toBe(false);
    expect(steps(tavro.lane(3, 0))).toEqual([]);
    expect(store.bank.used[3]).toBe(false);
    expect(steps(store.lanes[0])).toEqual([5]);
    actions.undoRedo.redo();
    await settled();
    expect(steps(tavro.lane(3, 0))).toEqual([5]);
  });

  it('clearing the slot edited empties the grid; undo brings the lanes and the name back', async () => {
    const { tavro, store, actions, settled, draw } = setup();
    draw(4, 7);
    await actions.bank.rename(0, 'Break');
    await actions.bank.clear(0);
    await settled();
    expect(steps(store.lanes[4])).toEqual([]);
    expect(store.bank.names[0]).toBe('');
    actions.undoRedo.undo();
    await settled();
    expect(steps(store.lanes[4])).toEqual([7]);
    expect(steps(tavro.lane(0, 4))).toEqual([7]);
    expect(store.bank.names[0]).toBe('Break');
    expect(tavro.slots[0].name).toBe('Break');
  });

  it('paste with nothing copied says so and changes nothing', async () => {
    const { tavro, store, actions, settled } = setup();
    await actions.bank.paste(2);
    await settled();
    expect(store.current?.text).toMatch(/^Nothing copied/);
    expect(tavro.names()).not.toContain('bankPaste');
    expect(actions.history.size).toBe(0);
  });

  it('a full bank has no slot to duplicate into', async () => {
    const { tavro, store, actions, settled } = setup();
    for (const s of tavro.slots) s.used = true;
    store.setBank({ used: Array(16).fill(true) });
    await actions.bank.duplicate(4);
    await settled();
    expect(store.current?.text).toBe('No empty slot left to duplicate A5 into');
    expect(actions.history.size).toBe(0);
  });
});

describe('undo of lane edits across slots', () => {
  it('an edit made in A1, undone while B3 is edited, goes back into A1 and leaves B3 edited', async () => {
    const { tavro, store, actions, settled, draw } = setup();
    draw(0, 1);
    draw(0, 2);
    await actions.bank.select(10);
    draw(3, 8);
    await settled();
    actions.undoRedo.undo();
    await settled();
    expect(steps(tavro.lane(10, 3)), "B3's own edit is undone first").toEqual([]);
    actions.undoRedo.undo();
    await settled();
    expect(steps(tavro.lane(0, 0))).toEqual([1]);
    expect(tavro.current).toBe(10);
    expect(store.bank.current).toBe(10);
    expect(store.current?.text).toBe('Undone: paint 2 (A1)');
    actions.undoRedo.redo();
    await settled();
    expect(steps(tavro.lane(0, 0))).toEqual([1, 2]);
    expect(steps(store.lanes[0])).toEqual([]);
  });

  it('a burst of edits on one slot does not merge with the same edits on the next', async () => {
    const { store, actions, settled } = setup();
    actions.pattern.editLane(0, setStep(store.lanes[0], 'main', 1, true), 'length', 'length:0');
    await actions.bank.select(1);
    await settled();
    actions.pattern.editLane(0, setStep(store.lanes[0], 'main', 2, true), 'length', 'length:0');
    expect(actions.history.size).toBe(2);
  });
});

describe('the song chain', () => {
  it('edits show at once, go out as one chain per frame, and undo step by step', () => {
    const { tavro, store, actions } = setup();
    actions.song.add(0);
    actions.song.add(3);
    actions.song.add(5, 1);
    actions.song.setRepeats(0, 2);
    actions.song.setRepeats(0, 3);
    actions.song.move(2, 0);
    expect(store.song.chain).toEqual([
      [3, 1],
      [0, 3],
      [5, 1],
    ]);
    actions.sends.flush();
    expect(tavro.names().filter((n) => n === 'songChain')).toHaveLength(1);
    expect(tavro.chain).toEqual(store.song.chain);
    actions.undoRedo.undo();
    expect(store.song.chain).toEqual([
      [0, 3],
      [5, 1],
      [3, 1],
    ]);
    actions.undoRedo.undo();
    expect(store.song.chain[0]).toEqual([0, 1]);
    actions.undoRedo.undo();
    actions.undoRedo.undo();
    actions.undoRedo.undo();
    expect(store.song.chain).toEqual([]);
    actions.sends.flush();
    expect(tavro.chain).toEqual([]);
  });

  it('a song of 64 entries takes no more and says so', () => {
    const { store, actions } = setup();
    for (let i = 0; i < 64; ++i) actions.song.add(i % 16);
    expect(actions.song.add(1)).toBe(false);
    expect(store.song.chain).toHaveLength(64);
    expect(store.current?.text).toMatch(/^Can't add more/);
  });

  it('song mode and loop go to Tavro and are not undone', () => {
    const { tavro, store, actions } = setup();
    actions.song.setOn(true);
    actions.song.setLoop(false);
    expect(store.song).toMatchObject({ on: true, loop: false });
    expect(tavro.calls.filter(([n]) => n === 'songMode' || n === 'songLoop')).toEqual([
      ['songMode', [true]],
      ['songLoop', [false]],
    ]);
    expect(actions.history.size).toBe(0);
  });
});

describe('whether a slot holds something', () => {
  it('follows the lane edits of the slot edited, also when another slot is chosen right after', async () => {
    const { store, actions, settled, draw } = setup();
    draw(0, 0);
    await actions.bank.select(1);
    await settled();
    vi.advanceTimersByTime(500);
    await settled();
    expect(store.bank.used.slice(0, 2)).toEqual([true, false]);
    actions.pattern.editLane(0, emptyLane(), 'clear');
    actions.sends.flush();
    await actions.bank.select(0);
    await settled();
    actions.pattern.editLane(0, emptyLane(), 'clear');
    actions.sends.flush();
    vi.advanceTimersByTime(500);
    await settled();
    expect(store.bank.used[0]).toBe(false);
    expect(laneArgs(0, store.lanes[0])).toEqual(laneArgs(0, emptyLane()));
  });
});

describe('a state loaded through the program’s dialog', () => {
  it.each([
    {
      name: 'another slot named',
      change: (s: Snapshot) => (s.bank.names[5] = 'Bridge'),
      shown: (st: Store) => st.bank.names[5] === 'Bridge',
    },
    { name: 'a song', change: (s: Snapshot) => (s.song.chain = [[2, 4]]), shown: (st: Store) => st.song.chain.length === 1 },
  ])('that differs only by $name is taken', async ({ change, shown }) => {
    const tavro = fakeTavro();
    const loaded = snapshot();
    change(loaded);
    const answers = [snapshot(), snapshot(), loaded];
    const store = new Store();
    store.applySnapshot(snapshot(), true);
    const native = new Proxy(tavro.native, {
      get: (target, name: string) =>
        name === 'getState' ? () => Promise.resolve(answers.shift() ?? loaded) : target[name as keyof Native],
    });
    const actions = new Actions(store, { request() {} }, native, () => time);
    await actions.state.loadState();
    await vi.advanceTimersByTimeAsync(2000);
    expect(shown(store)).toBe(true);
  });
});

describe('chain edits and their undo', () => {
  const start: SongEntry[] = [
    [0, 1],
    [1, 2],
    [2, 1],
  ];
  it.each<{ name: string; edit: (a: Actions) => void; after: SongEntry[]; label: string }>([
    {
      name: 'an entry added in the middle',
      edit: (a) => a.song.add(8, 1),
      after: [
        [0, 1],
        [8, 1],
        [1, 2],
        [2, 1],
      ],
      label: 'add B1 to the song',
    },
    {
      name: 'an entry removed',
      edit: (a) => a.song.remove(1),
      after: [
        [0, 1],
        [2, 1],
      ],
      label: 'remove A2 from the song',
    },
    {
      name: 'the first entry moved to the end',
      edit: (a) => a.song.move(0, 2),
      after: [
        [1, 2],
        [2, 1],
        [0, 1],
      ],
      label: 'move A1 to entry 3',
    },
    {
      name: 'a burst of repeat nudges',
      edit: (a) => {
        a.song.setRepeats(1, 3);
        a.song.setRepeats(1, 4);
      },
      after: [
        [0, 1],
        [1, 4],
        [2, 1],
      ],
      label: 'repeats of entry 2',
    },
    {
      name: 'an entry given another slot',
      edit: (a) => a.song.setSlot(2, 15),
      after: [
        [0, 1],
        [1, 2],
        [15, 1],
      ],
      label: 'entry 3 plays B8',
    },
  ])('$name: one undo gives back the chain before and sends it, redo the chain after', ({ edit, after, label }) => {
    const { tavro, store, actions } = setup();
    for (const [slot] of start) actions.song.add(slot);
    actions.song.setRepeats(1, start[1][1]);
    actions.history.seal();
    edit(actions);
    actions.sends.flush();
    expect(tavro.chain).toEqual(after);
    actions.undoRedo.undo();
    actions.sends.flush();
    expect(store.song.chain).toEqual(start);
    expect(tavro.chain).toEqual(start);
    expect(store.current?.text).toBe(`Undone: ${label}`);
    actions.undoRedo.redo();
    actions.sends.flush();
    expect(store.song.chain).toEqual(after);
    expect(tavro.chain).toEqual(after);
  });
});

describe('redo after a new edit', () => {
  it.each<{
    name: string;
    first: (t: ReturnType<typeof setup>) => void | Promise<void>;
    next: (t: ReturnType<typeof setup>) => void | Promise<void>;
    check: (t: ReturnType<typeof setup>) => void;
  }>([
    {
      name: 'a lane edit undone into the slot it was made in, then a chain edit',
      first: async ({ actions, draw }) => {
        draw(0, 1);
        await actions.bank.select(10);
      },
      next: ({ actions }) => void actions.song.add(3),
      check: ({ tavro, store }) => {
        expect(steps(tavro.lane(0, 0))).toEqual([]);
        expect(tavro.current).toBe(10);
        expect(store.song.chain).toEqual([[3, 1]]);
      },
    },
    {
      name: 'a slot copy undone, then a lane edit',
      first: async ({ actions, draw }) => {
        draw(0, 5);
        await actions.bank.copyTo(0, 3);
      },
      next: ({ draw }) => draw(1, 9),
      check: ({ tavro, store }) => {
        expect(tavro.slots[3].used).toBe(false);
        expect(steps(tavro.lane(3, 0))).toEqual([]);
        expect(steps(tavro.lane(0, 1))).toEqual([9]);
        expect(store.bank.used[3]).toBe(false);
      },
    },
    {
      name: 'a chain edit undone, then a slot renamed',
      first: ({ actions }) => void actions.song.add(2),
      next: ({ actions }) => actions.bank.rename(5, 'Fill'),
      check: ({ tavro, store }) => {
        expect(store.song.chain).toEqual([]);
        expect(tavro.chain).toEqual([]);
        expect(tavro.slots[5].name).toBe('Fill');
      },
    },
  ])('$name: the undone edit is gone, redo does nothing', async ({ first, next, check }) => {
    const t = setup();
    const { tavro, actions, settled } = t;
    await first(t);
    await settled();
    actions.undoRedo.undo();
    actions.sends.flush();
    await settled();
    await next(t);
    actions.sends.flush();
    await settled();
    const newest = actions.history.undoLabel;
    const sent = tavro.calls.length;
    actions.undoRedo.redo();
    actions.sends.flush();
    await settled();
    expect(tavro.calls.slice(sent)).toEqual([]);
    expect(actions.history.redoLabel).toBeNull();
    expect(actions.history.undoLabel).toBe(newest);
    check(t);
  });
});
