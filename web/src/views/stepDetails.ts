// The step details dialog (double-click on a step, or I on it): tabs for its
// velocity, accent and (on a tom) pitch, its chance, its condition, its
// ratchet, its timing and its sound locks. OK writes every tab to the step;
// "Apply tab to all lit steps" writes the shown tab to every lit step of the
// lane. Either is one undo entry.

import { instruments } from '../model/catalogue';
import { chanceRange, lockSlots, ratchetCounts, timingRange, velocityRange } from '../model/limits';
import { clampVelocity, cloneLane, layerOf, type LayerView, stepRangeText } from '../model/pattern';
import {
  clampChance,
  clampTiming,
  conditionOf,
  conditions,
  rampNames,
  type RatchetRamp,
  ratchetCode,
  ratchetHits,
  ratchetRamp,
} from '../model/stepDetails';
import { kindOf, topPosition, valueText } from '../model/valueText';
import type { Actions } from '../store/actions';
import type { Store } from '../store/store';
import { button, dialogField, numberField, showDialog } from './dialogs';
import { h } from './dom';

export const detailTabs = ['velocity', 'chance', 'condition', 'ratchet', 'timing', 'locks'] as const;
export type DetailTab = (typeof detailTabs)[number];
const tabNames: Record<DetailTab, string> = {
  velocity: 'Velocity',
  chance: 'Probability',
  condition: 'Condition',
  ratchet: 'Ratchet',
  timing: 'Timing',
  locks: 'Locks',
};

function select(label: string, options: [string, string][], value: string): HTMLSelectElement {
  const el = h('select', { class: 'dlg-select', 'aria-label': label });
  for (const [v, text] of options) {
    const option = h('option', { value: v, text });
    option.selected = v === value;
    el.append(option);
  }
  return el;
}

interface TabPart {
  body: HTMLElement[];
  /** Writes the tab's values into step `step` of a layer. */
  write(l: LayerView, step: number): void;
  focus: HTMLElement;
}

/** A step's details, with "apply the shown tab to all lit steps". */
export function openStepDetails(store: Store, actions: Actions, lane: number, step: number, firstTab: DetailTab = 'velocity'): void {
  const inst = instruments[lane];
  const layer = store.view.layer;
  const l = layerOf(store.lanes[lane], layer);
  const parts: Record<DetailTab, TabPart> = {
    velocity: velocityPart(store, l, step, inst.tom),
    chance: chancePart(actions, l, step),
    condition: conditionPart(l, step),
    ratchet: ratchetPart(l, step),
    timing: timingPart(l, step),
    locks: locksPart(store, lane, l, step),
  };

  const write = (tabs: readonly DetailTab[], all: boolean) => {
    const next = cloneLane(store.lanes[lane]);
    const nl = layerOf(next, layer);
    for (let s = 0; s < nl.size; ++s) {
      if (all ? !nl.on[s] : s !== step) continue;
      nl.on[s] = 1;
      for (const tab of tabs) parts[tab].write(nl, s);
    }
    const what = all ? `${tabNames[tabs[0]].toLowerCase()} ${inst.short} (all)` : `step details ${stepRangeText(inst.short, step, step)}`;
    actions.pattern.editLane(lane, next, what);
    actions.pattern.lastVelocity[lane] = layerOf(next, layer).vel[step];
  };

  let shown: DetailTab = firstTab;
  const tabButtons = new Map<DetailTab, HTMLButtonElement>();
  const panels = new Map<DetailTab, HTMLElement>();
  const tablist = h('div', { class: 'dlg-tabs', role: 'tablist', 'aria-label': 'Step details' });
  const show = (tab: DetailTab, focus: boolean) => {
    shown = tab;
    for (const [t, b] of tabButtons) {
      b.setAttribute('aria-selected', String(t === tab));
      b.tabIndex = t === tab ? 0 : -1;
      panels.get(t)!.hidden = t !== tab;
    }
    if (focus) tabButtons.get(tab)!.focus();
  };
  detailTabs.forEach((tab) => {
    const id = `sd-${tab}-${Date.now()}`;
    const b = h('button', {
      class: 'dlg-tab',
      type: 'button',
      role: 'tab',
      id,
      'data-tab': tab,
      'aria-selected': 'false',
      text: tabNames[tab],
      onclick: () => show(tab, false),
    });
    b.addEventListener('keydown', (event) => {
      const at = detailTabs.indexOf(tab);
      const to =
        event.key === 'ArrowRight'
          ? at + 1
          : event.key === 'ArrowLeft'
            ? at - 1
            : event.key === 'Home'
              ? 0
              : event.key === 'End'
                ? detailTabs.length - 1
                : -2;
      if (to === -2) return;
      event.preventDefault();
      show(detailTabs[(to + detailTabs.length) % detailTabs.length], true);
    });
    tabButtons.set(tab, b);
    tablist.append(b);
    panels.set(tab, h('div', { class: 'dlg-panel', role: 'tabpanel', 'aria-labelledby': id, 'data-tab': tab }, ...parts[tab].body));
  });

  const handle = showDialog(
    `${inst.name} · ${layer === 'fill' ? 'fill ' : ''}step ${step + 1}`,
    [
      tablist,
      ...panels.values(),
      h(
        'div',
        { class: 'dlg-buttons' },
        button('Apply tab to all lit steps', () => {
          write([shown], true);
          handle.close();
        }),
        button('Cancel', () => handle.close()),
        button(
          'OK',
          () => {
            write(detailTabs, false);
            handle.close();
          },
          true,
        ),
      ),
    ],
    undefined,
    'dlg-step',
  );
  show(firstTab, false);
  const focus = parts[firstTab].focus;
  focus.focus();
  if (focus instanceof HTMLInputElement) focus.select();
}

function velocityPart(store: Store, l: LayerView, step: number, tom: boolean): TabPart {
  const velocity = numberField('Velocity', l.vel[step], velocityRange.min, velocityRange.max);
  const accent = h('input', { type: 'checkbox', 'aria-label': 'Accent' });
  accent.checked = l.acc[step] === 1;
  const pitch = numberField('Pitch', l.pitch[step], -24, 24, 'semitones');
  const body: HTMLElement[] = [dialogField('Velocity', velocity), h('label', { class: 'dlg-check' }, accent, ' Accent')];
  if (tom) {
    body.push(dialogField('Pitch', pitch, 'semitones'));
    if (!store.melodic) body.push(h('p', { class: 'dlg-note', text: 'Melodic toms are off: pitches are stored, not played.' }));
  }
  return {
    body,
    focus: velocity,
    write: (nl, s) => {
      nl.vel[s] = clampVelocity(Math.round(Number(velocity.value) || 110));
      nl.acc[s] = accent.checked ? 1 : 0;
      if (tom) nl.pitch[s] = Math.min(24, Math.max(-24, Math.round(Number(pitch.value) || 0)));
    },
  };
}

function chancePart(actions: Actions, l: LayerView, step: number): TabPart {
  const chance = numberField('Probability', l.prob[step], chanceRange.min, chanceRange.max, '%');
  return {
    body: [
      dialogField('Probability', chance, '%'),
      h('p', {
        class: 'dlg-note',
        text: 'How often the step plays. The draws follow the pattern’s seed, so every start plays the same hits.',
      }),
      button('New draws', () => actions.globals.newSeed()),
    ],
    focus: chance,
    write: (nl, s) => {
      const value = Number(chance.value);
      nl.prob[s] = clampChance(Number.isFinite(value) && chance.value !== '' ? value : chanceRange.max);
    },
  };
}

function conditionPart(l: LayerView, step: number): TabPart {
  const condition = select(
    'Plays',
    conditions.map((c) => [String(c.code), c.label]),
    String(conditionOf(l.cond[step]).code),
  );
  return {
    body: [
      dialogField('Plays', condition),
      h('p', { class: 'dlg-note', text: 'A pass is one loop of the lane since the start; a fill step counts the fills.' }),
    ],
    focus: condition,
    write: (nl, s) => {
      nl.cond[s] = conditionOf(Number(condition.value)).code;
    },
  };
}

function ratchetPart(l: LayerView, step: number): TabPart {
  const hits = select(
    'Hits',
    ratchetCounts.map((n) => [String(n), n === 1 ? '1 (no ratchet)' : `${n} hits`]),
    String(ratchetHits(l.ratchet[step])),
  );
  const ramp = select(
    'Velocity ramp',
    rampNames.map((name, i) => [String(i), name]),
    String(ratchetRamp(l.ratchet[step])),
  );
  return {
    body: [dialogField('Hits', hits), dialogField('Velocity ramp', ramp)],
    focus: hits,
    write: (nl, s) => {
      nl.ratchet[s] = ratchetCode(Number(hits.value), Number(ramp.value) as RatchetRamp);
    },
  };
}

function timingPart(l: LayerView, step: number): TabPart {
  const timing = numberField('Timing', l.timing[step], timingRange.min, timingRange.max, '24ths of a step');
  return {
    body: [
      dialogField('Timing', timing, '24ths of a step'),
      h('p', { class: 'dlg-note', text: 'Negative: earlier than the grid; up to half a step either way.' }),
    ],
    focus: timing,
    write: (nl, s) => {
      nl.timing[s] = clampTiming(Number(timing.value) || 0);
    },
  };
}

function locksPart(store: Store, lane: number, l: LayerView, step: number): TabPart {
  const ids = store.lockable[lane];
  const rows: { index: number; on: HTMLInputElement; value: HTMLInputElement | HTMLSelectElement }[] = [];
  const list = h('div', { class: 'dlg-locks' });
  ids.forEach((id, index) => {
    const p = store.param(id);
    if (p === undefined || index >= lockSlots) return;
    const raw = l.locks[step * lockSlots + index];
    const locked = raw !== 0xff;
    const on = h('input', { type: 'checkbox', 'aria-label': `Lock ${p.info.name}` });
    on.checked = locked;
    const start = locked ? raw : p.position;
    const value =
      kindOf(p.info) === 'choice'
        ? select(
            `${p.info.name} on this step`,
            (p.info.options ?? []).map((name, i) => [String(i), name]),
            String(start),
          )
        : numberField(`${p.info.name} on this step`, start, 0, topPosition(p.info));
    value.addEventListener('input', () => (on.checked = true));
    const shown = h('span', { class: 'dlg-unit', text: kindOf(p.info) === 'choice' ? '' : valueText(p.info, start) });
    value.addEventListener('input', () => {
      const n = Number(value.value);
      if (kindOf(p.info) !== 'choice' && Number.isFinite(n))
        shown.textContent = valueText(p.info, Math.min(topPosition(p.info), Math.max(0, Math.round(n))));
    });
    list.append(h('label', { class: 'dlg-lock' }, on, h('span', { text: p.info.name }), value, shown));
    rows.push({ index, on, value });
  });
  const clear = button('Clear all locks', () => {
    for (const r of rows) r.on.checked = false;
  });
  return {
    body: [
      h('p', { class: 'dlg-note', text: 'Locked values play on this step only. Holding a step and turning a knob records one too.' }),
      list,
      clear,
    ],
    focus: rows[0]?.on ?? clear,
    write: (nl, s) => {
      for (const r of rows) {
        const p = store.param(ids[r.index]);
        const top = p === undefined ? 127 : topPosition(p.info);
        const n = Math.round(Number(r.value.value));
        nl.locks[s * lockSlots + r.index] = r.on.checked && Number.isFinite(n) ? Math.min(top, Math.max(0, n)) : 0xff;
      }
    },
  };
}
