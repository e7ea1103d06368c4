// A number shown as text that is dragged vertically, turned with the wheel,
// stepped with the arrow keys, and typed into after a double-click, Enter or
// a digit: the tempo, swing and accent amount.

import { h, setAttr, setText, wheelNotches } from './dom';

export interface DragFieldSpec {
  label: string;
  /** Unit after the value, for screen readers ("BPM", "percent"). */
  unit: string;
  min: number;
  max: number;
  /** Value change per pixel dragged, and with Shift. */
  perPixel: number;
  finePerPixel: number;
  /** Change per wheel notch or arrow key, and with Shift. */
  step: number;
  fineStep: number;
  get(): number;
  format(value: number): string;
  /** Typed text to a value (in range), or null. */
  parse(text: string): number | null;
  /** Typed text that parse refused: the field keeps its value, and this says what it takes. */
  refused?(text: string): void;
  /** A new value; `live` while a drag goes on. */
  set(value: number, live: boolean): void;
  /** The drag or typing ended. */
  end(): void;
  /** Typing starts and ends (the tempo ignores the status event meanwhile). */
  editing?(on: boolean): void;
  shortcut?: string;
}

export class DragField {
  readonly el: HTMLElement;
  private readonly text: HTMLElement;
  private shown = '';
  private wheelTimer = 0;
  private readOnly = false;

  constructor(
    private readonly spec: DragFieldSpec,
    className: string,
  ) {
    this.text = h('span', { class: 'df-value' });
    this.el = h(
      'div',
      {
        class: `df ${className}`,
        role: 'spinbutton',
        tabindex: '0',
        'aria-label': spec.label,
        'aria-valuemin': String(spec.min),
        'aria-valuemax': String(spec.max),
        'aria-keyshortcuts': spec.shortcut,
        title: `${spec.label}: drag, wheel or type (Shift: fine)`,
      },
      h('span', { class: 'df-label', 'aria-hidden': 'true', text: spec.label }),
      this.text,
    );
    this.bind();
  }

  update(): void {
    const v = this.spec.get();
    const text = this.spec.format(v);
    if (text === this.shown) return;
    this.shown = text;
    setText(this.text, text);
    setAttr(this.el, 'aria-valuenow', String(Math.round(v * 100) / 100));
    setAttr(this.el, 'aria-valuetext', `${text} ${this.spec.unit}`.replace('% percent', ' percent'));
  }

  /** A value that follows something else: shown, not changed (its source's description is read out). */
  setReadOnly(on: boolean, description = ''): void {
    this.readOnly = on;
    setAttr(this.el, 'aria-readonly', on ? 'true' : null);
    setAttr(this.el, 'aria-description', description || null);
    setAttr(this.el, 'title', on ? `${this.spec.label}: ${description}` : `${this.spec.label}: drag, wheel or type (Shift: fine)`);
    if (on) this.el.querySelector('input')?.blur();
  }

  private clamp(v: number): number {
    return Math.min(this.spec.max, Math.max(this.spec.min, v));
  }

  private bind(): void {
    const spec = this.spec;
    let drag: { y: number; start: number; fine: boolean; moved: boolean; pointer: number } | null = null;
    let wheelRest = 0;

    this.el.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || this.readOnly || this.el.querySelector('input')) return;
      event.preventDefault();
      this.el.focus();
      this.el.setPointerCapture(event.pointerId);
      drag = { y: event.clientY, start: spec.get(), fine: event.shiftKey, moved: false, pointer: event.pointerId };
    });
    this.el.addEventListener('pointermove', (event) => {
      if (drag === null || drag.pointer !== event.pointerId) return;
      if (event.shiftKey !== drag.fine) {
        drag = { ...drag, y: event.clientY, start: spec.get(), fine: event.shiftKey };
        return;
      }
      const dy = drag.y - event.clientY;
      if (!drag.moved && Math.abs(dy) < 3) return;
      drag.moved = true;
      spec.set(this.clamp(drag.start + dy * (drag.fine ? spec.finePerPixel : spec.perPixel)), true);
    });
    const up = (event: PointerEvent) => {
      if (drag === null || drag.pointer !== event.pointerId) return;
      if (drag.moved) spec.end();
      drag = null;
    };
    this.el.addEventListener('pointerup', up);
    this.el.addEventListener('pointercancel', up);
    this.el.addEventListener('dblclick', () => !this.readOnly && this.type(''));
    this.el.addEventListener(
      'wheel',
      (event) => {
        event.preventDefault();
        if (this.readOnly) return;
        wheelRest += wheelNotches(event);
        const n = Math.trunc(wheelRest);
        if (n === 0) return;
        wheelRest -= n;
        spec.set(this.clamp(spec.get() + n * (event.shiftKey ? spec.fineStep : spec.step)), true);
        window.clearTimeout(this.wheelTimer);
        this.wheelTimer = window.setTimeout(() => spec.end(), 400);
      },
      { passive: false },
    );
    this.el.addEventListener('keydown', (event) => {
      if (this.readOnly) return;
      let by = 0;
      if (event.key === 'ArrowUp' || event.key === 'ArrowRight') by = 1;
      else if (event.key === 'ArrowDown' || event.key === 'ArrowLeft') by = -1;
      else if (event.key === 'PageUp') by = 10;
      else if (event.key === 'PageDown') by = -10;
      if (by !== 0) {
        spec.set(this.clamp(spec.get() + by * (event.shiftKey ? spec.fineStep : spec.step)), true);
        window.clearTimeout(this.wheelTimer);
        this.wheelTimer = window.setTimeout(() => spec.end(), 400);
      } else if (event.key === 'Home' || event.key === 'End') {
        spec.set(event.key === 'Home' ? spec.min : spec.max, false);
      } else if (event.key === 'Enter') {
        this.type('');
      } else if (/^[0-9]$/.test(event.key) && !event.ctrlKey && !event.altKey) {
        this.type(event.key);
      } else {
        return;
      }
      event.preventDefault();
      event.stopPropagation();
    });
  }

  /** Typed entry in place of the value. */
  type(first: string): void {
    if (this.el.querySelector('input')) return;
    const spec = this.spec;
    const input = h('input', {
      class: 'df-input',
      type: 'text',
      inputmode: 'decimal',
      'aria-label': `${spec.label}, type a value from ${spec.format(spec.min)} to ${spec.format(spec.max)}`,
      value: first || spec.format(spec.get()).replace('%', ''),
      maxlength: '6',
    });
    spec.editing?.(true);
    this.text.hidden = true;
    this.el.append(input);
    input.focus();
    if (first) input.setSelectionRange(1, 1);
    else input.select();
    let done = false;
    const finish = (apply: boolean) => {
      if (done) return;
      done = true;
      if (apply) {
        const v = spec.parse(input.value);
        if (v !== null) {
          spec.set(this.clamp(v), true);
          spec.end();
        } else if (input.value.trim() !== '') {
          spec.refused?.(input.value.trim());
        }
      }
      spec.editing?.(false);
      input.remove();
      this.text.hidden = false;
      this.shown = '';
      this.update();
      this.el.focus();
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
