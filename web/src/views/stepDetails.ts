// The step details dialog (double-click on a step): its velocity, accent
// and, on a tom, its pitch, for this step or every lit step of the lane.

import { instruments } from '../model/catalogue';
import { velocityRange } from '../model/limits';
import { clampVelocity, cloneLane, layerOf, stepRangeText } from '../model/pattern';
import type { Actions } from '../store/actions';
import type { Store } from '../store/store';
import { button, dialogField, numberField, showDialog } from './dialogs';
import { h } from './dom';

/** A step's velocity, accent and pitch, with "apply to all lit steps". */
export function openStepDetails(store: Store, actions: Actions, lane: number, step: number): void {
  const inst = instruments[lane];
  const layer = store.view.layer;
  const l = layerOf(store.lanes[lane], layer);
  const velocity = numberField('Velocity', l.vel[step], velocityRange.min, velocityRange.max);
  const accent = h('input', { type: 'checkbox', 'aria-label': 'Accent' });
  accent.checked = l.acc[step] === 1;
  const pitch = numberField('Pitch', l.pitch[step], -24, 24, 'semitones');
  const read = () => ({
    vel: clampVelocity(Math.round(Number(velocity.value) || 110)),
    acc: accent.checked ? 1 : 0,
    pitch: Math.min(24, Math.max(-24, Math.round(Number(pitch.value) || 0))),
  });
  const write = (all: boolean) => {
    const v = read();
    const next = cloneLane(store.lanes[lane]);
    const nl = layerOf(next, layer);
    for (let s = 0; s < nl.size; ++s) {
      if (all ? nl.on[s] : s === step) {
        nl.on[s] = 1;
        nl.vel[s] = v.vel;
        nl.acc[s] = v.acc;
        if (inst.tom) nl.pitch[s] = v.pitch;
      }
    }
    actions.pattern.editLane(
      lane,
      next,
      all ? `step details ${inst.short} (all)` : `step details ${stepRangeText(inst.short, step, step)}`,
    );
    actions.pattern.lastVelocity[lane] = v.vel;
  };
  const body: HTMLElement[] = [dialogField('Velocity', velocity), h('label', { class: 'dlg-check' }, accent, ' Accent')];
  if (inst.tom) {
    body.push(dialogField('Pitch', pitch, 'semitones'));
    if (!store.melodic) body.push(h('p', { class: 'dlg-note', text: 'Melodic toms are off: pitches are stored, not played.' }));
  }
  const handle = showDialog(`${inst.name} · ${layer === 'fill' ? 'fill ' : ''}step ${step + 1}`, [
    ...body,
    h(
      'div',
      { class: 'dlg-buttons' },
      button('Apply to all lit steps', () => {
        write(true);
        handle.close();
      }),
      button('Cancel', () => handle.close()),
      button(
        'OK',
        () => {
          write(false);
          handle.close();
        },
        true,
      ),
    ),
  ]);
  velocity.focus();
  velocity.select();
}
