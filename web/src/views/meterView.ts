// The output meter: a bar, a peak-hold line, and a clip light that stays lit
// until clicked. Two of them exist (the tall one in the master section, the
// small one in the compact header); both follow the same ballistics.
//
// The bar is laid out at full scale once, in the look's colours; a canvas
// over it covers the unlit part with the track's background and draws the
// hold line, so the level moves in every frame without the page repainting.

import { meterFloorDb, meterFraction } from '../model/meter';
import type { PaintTurns } from '../store/paintTurns';
import type { Store } from '../store/store';
import { h, setAttr, setFlag } from './dom';
import { Overlay, shownBackground } from './overlay';

export class MeterView {
  readonly el: HTMLElement;
  private readonly track: HTMLElement;
  private readonly hold: HTMLElement;
  private readonly overlay: Overlay;
  private cover = '';
  private holdColour = '';
  private readonly clip: HTMLButtonElement;
  private shownLevel = NaN;
  private shownHold = NaN;
  private shownClip = false;
  private holdShown = false;
  private spoken = '';
  /** Its name among the parts that take turns to draw. */
  private readonly part: string;

  constructor(
    private readonly store: Store,
    private readonly orientation: 'vertical' | 'horizontal',
  ) {
    this.part = `meter-${orientation}`;
    this.hold = h('div', { class: 'meter-hold' });
    // The bar stands at full scale: it shows once the canvas covering its unlit part does.
    const bar = h('div', { class: 'meter-bar', 'data-waiting': '' });
    this.overlay = new Overlay(
      'meter-ink',
      () => this.restyle(),
      () => bar.removeAttribute('data-waiting'),
    );
    this.clip = h(
      'button',
      {
        class: 'meter-clip',
        type: 'button',
        'aria-pressed': 'false',
        title: 'Clip: the output reached full scale. Click to clear.',
        'aria-label': 'Clip light, click to clear',
        onclick: () => {
          this.store.meter.clearClip();
          this.render(performance.now());
        },
      },
      h('span', { class: 'meter-clip-text', text: 'CLIP' }),
    );
    this.el = h(
      'div',
      { class: `meter meter-${orientation}`, role: 'group', 'aria-label': 'Output level' },
      h(
        'div',
        { class: 'meter-track', role: 'img', 'aria-label': 'Output level meter' },
        bar,
        this.hold,
        this.overlay.canvas,
        h('div', { class: 'meter-zero', 'aria-hidden': 'true' }),
      ),
      this.clip,
    );
    this.track = this.el.firstElementChild as HTMLElement;
  }

  /** The level and hold as drawn, for the page's tests. */
  get shown(): { level: number; hold: number } {
    return { level: this.shownLevel, hold: this.shownHold };
  }

  private restyle(): void {
    this.cover = shownBackground(this.track);
    this.holdColour = getComputedStyle(this.hold, '::before').backgroundColor;
    this.draw();
  }

  private draw(): void {
    const ctx = this.overlay.begin();
    if (ctx === null || this.cover === '') return;
    const w = this.overlay.cssWidth;
    const hgt = this.overlay.cssHeight;
    const level = Number.isNaN(this.shownLevel) ? 0 : this.shownLevel;
    ctx.fillStyle = this.cover;
    if (this.orientation === 'vertical') ctx.fillRect(0, 0, w, hgt * (1 - level));
    else ctx.fillRect(w * level, 0, w * (1 - level), hgt);
    if (this.holdShown) {
      ctx.fillStyle = this.holdColour;
      if (this.orientation === 'vertical') ctx.fillRect(0, Math.round(hgt * (1 - this.shownHold)), w, 2);
      else ctx.fillRect(Math.round(w * this.shownHold), 0, 2, hgt);
    }
  }

  /** Advances the ballistics and redraws what changed in its turn; returns whether it still moves. */
  render(now: number, turns?: PaintTurns): boolean {
    const m = this.store.meter;
    const moving = m.advance(now);
    const level = Math.round(meterFraction(m.level) * 500) / 500;
    const hold = Math.round(meterFraction(m.hold) * 500) / 500;
    const holdShows = m.hold > meterFloorDb;
    if (level !== this.shownLevel || hold !== this.shownHold || holdShows !== this.holdShown) {
      this.shownLevel = level;
      this.shownHold = hold;
      this.holdShown = holdShows;
      // A meter out of sight (the other layout's) draws nothing, so it takes no turn.
      if (turns && this.overlay.hasSize) turns.ask(this.part, () => this.draw());
      else this.draw();
    }
    if (m.clip !== this.shownClip) {
      this.shownClip = m.clip;
      setFlag(this.clip, 'data-on', m.clip);
      setAttr(this.clip, 'aria-pressed', String(m.clip));
    }
    // The spoken level changes rarely (whole 6 dB steps), not with every frame.
    const spoken = m.hold <= meterFloorDb ? 'silent' : `peak ${Math.round(m.hold / 6) * 6} dB`;
    if (spoken !== this.spoken) {
      this.spoken = spoken;
      setAttr(this.el.firstElementChild as Element, 'aria-label', `Output level: ${spoken}`);
    }
    return moving;
  }
}
