// The page's one animation-frame loop. Event handlers only change the store
// and ask for a frame; the frame applies the merged status event, sends what
// the user's edits queued (at most one message per lane or parameter per
// frame), then lets every view write its changes to the page.

import { PaintTurns } from './paintTurns';
import type { Dirty } from './store';

/** A view's frame work; returns true while it animates and needs the next frame too. */
export type Renderer = (now: number, dirty: Dirty) => boolean | void;

export interface FrameHooks {
  /** Runs first: apply pending input, flush queued sends. */
  before(now: number): void;
  takeDirty(): Dirty;
}

const samplesKept = 600;

/** Durations (ms) of recent runs of something, for the page's own performance figures. */
export class DurationLog {
  private readonly samples = new Float64Array(samplesKept);
  private next = 0;
  private filled = 0;

  add(ms: number): void {
    this.samples[this.next] = ms;
    this.next = (this.next + 1) % samplesKept;
    if (this.filled < samplesKept) this.filled++;
  }

  /** The q-quantile (0..1) of the kept samples; 0 when there are none. */
  quantile(q: number): number {
    if (this.filled === 0) return 0;
    const sorted = Array.from(this.samples.subarray(0, this.filled)).sort((a, b) => a - b);
    return sorted[Math.min(this.filled - 1, Math.floor(q * this.filled))];
  }

  reset(): void {
    this.next = 0;
    this.filled = 0;
  }
}

export class Frame {
  private requested = false;
  private readonly renderers: Renderer[] = [];
  /** The parts that repaint while playing take turns, one a frame, after every view has run. */
  readonly turns = new PaintTurns();
  readonly renderTimes = new DurationLog();
  frames = 0;

  /** Where a view's failure goes (the page reports it; one view failing never stops the others). */
  onError: (error: unknown) => void = (error) => console.error(error);

  constructor(private readonly hooks: FrameHooks) {}

  add(renderer: Renderer): void {
    this.renderers.push(renderer);
  }

  request(): void {
    if (this.requested) return;
    this.requested = true;
    requestAnimationFrame(this.run);
  }

  private readonly run = (now: number): void => {
    this.requested = false;
    const start = performance.now();
    this.hooks.before(now);
    const dirty = this.hooks.takeDirty();
    let again = false;
    for (const render of this.renderers) {
      try {
        if (render(now, dirty)) again = true;
      } catch (error) {
        this.onError(error);
      }
    }
    try {
      if (this.turns.give()) again = true;
    } catch (error) {
      this.onError(error);
      if (this.turns.pending) again = true;
    }
    this.frames++;
    this.renderTimes.add(performance.now() - start);
    if (again) this.request();
  };
}
