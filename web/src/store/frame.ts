// The page's one animation-frame loop. Event handlers only change the store
// and ask for a frame; the frame applies the merged status event, sends what
// the user's edits queued (at most one message per lane or parameter per
// frame), then lets every view write its changes to the page.
//
// Every frame that changes anything costs the browser a few milliseconds
// whatever it changes (in WebKitGTK, which paints the page in software, a
// new bitmap with everything that changed, handed to the view's process and
// drawn there), so the page draws only when something is to be seen: at
// once for an event or an edit, and for its own animations (a light fading,
// the meter falling) at the meter's pace, not in every frame the display
// offers. While the pattern plays, the status events come with every step
// and at least as often as that pace while there is sound, and the
// animations ride along in their frames.

import { PaintTurns } from './paintTurns';
import type { Dirty } from './store';

/** A view's frame work; returns true while it animates and needs another frame at the animation pace. */
export type Renderer = (now: number, dirty: Dirty) => boolean | void;

export interface FrameHooks {
  /** Runs first: apply pending input, flush queued sends. */
  before(now: number): void;
  takeDirty(): Dirty;
}

const samplesKept = 600;

/**
 * The longest an animation waits for its next frame, in ms: a little longer
 * than the native side's pace for the output peak (125 ms), so that a frame
 * of the page's own never comes just before a status event's.
 */
export const animationPaceMs = 150;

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
  /** The timer of a frame asked for at the animation pace (0: none). */
  private pacedTimer = 0;
  private lastRun = -Infinity;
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

  /** Asks for the next animation frame. */
  request(): void {
    if (this.requested) return;
    this.requested = true;
    requestAnimationFrame(this.run);
  }

  /** Asks for a frame for an animation: the next one anything else asks for, or one animationPaceMs after the last. */
  requestPaced(): void {
    if (this.requested || this.pacedTimer !== 0) return;
    const wait = Math.max(0, this.lastRun + animationPaceMs - performance.now());
    this.pacedTimer = window.setTimeout(() => {
      this.pacedTimer = 0;
      this.request();
    }, wait);
  }

  private readonly run = (now: number): void => {
    this.requested = false;
    window.clearTimeout(this.pacedTimer);
    this.pacedTimer = 0;
    const start = performance.now();
    this.lastRun = start;
    this.hooks.before(now);
    const dirty = this.hooks.takeDirty();
    let animating = false;
    for (const render of this.renderers) {
      try {
        if (render(now, dirty)) animating = true;
      } catch (error) {
        this.onError(error);
      }
    }
    let waiting: boolean;
    try {
      waiting = this.turns.give();
    } catch (error) {
      this.onError(error);
      waiting = this.turns.pending;
    }
    this.frames++;
    this.renderTimes.add(performance.now() - start);
    // A part waiting for its turn draws in the next frame; an animation at its pace.
    if (waiting) this.request();
    else if (animating) this.requestPaced();
  };
}
