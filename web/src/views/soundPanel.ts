// Region C: the selected instrument's controls (with its name, audition,
// sound files and lane tools), the mixer of all eleven instruments, and the
// song's chain editor (views/songPanel.ts), one tab each. Every
// instrument's controls are built once; choosing an instrument only shows
// another set. In the compact layout the song is a tab of the tab bar.

import { instruments, laneCount } from '../model/catalogue';
import { keyText } from '../model/keymap';
import type { Actions } from '../store/actions';
import type { SoundTab } from '../model/viewState';
import type { Dirty, Store } from '../store/store';
import type { Controls } from './controls';
import { h, setAttr, setFlag, setText } from './dom';
import type { LaneTools } from './laneTools';
import type { SampleView } from './sampleView';

const twoOptionSwitches = new Set(['dly_pp', 'hat_choke']);

export class SoundPanel {
  readonly el: HTMLElement;
  private readonly chips: HTMLButtonElement[] = [];
  private readonly sets: HTMLElement[] = [];
  private readonly title: HTMLElement;
  private readonly tabs: HTMLButtonElement[];
  private readonly instrumentView: HTMLElement;
  private readonly mixView: HTMLElement;
  private readonly songView: HTMLElement;
  private readonly mixColumns: { col: HTMLElement; mute: HTMLButtonElement; solo: HTMLButtonElement }[] = [];
  private flashTimer = 0;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
    controls: Controls,
    tools: LaneTools,
    sample: SampleView,
    songView: HTMLElement,
  ) {
    this.songView = songView;
    const chipRow = h('div', { class: 'chips', role: 'group', 'aria-label': 'Instrument' });
    instruments.forEach((inst, i) => {
      const chip = h('button', {
        class: 'chip',
        type: 'button',
        'aria-pressed': 'false',
        'data-family': inst.family,
        'data-lane': String(i),
        title: inst.name,
        'aria-label': inst.name,
        text: inst.short,
        onclick: () => actions.view.set({ lane: i }),
      });
      this.chips.push(chip);
      chipRow.append(chip);
    });

    this.title = h('h2', { class: 'inst-title' });
    const audition = h('button', {
      class: 'audition',
      type: 'button',
      title: `Play the instrument once (${keyText('grid', 'audition')} in the grid)`,
      'aria-label': 'Play the instrument once',
      text: '▶',
      onclick: () => actions.transport.audition(store.view.lane),
    });
    const saveSound = h('button', {
      class: 'btn small',
      type: 'button',
      text: 'Save…',
      title: 'Save this instrument’s sound to a file',
      'aria-label': 'Save sound…',
      'data-file': '',
      onclick: () => void actions.files.exchange('soundSave', store.view.lane),
    });
    const loadSound = h('button', {
      class: 'btn small',
      type: 'button',
      text: 'Load…',
      title: 'Load a sound file (into the instrument it was saved from)',
      'aria-label': 'Load sound…',
      'data-file': '',
      onclick: () => void actions.files.exchange('soundLoad'),
    });

    const setsBox = h('div', { class: 'knob-sets' });
    instruments.forEach((inst, i) => {
      const set = h('div', {
        class: 'knobs',
        role: 'group',
        'aria-label': `${inst.name} sound`,
        'data-family': inst.family,
        'data-away': i !== 0,
      });
      for (const c of inst.controls) set.append(controls.create(c.id, c.label, 'knob'));
      this.sets.push(set);
      setsBox.append(set);
    });

    this.instrumentView = h(
      'div',
      { class: 'inst-view', role: 'tabpanel', id: 'tab-inst', 'aria-labelledby': 'tabbtn-inst' },
      chipRow,
      h('div', { class: 'inst-head' }, this.title, audition, h('span', { class: 'grow' }), saveSound, loadSound),
      sample.el,
      setsBox,
      tools.el,
    );

    const mix = h('div', { class: 'mix', role: 'group', 'aria-label': 'Mixer' });
    instruments.forEach((inst, i) => {
      const mute = h('button', {
        class: 'lane-m',
        type: 'button',
        'aria-pressed': 'false',
        'aria-label': `Mute ${inst.name}`,
        text: 'M',
        onclick: () => actions.globals.toggleMute(i),
      });
      const solo = h('button', {
        class: 'lane-s',
        type: 'button',
        'aria-pressed': 'false',
        'aria-label': `Solo ${inst.name}`,
        text: 'S',
        onclick: (e: Event) => actions.globals.toggleSolo(i, (e as MouseEvent).altKey),
      });
      const col = h(
        'div',
        { class: 'mix-col', 'data-family': inst.family, 'data-lane': String(i) },
        h('button', {
          class: 'mix-name',
          type: 'button',
          text: inst.short,
          title: `${inst.name}: select and play`,
          'aria-label': `${inst.name}: select and play`,
          onclick: () => {
            actions.view.set({ lane: i });
            actions.transport.audition(i);
          },
        }),
        controls.create(inst.level, 'Level', 'fader'),
        controls.create(inst.pan, 'Pan', 'knob'),
        controls.create(inst.rev, 'Rev', 'knob'),
        controls.create(inst.dly, 'Dly', 'knob'),
        h('div', { class: 'mix-ms' }, mute, solo),
      );
      this.mixColumns.push({ col, mute, solo });
      mix.append(col);
    });
    this.mixView = h('div', { class: 'mix-view', role: 'tabpanel', id: 'tab-mix', 'aria-labelledby': 'tabbtn-mix', hidden: true }, mix);

    const tab = (id: SoundTab, text: string, button: string, panel: string) =>
      h('button', {
        class: 'tab',
        type: 'button',
        role: 'tab',
        id: button,
        'aria-controls': panel,
        'aria-selected': 'false',
        'data-tab': id,
        text,
        onclick: () => actions.view.set({ tab: id }),
      });
    this.tabs = [
      tab('instrument', 'Instrument', 'tabbtn-inst', 'tab-inst'),
      tab('mix', 'Mix', 'tabbtn-mix', 'tab-mix'),
      tab('song', 'Song', 'tabbtn-song', 'tab-song'),
    ];
    const tablist = h('div', { class: 'tabs', role: 'tablist', 'aria-label': 'Sound and song' }, ...this.tabs);
    tablist.addEventListener('keydown', (event) => {
      if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
      // The song has a tab of its own in the compact layout's tab bar.
      const shown = this.tabs.filter((t) => document.body.dataset.layout !== 'compact' || t.dataset.tab !== 'song');
      const at = shown.findIndex((t) => t.dataset.tab === store.view.tab);
      const next = shown[(at + (event.key === 'ArrowRight' ? 1 : shown.length - 1)) % shown.length];
      actions.view.set({ tab: next.dataset.tab as SoundTab });
      next.focus();
      event.preventDefault();
    });
    this.el = h('section', { class: 'sound region', 'aria-label': 'Sound and song' }, tablist, this.instrumentView, this.mixView, songView);
  }

  /** Selects an instrument whose sound was just loaded and flashes it. */
  flash(voice: number): void {
    this.actions.view.set({ lane: voice, tab: 'instrument' });
    const chip = this.chips[voice];
    setFlag(chip, 'data-flash', true);
    window.clearTimeout(this.flashTimer);
    this.flashTimer = window.setTimeout(() => setFlag(chip, 'data-flash', false), 1200);
  }

  render(d: Dirty): void {
    const s = this.store;
    if (d.all || d.view) {
      const lane = s.view.lane;
      this.chips.forEach((c, i) => setAttr(c, 'aria-pressed', String(i === lane)));
      // Another instrument's set is laid out unseen ([data-away]) rather than
      // not displayed: displaying a subtree again builds all of its boxes
      // anew, and WebKitGTK keeps memory from each rebuild (about 0.15 MiB
      // per choice of instrument, never given back).
      this.sets.forEach((set, i) => setFlag(set, 'data-away', i !== lane));
      setText(this.title, instruments[lane].name);
      setAttr(this.el, 'data-family', instruments[lane].family);
      const tab = s.view.tab;
      this.instrumentView.hidden = tab !== 'instrument';
      this.mixView.hidden = tab !== 'mix';
      this.songView.hidden = tab !== 'song';
      setAttr(this.el, 'data-tab', tab);
      this.tabs.forEach((t) => {
        const selected = t.getAttribute('data-tab') === s.view.tab;
        setAttr(t, 'aria-selected', String(selected));
        t.tabIndex = selected ? 0 : -1;
      });
      this.mixColumns.forEach((m, i) => setFlag(m.col, 'data-selected', i === lane));
    }
    if (d.all || d.globals) {
      for (let i = 0; i < laneCount; ++i) {
        const m = this.mixColumns[i];
        const muted = (s.globals.mutes & (1 << i)) !== 0;
        const soloed = (s.globals.solos & (1 << i)) !== 0;
        setAttr(m.mute, 'aria-pressed', String(muted));
        setAttr(m.solo, 'aria-pressed', String(soloed));
        setFlag(m.col, 'data-dim', s.globals.solos !== 0 && !soloed);
      }
    }
  }
}

export function isSwitchParam(id: string): boolean {
  return twoOptionSwitches.has(id);
}
