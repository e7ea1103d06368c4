// The whole page: builds the regions once, scales them to the window, owns
// the page's own shortcuts, and runs every view's frame work from the one
// frame loop.

import { type InterfaceVariant, interfaceVariants } from '../api';
import { instruments } from '../model/catalogue';
import { scaleFor, zoomStep } from '../model/layout';
import { bindingFor, type Command } from '../model/keymap';
import type { CompactTab } from '../model/viewState';
import type { Actions } from '../store/actions';
import type { Frame } from '../store/frame';
import type { Dirty, Store } from '../store/store';
import { BankStrip } from './bankStrip';
import { Controls } from './controls';
import { asker } from './dialogs';
import { dropLeftoverSelection, h, inTextField, keyPress, setAttr, setText } from './dom';
import { EffectsRegion } from './effectsRegion';
import { Grid } from './grid';
import { GridInput } from './gridInput';
import { Header } from './header';
import { LaneHeads } from './laneHeads';
import { LaneTools } from './laneTools';
import { fileEntries, kitEntries } from './fileMenus';
import { closeMenus, menuIsOpen, showMenu } from './menu';
import { PatternRegion } from './patternRegion';
import { SampleLanes } from './sampleLanes';
import { SampleView } from './sampleView';
import { openSettings, openShortcuts } from './settings';
import { SongPanel } from './songPanel';
import { SoundPanel } from './soundPanel';
import { openStepDetails } from './stepDetails';
import { ValueLane } from './valueLane';

const compactTabs: [CompactTab, string][] = [
  ['pattern', 'Pattern'],
  ['sound', 'Sound'],
  ['song', 'Song'],
  ['fx', 'FX'],
  ['master', 'Master'],
];

export class App {
  readonly root: HTMLElement;
  readonly grid: Grid;
  private readonly controls: Controls;
  private readonly header: Header;
  private readonly pattern: PatternRegion;
  private readonly valueLane: ValueLane;
  private readonly sound: SoundPanel;
  private readonly strip: BankStrip;
  private readonly song: SongPanel;
  private readonly sampleView: SampleView;
  private readonly sampleLanes: SampleLanes;
  private readonly effects: EffectsRegion;
  private readonly gridInput: GridInput;
  private readonly tools: LaneTools;
  private readonly tabButtons: HTMLButtonElement[] = [];
  private readonly announcer: HTMLElement;
  private shownPlaying: boolean | null = null;
  private layoutKey = '';

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
    private readonly frame: Frame,
  ) {
    actions.context.asker = asker;
    this.controls = new Controls(store, actions);
    const tools = new LaneTools(store, actions);
    this.tools = tools;
    this.grid = new Grid(store, actions);
    this.valueLane = new ValueLane(store, actions, {
      stepDetails: (lane, step, tab) => openStepDetails(store, actions, lane, step, tab),
    });
    this.strip = new BankStrip(store, actions);
    this.song = new SongPanel(store, actions);
    this.strip.songTarget = this.song;
    this.pattern = new PatternRegion(store, actions, this.grid, this.valueLane, tools, this.strip.el);
    actions.locks.onReadout = (text) => this.pattern.readout(text);
    this.gridInput = new GridInput(store, actions, this.grid, {
      stepDetails: (lane, step, tab) => openStepDetails(store, actions, lane, step, tab),
      laneMenu: (lane, step, x, y) => showMenu(tools.entries(lane, step), { x, y }, `${instruments[lane].name} lane`),
      readout: (text) => this.pattern.readout(text),
    });
    // The heads only listen to their own elements: nothing else holds them.
    new LaneHeads(store, actions, this.grid);
    this.sampleView = new SampleView(store, actions);
    this.sound = new SoundPanel(store, actions, this.controls, tools, this.sampleView, this.song.el);
    this.sampleLanes = new SampleLanes(store, actions, this.grid, this.sound.el);
    this.effects = new EffectsRegion(store, this.controls);
    this.header = new Header(
      store,
      actions,
      {
        openSettings: () => openSettings(store, actions, (v) => this.setVariant(v)),
        openShortcuts,
        fileEntries: () => fileEntries(store, actions),
        kitEntries: () => kitEntries(store, actions),
      },
      () => frame.request(),
    );
    actions.files.onVoiceLoaded = (voice) => this.sound.flash(voice);

    const tabs = h('nav', { class: 'ctabs', role: 'tablist', 'aria-label': 'Sections' });
    for (const [id, text] of compactTabs) {
      const b = h('button', {
        class: 'ctab',
        type: 'button',
        role: 'tab',
        'aria-selected': 'false',
        'data-ctab': id,
        text,
        // Region C shows the song under the compact Song tab, and never under the Sound tab.
        onclick: () =>
          actions.view.set(
            id === 'song'
              ? { compact: id, tab: 'song' }
              : id === 'sound' && store.view.tab === 'song'
                ? { compact: id, tab: 'instrument' }
                : { compact: id },
          ),
      });
      this.tabButtons.push(b);
      tabs.append(b);
    }
    this.announcer = h('div', { class: 'sr-only', 'aria-live': 'polite' });
    this.root = h(
      'div',
      { class: 'app', id: 'app' },
      this.header.el,
      this.pattern.el,
      this.sound.el,
      this.effects.el,
      tabs,
      this.announcer,
    );

    frame.add((now, d) => this.render(now, d));
    this.bindKeys();
    window.addEventListener('resize', () => frame.request());
  }

  setVariant(v: InterfaceVariant): void {
    document.body.dataset.iface = v;
    this.actions.settings.storeUi({ iface: v });
  }

  /** Applies the design-pixel scale and layout for the window size; only on change. */
  private applyScale(): void {
    const w = window.innerWidth;
    const hgt = window.innerHeight;
    const key = `${w}x${hgt}`;
    if (key === this.layoutKey) return;
    this.layoutKey = key;
    const scale = scaleFor(w, hgt);
    // The root's font size itself, not a custom property it is computed from:
    // in WebKitGTK a new value of a custom property on the root would give
    // the style of every element new cache entries kept for good (see .cells).
    document.documentElement.style.fontSize = `${(scale.px * 10).toFixed(3)}px`;
    document.body.dataset.layout = scale.layout;
  }

  private render(now: number, d: Dirty): boolean {
    this.applyScale();
    const s = this.store;
    if (d.all) setAttr(document.body, 'data-state', s.loaded ? 'loaded' : 'waiting');
    if (d.all || d.settings) {
      const v = s.variant;
      if (document.body.dataset.iface !== v) document.body.dataset.iface = v;
    }
    if (d.all || d.view) {
      setAttr(this.root, 'data-ctab', s.view.compact);
      this.tabButtons.forEach((b) => {
        const on = b.getAttribute('data-ctab') === s.view.compact;
        setAttr(b, 'aria-selected', String(on));
        b.tabIndex = on ? 0 : -1;
      });
    }
    if (d.all || d.settings) {
      for (const b of document.querySelectorAll('[data-file]')) setAttr(b, 'aria-disabled', this.actions.files.busy ? 'true' : null);
    }
    const turns = this.frame.turns;
    let again = this.grid.render(now, d, turns);
    this.pattern.render(d);
    this.strip.render(d);
    this.song.render(d);
    this.valueLane.render(d);
    this.sound.render(d);
    this.sampleView.render(d);
    this.sampleLanes.render(d);
    // After the sound panel has chosen what shows: controls coming into view draw their values.
    this.controls.render(d.all || d.view, d.params, d.kit);
    this.tools.render(d);
    if (this.header.render(now, d)) again = true;
    if (this.effects.meter.render(now, turns)) again = true;
    if (this.header.meter.render(now, turns)) again = true;
    if (s.playing !== this.shownPlaying) {
      if (this.shownPlaying !== null) setText(this.announcer, s.playing ? 'Playing' : 'Stopped');
      this.shownPlaying = s.playing;
    }
    return again;
  }

  // ------------------------------------------------------------ keys

  /** What the page's own shortcuts do (the keys are the keymap's); false: the key was not used. */
  private readonly pageCommands: Record<Command<'page'>, (by?: number) => boolean | void> = {
    cancel: () => {
      if (this.gridInput.cancelHold()) return true;
      if (this.gridInput.cancel() || this.strip.cancel() || this.song.cancel()) return true;
      if (menuIsOpen()) closeMenus(true);
      return false;
    },
    play: () => this.actions.transport.togglePlay(),
    tap: () => this.actions.globals.tapTempo(),
    fill: () => this.actions.transport.fillPress(),
    switchLayer: () => this.actions.view.set({ layer: this.store.view.layer === 'main' ? 'fill' : 'main' }),
    undo: () => this.actions.undoRedo.undo(),
    redo: () => this.actions.undoRedo.redo(),
    zoomIn: () => this.actions.settings.setZoom(zoomStep(this.store.zoom, 1)),
    zoomOut: () => this.actions.settings.setZoom(zoomStep(this.store.zoom, -1)),
    zoomReset: () => this.actions.settings.setZoom(1),
    shortcuts: () => openShortcuts(),
    chooseSlot: (slot) => void this.actions.bank.select(slot ?? 0),
  };

  private bindKeys(): void {
    // Once the focus has moved on from a field (to another element or nowhere).
    document.addEventListener('focusout', () => setTimeout(dropLeftoverSelection, 0));
    document.addEventListener('keydown', (event) => {
      if (event.defaultPrevented || inTextField(event.target)) return;
      const bound = bindingFor('page', keyPress(event));
      // With a menu open only Escape is the page's: the menu has its own keys.
      if (bound === null || (menuIsOpen() && bound.command !== 'cancel')) return;
      if (bound.once === true && event.repeat) {
        event.preventDefault();
        return;
      }
      if (this.pageCommands[bound.command](bound.by) !== false) event.preventDefault();
    });
    // Space must not also click the focused button when it is released.
    document.addEventListener('keyup', (event) => {
      if (event.key === ' ' && !inTextField(event.target) && !menuIsOpen()) event.preventDefault();
    });
  }
}

export function isVariant(value: unknown): value is InterfaceVariant {
  return typeof value === 'string' && (interfaceVariants as readonly string[]).includes(value);
}
