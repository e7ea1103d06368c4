// The lane heads beside the step grid: the name (select and play the
// instrument), mute and solo, and the length and rate chips (drag, wheel,
// keys, typing, a menu of rates), and the loop-end bracket dragged sideways.

import { instruments, rates } from '../model/catalogue';
import { type Lane, setLength, setRate } from '../model/pattern';
import type { Actions } from '../store/actions';
import type { Store } from '../store/store';
import { wheelNotches } from './dom';
import { type Grid, visibleRange } from './grid';
import { showMenu } from './menu';

export class LaneHeads {
  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
    private readonly grid: Grid,
  ) {
    this.bind();
  }

  private lane(i: number): Lane {
    return this.store.lanes[i];
  }

  private bind(): void {
    this.grid.rows.forEach((row, i) => {
      row.name.addEventListener('click', () => {
        this.actions.view.set({ lane: i });
        this.actions.transport.audition(i);
      });
      row.mute.addEventListener('click', () => this.actions.globals.toggleMute(i));
      row.solo.addEventListener('click', (event) => this.actions.globals.toggleSolo(i, event.altKey));
      this.bindLength(row.length, i);
      this.bindRate(row.rate, i);
      this.bindLoopEnd(row.loopEnd, i);
    });
  }

  private changeLength(i: number, length: number): void {
    const lane = this.lane(i);
    this.actions.pattern.editLane(i, setLength(lane, length), `length ${instruments[i].short}`, `length:${i}`);
  }

  private bindLength(button: HTMLButtonElement, i: number): void {
    let drag: { y: number; start: number; moved: boolean; pointer: number } | null = null;
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      button.setPointerCapture(event.pointerId);
      drag = { y: event.clientY, start: this.lane(i).length, moved: false, pointer: event.pointerId };
    });
    button.addEventListener('pointermove', (event) => {
      if (drag === null || drag.pointer !== event.pointerId) return;
      const by = Math.round((drag.y - event.clientY) / 6);
      if (by !== 0) drag.moved = true;
      if (drag.moved) this.changeLength(i, drag.start + by);
    });
    button.addEventListener('pointerup', () => {
      if (drag?.moved) this.actions.history.seal();
      drag = null;
    });
    button.addEventListener(
      'wheel',
      (event) => {
        event.preventDefault();
        const n = Math.sign(wheelNotches(event));
        this.changeLength(i, this.lane(i).length + n * (event.shiftKey ? 4 : 1));
      },
      { passive: false },
    );
    button.addEventListener('dblclick', () => this.typeLength(button, i));
    button.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        this.typeLength(button, i);
      } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
        event.preventDefault();
        this.changeLength(i, this.lane(i).length + (event.key === 'ArrowUp' ? 1 : -1) * (event.shiftKey ? 4 : 1));
      }
    });
  }

  private typeLength(button: HTMLButtonElement, i: number): void {
    const input = document.createElement('input');
    input.className = 'chip-input';
    input.type = 'text';
    input.inputMode = 'numeric';
    input.maxLength = 2;
    input.value = String(this.lane(i).length);
    input.setAttribute('aria-label', `${instruments[i].name} length, 1 to 64`);
    button.hidden = true;
    button.after(input);
    input.focus();
    input.select();
    let done = false;
    const finish = (apply: boolean) => {
      if (done) return;
      done = true;
      const n = Number(input.value.trim());
      if (apply && Number.isInteger(n) && n >= 1 && n <= 64) {
        this.changeLength(i, n);
        this.actions.history.seal();
      } else if (apply && input.value.trim() !== String(this.lane(i).length)) {
        this.store.showMessage('Type a length from 1 to 64', performance.now());
      }
      input.remove();
      button.hidden = false;
      button.focus();
    };
    input.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Enter') finish(true);
      if (event.key === 'Escape') finish(false);
    });
    input.addEventListener('blur', () => finish(true));
  }

  private bindRate(button: HTMLButtonElement, i: number): void {
    const choose = (rate: number) =>
      this.actions.pattern.editLane(i, setRate(this.lane(i), rate), `rate ${instruments[i].short}`, `rate:${i}`);
    button.setAttribute('aria-haspopup', 'menu');
    button.addEventListener('click', () => {
      showMenu(
        rates.map((r, index) => ({ label: r.name, checked: index === this.lane(i).rate, action: () => choose(index) })),
        { opener: button },
        `${instruments[i].name} rate`,
      );
    });
    button.addEventListener(
      'wheel',
      (event) => {
        event.preventDefault();
        const n = Math.sign(wheelNotches(event));
        choose(Math.min(rates.length - 1, Math.max(0, this.lane(i).rate + n)));
      },
      { passive: false },
    );
  }

  /** Dragging the loop-end bracket sideways sets the length. */
  private bindLoopEnd(bracket: HTMLElement, i: number): void {
    let drag: { x: number; start: number; pointer: number } | null = null;
    bracket.addEventListener('pointerdown', (event) => {
      event.stopPropagation();
      event.preventDefault();
      bracket.setPointerCapture(event.pointerId);
      drag = { x: event.clientX, start: this.lane(i).length, pointer: event.pointerId };
    });
    bracket.addEventListener('pointermove', (event) => {
      if (drag === null || drag.pointer !== event.pointerId || this.grid.cellWidth <= 0) return;
      const by = Math.round((event.clientX - drag.x) / this.grid.cellWidth);
      const [first, end] = visibleRange(this.store);
      const length = Math.min(end, Math.max(first + 1, drag.start + by));
      if (length !== this.lane(i).length) this.changeLength(i, length);
    });
    bracket.addEventListener('pointerup', () => {
      drag = null;
      this.actions.history.seal();
    });
  }
}
