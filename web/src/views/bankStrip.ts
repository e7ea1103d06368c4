// The pattern strip: the bank's sixteen slots in two rows of eight (A1..A8,
// B1..B8) and when a chosen slot takes over ("at: bar ▾"). The slot that
// plays is lit, the one waiting for its switch blinks, the one edited is
// marked, and a slot that holds something carries a mark of its own (a
// shape, not a colour). Click chooses, Ctrl+click copies the edited pattern
// there, a drag copies a slot onto another or adds it to the song, the
// slot's menu and keys do the rest. One tab stop; the arrows move along.

import { bankSize, switchModes } from '../api';
import { slotDescription, slotName, slotsPerBank, slotTitle, switchModeTexts } from '../model/bank';
import { ariaKeys, bindingFor, keyText } from '../model/keymap';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import { h, keyPress, primary, setAttr, setFlag, setText } from './dom';
import { type MenuEntry, menuButton, showMenu } from './menu';

/** Where a slot dragged out of the strip can land besides another slot: the song's chain. */
export interface SlotDropTarget {
  /** The entry a slot dropped at this point would be inserted before (the chain's length: at its end), or null when the point is not the song's. */
  dropIndexAt(x: number, y: number): number | null;
  /** Marks where a drop would go (null: nowhere). */
  showDrop(index: number | null): void;
}

const dragStartPixels = 6;

interface Drag {
  from: number;
  pointer: number;
  x: number;
  y: number;
  moving: boolean;
  /** Where a drop would go now: a slot, an entry index of the song, or nothing. */
  target: { slot: number } | { entry: number } | null;
}

export class BankStrip {
  readonly el: HTMLElement;
  private readonly slots: HTMLButtonElement[] = [];
  private readonly ghost: HTMLElement;
  private readonly at: HTMLButtonElement;
  private focusSlot = 0;
  /** The transport as last drawn: the lit slot shows only while playing. */
  private shownPlaying: boolean | null = null;
  /** Each slot's key, for its tooltip. */
  private readonly keys: string[] = [];
  private drag: Drag | null = null;
  /** A click right after a drag is the drag's end, not a choice. */
  private swallowClick = false;
  songTarget: SlotDropTarget | null = null;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
  ) {
    const box = h('div', { class: 'slots', role: 'group', 'aria-label': 'Patterns' });
    for (let slot = 0; slot < bankSize; ++slot) {
      this.keys.push(keyText('page', 'chooseSlot', slot));
      const b = h('button', {
        class: 'slot',
        type: 'button',
        'data-slot': String(slot),
        'data-row': slot < slotsPerBank ? 'a' : 'b',
        'aria-pressed': 'false',
        'aria-keyshortcuts': ariaKeys('page', 'chooseSlot', slot),
        tabindex: slot === 0 ? '0' : '-1',
        text: slotName(slot),
      });
      b.addEventListener('click', (event) => this.clicked(slot, event));
      b.addEventListener('contextmenu', (event) => {
        event.preventDefault();
        this.openMenu(slot, { x: event.clientX, y: event.clientY, opener: b });
      });
      b.addEventListener('focus', () => this.setFocusSlot(slot));
      this.bindDrag(b, slot);
      this.slots.push(b);
      box.append(b);
    }
    box.addEventListener('keydown', (event) => this.key(event));

    this.at = menuButton({ class: 'switch-at', label: 'When a chosen pattern takes over', text: 'at: bar ▾' }, () =>
      switchModes.map((mode) => ({
        label: switchModeTexts[mode].long,
        checked: store.bank.mode === mode,
        action: () => actions.bank.setMode(mode),
      })),
    );
    this.ghost = h('div', { class: 'slot-ghost', 'aria-hidden': 'true', hidden: true });
    document.body.append(this.ghost);
    this.el = h('div', { class: 'bank' }, box, this.at);
  }

  private clicked(slot: number, event: MouseEvent): void {
    if (this.swallowClick) {
      this.swallowClick = false;
      return;
    }
    if (primary(event)) void this.actions.bank.copyTo(this.store.bank.current, slot);
    else void this.actions.bank.select(slot);
  }

  private setFocusSlot(slot: number): void {
    if (slot === this.focusSlot) return;
    setAttr(this.slots[this.focusSlot], 'tabindex', '-1');
    this.focusSlot = slot;
    setAttr(this.slots[slot], 'tabindex', '0');
  }

  private moveFocus(slot: number): void {
    const to = Math.max(0, Math.min(bankSize - 1, slot));
    this.setFocusSlot(to);
    this.slots[to].focus();
  }

  private key(event: KeyboardEvent): void {
    const bound = bindingFor('slot', keyPress(event));
    if (bound === null) return;
    const slot = this.focusSlot;
    const { bank, song } = this.actions;
    switch (bound.command) {
      case 'moveSlot': {
        const by = bound.by ?? 0;
        // Left and right stay in their row of eight; up and down change rows.
        const row = Math.floor(slot / slotsPerBank);
        const to = slot + by;
        if (Math.abs(by) === 1 && Math.floor(to / slotsPerBank) !== row) break;
        this.moveFocus(to);
        break;
      }
      case 'firstSlot':
        this.moveFocus(0);
        break;
      case 'lastSlot':
        this.moveFocus(bankSize - 1);
        break;
      case 'copySlot':
        bank.copy(slot);
        break;
      case 'pasteSlot':
        void bank.paste(slot);
        break;
      case 'clearSlot':
        void bank.clear(slot);
        break;
      case 'duplicateSlot':
        void bank.duplicate(slot);
        break;
      case 'renameSlot':
        void bank.renameAsked(slot);
        break;
      case 'addToSong':
        song.add(slot);
        break;
      case 'slotMenu':
        this.openMenu(slot, { opener: this.slots[slot] });
        break;
    }
    event.preventDefault();
    event.stopPropagation();
  }

  /** The slot's menu. */
  private entries(slot: number): MenuEntry[] {
    const { bank, song } = this.actions;
    const s = this.store;
    const copied = bank.copied;
    return [
      { heading: slotTitle(slot, s.bank.names[slot]) },
      {
        label: s.playing ? 'Play next and edit' : 'Play and edit',
        hint: keyText('page', 'chooseSlot', slot),
        action: () => void bank.select(slot),
      },
      { label: 'Copy', hint: keyText('slot', 'copySlot'), action: () => bank.copy(slot) },
      {
        label: copied === null ? 'Paste' : `Paste ${slotName(copied)}`,
        hint: keyText('slot', 'pasteSlot'),
        disabled: copied === null,
        action: () => void bank.paste(slot),
      },
      { label: 'Duplicate to the next empty slot', hint: keyText('slot', 'duplicateSlot'), action: () => void bank.duplicate(slot) },
      { label: 'Rename…', hint: keyText('slot', 'renameSlot'), action: () => void bank.renameAsked(slot) },
      { label: 'Add to the song', hint: keyText('slot', 'addToSong'), action: () => song.add(slot) },
      'separator',
      {
        label: 'Clear',
        hint: keyText('slot', 'clearSlot'),
        danger: true,
        disabled: !s.bank.used[slot],
        action: () => void bank.clear(slot),
      },
    ];
  }

  private openMenu(slot: number, place: { opener: HTMLElement } | { x: number; y: number; opener: HTMLElement }): void {
    showMenu(this.entries(slot), place, `Pattern ${slotName(slot)}`, false);
  }

  // ------------------------------------------------------------ dragging

  private bindDrag(b: HTMLButtonElement, slot: number): void {
    b.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      this.drag = { from: slot, pointer: event.pointerId, x: event.clientX, y: event.clientY, moving: false, target: null };
      // Held from the press, so the drag goes on wherever the pointer goes.
      b.setPointerCapture(event.pointerId);
    });
    b.addEventListener('pointermove', (event) => {
      const d = this.drag;
      if (d === null || d.pointer !== event.pointerId) return;
      if (!d.moving) {
        if (Math.hypot(event.clientX - d.x, event.clientY - d.y) <= dragStartPixels) return;
        d.moving = true;
        setText(this.ghost, slotTitle(d.from, this.store.bank.names[d.from]));
        this.ghost.hidden = false;
        setFlag(this.el, 'data-dragging', true);
      }
      this.ghost.style.transform = `translate(${event.clientX + 8}px, ${event.clientY + 8}px)`;
      this.aim(d, event.clientX, event.clientY);
    });
    b.addEventListener('pointerup', (event) => {
      const d = this.drag;
      if (d === null || d.pointer !== event.pointerId) return;
      if (d.moving) {
        this.swallowClick = true;
        // The click that follows, if any, comes in this task's turn; after it nothing is swallowed.
        setTimeout(() => (this.swallowClick = false), 0);
        const target = d.target;
        this.endDrag();
        if (target !== null && 'slot' in target) void this.actions.bank.copyTo(d.from, target.slot);
        else if (target !== null) this.actions.song.add(d.from, target.entry);
      } else {
        this.drag = null;
      }
    });
    b.addEventListener('pointercancel', () => this.endDrag());
  }

  /** What the pointer is over while dragging: another slot, the song, or nothing. */
  private aim(d: Drag, x: number, y: number): void {
    const over = document.elementFromPoint(x, y);
    const slotEl = over?.closest('.slot');
    const slot = slotEl instanceof HTMLElement ? Number(slotEl.dataset.slot) : -1;
    const entry = slot < 0 ? (this.songTarget?.dropIndexAt(x, y) ?? null) : null;
    d.target = slot >= 0 && slot !== d.from ? { slot } : entry !== null ? { entry } : null;
    this.slots.forEach((s, i) => setFlag(s, 'data-drop', d.target !== null && 'slot' in d.target && d.target.slot === i));
    this.songTarget?.showDrop(d.target !== null && 'entry' in d.target ? d.target.entry : null);
  }

  private endDrag(): void {
    this.drag = null;
    this.ghost.hidden = true;
    setFlag(this.el, 'data-dragging', false);
    for (const s of this.slots) setFlag(s, 'data-drop', false);
    this.songTarget?.showDrop(null);
  }

  /** Escape: a drag ends where it started, nothing copied. */
  cancel(): boolean {
    if (this.drag === null || !this.drag.moving) return false;
    this.endDrag();
    return true;
  }

  // ------------------------------------------------------------ drawing

  render(d: Dirty): void {
    const s = this.store;
    // The transport is marked in most frames while playing (every hit): only a start or a stop matters here.
    if (!(d.all || d.bank || s.playing !== this.shownPlaying)) return;
    this.shownPlaying = s.playing;
    const { bank } = s;
    for (let slot = 0; slot < bankSize; ++slot) {
      const b = this.slots[slot];
      const state = {
        name: bank.names[slot],
        used: bank.used[slot],
        current: bank.current === slot,
        playing: s.playing && s.playingSlot === slot,
        queued: s.queuedSlot === slot,
      };
      setFlag(b, 'data-used', state.used);
      setFlag(b, 'data-current', state.current);
      setFlag(b, 'data-playing', state.playing);
      setFlag(b, 'data-queued', state.queued);
      setAttr(b, 'aria-pressed', String(state.current));
      setAttr(b, 'aria-label', slotDescription(slot, state));
      setAttr(
        b,
        'title',
        `${slotTitle(slot, state.name)} (${keyText('page', 'chooseSlot', slot)}; Ctrl+click: copy the pattern you edit here)`,
      );
    }
    setText(this.at, `at: ${switchModeTexts[bank.mode].short} ▾`);
    setAttr(this.at, 'aria-label', `When a chosen pattern takes over: ${switchModeTexts[bank.mode].long.toLowerCase()}`);
  }
}
