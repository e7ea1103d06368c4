// The pattern region: its toolbar (the pattern strip, main or fill layer,
// pages, steps per page, follow, undo and redo, the lane menu, the MIDI drag
// handle), the grid and the value lane.

import { instruments } from '../model/catalogue';
import { ariaKeys, keyText } from '../model/keymap';
import { pageCount } from '../model/viewState';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import { h, setAttr, setFlag, setText } from './dom';
import type { Grid } from './grid';
import type { LaneTools } from './laneTools';
import { showMenu } from './menu';
import type { ValueLane } from './valueLane';

const dragStartPixels = 6;

export class PatternRegion {
  readonly el: HTMLElement;
  private readonly layerButtons: HTMLButtonElement[];
  private readonly pageButtons: HTMLButtonElement[] = [];
  private readonly pagesBox: HTMLElement;
  private readonly density: HTMLButtonElement;
  private readonly follow: HTMLButtonElement;
  private readonly undo: HTMLButtonElement;
  private readonly redo: HTMLButtonElement;
  private readonly readoutEl: HTMLElement;
  private readonly velToggle: HTMLButtonElement;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
    grid: Grid,
    valueLane: ValueLane,
    tools: LaneTools,
    strip: HTMLElement,
  ) {
    const layer = (id: 'main' | 'fill', text: string) =>
      h('button', {
        class: 'seg',
        type: 'button',
        'aria-pressed': 'false',
        'data-layer': id,
        text,
        title: `${id === 'fill' ? 'Edit the fill row' : 'Edit the main pattern'} (${keyText('page', 'switchLayer')} switches)`,
        'aria-keyshortcuts': ariaKeys('page', 'switchLayer'),
        onclick: () => actions.view.set({ layer: id }),
      });
    this.layerButtons = [layer('main', 'Main'), layer('fill', 'Fill')];
    this.pagesBox = h('div', { class: 'pages', role: 'group', 'aria-label': 'Page' });
    for (let p = 0; p < 4; ++p) {
      const b = h('button', {
        class: 'page',
        type: 'button',
        'aria-pressed': 'false',
        onclick: () => actions.view.set({ page: p }),
      });
      this.pageButtons.push(b);
      this.pagesBox.append(b);
    }
    this.density = h('button', {
      class: 'density',
      type: 'button',
      title: 'Steps shown per page',
      onclick: () => {
        const density = store.view.density === 16 ? 32 : 16;
        const firstStep = store.view.page * store.view.density;
        actions.view.set({ density, page: Math.floor(firstStep / density) });
      },
    });
    this.follow = h('button', {
      class: 'follow',
      type: 'button',
      'aria-pressed': 'false',
      title: 'Follow: turn the page with the selected lane while playing',
      text: 'Follow',
      onclick: () => actions.view.set({ follow: !store.view.follow }),
    });
    this.undo = h('button', {
      class: 'undo',
      type: 'button',
      'aria-keyshortcuts': ariaKeys('page', 'undo'),
      text: '↶',
      onclick: () => actions.undoRedo.undo(),
    });
    this.redo = h('button', {
      class: 'redo',
      type: 'button',
      'aria-keyshortcuts': ariaKeys('page', 'redo'),
      text: '↷',
      onclick: () => actions.undoRedo.redo(),
    });
    const laneMenu = h('button', {
      class: 'lane-menu',
      type: 'button',
      'aria-haspopup': 'menu',
      'aria-expanded': 'false',
      text: 'Lane ▾',
      title: 'Tools for the selected lane',
    });
    laneMenu.addEventListener('click', () => showMenu(tools.entries(), { opener: laneMenu }, `${instruments[store.view.lane].name} lane`));
    const handle = h('button', {
      class: 'midi-handle',
      type: 'button',
      text: '⇲ MIDI',
      title: 'Drag the pattern out as a MIDI file',
      'aria-label': 'Drag the pattern out as a MIDI file (or press Enter)',
    });
    this.bindDragHandle(handle);
    this.readoutEl = h('span', { class: 'readout', 'aria-live': 'off' });
    this.velToggle = h('button', {
      class: 'vel-toggle',
      type: 'button',
      'aria-pressed': 'false',
      text: 'Vel',
      title: 'Show the value lane',
      onclick: () => {
        const open = !this.el.hasAttribute('data-values');
        setFlag(this.el, 'data-values', open);
        setAttr(this.velToggle, 'aria-pressed', String(open));
      },
    });
    // Wide: the strip's two rows at the left, the tools in two rows beside it; compact: the strip above the tools.
    const toolbar = h(
      'div',
      { class: 'toolbar', role: 'toolbar', 'aria-label': 'Pattern tools' },
      strip,
      h(
        'div',
        { class: 'tool-row' },
        h('div', { class: 'segs', role: 'group', 'aria-label': 'Layer' }, ...this.layerButtons),
        this.pagesBox,
        this.density,
        this.follow,
      ),
      h('div', { class: 'tool-row' }, this.readoutEl, h('span', { class: 'grow' }), this.velToggle, this.undo, this.redo, laneMenu, handle),
    );
    this.el = h('section', { class: 'pattern region', 'aria-label': 'Pattern' }, toolbar, grid.el, valueLane.el);
  }

  readout(text: string): void {
    setText(this.readoutEl, text);
  }

  private bindDragHandle(handle: HTMLButtonElement): void {
    let start: { x: number; y: number; pointer: number } | null = null;
    handle.addEventListener('pointerdown', (event) => {
      start = { x: event.clientX, y: event.clientY, pointer: event.pointerId };
    });
    handle.addEventListener('pointermove', (event) => {
      if (start === null || start.pointer !== event.pointerId) return;
      if (Math.hypot(event.clientX - start.x, event.clientY - start.y) > dragStartPixels) {
        start = null;
        void this.actions.files.dragMidi();
      }
    });
    handle.addEventListener('pointerup', () => (start = null));
    handle.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        event.stopPropagation();
        void this.actions.files.dragMidi();
      }
    });
  }

  render(d: Dirty): void {
    const s = this.store;
    const v = s.view;
    if (d.all || d.view) {
      this.layerButtons.forEach((b) => setAttr(b, 'aria-pressed', String(b.getAttribute('data-layer') === v.layer)));
      const pages = pageCount(v.density);
      this.pageButtons.forEach((b, p) => {
        b.hidden = p >= pages;
        const first = p * v.density + 1;
        setText(b, `${first}–${first + v.density - 1}`);
        setAttr(b, 'aria-pressed', String(p === v.page && v.layer === 'main'));
        setAttr(b, 'aria-label', `Steps ${first} to ${first + v.density - 1}`);
        setFlag(b, 'disabled', v.layer === 'fill');
      });
      setText(this.density, `${v.density}/page`);
      setAttr(this.density, 'aria-label', `${v.density} steps per page`);
      setAttr(this.follow, 'aria-pressed', String(v.follow));
      setAttr(this.el, 'data-layer', v.layer);
      setAttr(this.el, 'data-density', v.layer === 'fill' ? '16' : String(v.density));
    }
    if (d.all || d.history) {
      const u = this.actions.history.undoLabel;
      const r = this.actions.history.redoLabel;
      setFlag(this.undo, 'disabled', u === null);
      setFlag(this.redo, 'disabled', r === null);
      setAttr(this.undo, 'title', u ? `Undo: ${u} (${keyText('page', 'undo')})` : 'Nothing to undo');
      setAttr(this.redo, 'title', r ? `Redo: ${r} (${keyText('page', 'redo')})` : 'Nothing to redo');
      setAttr(this.undo, 'aria-label', u ? `Undo: ${u}` : 'Undo, nothing to undo');
      setAttr(this.redo, 'aria-label', r ? `Redo: ${r}` : 'Redo, nothing to redo');
    }
  }
}
