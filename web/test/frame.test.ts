import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { animationPaceMs, Frame } from '../src/store/frame';
import type { Dirty } from '../src/store/store';

/** The display's frame in these tests: 60 Hz, rounded. */
const displayMs = 16;

const g = globalThis as unknown as {
  window: { setTimeout?: typeof setTimeout; clearTimeout?: typeof clearTimeout };
  requestAnimationFrame?: (callback: (now: number) => void) => unknown;
};

interface Rig {
  frame: Frame;
  /** When each frame ran (ms since the rig started). */
  runs: number[];
}

/** A frame whose renderer animates while `animating` says so and asks `asks` parts for turns in its first run. */
function rig(animating: (run: number) => boolean, asks: string[] = []): Rig {
  const frame = new Frame({ before: () => undefined, takeDirty: () => ({}) as Dirty });
  const runs: number[] = [];
  frame.add(() => {
    runs.push(performance.now());
    if (runs.length === 1) for (const part of asks) frame.turns.ask(part, () => undefined);
    return animating(runs.length);
  });
  return { frame, runs };
}

function gaps(runs: number[]): number[] {
  return runs.slice(1).map((at, index) => at - runs[index]);
}

describe('frame pace', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    g.window.setTimeout = setTimeout;
    g.window.clearTimeout = clearTimeout;
    g.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), displayMs);
  });
  afterEach(() => {
    vi.useRealTimers();
    delete g.requestAnimationFrame;
  });

  it.each([
    { name: 'nothing animating: one frame, then none', animating: () => false, asks: [], frames: 1, pace: false },
    { name: 'an animation: frames at its pace, not the display’s', animating: () => true, asks: [], frames: 7, pace: true },
    {
      name: 'an animation that ends: its last frame, then none',
      animating: (run: number) => run < 3,
      asks: [],
      frames: 3,
      pace: true,
    },
    {
      name: 'parts waiting for their turns: one display frame each, then none',
      animating: () => false,
      asks: ['playheads', 'lights', 'meter'],
      frames: 3,
      pace: false,
    },
  ])('$name', ({ animating, asks, frames, pace }) => {
    const { frame, runs } = rig(animating, asks);
    frame.request();
    vi.advanceTimersByTime(1100);
    expect(runs.length).toBe(frames);
    for (const gap of gaps(runs)) {
      if (pace) {
        expect(gap).toBeGreaterThanOrEqual(animationPaceMs);
        expect(gap).toBeLessThanOrEqual(animationPaceMs + 2 * displayMs);
      } else {
        expect(gap).toBe(displayMs);
      }
    }
  });

  it('an event during an animation’s wait draws in the next display frame, and the wait starts again from there', () => {
    const { frame, runs } = rig(() => true);
    frame.request();
    vi.advanceTimersByTime(displayMs + 40);
    expect(runs.length).toBe(1);
    frame.request(); // a status event arrives 40 ms after the first frame
    vi.advanceTimersByTime(displayMs);
    expect(gaps(runs)).toEqual([40 + displayMs]);
    vi.advanceTimersByTime(animationPaceMs - displayMs);
    expect(runs.length).toBe(2);
    vi.advanceTimersByTime(3 * displayMs);
    expect(runs.length).toBe(3);
    expect(gaps(runs)[1]).toBeGreaterThanOrEqual(animationPaceMs);
  });
});
