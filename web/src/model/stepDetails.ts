// What a step does beyond sounding, as the page shows and edits it: its
// chance, its condition, its ratchet, its timing and its sound locks. The
// codes are the native side's (sequencer/StepDetails.h); the lanes hold them
// (model/pattern.ts), this module names them and edits one step's.

import { chanceRange, conditionPasses, lockSlots, ratchetCounts, timingRange } from './limits';

// ---------------------------------------------------------------- conditions

export interface ConditionChoice {
  code: number;
  /** As a menu lists it. */
  label: string;
  /** As a cell or the value lane shows it. */
  short: string;
}

/** The code of "N:M", the N-th of every M passes. */
export function ratioCode(n: number, m: number): number {
  return m * 8 + n - 1;
}

function ratioChoices(): ConditionChoice[] {
  const choices: ConditionChoice[] = [];
  for (let m = conditionPasses.min; m <= conditionPasses.max; ++m)
    for (let n = 1; n <= m; ++n) choices.push({ code: ratioCode(n, m), label: `${n}:${m} (pass ${n} of every ${m})`, short: `${n}:${m}` });
  return choices;
}

/** Every condition, in the order menus and the value lane list them. */
export const conditions: readonly ConditionChoice[] = [
  { code: 0, label: 'Always', short: '' },
  { code: 1, label: 'First pass only', short: '1st' },
  { code: 2, label: 'Not the first pass', short: '!1st' },
  { code: 3, label: 'Only while a fill plays', short: 'fill' },
  { code: 4, label: 'Never while a fill plays', short: '!fill' },
  { code: 5, label: 'When the previous condition held', short: 'pre' },
  { code: 6, label: 'When the previous condition failed', short: '!pre' },
  ...ratioChoices(),
];

export function isConditionCode(code: number): boolean {
  return conditions.some((c) => c.code === code);
}

export function conditionOf(code: number): ConditionChoice {
  return conditions.find((c) => c.code === code) ?? conditions[0];
}

// ---------------------------------------------------------------- ratchets

export type RatchetRamp = 0 | 1 | 2;
export const rampNames: readonly string[] = ['flat', 'rising', 'falling'];
const rampSigns = ['', '↗', '↘'];

export function ratchetCode(hits: number, ramp: RatchetRamp): number {
  return (hits & 0x0f) | (ramp << 4);
}

export function ratchetHits(code: number): number {
  const hits = code & 0x0f;
  return (ratchetCounts as readonly number[]).includes(hits) ? hits : 1;
}

export function ratchetRamp(code: number): RatchetRamp {
  const ramp = code >> 4;
  return ramp === 1 || ramp === 2 ? ramp : 0;
}

/** A code in its one stored form: an unknown count is one hit, an unknown ramp flat. */
export function normalRatchet(code: number): number {
  return ratchetCode(ratchetHits(code), ratchetRamp(code));
}

/** "×3↗"; "" for one hit. */
export function ratchetText(code: number): string {
  const hits = ratchetHits(code);
  return hits === 1 ? '' : `×${hits}${rampSigns[ratchetRamp(code)]}`;
}

// ---------------------------------------------------------------- timing and chance

/** "+3/24", "−12/24"; "" on the grid. */
export function timingText(timing: number): string {
  if (timing === 0) return '';
  return `${timing > 0 ? '+' : '−'}${Math.abs(timing)}/24`;
}

export function chanceText(chance: number): string {
  return chance >= chanceRange.max ? '' : `${chance} %`;
}

export function clampChance(chance: number): number {
  return Math.min(chanceRange.max, Math.max(chanceRange.min, Math.round(chance)));
}

export function clampTiming(timing: number): number {
  return Math.min(timingRange.max, Math.max(timingRange.min, Math.round(timing)));
}

// ---------------------------------------------------------------- one step

/** The details of one step of a layer (a LayerView of model/pattern.ts). */
export interface DetailArrays {
  prob: Uint8Array;
  cond: Uint8Array;
  ratchet: Uint8Array;
  timing: Int8Array;
  locks: Uint8Array;
}

/** Whether the step does more than sound once on the grid with its velocity (its chance, condition, ratchet or timing). */
export function hasDetails(l: DetailArrays, step: number): boolean {
  return l.prob[step] < chanceRange.max || l.cond[step] !== 0 || ratchetHits(l.ratchet[step]) > 1 || l.timing[step] !== 0;
}

/** The step's locks: lock index and raw value (position or option index). */
export function locksOf(l: DetailArrays, step: number): [number, number][] {
  const found: [number, number][] = [];
  for (let k = 0; k < lockSlots; ++k) {
    const raw = l.locks[step * lockSlots + k];
    if (raw !== 0xff) found.push([k, raw]);
  }
  return found;
}

export function hasLocks(l: DetailArrays, step: number): boolean {
  for (let k = 0; k < lockSlots; ++k) if (l.locks[step * lockSlots + k] !== 0xff) return true;
  return false;
}

/** A short text of what the step carries, for its label: "chance 50 %, 1:2, ×3↗, +2/24, 2 locks". */
export function detailSummary(l: DetailArrays, step: number): string {
  const parts: string[] = [];
  if (l.prob[step] < chanceRange.max) parts.push(`chance ${l.prob[step]} %`);
  if (l.cond[step] !== 0) parts.push(conditionOf(l.cond[step]).short);
  const ratchet = ratchetText(l.ratchet[step]);
  if (ratchet !== '') parts.push(ratchet);
  const timing = timingText(l.timing[step]);
  if (timing !== '') parts.push(timing);
  const locks = locksOf(l, step).length;
  if (locks > 0) parts.push(locks === 1 ? '1 lock' : `${locks} locks`);
  return parts.join(', ');
}
