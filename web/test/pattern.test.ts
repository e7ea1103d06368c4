import { describe, expect, it } from 'vitest';
import {
  beatsText,
  bitsToWord,
  clearLayer,
  copyToFill,
  cycleText,
  double,
  emptyLane,
  fillEvery,
  fromHex,
  halve,
  humanize,
  invert,
  laneArgs,
  laneFromSnapshot,
  lanesEqual,
  lanesFromImport,
  layerOf,
  normaliseLane,
  paste,
  randomise,
  realignBeats,
  reverse,
  rotate,
  seededRandom,
  setStep,
  toggleAccent,
  toHex,
  type Lane,
} from '../src/model/pattern';

function laneWith(steps: number[], length = 16, rate = 3): Lane {
  const lane = emptyLane();
  for (const s of steps) lane.steps[s] = 1;
  lane.length = length;
  lane.rate = rate;
  return lane;
}

function on(lane: Lane, layer: 'main' | 'fill' = 'main'): number[] {
  const l = layerOf(lane, layer);
  const out: number[] = [];
  for (let s = 0; s < l.size; ++s) if (l.on[s]) out.push(s);
  return out;
}

describe('native forms', () => {
  it.each([
    { steps: [0], lo: 1, hi: 0 },
    { steps: [63], lo: 0, hi: 2147483648 },
    { steps: [0, 63], lo: 1, hi: 2147483648 },
    { steps: [31, 32], lo: 2147483648, hi: 1 },
  ])('steps $steps are words $lo / $hi', ({ steps, lo, hi }) => {
    const lane = laneWith(steps);
    expect(bitsToWord(lane.steps, 0, 32)).toBe(lo);
    expect(bitsToWord(lane.steps, 32, 32)).toBe(hi);
  });

  it.each([
    { values: [110], text: '6e' },
    { values: [-24], text: 'e8' },
    { values: [-1, 0, 24], text: 'ff0018' },
    { values: [127, 1], text: '7f01' },
  ])('$values as hex is $text and back', ({ values, text }) => {
    const signed = Int8Array.from(values);
    expect(toHex(signed)).toBe(text);
    const back = new Int8Array(values.length);
    expect(fromHex(text, back)).toBe(true);
    expect(Array.from(back)).toEqual(values);
  });

  it.each([['6e'], ['zz6e'], [''], [42]])('unreadable hex %j is refused and leaves the values', (text) => {
    const into = Uint8Array.from([5, 6]);
    expect(fromHex(text, into)).toBe(false);
    expect(Array.from(into)).toEqual([5, 6]);
  });

  it('a lane goes out as all thirteen arguments and comes back the same', () => {
    const lane = laneWith([0, 5, 40, 63], 48, 2);
    lane.accents[5] = 1;
    lane.vel[5] = 127;
    lane.pitch[40] = -7;
    lane.fill[3] = 1;
    lane.facc[3] = 1;
    lane.fvel[3] = 64;
    lane.fpitch[3] = 12;
    const args = laneArgs(4, lane);
    expect(args).toHaveLength(13);
    expect(args[0]).toBe(4);
    expect(args[3]).toBe(48);
    expect(args[4]).toBe(2);
    expect(args[7]).toHaveLength(128);
    expect(args[11]).toHaveLength(32);
    const seq = {
      lo: [args[1]],
      hi: [args[2]],
      length: [args[3]],
      rate: [args[4]],
      alo: [args[5]],
      ahi: [args[6]],
      vel: [args[7]],
      pitch: [args[8]],
      fill: [args[9]],
      facc: [args[10]],
      fvel: [args[11]],
      fpitch: [args[12]],
    };
    expect(lanesEqual(laneFromSnapshot(seq as never, 0), lane)).toBe(true);
  });

  it('a snapshot lane missing fields keeps the defaults', () => {
    const lane = laneFromSnapshot({}, 3);
    expect(lanesEqual(lane, emptyLane())).toBe(true);
  });
});

describe('normalisation', () => {
  it.each([
    { length: 0, rate: -1, wantLength: 1, wantRate: 0 },
    { length: 100, rate: 9, wantLength: 64, wantRate: 5 },
    { length: 12, rate: 3, wantLength: 12, wantRate: 3 },
  ])('length $length rate $rate become $wantLength / $wantRate', ({ length, rate, wantLength, wantRate }) => {
    const lane = emptyLane();
    lane.length = length;
    lane.rate = rate;
    const n = normaliseLane(lane);
    expect([n.length, n.rate]).toEqual([wantLength, wantRate]);
  });

  it('accents stay only on lit steps and velocities stay 1..127', () => {
    const lane = emptyLane();
    lane.accents[4] = 1;
    lane.vel[2] = 0;
    lane.facc[1] = 1;
    const n = normaliseLane(lane);
    expect(n.accents[4]).toBe(0);
    expect(n.facc[1]).toBe(0);
    expect(n.vel[2]).toBe(1);
  });
});

describe('step edits', () => {
  it('turning a step off clears its accent; on gets the drawn velocity', () => {
    let lane = setStep(emptyLane(), 'main', 3, true, 90);
    expect(lane.vel[3]).toBe(90);
    lane = toggleAccent(lane, 'main', 3);
    expect(lane.accents[3]).toBe(1);
    lane = setStep(lane, 'main', 3, false);
    expect([lane.steps[3], lane.accents[3]]).toEqual([0, 0]);
  });

  it('accenting an empty step turns it on', () => {
    const lane = toggleAccent(emptyLane(), 'fill', 7, 100);
    expect([lane.fill[7], lane.facc[7], lane.fvel[7]]).toEqual([1, 1, 100]);
  });

  it('an edit never changes the lane it was given', () => {
    const lane = laneWith([1]);
    const before = laneArgs(0, lane);
    setStep(lane, 'main', 2, true);
    rotate(lane, 'main', 3);
    double(lane);
    expect(laneArgs(0, lane)).toEqual(before);
  });
});

describe('lane tools', () => {
  it.each([
    { steps: [0, 1], length: 4, by: 1, want: [1, 2] },
    { steps: [3], length: 4, by: 1, want: [0] },
    { steps: [0], length: 4, by: -1, want: [3] },
    { steps: [0, 20], length: 4, by: 1, want: [1, 20] },
    { steps: [2], length: 12, by: 25, want: [3] },
  ])('rotate $steps in a loop of $length by $by gives $want (steps beyond the loop stay)', ({ steps, length, by, want }) => {
    expect(on(rotate(laneWith(steps, length), 'main', by))).toEqual(want);
  });

  it('rotating carries velocity, accent and pitch with the step', () => {
    const lane = laneWith([1], 8);
    lane.vel[1] = 33;
    lane.accents[1] = 1;
    lane.pitch[1] = 5;
    const r = rotate(lane, 'main', 2);
    expect([r.steps[3], r.vel[3], r.accents[3], r.pitch[3]]).toEqual([1, 33, 1, 5]);
  });

  it.each([
    { steps: [0, 3], length: 4, want: [0, 3, 4, 7], wantLength: 8 },
    { steps: [0], length: 40, want: [0, 40], wantLength: 64 },
    { steps: [5], length: 64, want: [5], wantLength: 64 },
  ])('double $steps of length $length', ({ steps, length, want, wantLength }) => {
    const d = double(laneWith(steps, length));
    expect(on(d)).toEqual(want);
    expect(d.length).toBe(wantLength);
  });

  it('halve keeps the steps past the new length', () => {
    const h = halve(laneWith([0, 12], 16));
    expect(h.length).toBe(8);
    expect(on(h)).toEqual([0, 12]);
  });

  it('reverse and invert work inside the loop only', () => {
    expect(on(reverse(laneWith([0, 1, 30], 4), 'main'))).toEqual([2, 3, 30]);
    expect(on(invert(laneWith([0, 30], 4), 'main'))).toEqual([1, 2, 3, 30]);
  });

  it.each([
    { every: 2, offset: 0, length: 8, want: [0, 2, 4, 6] },
    { every: 3, offset: 1, length: 8, want: [1, 4, 7] },
    { every: 4, offset: 0, length: 6, want: [0, 4] },
  ])('fill every $every from $offset', ({ every, offset, length, want }) => {
    expect(on(fillEvery(laneWith([], length), 'main', every, offset))).toEqual(want);
  });

  it('clearing the main layer keeps the fill row and the other way round', () => {
    const lane = laneWith([2, 50]);
    lane.fill[1] = 1;
    expect(on(clearLayer(lane, 'main'))).toEqual([]);
    expect(on(clearLayer(lane, 'main'), 'fill')).toEqual([1]);
    expect(on(clearLayer(lane, 'fill'))).toEqual([2, 50]);
  });

  it('paste "all" takes length and rate, "steps" keeps them', () => {
    const source = laneWith([1, 2], 12, 1);
    const target = laneWith([9], 16, 3);
    const all = paste(target, source, 'main', 'all');
    expect([on(all), all.length, all.rate]).toEqual([[1, 2], 12, 1]);
    const steps = paste(target, source, 'main', 'steps');
    expect([on(steps), steps.length, steps.rate]).toEqual([[1, 2], 16, 3]);
  });

  it('copy to fill row takes the first 16 steps', () => {
    const f = copyToFill(laneWith([0, 15, 16]));
    expect(on(f, 'fill')).toEqual([0, 15]);
  });

  it.each([
    { density: 0, want: 0 },
    { density: 1, want: 12 },
  ])('random with density $density lights $want of 12 steps', ({ density, want }) => {
    const r = randomise(laneWith([20], 12), 'main', { density, velocity: 100, spread: 0, accents: 0 }, seededRandom(1));
    expect(on(r).filter((s) => s < 12)).toHaveLength(want);
    expect(r.steps[20]).toBe(1);
  });

  it('random velocities and humanized velocities stay within their limits', () => {
    const r = randomise(laneWith([], 64), 'main', { density: 1, velocity: 100, spread: 10, accents: 0.5 }, seededRandom(7));
    for (let s = 0; s < 64; ++s) expect(Math.abs(r.vel[s] - 100)).toBeLessThanOrEqual(10);
    expect(on(r).some((s) => r.accents[s])).toBe(true);
    const h = humanize(r, 'main', { velocity: 30, timing: 0 }, seededRandom(3));
    let moved = 0;
    for (let s = 0; s < 64; ++s) {
      expect(Math.abs(h.vel[s] - r.vel[s])).toBeLessThanOrEqual(30);
      expect(h.vel[s]).toBeLessThanOrEqual(127);
      if (h.vel[s] !== r.vel[s]) moved++;
    }
    expect(moved).toBeGreaterThan(32);
  });

  it('the same seed gives the same random lane', () => {
    const options = { density: 0.5, velocity: 90, spread: 20, accents: 0.2 };
    const a = randomise(emptyLane(), 'main', options, seededRandom(42));
    const b = randomise(emptyLane(), 'main', options, seededRandom(42));
    expect(lanesEqual(a, b)).toBe(true);
  });
});

describe('polymeter', () => {
  it.each([
    { length: 16, rate: 3, text: '1 bar' },
    { length: 12, rate: 3, text: '3 beats' },
    { length: 7, rate: 3, text: '1.75 beats' },
    { length: 4, rate: 3, text: '1 beat' },
    { length: 32, rate: 1, text: '4 bars' },
    { length: 6, rate: 2, text: '2 beats' },
  ])('length $length at rate $rate lasts $text', ({ length, rate, text }) => {
    expect(cycleText(laneWith([], length, rate))).toBe(text);
  });

  it.each([
    {
      lanes: [
        [16, 3],
        [12, 3],
      ],
      beats: 12,
    },
    {
      lanes: [
        [16, 3],
        [16, 3],
      ],
      beats: 4,
    },
    {
      lanes: [
        [16, 3],
        [7, 3],
      ],
      beats: 28,
    },
    {
      lanes: [
        [3, 2],
        [4, 3],
      ],
      beats: 1,
    },
  ])('lanes $lanes meet again after $beats beats', ({ lanes, beats }) => {
    expect(realignBeats(lanes.map(([l, r]) => laneWith([], l, r)))).toBe(beats);
  });
});

describe('beatsText', () => {
  it.each([
    [4, '1 bar'],
    [8, '2 bars'],
    [1, '1 beat'],
    [7.5, '7.5 beats'],
    [9999 * 4, '9999 bars'],
    [9999 * 4 + 1, '9999+ bars'],
    // Eleven lanes of lengths that share no factor meet after billions of beats.
    [209111736834, '9999+ bars'],
  ])('%d beats read "%s"', (beats, text) => {
    expect(beatsText(beats)).toBe(text);
  });
});

describe('MIDI import', () => {
  it('steps, accents, velocities, length and rate come from the file; fill data stays', () => {
    const current = Array.from({ length: 11 }, () => laneWith([], 12, 1));
    current[0].fill[2] = 1;
    const lanes = Array(11).fill('0'.repeat(64));
    lanes[0] = '1002' + '0'.repeat(60);
    const vels = Array(11).fill('6e'.repeat(64));
    vels[0] = '50' + '6e'.repeat(63);
    const out = lanesFromImport({ lanes, vels, length: 32 } as never, current);
    expect(on(out[0])).toEqual([0, 3]);
    expect([out[0].accents[0], out[0].accents[3]]).toEqual([0, 1]);
    expect(out[0].vel[0]).toBe(80);
    expect([out[0].length, out[0].rate]).toEqual([32, 3]);
    expect(out[0].fill[2]).toBe(1);
    expect(on(out[5])).toEqual([]);
  });

  it('pitches are taken when given and reset otherwise', () => {
    const current = Array.from({ length: 11 }, () => emptyLane());
    current[2].pitch[0] = 9;
    const lanes = Array(11).fill('1' + '0'.repeat(63));
    const vels = Array(11).fill('6e'.repeat(64));
    const without = lanesFromImport({ lanes, vels, length: 16 } as never, current);
    expect(without[2].pitch[0]).toBe(0);
    const pitch = Array(11).fill('00'.repeat(64));
    pitch[2] = 'fd' + '00'.repeat(63);
    const withPitch = lanesFromImport({ lanes, vels, pitch, length: 16 } as never, current);
    expect(withPitch[2].pitch[0]).toBe(-3);
  });
});
