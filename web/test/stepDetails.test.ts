// Step details in the page's lanes: their rows in the native forms, edits
// that carry them with their steps, a step just drawn starting plain, the
// names the page shows, and Humanize.

import { describe, expect, it } from 'vitest';
import { lockSlots } from '../src/model/limits';
import {
  cloneLane,
  detailArgs,
  emptyLane,
  humanize,
  laneFromSnapshot,
  lanesEqual,
  layerOf,
  normaliseLane,
  reverse,
  rotate,
  seededRandom,
  setStep,
  toHex,
} from '../src/model/pattern';
import {
  conditions,
  detailSummary,
  hasDetails,
  hasLocks,
  isConditionCode,
  normalRatchet,
  ratchetCode,
  ratchetText,
  ratioCode,
  timingText,
} from '../src/model/stepDetails';

/** A lane with steps 0..3 on and details of every kind on step 1. */
function detailedLane() {
  let lane = emptyLane();
  for (let s = 0; s < 4; ++s) lane = setStep(lane, 'main', s, true, 100);
  const l = layerOf(lane, 'main');
  l.prob[1] = 40;
  l.cond[1] = ratioCode(3, 4);
  l.ratchet[1] = ratchetCode(6, 2);
  l.timing[1] = -7;
  l.locks[1 * lockSlots + 2] = 99;
  lane.fprob[5] = 10;
  lane.flocks[5 * lockSlots] = 0;
  return lane;
}

describe('step detail rows', () => {
  it('are empty for a lane without details and go back and forth through the snapshot form', () => {
    expect(detailArgs(3, emptyLane())).toEqual([3, '', '', '', '', '', '', '', '', '', '']);
    const lane = detailedLane();
    const [, prob, cond, ratchet, timing, locks, fprob, fcond, fratchet, ftiming, flocks] = detailArgs(0, lane);
    expect(prob.slice(0, 4)).toBe('6428');
    expect(cond.slice(2, 4)).toBe('22');
    expect(ratchet.slice(0, 4)).toBe('0126');
    expect(timing.slice(2, 4)).toBe('f9');
    expect(locks.length).toBe(64 * lockSlots * 2);
    expect(locks.slice(32, 40)).toBe('ffff63ff');
    expect([fcond, fratchet, ftiming]).toEqual(['', '', '']);
    const back = laneFromSnapshot(
      {
        lo: [0xf],
        hi: [0],
        alo: [0],
        ahi: [0],
        length: [16],
        rate: [3],
        vel: [toHex(lane.vel)],
        pitch: ['00'.repeat(64)],
        prob: [prob],
        cond: [cond],
        ratchet: [ratchet],
        timing: [timing],
        locks: [locks],
        fprob: [fprob],
        fcond: [fcond],
        fratchet: [fratchet],
        ftiming: [ftiming],
        flocks: [flocks],
      } as never,
      0,
    );
    expect(lanesEqual(back, lane)).toBe(true);
  });

  it('read values out of range as the sequencer keeps them', () => {
    const lane = emptyLane();
    lane.prob[0] = 130;
    lane.cond[1] = 7;
    lane.ratchet[2] = 5;
    lane.timing[3] = -40;
    lane.locks[4] = 200;
    const n = normaliseLane(lane);
    expect([n.prob[0], n.cond[1], n.ratchet[2], n.timing[3], n.locks[4]]).toEqual([100, 0, 1, -12, 127]);
  });
});

describe('edits and step details', () => {
  it('move with their steps', () => {
    const lane = detailedLane();
    const rotated = layerOf(rotate(lane, 'main', 2), 'main');
    expect([rotated.prob[3], rotated.timing[3], rotated.locks[3 * lockSlots + 2]]).toEqual([40, -7, 99]);
    expect(hasDetails(rotated, 1)).toBe(false);
    const reversed = layerOf(reverse(lane, 'main'), 'main');
    expect(detailSummary(reversed, 14)).toBe('chance 40 %, 3:4, ×6↘, −7/24, 1 lock');
  });

  it('leave a step that is drawn again plain, and keep them on a step that stays on', () => {
    const lane = detailedLane();
    const off = setStep(lane, 'main', 1, false);
    expect(hasDetails(layerOf(off, 'main'), 1)).toBe(true);
    const again = layerOf(setStep(off, 'main', 1, true, 90), 'main');
    expect(hasDetails(again, 1) || hasLocks(again, 1)).toBe(false);
    const stays = layerOf(setStep(lane, 'main', 1, true, 90), 'main');
    expect(hasLocks(stays, 1)).toBe(true);
  });

  it('Humanize moves velocity and timing within their amounts, the same way for the same seed', () => {
    const lane = detailedLane();
    const a = humanize(lane, 'main', { velocity: 10, timing: 3 }, seededRandom(5));
    const b = humanize(lane, 'main', { velocity: 10, timing: 3 }, seededRandom(5));
    const c = humanize(lane, 'main', { velocity: 10, timing: 3 }, seededRandom(6));
    expect(lanesEqual(a, b)).toBe(true);
    expect(lanesEqual(a, c)).toBe(false);
    let moved = 0;
    for (let s = 0; s < 4; ++s) {
      expect(Math.abs(a.vel[s] - lane.vel[s])).toBeLessThanOrEqual(10);
      expect(Math.abs(a.timing[s] - lane.timing[s])).toBeLessThanOrEqual(3);
      if (a.timing[s] !== lane.timing[s]) moved++;
    }
    expect(moved).toBeGreaterThan(0);
    for (let s = 4; s < 64; ++s) expect(a.timing[s]).toBe(0);
    const edge = cloneLane(lane);
    edge.timing[0] = 12;
    for (let seed = 0; seed < 20; ++seed)
      expect(humanize(edge, 'main', { velocity: 0, timing: 12 }, seededRandom(seed)).timing[0]).toBeLessThanOrEqual(12);
  });
});

describe('the names of step details', () => {
  it('hold every condition code once, in the order of their codes', () => {
    const codes = conditions.map((c) => c.code);
    expect(new Set(codes).size).toBe(codes.length);
    expect(codes).toEqual([...codes].sort((a, b) => a - b));
    expect(codes.filter((c) => c >= 16)).toHaveLength(2 + 3 + 4 + 5 + 6 + 7 + 8);
    for (const code of [7, 8, 15, 18, 72, 255]) expect(isConditionCode(code)).toBe(false);
  });

  it.each([
    { code: 0x01, text: '' },
    { code: 0x02, text: '×2' },
    { code: 0x13, text: '×3↗' },
    { code: 0x28, text: '×8↘' },
    { code: 0x05, text: '' },
  ])('a ratchet of $code reads "$text"', ({ code, text }) => expect(ratchetText(code)).toBe(text));

  it.each([
    { code: 0x05, normal: 0x01 },
    { code: 0x36, normal: 0x06 },
    { code: 0x24, normal: 0x24 },
  ])('a ratchet of $code is stored as $normal', ({ code, normal }) => expect(normalRatchet(code)).toBe(normal));

  it.each([
    { timing: 0, text: '' },
    { timing: 5, text: '+5/24' },
    { timing: -12, text: '−12/24' },
  ])('timing $timing reads "$text"', ({ timing, text }) => expect(timingText(timing)).toBe(text));
});
