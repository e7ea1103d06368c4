// Controls bound to parameters: knobs and faders (integer positions and
// choices) and switches (two-option choices). Every control shows its value
// text, offers fine adjustment with Shift, resets on double-click or
// Alt+click, takes typed values, and wraps drags, wheel bursts and key
// bursts in one change gesture. The status event moves them when the host,
// MIDI or a kit changes a parameter.

import { bindingFor, type Command } from '../model/keymap';
import type { Actions } from '../store/actions';
import type { Store } from '../store/store';
import {
  choiceOrder,
  kindOf,
  type ParamInfo,
  spokenValue,
  textBar,
  toNormalised,
  topPosition,
  valueText,
  widestValueText,
  isPan,
} from '../model/valueText';
import { h, keyPress, setAttr, setFlag, wheelNotches } from './dom';
import { showMenu } from './menu';
import { ControlFace } from './controlFace';
import { Readout } from './readout';

export type ControlShape = 'knob' | 'fader' | 'switch';

const dragPixelsForRange = 160;
const choicePixelsPerOption = 24;
const barCells = 6;

export interface Control {
  id: string;
  el: HTMLElement;
  update(): void;
}

/** Reads a typed value: a number, or for a pan "L12", "C", "R5". Returns a position or null. */
export function parseTyped(info: ParamInfo, text: string): number | null {
  const t = text.trim().toUpperCase();
  if (t === '') return null;
  if (isPan(info.id)) {
    if (t === 'C') return 64;
    const m = /^([LR])\s*(\d{1,2})$/.exec(t);
    if (m) {
      const n = Number(m[2]);
      const p = m[1] === 'L' ? 64 - n : 64 + n;
      return p >= 0 && p <= 127 ? p : null;
    }
  }
  if (!/^-?\d+(\.\d+)?$/.test(t)) return null;
  const n = Math.round(Number(t));
  return n >= 0 && n <= topPosition(info) ? n : null;
}

export class Controls {
  private readonly byId = new Map<string, Control[]>();

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
  ) {}

  /** Refreshes the controls whose parameters changed (or all of them). */
  render(all: boolean, changed: Set<string>, kit: boolean): void {
    if (all || kit) {
      for (const list of this.byId.values()) for (const c of list) c.update();
      return;
    }
    for (const id of changed) for (const c of this.byId.get(id) ?? []) c.update();
  }

  create(id: string, label: string, shape: ControlShape = 'knob'): HTMLElement {
    const control = shape === 'switch' ? this.makeSwitch(id, label) : this.makeSlider(id, label, shape);
    const list = this.byId.get(id) ?? [];
    list.push(control);
    this.byId.set(id, list);
    return control.el;
  }

  private info(id: string): ParamInfo {
    return this.store.param(id)?.info ?? { id, name: id, def: 0 };
  }

  private makeSwitch(id: string, label: string): Control {
    const el = h(
      'button',
      { class: 'ctl ctl-switch', type: 'button', 'aria-pressed': 'false', 'data-param': id },
      h('span', { class: 'ctl-led', 'aria-hidden': 'true' }),
      h('span', { class: 'ctl-label', text: label }),
      h('span', { class: 'ctl-dot', 'aria-hidden': 'true' }),
    );
    const update = () => {
      const p = this.store.param(id);
      const on = (p?.position ?? 0) >= 1;
      setAttr(el, 'aria-pressed', String(on));
      setAttr(el, 'aria-label', p?.info.name ?? label);
      setFlag(el, 'data-edited', this.store.edited(id));
    };
    el.addEventListener('click', () => {
      const p = this.store.param(id);
      if (p === undefined) return;
      this.actions.params.setOnce(id, toNormalised(p.info, p.position >= 1 ? 0 : 1));
    });
    return { id, el, update };
  }

  private makeSlider(id: string, label: string, shape: 'knob' | 'fader'): Control {
    // The value and the text bar change while a parameter moves: readouts paint them
    // without changing the document (the slider's ARIA values carry them to screen readers).
    const value = h('span', { class: 'ctl-value', 'aria-hidden': 'true' });
    const valueOut = new Readout(value, widestValueText(this.info(id)));
    const barOut = new Readout(h('span', { class: 'ctl-bar-ink' }), '█'.repeat(barCells));
    const bar = h('span', { class: 'ctl-bar', 'aria-hidden': 'true' }, barOut.el);
    const el = h(
      'div',
      {
        class: `ctl ctl-${shape}`,
        role: 'slider',
        tabindex: '0',
        'aria-valuemin': '0',
        'data-param': id,
        'aria-orientation': 'vertical',
      },
      h('span', { class: 'ctl-face', 'aria-hidden': 'true' }, h('span', { class: 'ctl-fill' })),
      h('span', { class: 'ctl-label', text: label }),
      bar,
      value,
      h('span', { class: 'ctl-dot', 'aria-hidden': 'true' }),
    );
    let shownPosition = -1;
    let shownTop = -1;
    let drawing = '';
    const face = new ControlFace(el, el.querySelector('.ctl-face') as HTMLElement);

    const update = () => {
      const p = this.store.param(id);
      const info = this.info(id);
      const pos = p?.position ?? 0;
      const top = topPosition(info);
      if (pos !== shownPosition || top !== shownTop) {
        shownPosition = pos;
        shownTop = top;
        const kind = kindOf(info);
        const order = kind === 'choice' ? choiceOrder(info.options ?? []) : null;
        const fraction = order ? order.indexOf(pos) / Math.max(1, order.length - 1) : pos / top;
        drawing = fraction.toFixed(4);
        // A number keeps the room of its widest value; a choice, which moves only when
        // someone picks another option, takes the room of the one it shows.
        const text = valueText(info, pos);
        valueOut.setWidest(kind === 'choice' ? text : widestValueText(info));
        valueOut.set(text);
        barOut.set(textBar(fraction, barCells));
        setAttr(el, 'aria-valuemax', String(top));
        setAttr(el, 'aria-valuenow', String(pos));
        setAttr(el, 'aria-valuetext', spokenValue(info, pos));
      }
      // The face follows the value where it can be seen (controlFace.ts); App
      // renders the controls after the sound panel has chosen what shows.
      face.show(drawing);
      setAttr(el, 'aria-label', info.name || label);
      setAttr(el, 'data-kind', kindOf(info));
      setFlag(el, 'data-edited', this.store.edited(id));
    };

    this.bindSlider(el, value, id);
    return { id, el, update };
  }

  /** Moves to a position (clamped), as part of an ongoing change. */
  private positionTo(id: string, position: number, mode: 'drag' | 'nudge' | 'once'): void {
    const info = this.info(id);
    const top = topPosition(info);
    const norm = toNormalised(info, Math.min(top, Math.max(0, Math.round(position))));
    if (mode === 'drag') this.actions.params.move(id, norm);
    else if (mode === 'nudge') this.actions.params.nudge(id, norm);
    else this.actions.params.setOnce(id, norm);
  }

  /** Steps through a choice in its display order. */
  private stepChoice(id: string, by: number, mode: 'nudge' | 'drag'): void {
    const info = this.info(id);
    const order = choiceOrder(info.options ?? []);
    const at = order.indexOf(this.store.position(id));
    const next = order[Math.min(order.length - 1, Math.max(0, at + by))];
    if (next !== undefined) this.positionTo(id, next, mode);
  }

  private resetToDefault(id: string): void {
    const info = this.info(id);
    this.actions.params.setOnce(id, info.def);
  }

  private bindSlider(el: HTMLElement, valueEl: HTMLElement, id: string): void {
    let drag: {
      pointer: number;
      y: number;
      start: number;
      origin: number;
      fine: boolean;
      moved: boolean;
      onValue: boolean;
    } | null = null;
    let wheelRest = 0;
    let clickTimer = 0;

    el.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      if (event.altKey) {
        event.preventDefault();
        this.resetToDefault(id);
        return;
      }
      el.focus();
      el.setPointerCapture(event.pointerId);
      const info = this.info(id);
      const isChoice = kindOf(info) === 'choice';
      const start = isChoice ? choiceOrder(info.options ?? []).indexOf(this.store.position(id)) : this.store.position(id);
      drag = {
        pointer: event.pointerId,
        y: event.clientY,
        start,
        origin: start,
        fine: event.shiftKey,
        moved: false,
        onValue: event.target === valueEl,
      };
      event.preventDefault();
    });

    el.addEventListener('pointermove', (event) => {
      if (drag === null || event.pointerId !== drag.pointer) return;
      const info = this.info(id);
      const isChoice = kindOf(info) === 'choice';
      const dy = drag.y - event.clientY;
      // Shift re-anchors at the current value, so switching to fine moves never jumps.
      if (event.shiftKey !== drag.fine) {
        const current = isChoice ? choiceOrder(info.options ?? []).indexOf(this.store.position(id)) : this.store.position(id);
        drag = { ...drag, y: event.clientY, start: current, fine: event.shiftKey };
        return;
      }
      if (!drag.moved && Math.abs(dy) < 3) return;
      if (!drag.moved) {
        drag.moved = true;
        this.actions.params.begin(id);
      }
      if (isChoice) {
        const order = choiceOrder(info.options ?? []);
        const step = Math.trunc(dy / (choicePixelsPerOption * (drag.fine ? 4 : 1)));
        const index = Math.min(order.length - 1, Math.max(0, drag.start + step));
        this.positionTo(id, order[index], 'drag');
      } else {
        const perPixel = (topPosition(info) / dragPixelsForRange) * (drag.fine ? 0.1 : 1);
        this.positionTo(id, drag.start + dy * perPixel, 'drag');
      }
    });

    const endDrag = (event: PointerEvent) => {
      if (drag === null || event.pointerId !== drag.pointer) return;
      const d = drag;
      drag = null;
      if (d.moved) {
        this.actions.params.end(id);
        return;
      }
      // A click without movement: the value opens typed entry, a choice opens its list.
      const info = this.info(id);
      if (kindOf(info) === 'choice') {
        this.openChoiceList(el, id);
      } else if (d.onValue) {
        window.clearTimeout(clickTimer);
        clickTimer = window.setTimeout(() => this.openTypedEntry(el, valueEl, id, ''), 250);
      }
    };
    el.addEventListener('pointerup', endDrag);
    el.addEventListener('pointercancel', (event) => {
      if (drag !== null && drag.moved) this.actions.params.end(id);
      if (drag !== null && event.pointerId === drag.pointer) drag = null;
    });

    // Escape during a drag puts the value back where the drag began.
    el.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || drag === null || !drag.moved) return;
      event.preventDefault();
      event.stopPropagation();
      const info = this.info(id);
      const start = kindOf(info) === 'choice' ? choiceOrder(info.options ?? [])[drag.origin] : drag.origin;
      drag = null;
      this.positionTo(id, start, 'drag');
      this.actions.params.end(id);
    });

    el.addEventListener('dblclick', (event) => {
      window.clearTimeout(clickTimer);
      event.preventDefault();
      this.resetToDefault(id);
    });

    el.addEventListener(
      'wheel',
      (event) => {
        event.preventDefault();
        wheelRest += wheelNotches(event);
        const notches = Math.trunc(wheelRest);
        if (notches === 0) return;
        wheelRest -= notches;
        const info = this.info(id);
        if (kindOf(info) === 'choice') this.stepChoice(id, notches > 0 ? 1 : -1, 'nudge');
        else this.positionTo(id, this.store.position(id) + notches * (event.shiftKey ? 1 : 2), 'nudge');
      },
      { passive: false },
    );

    el.addEventListener('keydown', (event) => {
      const bound = bindingFor('control', keyPress(event));
      // A held key repeating (L held to lock a step) never opens typed entry.
      if (bound !== null && bound.command === 'typeKey' && event.repeat) return;
      if (bound === null || this.runKey(bound.command, bound.by ?? 0, event.key, el, valueEl, id) === false) return;
      event.preventDefault();
      event.stopPropagation();
    });
  }

  /** What a control's keys do (the keys are the keymap's); false: the key was not used. */
  private runKey(command: Command<'control'>, by: number, key: string, el: HTMLElement, valueEl: HTMLElement, id: string): boolean {
    const info = this.info(id);
    const isChoice = kindOf(info) === 'choice';
    const pos = this.store.position(id);
    const top = topPosition(info);
    switch (command) {
      case 'step':
        if (isChoice) this.stepChoice(id, Math.sign(by), 'nudge');
        else this.positionTo(id, pos + by, 'nudge');
        return true;
      case 'lowest':
        if (isChoice) this.stepChoice(id, -top, 'nudge');
        else this.positionTo(id, 0, 'nudge');
        return true;
      case 'highest':
        if (isChoice) this.stepChoice(id, top, 'nudge');
        else this.positionTo(id, top, 'nudge');
        return true;
      case 'default':
        this.resetToDefault(id);
        return true;
      case 'type':
        if (isChoice) this.openChoiceList(el, id);
        else this.openTypedEntry(el, valueEl, id, '');
        return true;
      case 'typeKey':
        if (isChoice) return false;
        this.openTypedEntry(el, valueEl, id, key);
        return true;
    }
  }

  private openChoiceList(el: HTMLElement, id: string): void {
    const info = this.info(id);
    const options = info.options ?? [];
    const current = this.store.position(id);
    showMenu(
      choiceOrder(options).map((index) => ({
        label: options[index],
        checked: index === current,
        action: () => this.positionTo(id, index, 'once'),
      })),
      { opener: el },
      info.name,
    );
  }

  /** Replaces the value text with a field; Enter applies, Escape or leaving cancels. */
  private openTypedEntry(el: HTMLElement, valueEl: HTMLElement, id: string, first: string): void {
    if (el.querySelector('input')) return;
    const info = this.info(id);
    const input = h('input', {
      class: 'ctl-input',
      type: 'text',
      inputmode: isPan(id) ? 'text' : 'numeric',
      'aria-label': `${info.name}, type a value`,
      value: first || valueText(info, this.store.position(id)),
      maxlength: '4',
    });
    valueEl.hidden = true;
    el.append(input);
    input.focus();
    if (first) input.setSelectionRange(first.length, first.length);
    else input.select();
    let done = false;
    const finish = (apply: boolean) => {
      if (done) return;
      done = true;
      if (apply) {
        const position = parseTyped(info, input.value);
        if (position !== null) this.positionTo(id, position, 'once');
      }
      input.remove();
      valueEl.hidden = false;
      el.focus();
    };
    input.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Enter') finish(true);
      else if (event.key === 'Escape') finish(false);
    });
    input.addEventListener('pointerdown', (event) => event.stopPropagation());
    input.addEventListener('blur', () => finish(true));
  }
}
