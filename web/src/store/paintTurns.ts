// The parts of the page that repaint while the pattern plays (the
// playheads, the hit lights, the meter) take turns: at most one of them
// draws in a frame. The program's web view (WebKitGTK, which never
// composites there) paints each frame into one new shared bitmap the size of
// the box around everything that changed in that frame. The hit lights at
// the grid's left edge and the meter at the window's right, changed in the
// same frame, made that box most of the window (2.7 MB at 1152 x 720, sixty
// times a second, each page of it faulted in and cleared anew) where either
// alone needs 5 to 54 KB; the web process's time and memory followed that
// box. A part that must wait draws a frame or two later, with what it shows
// by then.

/** How many frames a part may be passed over before it draws whatever else waits. */
export const longestWait = 2;

interface Waiting {
  draw: () => void;
  /** The frame it first asked in. */
  since: number;
  urgent: boolean;
  /** The order parts first asked in, for ties. */
  order: number;
}

export class PaintTurns {
  private readonly waiting = new Map<string, Waiting>();
  private frame = 0;
  private asked = 0;

  /**
   * Asks for `part` to draw: `draw` runs at the end of this frame or of a
   * later one. Asking again before it ran replaces `draw` and keeps its
   * place. An urgent part (the playheads, which show where the music is)
   * goes before the others unless one of them has waited `longestWait`
   * frames already.
   */
  ask(part: string, draw: () => void, urgent = false): void {
    const w = this.waiting.get(part);
    if (w) {
      w.draw = draw;
      w.urgent ||= urgent;
      return;
    }
    this.waiting.set(part, { draw, since: this.frame, urgent, order: this.asked++ });
  }

  /** Whether any part waits for its turn. */
  get pending(): boolean {
    return this.waiting.size > 0;
  }

  /** Ends a frame: the part whose turn it is draws. Returns whether others still wait. */
  give(): boolean {
    let chosen: [string, Waiting] | null = null;
    let best: number[] = [];
    for (const entry of this.waiting) {
      const waited = this.frame - entry[1].since;
      // Long waiters first (the longest), then urgent parts, then the longest waiting, then the first to ask.
      const rank = [waited >= longestWait ? waited : -1, entry[1].urgent ? 1 : 0, waited, -entry[1].order];
      if (chosen === null || before(rank, best)) {
        chosen = entry;
        best = rank;
      }
    }
    this.frame++;
    if (chosen === null) return false;
    this.waiting.delete(chosen[0]);
    chosen[1].draw();
    return this.waiting.size > 0;
  }
}

/** Whether rank a comes before rank b (compared element by element, larger first). */
function before(a: number[], b: number[]): boolean {
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return a[i] > b[i];
  return false;
}
