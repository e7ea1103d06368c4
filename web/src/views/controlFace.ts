// How a slider's face follows its value. Redrawing a face through its style
// (`--v`) repaints the page around it, which costs milliseconds a frame, so:
// - a face whose value keeps moving (three changes, each within
//   quickChangeMs of the last) is drawn on a canvas of its own where the
//   look allows it (facePainter.ts), until it has stood still for stillMs:
//   every canvas costs the page a layer;
// - any other face moved from outside (automation, MIDI, a kit) is redrawn
//   with the others at most every faceIntervalMs, the last value always;
//   the control someone is handling (it has the focus) follows at once.
// A face that cannot be seen (another instrument's set, the mix while the
// instrument tab shows) is not drawn at all (a kit moves the controls of all
// eleven instruments at once); it takes its value when it comes into view.
// How the value reaches the face, and why so: faceValue.ts.

import { FacePainter, faceKind } from './facePainter';
import { readFaceValue, registerFaceValue, writeFaceValue } from './faceValue';

registerFaceValue();

/** The shortest time between two redraws of faces moved from outside, in ms. */
const faceIntervalMs = 50;

/** Changes this close to the last one count towards painting a face on a canvas. */
const quickChangeMs = 500;

/** A painted face that stood still this long goes back to its style sheet. */
const stillMs = 2000;

/** Two requests closer than this come from one task (one frame's rendering). */
const sameTaskMs = 2;

/**
 * Redraws the faces moved from outside together: at once when the last
 * redraw is faceIntervalMs old (or was in this same task, so every face
 * moved by one status event is drawn in one frame), else all at the next
 * turn.
 */
class FaceRedraws {
  private last = -Infinity;
  private timer = 0;
  private readonly pending = new Set<() => void>();

  request(write: () => void): void {
    const now = performance.now();
    const since = now - this.last;
    if (this.timer === 0 && (since >= faceIntervalMs || since < sameTaskMs)) {
      if (since >= faceIntervalMs) this.last = now;
      write();
      return;
    }
    this.pending.add(write);
    if (this.timer === 0) this.timer = window.setTimeout(() => this.flush(), Math.max(0, faceIntervalMs - since));
  }

  private flush(): void {
    this.timer = 0;
    this.last = performance.now();
    const writes = [...this.pending];
    this.pending.clear();
    for (const write of writes) write();
  }
}

const redraws = new FaceRedraws();

export class ControlFace {
  /** The fraction to show ("0.2500"), and the one the style shows. */
  private showing = '';
  private styled = '';
  private painter: FacePainter | null = null;
  private lastChange = -Infinity;
  private quickChanges = 0;
  private standStill = 0;
  private kindKey = '';
  private paintable = false;
  private faceHidden = false;
  private readonly write = (): void => this.writeStyle();

  constructor(
    private readonly control: HTMLElement,
    private readonly face: HTMLElement,
  ) {
    // What the face shows, for the page's tests (painted or through --v).
    Object.defineProperty(control, 'faceValue', {
      get: () => (this.painter !== null ? this.painter.shown : this.faceHidden ? Number(this.showing) : readFaceValue(this.face)),
    });
  }

  /** Shows a fraction from 0 to 1 (as text with four decimals) where the face can be seen. */
  show(fraction: string): void {
    this.showing = fraction;
    if (fraction === this.styled || this.away()) return;
    this.readLook();
    // A look that shows the value otherwise (a text bar) hides the face: nothing to redraw.
    if (this.faceHidden) return;
    const now = performance.now();
    this.quickChanges = now - this.lastChange < quickChangeMs ? this.quickChanges + 1 : 0;
    this.lastChange = now;
    if (this.painter === null && this.quickChanges >= 2 && this.paintable) this.startPainting();
    if (this.painter !== null) {
      this.styled = fraction;
      this.painter.set(Number(fraction));
    } else if (document.activeElement === this.control) this.writeStyle();
    else redraws.request(this.write);
  }

  private away(): boolean {
    return this.control.closest('[data-away], [hidden]') !== null;
  }

  /** Whether the look paints this face or hides it, read once per look and layout (a style read while the page renders would make the browser restyle first). */
  private readLook(): void {
    const key = `${document.body.dataset.iface}|${document.body.dataset.layout}`;
    if (key === this.kindKey) return;
    this.kindKey = key;
    this.paintable = faceKind(this.control) !== null;
    this.faceHidden = getComputedStyle(this.face).display === 'none';
  }

  private startPainting(): void {
    this.standStill = window.setTimeout(() => this.stopWhenStill(), stillMs);
    this.painter = new FacePainter(this.control, this.face, () => {
      // The look no longer paints faces.
      window.clearTimeout(this.standStill);
      this.painter = null;
      this.styled = '';
      this.writeStyle();
    });
  }

  private stopWhenStill(): void {
    this.standStill = 0;
    if (this.painter === null) return;
    if (performance.now() - this.lastChange < stillMs) {
      this.standStill = window.setTimeout(() => this.stopWhenStill(), stillMs);
      return;
    }
    this.painter.remove();
    this.painter = null;
    this.styled = '';
    this.writeStyle();
  }

  private writeStyle(): void {
    if (this.painter !== null || this.showing === this.styled || this.away()) return;
    this.styled = this.showing;
    writeFaceValue(this.face, this.showing);
  }
}
