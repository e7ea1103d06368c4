// The effects and master region: reverb, delay (its time offered by length),
// the master section with the output limiter's switch, and the tall output
// meter.

import { effectSections } from '../model/catalogue';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import type { Controls } from './controls';
import { h, setAttr } from './dom';
import { MeterView } from './meterView';
import { isSwitchParam } from './soundPanel';

export class EffectsRegion {
  readonly el: HTMLElement;
  readonly meter: MeterView;
  private readonly limit: HTMLButtonElement;

  constructor(
    private readonly store: Store,
    actions: Actions,
    controls: Controls,
  ) {
    this.meter = new MeterView(store, 'vertical');
    // Not a parameter of the host's: the limiter is a switch of its own, shaped like the others.
    this.limit = h(
      'button',
      {
        class: 'ctl ctl-switch',
        type: 'button',
        'aria-pressed': 'true',
        'aria-label': 'Output limiter',
        title: 'Output limiter: keeps every sample at or under -0.3 dBFS (adds 1.5 ms of latency)',
        'data-switch': 'limiter',
        onclick: () => actions.settings.setLimiter(!store.limiter),
      },
      h('span', { class: 'ctl-led', 'aria-hidden': 'true' }),
      h('span', { class: 'ctl-label', text: 'Limit' }),
      h('span', { class: 'ctl-dot', 'aria-hidden': 'true' }),
    );
    const groups = effectSections.map((section) => {
      const made = section.controls.map((c) => ({
        switch: isSwitchParam(c.id),
        el: controls.create(c.id, c.label, isSwitchParam(c.id) ? 'switch' : 'knob'),
      }));
      // The master's switches (hat choke, the limiter) share one column, so
      // the knobs keep their room.
      const master = section.title === 'Master';
      const items = master
        ? [
            ...made.filter((c) => !c.switch).map((c) => c.el),
            h('div', { class: 'fx-switches' }, ...made.filter((c) => c.switch).map((c) => c.el), this.limit),
          ]
        : made.map((c) => c.el);
      return h(
        'div',
        { class: 'fx-group', role: 'group', 'aria-label': section.title, 'data-group': section.title.toLowerCase() },
        h('h3', { class: 'fx-title', text: section.title }),
        h('div', { class: 'fx-controls' }, ...items),
      );
    });
    this.el = h('section', { class: 'fxm region', 'aria-label': 'Effects and master' }, ...groups, this.meter.el);
  }

  render(d: Dirty): void {
    if (d.all || d.settings) setAttr(this.limit, 'aria-pressed', String(this.store.limiter));
  }
}
