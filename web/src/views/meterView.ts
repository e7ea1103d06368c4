// The output meter: a bar scaled by transform only, a peak-hold line, and a
// clip light that stays lit until clicked. Two of them exist (the tall one in
// the master section, the small one in the compact header); both follow the
// same ballistics.

import { meterFloorDb, meterFraction } from '../model/meter';
import type { Store } from '../store/store';
import { h, setAttr, setFlag } from './dom';

export class MeterView {
  readonly el: HTMLElement;
  private readonly bar: HTMLElement;
  private readonly hold: HTMLElement;
  private readonly clip: HTMLButtonElement;
  private shownLevel = NaN;
  private shownHold = NaN;
  private shownClip = false;
  private spoken = '';

  constructor(
    private readonly store: Store,
    private readonly orientation: 'vertical' | 'horizontal',
  ) {
    this.bar = h('div', { class: 'meter-bar' });
    this.hold = h('div', { class: 'meter-hold' });
    this.clip = h('button', {
      class: 'meter-clip',
      type: 'button',
      'aria-pressed': 'false',
      title: 'Clip: the output reached full scale. Click to clear.',
      'aria-label': 'Clip light, click to clear',
      onclick: () => {
        this.store.meter.clearClip();
        this.render(performance.now());
      },
    }, h('span', { class: 'meter-clip-text', text: 'CLIP' }));
    this.el = h(
      'div',
      { class: `meter meter-${orientation}`, role: 'group', 'aria-label': 'Output level' },
      h('div', { class: 'meter-track', role: 'img', 'aria-label': 'Output level meter' }, this.bar, this.hold, h('div', { class: 'meter-zero', 'aria-hidden': 'true' })),
      this.clip,
    );
  }

  /** Advances the ballistics and writes the transforms; returns whether it still moves. */
  render(now: number): boolean {
    const m = this.store.meter;
    const moving = m.advance(now);
    const level = Math.round(meterFraction(m.level) * 500) / 500;
    const hold = Math.round(meterFraction(m.hold) * 500) / 500;
    const axis = this.orientation === 'vertical' ? 'Y' : 'X';
    if (level !== this.shownLevel) {
      this.shownLevel = level;
      this.bar.style.transform = `scale${axis}(${level})`;
    }
    if (hold !== this.shownHold) {
      this.shownHold = hold;
      const pct = (this.orientation === 'vertical' ? 1 - hold : hold) * 100;
      this.hold.style.transform =
        this.orientation === 'vertical' ? `translateY(${pct.toFixed(1)}%)` : `translateX(${pct.toFixed(1)}%)`;
      this.hold.style.opacity = m.hold > meterFloorDb ? '1' : '0';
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
