// The whole page: builds the regions once, scales them to the window, owns
// the global shortcuts and the menus of kits and files, and runs every
// view's frame work from the one frame loop.

import { type InterfaceVariant, interfaceVariants } from '../api';
import { instruments } from '../model/catalogue';
import { scaleFor, zoomStep } from '../model/layout';
import type { CompactTab } from '../model/viewState';
import type { Actions } from '../store/actions';
import type { Frame } from '../store/frame';
import type { Dirty, Store } from '../store/store';
import { Controls } from './controls';
import { asker, button, showDialog } from './dialogs';
import { dropLeftoverSelection, h, inTextField, primary, setAttr, setText } from './dom';
import { EffectsRegion } from './effectsRegion';
import { Grid } from './grid';
import { GridInput } from './gridInput';
import { Header } from './header';
import { LaneTools } from './laneTools';
import { closeMenus, type MenuEntry, menuIsOpen, showMenu } from './menu';
import { PatternRegion } from './patternRegion';
import { openSettings, openShortcuts } from './settings';
import { SoundPanel } from './soundPanel';
import { ValueLane } from './valueLane';

const compactTabs: [CompactTab, string][] = [
  ['pattern', 'Pattern'],
  ['sound', 'Sound'],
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
    actions.asker = asker;
    this.controls = new Controls(store, actions);
    const tools = new LaneTools(store, actions);
    this.tools = tools;
    this.grid = new Grid(store, actions);
    this.valueLane = new ValueLane(store, actions);
    this.pattern = new PatternRegion(store, actions, this.grid, this.valueLane, tools);
    this.gridInput = new GridInput(store, actions, this.grid, {
      stepDetails: (lane, step) => tools.stepDetails(lane, step),
      laneMenu: (lane, step, x, y) =>
        showMenu(tools.entries(lane, step), { x, y }, `${instruments[lane].name} lane`),
      readout: (text) => this.pattern.readout(text),
    });
    this.sound = new SoundPanel(store, actions, this.controls, tools);
    this.effects = new EffectsRegion(store, this.controls);
    this.header = new Header(
      store,
      actions,
      {
        openSettings: () => openSettings(store, actions, (v) => this.setVariant(v)),
        openShortcuts,
        fileEntries: () => this.fileEntries(),
        kitEntries: () => this.kitEntries(),
      },
      () => frame.request(),
    );
    actions.onVoiceLoaded = (voice) => this.sound.flash(voice);

    const tabs = h('nav', { class: 'ctabs', role: 'tablist', 'aria-label': 'Sections' });
    for (const [id, text] of compactTabs) {
      const b = h('button', {
        class: 'ctab',
        type: 'button',
        role: 'tab',
        'aria-selected': 'false',
        'data-ctab': id,
        text,
        onclick: () => actions.setView({ compact: id }),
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
    this.actions.storeUi({ iface: v });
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
      for (const b of document.querySelectorAll('[data-file]')) setAttr(b, 'aria-disabled', this.actions.exchangeBusy ? 'true' : null);
    }
    const turns = this.frame.turns;
    let again = this.grid.render(now, d, turns);
    this.pattern.render(d);
    this.valueLane.render(d);
    this.sound.render(d);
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

  // ------------------------------------------------------------ menus

  private fileEntries(): MenuEntry[] {
    const a = this.actions;
    const busy = a.exchangeBusy;
    const inst = instruments[this.store.view.lane];
    return [
      { label: 'Save preset…', disabled: busy, action: () => void a.exchange('presetSave') },
      { label: 'Load preset…', disabled: busy, action: () => void a.exchange('presetLoad') },
      'separator',
      { label: `Save sound (${inst.name})…`, disabled: busy, action: () => void a.exchange('soundSave', inst.index) },
      { label: 'Load sound…', disabled: busy, action: () => void a.exchange('soundLoad') },
      'separator',
      { label: 'Export MIDI…', disabled: busy, action: () => void a.exchange('midiExport') },
      { label: 'Import MIDI…', disabled: busy, action: () => void a.exchange('midiImport') },
      { label: 'Export loop…', disabled: busy, action: () => this.exportLoop() },
      // State files belong to the program; in a plug-in the host keeps the state.
      ...(this.store.standalone
        ? (['separator', { label: 'Save state…', action: () => a.appAction('save') }, { label: 'Load state…', action: () => void a.loadState() }] as MenuEntry[])
        : []),
    ];
  }

  private exportLoop(): void {
    let bars = 4;
    const choices = [1, 2, 4, 8, 16].map((n) => {
      const input = h('input', { type: 'radio', name: 'bars', value: String(n) });
      input.checked = n === bars;
      input.addEventListener('change', () => (bars = n));
      return h('label', { class: 'bars-choice' }, input, ` ${n} ${n === 1 ? 'bar' : 'bars'}`);
    });
    const handle = showDialog('Export loop', [
      h('p', { class: 'dlg-text', text: 'Renders the pattern and its sound as a seamless WAV loop; tails wrap around to the start.' }),
      h('div', { class: 'bars-list', role: 'radiogroup', 'aria-label': 'Length' }, ...choices),
      h(
        'div',
        { class: 'dlg-buttons' },
        button('Cancel', () => handle.close()),
        button('Export…', () => {
          handle.close();
          void this.actions.exchange('wav', bars);
        }, true),
      ),
    ]);
    (choices[2].querySelector('input') as HTMLInputElement).focus();
  }

  private kitEntries(): MenuEntry[] {
    const s = this.store;
    const a = this.actions;
    const kit = s.kit;
    const entries: MenuEntry[] = [{ heading: 'Factory' }];
    for (const name of kit.factory) {
      entries.push({ label: name, checked: kit.src === 'f' && kit.name === name, action: () => void a.loadKit('f', name) });
    }
    entries.push({ heading: 'User' });
    if (kit.user.length === 0) entries.push({ label: 'No user kits yet', disabled: true });
    for (const name of kit.user) {
      entries.push({
        label: name,
        checked: kit.src === 'u' && kit.name.toLowerCase() === name.toLowerCase(),
        action: () => void a.loadKit('u', name),
        extra: { label: '×', title: `Delete ${name}…`, action: () => void a.deleteKit(name) },
      });
    }
    // The program lists the first kits of a very large folder only.
    if (kit.more) entries.push({ label: `…and ${kit.more.toLocaleString('en')} more in the kit folder`, disabled: true });
    entries.push(
      'separator',
      { label: kit.src === 'u' ? `Save “${kit.name}”` : 'Save (user kits only)', disabled: kit.src !== 'u', action: () => void a.kitCommand('save') },
      { label: 'Save as…', action: () => void a.saveKitAs() },
      { label: 'Export…', action: () => void a.kitCommand('export') },
      { label: 'Import…', action: () => void a.kitCommand('import') },
    );
    return entries;
  }

  // ------------------------------------------------------------ keys

  private bindKeys(): void {
    // Once the focus has moved on from a field (to another element or nowhere).
    document.addEventListener('focusout', () => setTimeout(dropLeftoverSelection, 0));
    document.addEventListener('keydown', (event) => {
      if (event.defaultPrevented || inTextField(event.target)) return;
      const a = this.actions;
      const ctrl = primary(event);
      const k = event.key;
      if (k === 'Escape') {
        if (this.gridInput.cancel()) event.preventDefault();
        else if (menuIsOpen()) closeMenus(true);
        return;
      }
      if (menuIsOpen()) return;
      if (k === ' ' && !ctrl && !event.altKey) {
        event.preventDefault();
        if (!event.repeat) a.togglePlay();
        return;
      }
      if (ctrl && !event.altKey) {
        const lower = k.toLowerCase();
        if (lower === 'z' && !event.shiftKey) a.undo();
        else if ((lower === 'z' && event.shiftKey) || lower === 'y') a.redo();
        else if (k === '=' || k === '+') a.setZoom(zoomStep(this.store.zoom, 1));
        else if (k === '-' || k === '_') a.setZoom(zoomStep(this.store.zoom, -1));
        else if (k === '0') a.setZoom(1);
        else return;
        event.preventDefault();
        return;
      }
      if (event.altKey || event.repeat) return;
      if (k === 't' || k === 'T') a.tapTempo();
      else if (k === 'f') a.fillPress();
      else if (k === 'F') a.setView({ layer: this.store.view.layer === 'main' ? 'fill' : 'main' });
      else if (k === '?') openShortcuts();
      else return;
      event.preventDefault();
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
