// The user's samples as the page shows them: what an instrument plays, the
// start and end points and how the keys and the pointer move them, the
// waveform's peaks, and the words for all of it. Points are frames at the
// engine's 44100 Hz.

import type { Lanes, SampleEntry, SampleList } from '../api';
import { instruments } from './catalogue';

export const engineRate = 44100;

/** What an instrument plays: its own sound, its sample, or a sample that cannot play. */
export type SampleSource = 'own' | 'sample' | 'missing';

export function sourceOf(entry: SampleEntry | null | undefined): SampleSource {
  if (entry === null || entry === undefined) return 'own';
  return entry.frames > 0 ? 'sample' : 'missing';
}

/** The source chip's text: the file's name, or "Tavro" for the instrument's own sound. */
export function sourceName(entry: SampleEntry | null | undefined): string {
  return entry === null || entry === undefined ? 'Tavro' : entry.name;
}

/** How a lane or a chip says what the instrument plays, for screen readers and tooltips. */
export function sourceText(lane: number, entry: SampleEntry | null | undefined): string {
  const name = instruments[lane]?.name ?? '';
  switch (sourceOf(entry)) {
    case 'own':
      return `${name} plays Tavro's sound`;
    case 'sample':
      return `${name} plays ${entry?.name ?? ''}`;
    case 'missing':
      return `${name} plays Tavro's sound: ${entry?.problem ?? ''}`;
  }
}

/** A length of frames as people read it: "312 ms", "1.25 s". */
export function durationText(frames: number): string {
  const ms = (Math.max(0, frames) * 1000) / engineRate;
  if (ms < 1000) return `${Math.round(ms)} ms`;
  return `${(ms / 1000).toFixed(2)} s`;
}

export interface Points {
  start: number;
  end: number;
}

/** Points kept within a sample of `frames` frames, at least one frame apart; `moved` says which one gives way. */
export function clampPoints(points: Points, frames: number, moved: 'start' | 'end' = 'end'): Points {
  const length = Math.max(1, Math.round(frames));
  let start = Math.min(Math.max(0, Math.round(points.start)), length - 1);
  let end = Math.min(Math.max(1, Math.round(points.end)), length);
  if (end <= start) {
    if (moved === 'start') start = end - 1;
    else end = start + 1;
  }
  return { start, end };
}

/** One point moved to `frame`, the other kept. */
export function movePoint(points: Points, which: 'start' | 'end', frame: number, frames: number): Points {
  const moved = which === 'start' ? { start: frame, end: points.end } : { start: points.start, end: frame };
  return clampPoints(moved, frames, which);
}

/** The frame under a pointer `x` pixels into a waveform `width` pixels wide. */
export function frameAt(x: number, width: number, frames: number): number {
  if (width <= 0) return 0;
  return Math.round((Math.min(Math.max(0, x), width) / width) * frames);
}

/**
 * How far a key moves a point, in frames: arrows 10 ms (with Shift 1 ms),
 * Page Up and Page Down 100 ms; Home and End go to the sample's ends.
 * Null for any other key.
 */
export function keyMove(key: string, shift: boolean, current: number, frames: number): number | null {
  const ms = (n: number) => Math.round((n * engineRate) / 1000);
  switch (key) {
    case 'ArrowRight':
    case 'ArrowUp':
      return current + ms(shift ? 1 : 10);
    case 'ArrowLeft':
    case 'ArrowDown':
      return current - ms(shift ? 1 : 10);
    case 'PageUp':
      return current + ms(100);
    case 'PageDown':
      return current - ms(100);
    case 'Home':
      return 0;
    case 'End':
      return frames;
    default:
      return null;
  }
}

/** The waveform's peaks: per column the lowest and the highest value, -1..1. */
export function parsePeaks(hex: string): { low: Float32Array; high: Float32Array } {
  const columns = Math.floor(hex.length / 4);
  const low = new Float32Array(columns);
  const high = new Float32Array(columns);
  const byte = (at: number) => {
    const v = parseInt(hex.slice(at, at + 2), 16);
    return Number.isNaN(v) ? 0 : (v > 127 ? v - 256 : v) / 127;
  };
  for (let c = 0; c < columns; ++c) {
    low[c] = byte(c * 4);
    high[c] = byte(c * 4 + 2);
  }
  return { low, high };
}

/** The problems of every sample that does not play, for the status line after a load. */
export function sampleProblems(samples: Lanes<SampleEntry | null>): string[] {
  const found: string[] = [];
  samples.forEach((entry, lane) => {
    if (sourceOf(entry) === 'missing') found.push(`${entry?.problem ?? ''}: ${instruments[lane].name} plays Tavro's sound`);
  });
  return found;
}

/** A sample list with nothing in it (before the first snapshot). */
export function emptySampleList(): SampleList {
  return {
    samples: [null, null, null, null, null, null, null, null, null, null, null],
    edited: false,
    msg: '',
  };
}

/** Whether two entries show the same sample (its waveform need not be read again). */
export function sameSample(a: SampleEntry | null, b: SampleEntry | null): boolean {
  if (a === null || b === null) return a === b;
  return a.path === b.path && a.frames === b.frames && a.format === b.format && a.rate === b.rate;
}
