// The effects and master region: reverb, delay (its time offered by length),
// the master section and the tall output meter.

import { effectSections } from '../model/catalogue';
import type { Store } from '../store/store';
import type { Controls } from './controls';
import { h } from './dom';
import { MeterView } from './meterView';
import { isSwitchParam } from './soundPanel';

export class EffectsRegion {
  readonly el: HTMLElement;
  readonly meter: MeterView;

  constructor(store: Store, controls: Controls) {
    this.meter = new MeterView(store, 'vertical');
    const groups = effectSections.map((section) =>
      h(
        'div',
        { class: 'fx-group', role: 'group', 'aria-label': section.title, 'data-group': section.title.toLowerCase() },
        h('h3', { class: 'fx-title', text: section.title }),
        h(
          'div',
          { class: 'fx-controls' },
          ...section.controls.map((c) => controls.create(c.id, c.label, isSwitchParam(c.id) ? 'switch' : 'knob')),
        ),
      ),
    );
    this.el = h('section', { class: 'fxm region', 'aria-label': 'Effects and master' }, ...groups, this.meter.el);
  }
}
