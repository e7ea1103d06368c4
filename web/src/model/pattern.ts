// The pattern as the page holds it: eleven lanes in catalogue order, each
// with 64 main steps and 16 fill steps. Lanes are small values that edits
// copy rather than change in place, so the undo history can keep exact
// before and after states. The conversions to and from the native side's
// forms (32-bit words and hexadecimal texts) live here too.

import type { ImportedPattern, LaneArrays, PatternState } from '../api';
import { fillSteps, laneCount, maxSteps, rates } from './catalogue';
import { chanceRange, lockSlots, timingRange, velocityRange } from './limits';
import { isConditionCode, normalRatchet } from './stepDetails';

export const defaultVelocity = 110;

/** What a step without details holds: it plays every time, once, on the grid, with the knobs' sound. */
export const neutralChance = chanceRange.max;
export const neutralCondition = 0;
export const neutralRatchet = 1;
export const notLocked = 0xff;

export interface Lane {
  /** 1 where the step is on. */
  steps: Uint8Array;
  /** 1 where the step is accented (only meaningful where it is on). */
  accents: Uint8Array;
  vel: Uint8Array;
  pitch: Int8Array;
  length: number;
  rate: number;
  fill: Uint8Array;
  facc: Uint8Array;
  fvel: Uint8Array;
  fpitch: Int8Array;
  // Step details (model/stepDetails.ts), of the steps and of the fill row:
  // chance 0..100, condition code, ratchet code, timing in 24ths of a step,
  // and `lockSlots` lock bytes per step (notLocked where free).
  prob: Uint8Array;
  cond: Uint8Array;
  ratchet: Uint8Array;
  timing: Int8Array;
  locks: Uint8Array;
  fprob: Uint8Array;
  fcond: Uint8Array;
  fratchet: Uint8Array;
  ftiming: Int8Array;
  flocks: Uint8Array;
}

export type Layer = 'main' | 'fill';

/** The step details' fields of a lane, each a typed array. */
const detailFields = ['prob', 'cond', 'ratchet', 'timing', 'locks', 'fprob', 'fcond', 'fratchet', 'ftiming', 'flocks'] as const;

export function emptyLane(): Lane {
  return {
    steps: new Uint8Array(maxSteps),
    accents: new Uint8Array(maxSteps),
    vel: new Uint8Array(maxSteps).fill(defaultVelocity),
    pitch: new Int8Array(maxSteps),
    length: 16,
    rate: 3,
    fill: new Uint8Array(fillSteps),
    facc: new Uint8Array(fillSteps),
    fvel: new Uint8Array(fillSteps).fill(defaultVelocity),
    fpitch: new Int8Array(fillSteps),
    prob: new Uint8Array(maxSteps).fill(neutralChance),
    cond: new Uint8Array(maxSteps),
    ratchet: new Uint8Array(maxSteps).fill(neutralRatchet),
    timing: new Int8Array(maxSteps),
    locks: new Uint8Array(maxSteps * lockSlots).fill(notLocked),
    fprob: new Uint8Array(fillSteps).fill(neutralChance),
    fcond: new Uint8Array(fillSteps),
    fratchet: new Uint8Array(fillSteps).fill(neutralRatchet),
    ftiming: new Int8Array(fillSteps),
    flocks: new Uint8Array(fillSteps * lockSlots).fill(notLocked),
  };
}

export function cloneLane(lane: Lane): Lane {
  return {
    steps: lane.steps.slice(),
    accents: lane.accents.slice(),
    vel: lane.vel.slice(),
    pitch: lane.pitch.slice(),
    length: lane.length,
    rate: lane.rate,
    fill: lane.fill.slice(),
    facc: lane.facc.slice(),
    fvel: lane.fvel.slice(),
    fpitch: lane.fpitch.slice(),
    prob: lane.prob.slice(),
    cond: lane.cond.slice(),
    ratchet: lane.ratchet.slice(),
    timing: lane.timing.slice(),
    locks: lane.locks.slice(),
    fprob: lane.fprob.slice(),
    fcond: lane.fcond.slice(),
    fratchet: lane.fratchet.slice(),
    ftiming: lane.ftiming.slice(),
    flocks: lane.flocks.slice(),
  };
}

function sameArray(a: ArrayLike<number>, b: ArrayLike<number>): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

export function lanesEqual(a: Lane, b: Lane): boolean {
  return (
    a.length === b.length &&
    a.rate === b.rate &&
    sameArray(a.steps, b.steps) &&
    sameArray(a.accents, b.accents) &&
    sameArray(a.vel, b.vel) &&
    sameArray(a.pitch, b.pitch) &&
    sameArray(a.fill, b.fill) &&
    sameArray(a.facc, b.facc) &&
    sameArray(a.fvel, b.fvel) &&
    sameArray(a.fpitch, b.fpitch) &&
    detailFields.every((field) => sameArray(a[field], b[field]))
  );
}

export function clamp(value: number, low: number, high: number): number {
  return value < low ? low : value > high ? high : value;
}

export function clampVelocity(velocity: number): number {
  return clamp(velocity, velocityRange.min, velocityRange.max);
}

function normaliseDetails(prob: Uint8Array, cond: Uint8Array, ratchet: Uint8Array, timing: Int8Array, locks: Uint8Array): void {
  for (let s = 0; s < prob.length; ++s) {
    prob[s] = Math.min(prob[s], chanceRange.max);
    if (!isConditionCode(cond[s])) cond[s] = neutralCondition;
    ratchet[s] = normalRatchet(ratchet[s]);
    timing[s] = clamp(timing[s], timingRange.min, timingRange.max);
  }
  for (let k = 0; k < locks.length; ++k) if (locks[k] > 127 && locks[k] !== notLocked) locks[k] = 127;
}

/** The lane as the sequencer keeps it: lengths, rates, velocities, pitches and step details in range, accents only on steps. */
export function normaliseLane(lane: Lane): Lane {
  const out = cloneLane(lane);
  out.length = clamp(Math.trunc(out.length) || 1, 1, maxSteps);
  out.rate = clamp(Math.trunc(out.rate) || 0, 0, rates.length - 1);
  for (let s = 0; s < maxSteps; ++s) {
    out.steps[s] = out.steps[s] ? 1 : 0;
    out.accents[s] = out.steps[s] && out.accents[s] ? 1 : 0;
    out.vel[s] = clampVelocity(out.vel[s]);
    out.pitch[s] = clamp(out.pitch[s], -24, 24);
  }
  for (let s = 0; s < fillSteps; ++s) {
    out.fill[s] = out.fill[s] ? 1 : 0;
    out.facc[s] = out.fill[s] && out.facc[s] ? 1 : 0;
    out.fvel[s] = clampVelocity(out.fvel[s]);
    out.fpitch[s] = clamp(out.fpitch[s], -24, 24);
  }
  normaliseDetails(out.prob, out.cond, out.ratchet, out.timing, out.locks);
  normaliseDetails(out.fprob, out.fcond, out.fratchet, out.ftiming, out.flocks);
  return out;
}

// ---- Conversions to and from the native forms ----

/** Bits first..first+count-1 of a mask array as an unsigned integer. */
export function bitsToWord(bits: ArrayLike<number>, first: number, count: number): number {
  let word = 0;
  for (let i = 0; i < count; ++i) if (bits[first + i]) word |= 1 << i;
  return word >>> 0;
}

export function wordToBits(word: number, into: Uint8Array, first: number, count: number): void {
  const w = Number.isFinite(word) ? word >>> 0 : 0;
  for (let i = 0; i < count; ++i) into[first + i] = (w >>> i) & 1;
}

const hexDigits = '0123456789abcdef';

/** Bytes as lower-case hexadecimal, two digits each (signed bytes in two's complement). */
export function toHex(values: ArrayLike<number>): string {
  let text = '';
  for (let i = 0; i < values.length; ++i) {
    const byte = values[i] & 0xff;
    text += hexDigits[byte >> 4] + hexDigits[byte & 15];
  }
  return text;
}

/** Reads two hexadecimal digits per value into `into`; returns false (and leaves it) when the text does not fit. */
export function fromHex(text: unknown, into: Uint8Array | Int8Array): boolean {
  if (typeof text !== 'string' || text.length !== into.length * 2 || !/^[0-9a-fA-F]*$/.test(text)) return false;
  for (let i = 0; i < into.length; ++i) into[i] = parseInt(text.substr(i * 2, 2), 16);
  return true;
}

/** A step details row: "" when every value is `neutral`, else its hexadecimal text. */
export function rowText(values: Uint8Array | Int8Array, neutral: number): string {
  return values.every((v) => v === neutral) ? '' : toHex(values);
}

/** Reads a step details row ("" is every value `neutral`); false (and `into` kept) when the text does not fit. */
export function fromRow(text: unknown, into: Uint8Array | Int8Array, neutral: number): boolean {
  if (text === '') {
    into.fill(neutral);
    return true;
  }
  return fromHex(text, into);
}

function at<T>(values: unknown, index: number, fallback: T): T {
  return Array.isArray(values) && index < values.length ? (values[index] as T) : fallback;
}

/** Lane i (catalogue order) of the snapshot's pattern; missing or unreadable fields keep their defaults. */
export function laneFromSnapshot(seq: Partial<PatternState>, i: number): Lane {
  const lane = emptyLane();
  wordToBits(at(seq.lo, i, 0), lane.steps, 0, 32);
  wordToBits(at(seq.hi, i, 0), lane.steps, 32, 32);
  wordToBits(at(seq.alo, i, 0), lane.accents, 0, 32);
  wordToBits(at(seq.ahi, i, 0), lane.accents, 32, 32);
  lane.length = at(seq.length, i, 16);
  lane.rate = at(seq.rate, i, 3);
  fromHex(at(seq.vel, i, ''), lane.vel);
  fromHex(at(seq.pitch, i, ''), lane.pitch);
  wordToBits(at(seq.fill, i, 0), lane.fill, 0, fillSteps);
  wordToBits(at(seq.facc, i, 0), lane.facc, 0, fillSteps);
  fromHex(at(seq.fvel, i, ''), lane.fvel);
  fromHex(at(seq.fpitch, i, ''), lane.fpitch);
  fromRow(at(seq.prob, i, ''), lane.prob, neutralChance);
  fromRow(at(seq.cond, i, ''), lane.cond, neutralCondition);
  fromRow(at(seq.ratchet, i, ''), lane.ratchet, neutralRatchet);
  fromRow(at(seq.timing, i, ''), lane.timing, 0);
  fromRow(at(seq.locks, i, ''), lane.locks, notLocked);
  fromRow(at(seq.fprob, i, ''), lane.fprob, neutralChance);
  fromRow(at(seq.fcond, i, ''), lane.fcond, neutralCondition);
  fromRow(at(seq.fratchet, i, ''), lane.fratchet, neutralRatchet);
  fromRow(at(seq.ftiming, i, ''), lane.ftiming, 0);
  fromRow(at(seq.flocks, i, ''), lane.flocks, notLocked);
  return normaliseLane(lane);
}

export type SeqDetailsArgs = [number, string, string, string, string, string, string, string, string, string, string];

/** All eleven arguments of "seqDetails" for lane i. */
export function detailArgs(i: number, lane: Lane): SeqDetailsArgs {
  return [
    i,
    rowText(lane.prob, neutralChance),
    rowText(lane.cond, neutralCondition),
    rowText(lane.ratchet, neutralRatchet),
    rowText(lane.timing, 0),
    rowText(lane.locks, notLocked),
    rowText(lane.fprob, neutralChance),
    rowText(lane.fcond, neutralCondition),
    rowText(lane.fratchet, neutralRatchet),
    rowText(lane.ftiming, 0),
    rowText(lane.flocks, notLocked),
  ];
}

/** A lane's fields in the snapshot's pattern and in a bank slot, in the order of "seqLane"'s arguments. */
export const laneArrayKeys = ['lo', 'hi', 'length', 'rate', 'alo', 'ahi', 'vel', 'pitch', 'fill', 'facc', 'fvel', 'fpitch'] as const;

/** A lane's step detail rows there, in the order of "seqDetails"'s arguments. */
export const detailArrayKeys = ['prob', 'cond', 'ratchet', 'timing', 'locks', 'fprob', 'fcond', 'fratchet', 'ftiming', 'flocks'] as const;

/** Writes lane i, with its step details, into a pattern of the snapshot's form (a bank slot from "bankGet"), in place. */
export function putLaneArrays(into: LaneArrays, i: number, lane: Lane): void {
  const put = (keys: readonly string[], args: readonly unknown[]) =>
    keys.forEach((key, k) => {
      const fields = into as unknown as Record<string, unknown[] | undefined>;
      const values = fields[key] ?? [];
      values[i] = args[k + 1];
      fields[key] = values;
    });
  put(laneArrayKeys, laneArgs(i, lane));
  put(detailArrayKeys, detailArgs(i, lane));
}

export type SeqLaneArgs = [number, number, number, number, number, number, number, string, string, number, number, string, string];

/** All thirteen arguments of "seqLane" for lane i. */
export function laneArgs(i: number, lane: Lane): SeqLaneArgs {
  return [
    i,
    bitsToWord(lane.steps, 0, 32),
    bitsToWord(lane.steps, 32, 32),
    lane.length,
    lane.rate,
    bitsToWord(lane.accents, 0, 32),
    bitsToWord(lane.accents, 32, 32),
    toHex(lane.vel),
    toHex(lane.pitch),
    bitsToWord(lane.fill, 0, fillSteps),
    bitsToWord(lane.facc, 0, fillSteps),
    toHex(lane.fvel),
    toHex(lane.fpitch),
  ];
}

// ---- Step access by layer ----

export interface LayerView {
  on: Uint8Array;
  acc: Uint8Array;
  vel: Uint8Array;
  pitch: Int8Array;
  prob: Uint8Array;
  cond: Uint8Array;
  ratchet: Uint8Array;
  timing: Int8Array;
  /** `lockSlots` bytes per step. */
  locks: Uint8Array;
  size: number;
}

export function layerOf(lane: Lane, layer: Layer): LayerView {
  return layer === 'main'
    ? {
        on: lane.steps,
        acc: lane.accents,
        vel: lane.vel,
        pitch: lane.pitch,
        prob: lane.prob,
        cond: lane.cond,
        ratchet: lane.ratchet,
        timing: lane.timing,
        locks: lane.locks,
        size: maxSteps,
      }
    : {
        on: lane.fill,
        acc: lane.facc,
        vel: lane.fvel,
        pitch: lane.fpitch,
        prob: lane.fprob,
        cond: lane.fcond,
        ratchet: lane.fratchet,
        timing: lane.ftiming,
        locks: lane.flocks,
        size: fillSteps,
      };
}

/** Gives a step the details of a step without any (a step just drawn starts plain). */
export function plainDetails(l: LayerView, step: number): void {
  l.prob[step] = neutralChance;
  l.cond[step] = neutralCondition;
  l.ratchet[step] = neutralRatchet;
  l.timing[step] = 0;
  l.locks.fill(notLocked, step * lockSlots, (step + 1) * lockSlots);
}

/** Number of steps the layer loops over: the lane's length, or 16 on the fill layer. */
export function loopLength(lane: Lane, layer: Layer): number {
  return layer === 'main' ? lane.length : fillSteps;
}

// ---- Single-step edits (each returns a new lane) ----

export function setStep(lane: Lane, layer: Layer, step: number, on: boolean, velocity?: number): Lane {
  const out = cloneLane(lane);
  const l = layerOf(out, layer);
  if (step < 0 || step >= l.size) return out;
  if (on && !l.on[step]) plainDetails(l, step);
  l.on[step] = on ? 1 : 0;
  if (!on) l.acc[step] = 0;
  if (on && velocity !== undefined) l.vel[step] = clampVelocity(Math.round(velocity));
  return out;
}

/** Toggles the accent of a step; accenting an empty step turns it on. */
export function toggleAccent(lane: Lane, layer: Layer, step: number, velocity?: number): Lane {
  const out = cloneLane(lane);
  const l = layerOf(out, layer);
  if (step < 0 || step >= l.size) return out;
  if (!l.on[step]) {
    plainDetails(l, step);
    l.on[step] = 1;
    if (velocity !== undefined) l.vel[step] = clampVelocity(Math.round(velocity));
    l.acc[step] = 1;
  } else {
    l.acc[step] = l.acc[step] ? 0 : 1;
  }
  return out;
}

export function setVelocity(lane: Lane, layer: Layer, step: number, velocity: number): Lane {
  const out = cloneLane(lane);
  const l = layerOf(out, layer);
  if (step >= 0 && step < l.size) l.vel[step] = clampVelocity(Math.round(velocity));
  return out;
}

export function setPitch(lane: Lane, layer: Layer, step: number, pitch: number): Lane {
  const out = cloneLane(lane);
  const l = layerOf(out, layer);
  if (step >= 0 && step < l.size) l.pitch[step] = clamp(Math.round(pitch), -24, 24);
  return out;
}

/** Adds an offset to the velocity of every lit step of the layer. */
export function offsetVelocities(lane: Lane, layer: Layer, offset: number, from: Lane = lane): Lane {
  const out = cloneLane(lane);
  const l = layerOf(out, layer);
  const base = layerOf(from, layer);
  for (let s = 0; s < l.size; ++s) if (l.on[s]) l.vel[s] = clampVelocity(Math.round(base.vel[s] + offset));
  return out;
}

// ---- Lane tools ----

function loopRange(lane: Lane, layer: Layer): [LayerView, number] {
  return [layerOf(lane, layer), loopLength(lane, layer)];
}

function moveStep(from: LayerView, to: LayerView, src: number, dst: number): void {
  to.on[dst] = from.on[src];
  to.acc[dst] = from.acc[src];
  to.vel[dst] = from.vel[src];
  to.pitch[dst] = from.pitch[src];
  to.prob[dst] = from.prob[src];
  to.cond[dst] = from.cond[src];
  to.ratchet[dst] = from.ratchet[src];
  to.timing[dst] = from.timing[src];
  to.locks.set(from.locks.subarray(src * lockSlots, (src + 1) * lockSlots), dst * lockSlots);
}

/** Rotates the steps inside the loop by `by` steps (positive: later). */
export function rotate(lane: Lane, layer: Layer, by: number): Lane {
  const out = cloneLane(lane);
  const [src, n] = loopRange(lane, layer);
  const [dst] = loopRange(out, layer);
  const shift = ((by % n) + n) % n;
  for (let s = 0; s < n; ++s) moveStep(src, dst, s, (s + shift) % n);
  return out;
}

export function reverse(lane: Lane, layer: Layer): Lane {
  const out = cloneLane(lane);
  const [src, n] = loopRange(lane, layer);
  const [dst] = loopRange(out, layer);
  for (let s = 0; s < n; ++s) moveStep(src, dst, s, n - 1 - s);
  return out;
}

/** Steps inside the loop swap on and off; new steps get `velocity`. */
export function invert(lane: Lane, layer: Layer, velocity = defaultVelocity): Lane {
  const out = cloneLane(lane);
  const [l, n] = loopRange(out, layer);
  for (let s = 0; s < n; ++s) {
    if (l.on[s]) {
      l.on[s] = 0;
      l.acc[s] = 0;
    } else {
      plainDetails(l, s);
      l.on[s] = 1;
      l.vel[s] = velocity;
    }
  }
  return out;
}

/** Clears every step of the layer, also those beyond the loop. */
export function clearLayer(lane: Lane, layer: Layer): Lane {
  const out = cloneLane(lane);
  const l = layerOf(out, layer);
  l.on.fill(0);
  l.acc.fill(0);
  return out;
}

/** Copies steps 0..L-1 to L..2L-1 and doubles the length (at most 64). */
export function double(lane: Lane): Lane {
  const out = cloneLane(lane);
  const n = lane.length;
  if (n >= maxSteps) return out;
  const src = layerOf(lane, 'main');
  const dst = layerOf(out, 'main');
  const newLength = Math.min(maxSteps, n * 2);
  for (let s = n; s < newLength; ++s) moveStep(src, dst, s - n, s);
  out.length = newLength;
  return out;
}

/** Halves the length; the steps past it are kept. */
export function halve(lane: Lane): Lane {
  const out = cloneLane(lane);
  out.length = Math.max(1, Math.floor(lane.length / 2));
  return out;
}

/** Turns on every `every`-th step inside the loop, starting at `offset`. */
export function fillEvery(lane: Lane, layer: Layer, every: number, offset = 0, velocity = defaultVelocity): Lane {
  const out = cloneLane(lane);
  const [l, n] = loopRange(out, layer);
  for (let s = 0; s < n; ++s) {
    if ((s - offset) % every === 0 && s >= offset && !l.on[s]) {
      plainDetails(l, s);
      l.on[s] = 1;
      l.vel[s] = velocity;
    }
  }
  return out;
}

/** A random source in [0, 1): seeded for tests, Math.random otherwise. */
export type Random = () => number;

/** A small seeded generator (mulberry32). */
export function seededRandom(seed: number): Random {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface RandomOptions {
  /** Share of steps inside the loop that are turned on, 0..1. */
  density: number;
  /** Centre velocity. */
  velocity: number;
  /** Velocities spread evenly within ± this. */
  spread: number;
  /** Share of lit steps accented, 0..1. */
  accents: number;
}

/** Replaces the steps inside the loop with a random pattern within the given limits. */
export function randomise(lane: Lane, layer: Layer, options: RandomOptions, random: Random): Lane {
  const out = cloneLane(lane);
  const [l, n] = loopRange(out, layer);
  const density = clamp(options.density, 0, 1);
  for (let s = 0; s < n; ++s) {
    const on = random() < density;
    if (on && !l.on[s]) plainDetails(l, s);
    l.on[s] = on ? 1 : 0;
    const vel = options.velocity + (random() * 2 - 1) * options.spread;
    l.vel[s] = on ? clampVelocity(Math.round(vel)) : l.vel[s];
    l.acc[s] = on && random() < options.accents ? 1 : 0;
  }
  return out;
}

export interface HumanizeAmount {
  /** Velocities move within ± this. */
  velocity: number;
  /** Timings move within ± this many 24ths of a step. */
  timing: number;
}

/** Moves each lit step's velocity and timing by random amounts within ± the amounts (timing stays within half a step). */
export function humanize(lane: Lane, layer: Layer, amount: HumanizeAmount, random: Random): Lane {
  const out = cloneLane(lane);
  const l = layerOf(out, layer);
  for (let s = 0; s < l.size; ++s) {
    if (!l.on[s]) continue;
    const velocityShift = (random() * 2 - 1) * amount.velocity;
    const timingShift = (random() * 2 - 1) * amount.timing;
    l.vel[s] = clampVelocity(Math.round(l.vel[s] + velocityShift));
    l.timing[s] = clamp(l.timing[s] + Math.round(timingShift), timingRange.min, timingRange.max);
  }
  return out;
}

export function resetVelocities(lane: Lane, layer: Layer): Lane {
  const out = cloneLane(lane);
  layerOf(out, layer).vel.fill(defaultVelocity);
  return out;
}

export function resetPitches(lane: Lane, layer: Layer): Lane {
  const out = cloneLane(lane);
  layerOf(out, layer).pitch.fill(0);
  return out;
}

/** The first 16 main steps become the fill row. */
export function copyToFill(lane: Lane): Lane {
  const out = cloneLane(lane);
  const src = layerOf(lane, 'main');
  const dst = layerOf(out, 'fill');
  for (let s = 0; s < fillSteps; ++s) moveStep(src, dst, s, s);
  return out;
}

export type PasteMode = 'all' | 'steps';

/**
 * Pastes a copied lane: "all" takes its steps, length and rate; "steps"
 * takes only the steps of the layer (with accents, velocities and pitches).
 */
export function paste(target: Lane, copied: Lane, layer: Layer, mode: PasteMode): Lane {
  if (mode === 'all') {
    const out = cloneLane(copied);
    return out;
  }
  const out = cloneLane(target);
  const src = layerOf(copied, layer);
  const dst = layerOf(out, layer);
  for (let s = 0; s < dst.size; ++s) moveStep(src, dst, s, s);
  return out;
}

export function setLength(lane: Lane, length: number): Lane {
  const out = cloneLane(lane);
  out.length = clamp(Math.round(length), 1, maxSteps);
  return out;
}

export function setRate(lane: Lane, rate: number): Lane {
  const out = cloneLane(lane);
  out.rate = clamp(Math.round(rate), 0, rates.length - 1);
  return out;
}

// ---- Polymeter ----

function gcd(a: number, b: number): number {
  while (b) [a, b] = [b, a % b];
  return a;
}

/** Length of one cycle of the lane, in 24ths of a beat. */
function cycleTicks(lane: Lane): number {
  return lane.length * (24 / rates[lane.rate].perBeat);
}

/** "3 beats", "1 bar", "2¼ bars": how long one cycle of the lane lasts. */
export function cycleText(lane: Lane): string {
  return beatsText(cycleTicks(lane) / 24);
}

/** Bars beyond which a count says only that it is more: nobody plays that far, and the exact figure reads as noise. */
export const longestCountedBars = 9999;

export function beatsText(beats: number): string {
  if (beats > longestCountedBars * 4) return `${longestCountedBars}+ bars`;
  const rounded = Math.round(beats * 1000) / 1000;
  if (rounded % 4 === 0) {
    const bars = rounded / 4;
    return bars === 1 ? '1 bar' : `${bars} bars`;
  }
  const text = Number.isInteger(rounded) ? String(rounded) : String(Math.round(rounded * 100) / 100);
  return rounded === 1 ? '1 beat' : `${text} beats`;
}

/** Beats after which every lane is back at step 0 together (the least common multiple of the cycles). */
export function realignBeats(lanes: readonly Lane[]): number {
  let l = 1;
  for (const lane of lanes) {
    const t = cycleTicks(lane);
    l = (l / gcd(l, t)) * t;
  }
  return l / 24;
}

// ---- MIDI import ----

/**
 * The lanes an imported MIDI pattern becomes: length from the file, rate
 * sixteenths, '2' an accented step, velocities and (when given) pitches.
 * Fill data is kept from the current lanes.
 */
export function lanesFromImport(seq: ImportedPattern, current: readonly Lane[]): Lane[] {
  const out: Lane[] = [];
  for (let i = 0; i < laneCount; ++i) {
    const lane = cloneLane(current[i]);
    const text = typeof seq.lanes?.[i] === 'string' ? seq.lanes[i] : '';
    for (let s = 0; s < maxSteps; ++s) {
      const c = text.charAt(s);
      lane.steps[s] = c === '1' || c === '2' ? 1 : 0;
      lane.accents[s] = c === '2' ? 1 : 0;
    }
    if (!fromHex(seq.vels?.[i], lane.vel)) lane.vel.fill(defaultVelocity);
    if (!fromHex(seq.pitch?.[i], lane.pitch)) lane.pitch.fill(0);
    lane.length = clamp(Math.round(seq.length) || 16, 1, maxSteps);
    lane.rate = 3;
    out.push(normaliseLane(lane));
  }
  return out;
}

/** A short description of steps, for undo labels: "BD 5–8" (1-based). */
export function stepRangeText(short: string, first: number, last: number): string {
  const a = Math.min(first, last) + 1;
  const b = Math.max(first, last) + 1;
  return a === b ? `${short} ${a}` : `${short} ${a}–${b}`;
}
