// Tools that change a whole lane (clear, copy, paste, rotate, reverse,
// double, halve, invert, fill every N, random, humanize, resets, copy to the
// fill row), as buttons in the sound region and as the lane menu of the
// toolbar and the grid's context menu, with the random and humanize dialogs.

import { instruments, rates } from '../model/catalogue';
import { ariaKeys, type Command, keyText } from '../model/keymap';
import { timingRange, velocityRange } from '../model/limits';
import {
  beatsText,
  cycleText,
  realignBeats,
  clearLayer,
  copyToFill,
  double,
  fillEvery,
  halve,
  humanize,
  invert,
  type Lane,
  layerOf,
  paste,
  randomise,
  resetPitches,
  resetVelocities,
  reverse,
  rotate,
  seededRandom,
  setLength,
  setRate,
  setStep,
  stepRangeText,
} from '../model/pattern';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import { button, dialogField, numberField, showDialog } from './dialogs';
import { h, setAttr, setFlag, setText } from './dom';
import { DragField } from './dragField';
import { openStepDetails } from './stepDetails';
import { type MenuEntry, showMenu } from './menu';

export class LaneTools {
  readonly el: HTMLElement;
  private readonly length: DragField;
  private readonly rate: HTMLButtonElement;
  private readonly cycle: HTMLElement;
  private randomSettings = { density: 0.5, velocity: 100, spread: 20, accents: 0.15 };
  private humanizeAmount = { velocity: 8, timing: 2 };
  private humanizeSeed = 1;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
  ) {
    const tool = (text: string, label: string, action: () => void, key?: [Command<'grid'>, number?]) =>
      h('button', {
        class: 'tool',
        type: 'button',
        text,
        title: key ? `${label} (${keyText('grid', ...key)})` : label,
        'aria-label': label,
        'aria-keyshortcuts': key ? ariaKeys('grid', ...key) : undefined,
        onclick: action,
      });
    this.length = new DragField(
      {
        label: 'Length',
        unit: 'steps',
        min: 1,
        max: 64,
        perPixel: 1 / 6,
        finePerPixel: 1 / 24,
        step: 1,
        fineStep: 1,
        get: () => this.store.lanes[this.lane].length,
        format: (v) => String(Math.round(v)),
        parse: (t) => {
          const n = Number(t.trim());
          return Number.isInteger(n) && n >= 1 && n <= 64 ? n : null;
        },
        set: (v) => this.setLength(Math.round(v)),
        end: () => this.actions.history.seal(),
      },
      'len',
    );
    this.rate = h('button', {
      class: 'tool rate-btn',
      type: 'button',
      'aria-haspopup': 'menu',
      'aria-expanded': 'false',
      onclick: () =>
        showMenu(
          rates.map((r, i) => ({
            label: r.name,
            checked: this.store.lanes[this.lane].rate === i,
            action: () => this.apply((x) => setRate(x, i), 'rate'),
          })),
          { opener: this.rate },
          'Rate',
        ),
    });
    this.cycle = h('span', { class: 'cycle' });
    const laneRow = h(
      'div',
      { class: 'lane-row', role: 'group', 'aria-label': 'Lane' },
      this.length.el,
      h('span', { class: 'rate-box' }, h('span', { class: 'rate-label', 'aria-hidden': 'true', text: 'Rate' }), this.rate),
      this.cycle,
    );
    this.el = h(
      'div',
      { class: 'tools', role: 'toolbar', 'aria-label': 'Lane tools' },
      laneRow,
      tool('◀', 'Rotate left', () => this.apply((l) => rotate(l, this.layer, -1), 'rotate'), ['rotate', -1]),
      tool('▶', 'Rotate right', () => this.apply((l) => rotate(l, this.layer, 1), 'rotate'), ['rotate', 1]),
      tool('Copy', 'Copy lane', () => this.copy(), ['copy']),
      tool('Paste', 'Paste lane', () => this.paste('all'), ['paste']),
      tool('Clear', 'Clear lane', () => this.apply((l) => clearLayer(l, this.layer), 'clear'), ['clearLane']),
      tool('×2', 'Double the lane', () => this.apply(double, 'double'), ['double']),
      tool('Random…', 'Random steps', () => this.openRandom()),
      tool('Human…', 'Humanize velocity and timing', () => this.openHumanize()),
    );
  }

  render(d: Dirty): void {
    const i = this.lane;
    if (!(d.all || d.view || d.lanes & (1 << i))) return;
    const lane = this.store.lanes[i];
    const fill = this.layer === 'fill';
    this.length.update();
    setText(this.rate, rates[lane.rate].name);
    setAttr(this.rate, 'aria-label', `Rate ${rates[lane.rate].name}`);
    setFlag(this.el, 'data-fill', fill);
    setText(
      this.cycle,
      fill ? 'Fill row: 16 sixteenths' : `Cycle ${cycleText(lane)} · lanes meet every ${beatsText(realignBeats(this.store.lanes))}`,
    );
  }

  private get layer() {
    return this.store.view.layer;
  }

  private get lane(): number {
    return this.store.view.lane;
  }

  apply(edit: (lane: Lane) => Lane, what: string, lane = this.lane): void {
    this.actions.pattern.editLane(lane, edit(this.store.lanes[lane]), `${what} ${instruments[lane].short}`);
  }

  copy(lane = this.lane): void {
    this.actions.pattern.copied = this.store.lanes[lane];
    this.store.showMessage(`Copied ${instruments[lane].name}`, performance.now());
  }

  paste(mode: 'all' | 'steps', lane = this.lane): void {
    const copied = this.actions.pattern.copied;
    if (copied === null) {
      this.store.showMessage('Nothing copied yet', performance.now());
      return;
    }
    this.apply((l) => paste(l, copied, this.layer, mode), mode === 'all' ? 'paste' : 'paste steps', lane);
  }

  /** The lane menu: every tool, for the selected lane or the one right-clicked. */
  entries(lane = this.lane, step: number | null = null): MenuEntry[] {
    const main = this.layer === 'main';
    const inst = instruments[lane];
    const l = this.store.lanes[lane];
    const entries: MenuEntry[] = [];
    if (step !== null) {
      const on = layerOf(l, this.layer).on[step] === 1;
      entries.push(
        { heading: `${inst.name} · step ${step + 1}` },
        { label: 'Step details…', action: () => openStepDetails(this.store, this.actions, lane, step) },
        {
          label: on ? 'Erase step' : 'Set step',
          action: () =>
            this.actions.pattern.editLane(
              lane,
              setStep(l, this.layer, step, !on, this.actions.pattern.lastVelocity[lane]),
              `${on ? 'erase' : 'paint'} ${stepRangeText(inst.short, step, step)}`,
            ),
        },
        'separator',
      );
    }
    entries.push(
      { heading: `${inst.name} lane` },
      {
        label: 'Clear',
        hint: keyText('grid', 'clearLane', undefined, 'symbols'),
        action: () => this.apply((x) => clearLayer(x, this.layer), 'clear', lane),
      },
      { label: 'Copy', hint: keyText('grid', 'copy'), action: () => this.copy(lane) },
      {
        label: 'Paste',
        hint: keyText('grid', 'paste'),
        disabled: this.actions.pattern.copied === null,
        action: () => this.paste('all', lane),
      },
      { label: 'Paste steps only', disabled: this.actions.pattern.copied === null, action: () => this.paste('steps', lane) },
      'separator',
      {
        label: 'Rotate left',
        hint: keyText('grid', 'rotate', -1, 'symbols'),
        action: () => this.apply((x) => rotate(x, this.layer, -1), 'rotate', lane),
      },
      {
        label: 'Rotate right',
        hint: keyText('grid', 'rotate', 1, 'symbols'),
        action: () => this.apply((x) => rotate(x, this.layer, 1), 'rotate', lane),
      },
      { label: 'Reverse', action: () => this.apply((x) => reverse(x, this.layer), 'reverse', lane) },
      { label: 'Invert', action: () => this.apply((x) => invert(x, this.layer, this.actions.pattern.lastVelocity[lane]), 'invert', lane) },
      {
        label: 'Double',
        hint: keyText('grid', 'double'),
        disabled: !main || l.length >= 64,
        action: () => this.apply(double, 'double', lane),
      },
      { label: 'Halve', disabled: !main || l.length < 2, action: () => this.apply(halve, 'halve', lane) },
      'separator',
    );
    for (const n of [2, 3, 4, 8]) {
      entries.push({
        label: `Fill every ${n}`,
        action: () => this.apply((x) => fillEvery(x, this.layer, n, 0, this.actions.pattern.lastVelocity[lane]), `every ${n}`, lane),
      });
    }
    entries.push(
      { label: 'Random…', action: () => this.openRandom(lane) },
      { label: 'Humanize…', action: () => this.openHumanize(lane) },
      { label: 'Reset velocities', action: () => this.apply((x) => resetVelocities(x, this.layer), 'reset velocities', lane) },
    );
    if (inst.tom)
      entries.push({ label: 'Reset pitches', action: () => this.apply((x) => resetPitches(x, this.layer), 'reset pitches', lane) });
    if (main) entries.push({ label: 'Copy to fill row', action: () => this.apply(copyToFill, 'copy to fill', lane) });
    return entries;
  }

  openRandom(lane = this.lane): void {
    const r = this.randomSettings;
    const density = numberField('Density', Math.round(r.density * 100), 0, 100, '%');
    const velocity = numberField('Velocity', r.velocity, velocityRange.min, velocityRange.max);
    const spread = numberField('Spread', r.spread, 0, 63, '±');
    const accents = numberField('Accents', Math.round(r.accents * 100), 0, 100, '%');
    const read = (el: HTMLInputElement, min: number, max: number) => Math.min(max, Math.max(min, Number(el.value) || 0));
    const handle = showDialog(`Random steps: ${instruments[lane].name}`, [
      h('p', { class: 'dlg-text', text: 'Replaces the steps inside the loop with a random pattern within these limits.' }),
      dialogField('Density', density, '%'),
      dialogField('Velocity', velocity),
      dialogField('Spread', spread, '±'),
      dialogField('Accents', accents, '%'),
      h(
        'div',
        { class: 'dlg-buttons' },
        button('Cancel', () => handle.close()),
        button(
          'Randomise',
          () => {
            this.randomSettings = {
              density: read(density, 0, 100) / 100,
              velocity: read(velocity, velocityRange.min, velocityRange.max),
              spread: read(spread, 0, 63),
              accents: read(accents, 0, 100) / 100,
            };
            const random = seededRandom((Math.random() * 2 ** 32) >>> 0);
            this.apply((x) => randomise(x, this.layer, this.randomSettings, random), 'random', lane);
            handle.close();
          },
          true,
        ),
      ),
    ]);
    density.focus();
  }

  /** Velocity and timing moved by random amounts within chosen ranges; the same seed moves them the same way again. */
  openHumanize(lane = this.lane): void {
    const velocity = numberField('Velocity', this.humanizeAmount.velocity, 0, 40, '±');
    const timing = numberField('Timing', this.humanizeAmount.timing, 0, timingRange.max, '± 24ths of a step');
    const seed = numberField('Seed', this.humanizeSeed, 0, 99999);
    const dice = button('New seed', () => {
      seed.value = String(Math.floor(Math.random() * 100000));
    });
    const whole = (input: HTMLInputElement, low: number, high: number, fallback: number) => {
      const n = Math.round(Number(input.value));
      return Number.isFinite(n) ? Math.min(high, Math.max(low, n)) : fallback;
    };
    const handle = showDialog(`Humanize: ${instruments[lane].name}`, [
      h('p', {
        class: 'dlg-text',
        text: 'Moves the velocity and the timing of every lit step by a random amount within the ranges. The same seed moves them the same way.',
      }),
      dialogField('Velocity', velocity, '±'),
      dialogField('Timing', timing, '± 24ths of a step'),
      h('div', { class: 'dlg-row' }, dialogField('Seed', seed), dice),
      h(
        'div',
        { class: 'dlg-buttons' },
        button('Cancel', () => handle.close()),
        button(
          'Humanize',
          () => {
            this.humanizeAmount = {
              velocity: whole(velocity, 0, 40, 8),
              timing: whole(timing, 0, timingRange.max, 2),
            };
            this.humanizeSeed = whole(seed, 0, 99999, 1);
            const random = seededRandom(this.humanizeSeed);
            this.apply((x) => humanize(x, this.layer, this.humanizeAmount, random), 'humanize', lane);
            handle.close();
          },
          true,
        ),
      ),
    ]);
    velocity.focus();
  }

  /** Sets the lane's length from the lane tools' field. */
  setLength(length: number, lane = this.lane): void {
    this.actions.pattern.editLane(lane, setLength(this.store.lanes[lane], length), `length ${instruments[lane].short}`, `length:${lane}`);
  }
}
