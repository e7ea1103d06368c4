// The song's chain editor (region C's "Song" tab, a tab of its own in the
// compact layout): song mode and loop, the chain as rows of (slot,
// ×repeats) that a drag by the grip or Alt+arrows reorder, the playing row
// marked with its repeat ("2 of 4"), and adding entries (the pattern edited,
// any slot, or a slot dragged in from the strip). The rows are built as the
// chain first needs them and kept: a shorter chain hides the rest.

import { bankSize, maxRepeats, maxSongEntries } from '../api';
import { repeatText, slotName, slotTitle } from '../model/bank';
import { bindingFor, keyText } from '../model/keymap';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import type { SlotDropTarget } from './bankStrip';
import { h, keyPress, setAttr, setFlag, setText } from './dom';
import { type MenuEntry, menuButton, showMenu } from './menu';

interface Row {
  el: HTMLLIElement;
  n: HTMLElement;
  slot: HTMLButtonElement;
  name: HTMLElement;
  times: HTMLElement;
  rep: HTMLElement;
  remove: HTMLButtonElement;
}

/** The row's parts a key can act from; moving to another row keeps the part. */
type RowPart = 'slot' | 'times' | 'remove';

export class SongPanel implements SlotDropTarget {
  readonly el: HTMLElement;
  private readonly list: HTMLOListElement;
  private readonly rows: Row[] = [];
  private readonly on: HTMLButtonElement;
  private readonly loop: HTMLButtonElement;
  private readonly where: HTMLElement;
  private readonly empty: HTMLElement;
  private readonly add: HTMLButtonElement;
  private readonly count: HTMLElement;
  private shownEntry = -1;
  private shownPlaying: boolean | null = null;
  /** The entry last seen playing: once a song that does not loop has played its last, it has ended. */
  private lastPlayed = -1;
  private reorder: { from: number; pointer: number; to: number } | null = null;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
  ) {
    this.on = h('button', {
      class: 'btn seg song-on',
      type: 'button',
      'aria-pressed': 'false',
      text: 'Song mode',
      title: 'Song mode: the chain plays, entry after entry, instead of the chosen pattern',
      onclick: () => actions.song.setOn(!store.song.on),
    });
    this.loop = h('button', {
      class: 'btn seg song-loop',
      type: 'button',
      'aria-pressed': 'false',
      text: 'Loop',
      title: 'Loop the song, or stop at its end',
      onclick: () => actions.song.setLoop(!store.song.loop),
    });
    this.where = h('span', { class: 'song-where' });
    this.list = h('ol', { class: 'chain', 'aria-label': 'Song chain' });
    this.list.addEventListener('keydown', (event) => this.key(event));
    this.empty = h('p', {
      class: 'chain-empty',
      text: 'No entries yet. Add the pattern you edit, or drag a slot of the strip here.',
    });
    this.add = h('button', {
      class: 'btn chain-add',
      type: 'button',
      onclick: () => actions.song.add(store.bank.current),
    });
    const addOther = menuButton({ class: 'btn chain-add-other', label: 'Add a pattern to the song', text: 'Add ▾' }, () =>
      this.slotEntries(null, (slot) => actions.song.add(slot)),
    );
    this.count = h('span', { class: 'chain-count' });
    this.el = h(
      'div',
      { class: 'song-view', role: 'tabpanel', id: 'tab-song', 'aria-labelledby': 'tabbtn-song', hidden: true },
      h('div', { class: 'song-head' }, this.on, this.loop, h('span', { class: 'grow' }), this.where),
      h('div', { class: 'chain-box' }, this.list, this.empty),
      h('div', { class: 'song-foot' }, this.add, addOther, h('span', { class: 'grow' }), this.count),
    );
  }

  // ------------------------------------------------------------ rows

  private row(i: number): Row {
    while (this.rows.length <= i) this.rows.push(this.buildRow(this.rows.length));
    return this.rows[i];
  }

  private buildRow(i: number): Row {
    const { song } = this.actions;
    const grip = h('span', { class: 'chain-grip', 'aria-hidden': 'true', title: 'Drag to move the entry', text: '⠿' });
    const n = h('span', { class: 'chain-n', 'aria-hidden': 'true' });
    const name = h('span', { class: 'chain-name' });
    const slot = h('button', {
      class: 'btn chain-slot',
      type: 'button',
      'aria-haspopup': 'menu',
      'aria-expanded': 'false',
      'data-part': 'slot',
    });
    slot.addEventListener('click', () =>
      showMenu(
        this.slotEntries(this.store.song.chain[i]?.[0] ?? null, (s) => song.setSlot(i, s)),
        { opener: slot },
        `Pattern of entry ${i + 1}`,
      ),
    );
    const times = h('span', {
      class: 'chain-times',
      role: 'spinbutton',
      tabindex: '0',
      'aria-valuemin': '1',
      'aria-valuemax': String(maxRepeats),
      'data-part': 'times',
    });
    const less = h('button', {
      class: 'btn chain-less',
      type: 'button',
      tabindex: '-1',
      'aria-hidden': 'true',
      title: 'One repeat less',
      text: '−',
      onclick: () => this.nudge(i, -1),
    });
    const more = h('button', {
      class: 'btn chain-more',
      type: 'button',
      tabindex: '-1',
      'aria-hidden': 'true',
      title: 'One repeat more',
      text: '+',
      onclick: () => this.nudge(i, 1),
    });
    const rep = h('span', { class: 'chain-rep' });
    const remove = h('button', {
      class: 'btn chain-remove',
      type: 'button',
      text: '×',
      'data-part': 'remove',
      onclick: () => song.remove(i),
    });
    const el = h(
      'li',
      { class: 'chain-row', 'data-entry': String(i) },
      grip,
      n,
      slot,
      h('span', { class: 'chain-reps' }, less, times, more),
      rep,
      remove,
    );
    slot.append(name);
    this.bindReorder(grip, i);
    this.list.append(el);
    return { el, n, slot, name, times, rep, remove };
  }

  private nudge(i: number, by: number): void {
    const entry = this.store.song.chain[i];
    if (entry !== undefined) this.actions.song.setRepeats(i, entry[1] + by);
  }

  /** The sixteen slots as menu items (the entry's own checked). */
  private slotEntries(checked: number | null, choose: (slot: number) => void): MenuEntry[] {
    const bank = this.store.bank;
    return Array.from({ length: bankSize }, (_, slot) => ({
      label: `${slotTitle(slot, bank.names[slot])}${bank.used[slot] ? '' : ' (empty)'}`,
      checked: checked === null ? undefined : checked === slot,
      action: () => choose(slot),
    }));
  }

  private focusRow(i: number, part: RowPart): void {
    const count = this.store.song.chain.length;
    if (count === 0) {
      this.add.focus();
      return;
    }
    const row = this.row(Math.max(0, Math.min(count - 1, i)));
    (part === 'times' ? row.times : part === 'remove' ? row.remove : row.slot).focus();
  }

  private key(event: KeyboardEvent): void {
    const target = event.target instanceof HTMLElement ? event.target : null;
    const rowEl = target?.closest('.chain-row');
    if (!(rowEl instanceof HTMLElement) || target === null) return;
    const i = Number(rowEl.dataset.entry);
    const entry = this.store.song.chain[i];
    if (entry === undefined) return;
    const part = (target.dataset.part ?? 'slot') as RowPart;
    const press = keyPress(event);
    const { song } = this.actions;
    // The repeats are a spin button: the controls' keys first.
    const control = part === 'times' ? bindingFor('control', press) : null;
    if (control !== null && control.command !== 'type' && control.command !== 'typeKey') {
      if (control.command === 'step') song.setRepeats(i, entry[1] + (control.by ?? 0));
      else if (control.command === 'highest') song.setRepeats(i, maxRepeats);
      else song.setRepeats(i, 1);
    } else {
      const bound = bindingFor('chain', press);
      if (bound === null) return;
      const by = bound.by ?? 0;
      if (bound.command === 'moveFocus') this.focusRow(i + by, part);
      else if (bound.command === 'repeats') song.setRepeats(i, entry[1] + by);
      else if (bound.command === 'moveEntry') {
        song.move(i, i + by);
        this.focusRow(i + by, part);
      } else {
        song.remove(i);
        this.focusRow(i, part);
      }
    }
    event.preventDefault();
    event.stopPropagation();
  }

  // ------------------------------------------------------------ dragging

  private bindReorder(grip: HTMLElement, i: number): void {
    grip.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      grip.setPointerCapture(event.pointerId);
      this.reorder = { from: i, pointer: event.pointerId, to: i };
      setFlag(this.rows[i].el, 'data-moving', true);
    });
    grip.addEventListener('pointermove', (event) => {
      const r = this.reorder;
      if (r === null || r.pointer !== event.pointerId) return;
      const to = this.rowAt(event.clientX, event.clientY);
      if (to === null) return;
      r.to = to;
      this.rows.forEach((row, k) => setAttr(row.el, 'data-drop', k !== to || to === r.from ? null : to < r.from ? 'before' : 'after'));
    });
    grip.addEventListener('pointerup', (event) => {
      const r = this.reorder;
      if (r === null || r.pointer !== event.pointerId) return;
      this.endReorder();
      if (r.to !== r.from) this.actions.song.move(r.from, r.to);
    });
    grip.addEventListener('pointercancel', () => this.endReorder());
  }

  private endReorder(): void {
    const r = this.reorder;
    this.reorder = null;
    if (r !== null) setFlag(this.rows[r.from].el, 'data-moving', false);
    for (const row of this.rows) setAttr(row.el, 'data-drop', null);
  }

  /** Escape: a reorder ends with the chain as it was. */
  cancel(): boolean {
    if (this.reorder === null) return false;
    this.endReorder();
    return true;
  }

  /** The entry under a point, or null. */
  private rowAt(x: number, y: number): number | null {
    const over = document.elementFromPoint(x, y)?.closest('.chain-row');
    if (!(over instanceof HTMLElement) || !this.list.contains(over)) return null;
    const i = Number(over.dataset.entry);
    return i < this.store.song.chain.length ? i : null;
  }

  dropIndexAt(x: number, y: number): number | null {
    // A hidden panel is never under the pointer.
    const over = document.elementFromPoint(x, y);
    if (over === null || !this.el.contains(over)) return null;
    return this.rowAt(x, y) ?? this.store.song.chain.length;
  }

  showDrop(index: number | null): void {
    const count = this.store.song.chain.length;
    this.rows.forEach((row, k) => setAttr(row.el, 'data-drop', index === k ? 'before' : null));
    setFlag(this.list, 'data-drop-end', index !== null && index >= count);
    setFlag(this.el, 'data-drop-target', index !== null);
  }

  // ------------------------------------------------------------ drawing

  render(d: Dirty): void {
    const s = this.store;
    // The transport is marked in most frames while playing (every hit): only a start or a stop matters here.
    if (!(d.all || d.song || d.bank || s.playing !== this.shownPlaying)) return;
    this.shownPlaying = s.playing;
    const { chain, on, loop } = s.song;
    const playing = on && s.playing && s.songEntry >= 0 && s.songEntry < chain.length ? s.songEntry : -1;
    setAttr(this.on, 'aria-pressed', String(on));
    setAttr(this.loop, 'aria-pressed', String(loop));
    if (playing >= 0) this.lastPlayed = playing;
    else if (!s.playing || !on) this.lastPlayed = -1;
    const ended = playing < 0 && s.playing && !loop && this.lastPlayed === chain.length - 1;
    setText(
      this.where,
      !on
        ? 'Off: the chosen pattern plays'
        : chain.length === 0
          ? 'Add entries to play'
          : playing >= 0
            ? `Entry ${playing + 1} of ${chain.length}, ${repeatText(s.songRepeat, chain[playing][1])}`
            : ended
              ? 'The song has ended'
              : s.playing
                ? 'Starts at the next bar'
                : 'Plays from entry 1',
    );
    chain.forEach(([slot, repeats], i) => {
      const row = this.row(i);
      row.el.hidden = false;
      setText(row.n, String(i + 1));
      setText(row.name, slotTitle(slot, s.bank.names[slot]));
      setFlag(row.slot, 'data-empty', !s.bank.used[slot]);
      setAttr(
        row.slot,
        'aria-label',
        `Entry ${i + 1}: ${slotTitle(slot, s.bank.names[slot])}${s.bank.used[slot] ? '' : ', empty'}. Choose its pattern`,
      );
      setText(row.times, `×${repeats}`);
      setAttr(row.times, 'aria-valuenow', String(repeats));
      setAttr(row.times, 'aria-valuetext', `${repeats} ${repeats === 1 ? 'time' : 'times'}`);
      setAttr(row.times, 'aria-label', `Repeats of entry ${i + 1}`);
      setAttr(row.remove, 'aria-label', `Remove entry ${i + 1} (${keyText('chain', 'removeEntry')})`);
      setAttr(row.remove, 'title', `Remove entry ${i + 1}`);
      setFlag(row.el, 'data-playing', i === playing);
      setAttr(row.el, 'aria-current', i === playing ? 'true' : null);
      setText(row.rep, i === playing ? repeatText(s.songRepeat, repeats) : '');
    });
    for (let i = chain.length; i < this.rows.length; ++i) this.rows[i].el.hidden = true;
    this.empty.hidden = chain.length > 0;
    const full = chain.length >= maxSongEntries;
    setText(this.add, `+ ${slotName(s.bank.current)}`);
    setAttr(
      this.add,
      'title',
      full ? `A song holds ${maxSongEntries} entries` : `Add the pattern you edit (${slotName(s.bank.current)}) at the end`,
    );
    setAttr(this.add, 'aria-label', `Add ${slotName(s.bank.current)} at the end of the song`);
    setFlag(this.add, 'disabled', full);
    setText(this.count, `${chain.length} of ${maxSongEntries}`);
    if (playing !== this.shownEntry) {
      this.shownEntry = playing;
      // Once per entry: the playing row comes into view (the list scrolls by itself otherwise).
      if (playing >= 0 && this.reorder === null && !this.el.hidden) this.rows[playing].el.scrollIntoView({ block: 'nearest' });
    }
  }
}
