// The header: transport (play, tempo, tap, swing, accent amount, fill and
// fill every, where the song is while it plays), the status line with the messages, the kit and file menus,
// the update notice and the settings. In the compact layout the file and
// settings entries share one menu and a small meter sits at the right.

import { fillEveryBars } from '../model/catalogue';
import { ariaKeys, keyText } from '../model/keymap';
import { tempoRange } from '../model/limits';
import { accentText, swingText, tempoText } from '../model/valueText';
import type { Actions } from '../store/actions';
import type { Dirty } from '../store/store';
import type { Store } from '../store/store';
import { messageDurationMs } from '../model/messages';
import { songPositionText } from '../model/bank';
import { syncDescription, syncLabel, syncTag, tempoFollows } from '../model/sync';
import { h, setAttr, setFlag, setText } from './dom';
import { DragField } from './dragField';
import { type MenuEntry, menuButton, showMenu } from './menu';
import { MeterView } from './meterView';

export interface HeaderHooks {
  openSettings(): void;
  openShortcuts(): void;
  fileEntries(): MenuEntry[];
  kitEntries(): MenuEntry[];
}

export class Header {
  readonly el: HTMLElement;
  readonly meter: MeterView;
  private readonly play: HTMLButtonElement;
  private readonly fill: HTMLButtonElement;
  private readonly every: HTMLButtonElement;
  private readonly kitName: HTMLElement;
  private readonly kitButton: HTMLButtonElement;
  private readonly status: HTMLElement;
  private readonly alert: HTMLElement;
  private readonly update: HTMLElement;
  private readonly updateText: HTMLButtonElement;
  private readonly fields: DragField[];
  private readonly tempo: DragField;
  private readonly tap: HTMLButtonElement;
  private readonly syncTag: HTMLElement;
  private readonly syncButton: HTMLButtonElement;
  private readonly songPos: HTMLElement;
  private songShownPlaying: boolean | null = null;
  private messageTimer = 0;
  private shownMessage: unknown = null;

  constructor(
    private readonly store: Store,
    actions: Actions,
    hooks: HeaderHooks,
    private readonly requestFrame: () => void,
  ) {
    this.play = h(
      'button',
      {
        class: 'play',
        type: 'button',
        'aria-pressed': 'false',
        'aria-keyshortcuts': ariaKeys('page', 'play'),
        title: 'Play / Stop (Space)',
        onclick: () => actions.transport.togglePlay(),
      },
      h('span', { class: 'play-icon', 'aria-hidden': 'true' }),
      h('span', { class: 'play-text', text: 'Play' }),
    );

    const tempo = new DragField(
      {
        label: 'Tempo',
        unit: 'BPM',
        min: tempoRange.min,
        max: tempoRange.max,
        perPixel: 0.25,
        finePerPixel: 0.025,
        step: 1,
        fineStep: 0.1,
        get: () => store.globals.bpm,
        format: tempoText,
        parse: (t) => {
          const v = Number(t.replace(',', '.'));
          return Number.isFinite(v) && v >= tempoRange.min && v <= tempoRange.max ? Math.round(v * 10) / 10 : null;
        },
        set: (v, live) => {
          store.tempoHeld = true;
          actions.globals.set('bpm', Math.round(v * 10) / 10, live, live ? null : 'bpm');
          if (!live) store.tempoHeld = false;
        },
        end: () => {
          actions.globals.end('bpm');
          store.tempoHeld = false;
        },
        editing: (on) => (store.tempoHeld = on),
      },
      'tempo',
    );
    const swing = new DragField(
      {
        label: 'Swing',
        unit: 'percent',
        min: 0.5,
        max: 0.75,
        perPixel: 0.0025,
        finePerPixel: 0.00025,
        step: 0.01,
        fineStep: 0.001,
        get: () => store.globals.swing,
        format: swingText,
        parse: (t) => {
          const v = Number(t.replace('%', '').trim());
          return Number.isFinite(v) && v >= 50 && v <= 75 ? v / 100 : null;
        },
        set: (v, live) => actions.globals.set('swing', v, live),
        end: () => actions.globals.end('swing'),
      },
      'swing',
    );
    const accent = new DragField(
      {
        label: 'Accent',
        unit: 'percent',
        min: 0,
        max: 1,
        perPixel: 0.005,
        finePerPixel: 0.0005,
        step: 0.01,
        fineStep: 0.001,
        get: () => store.globals.accent,
        format: accentText,
        parse: (t) => {
          const v = Number(t.replace('%', '').trim());
          return Number.isFinite(v) && v >= 0 && v <= 100 ? v / 100 : null;
        },
        set: (v, live) => actions.globals.set('accent', v, live),
        end: () => actions.globals.end('accent'),
      },
      'accent',
    );
    this.fields = [tempo, swing, accent];
    this.tempo = tempo;

    // The tempo's source beside it ("Host", "JACK", "Clock", or that it is
    // missing); the ▾ chooses the source and the clock output.
    this.syncTag = h('span', { class: 'sync-tag', 'aria-hidden': 'true' });
    this.syncButton = menuButton({ class: 'sync-open', label: 'Tempo source', text: '▾' }, () => [
      { heading: 'Tempo and transport' },
      ...store.sync.choices.map((source) => ({
        label: syncLabel(source),
        checked: store.sync.source === source,
        action: () => actions.settings.setSync(source),
      })),
      'separator',
      {
        label: 'Send MIDI clock',
        checked: store.sync.clockOut,
        action: () => actions.settings.setClockOut(!store.sync.clockOut),
      },
    ]);
    const tempoBox = h('div', { class: 'tempo-box' }, tempo.el, this.syncTag, this.syncButton);

    const tap = h('button', {
      class: 'tap',
      type: 'button',
      'aria-keyshortcuts': ariaKeys('page', 'tap'),
      title: `Tap tempo (${keyText('page', 'tap')})`,
      text: 'Tap',
      onclick: () => actions.globals.tapTempo(),
    });
    this.tap = tap;
    this.fill = h('button', {
      class: 'fill',
      type: 'button',
      'aria-pressed': 'false',
      'aria-keyshortcuts': ariaKeys('page', 'fill'),
      title: `Fill: plays the fill row from the next beat to the end of the bar (${keyText('page', 'fill')})`,
      text: 'Fill',
      onclick: () => actions.transport.fillPress(),
    });
    this.every = menuButton({ class: 'every', label: 'Fill every', text: 'Every' }, () =>
      fillEveryBars.map((bars) => ({
        label: bars === 0 ? 'Off' : `${bars} bars`,
        checked: store.every === bars,
        action: () => actions.transport.setFillEvery(bars),
      })),
    );

    this.songPos = h('span', { class: 'song-pos', hidden: true });

    this.status = h('div', { class: 'status', role: 'status', 'aria-live': 'polite' });
    this.alert = h('div', { class: 'status-alert', role: 'alert' });
    const statusBox = h(
      'div',
      {
        class: 'status-box',
        title: 'Messages: click to see the last five',
        onclick: () => (this.store.current !== null ? this.clearMessage() : this.showRecent(statusBox)),
      },
      this.status,
      this.alert,
    );

    this.kitName = h('span', { class: 'kit-name' });
    this.kitButton = h(
      'button',
      { class: 'kit', type: 'button', 'aria-haspopup': 'menu', 'aria-expanded': 'false' },
      h('span', { class: 'kit-label', 'aria-hidden': 'true', text: 'Kit' }),
      this.kitName,
      h('span', { class: 'kit-edited', 'aria-hidden': 'true', text: '•' }),
    );
    this.kitButton.addEventListener('click', () => showMenu(hooks.kitEntries(), { opener: this.kitButton }, 'Kit'));
    const file = menuButton({ class: 'file', label: 'File' }, () => hooks.fileEntries());

    this.updateText = h('button', {
      class: 'update-open',
      type: 'button',
      onclick: () => actions.settings.openUpdate(),
    });
    this.update = h(
      'span',
      { class: 'update', hidden: true },
      this.updateText,
      h('button', {
        class: 'update-hide',
        type: 'button',
        'aria-label': 'Hide the update notice',
        title: 'Hide until another version appears',
        text: '×',
        onclick: () => actions.settings.storeUi({ updSeen: store.update }),
      }),
    );
    const settings = h('button', {
      class: 'settings-btn',
      type: 'button',
      'aria-label': 'Settings',
      title: 'Settings',
      text: '⚙',
      onclick: () => hooks.openSettings(),
    });
    const more = menuButton({ class: 'more', label: 'Menu', text: '☰' }, () => [
      ...hooks.fileEntries(),
      'separator',
      { label: 'Settings…', action: () => hooks.openSettings() },
      { label: 'Shortcuts…', hint: keyText('page', 'shortcuts'), action: () => hooks.openShortcuts() },
    ]);
    this.meter = new MeterView(store, 'horizontal');

    this.el = h(
      'header',
      { class: 'hdr' },
      h('div', { class: 'brand', 'aria-hidden': 'true', text: 'TAVRO' }),
      h(
        'div',
        { class: 'transport', role: 'group', 'aria-label': 'Transport' },
        this.play,
        tempoBox,
        tap,
        swing.el,
        accent.el,
        this.fill,
        this.every,
        this.songPos,
      ),
      statusBox,
      this.kitButton,
      file,
      this.update,
      settings,
      more,
      this.meter.el,
    );
  }

  private showRecent(anchor: HTMLElement): void {
    const recent = this.store.messages.recent;
    showMenu(
      recent.length === 0
        ? [{ label: 'No messages yet', disabled: true }]
        : recent.map((m) => ({
            label: `${m.kind === 'warning' ? '⚠ ' : ''}${m.text}`,
            action: () => {
              // Choosing a recent message only closes the list.
            },
          })),
      { opener: anchor },
      'Recent messages',
    );
  }

  render(now: number, d: Dirty): boolean {
    const s = this.store;
    if (d.all || d.globals) for (const f of this.fields) f.update();
    if (d.all || d.transport) {
      setAttr(this.play, 'aria-pressed', String(s.playing));
      setText(this.play.lastElementChild as Element, s.playing ? 'Stop' : 'Play');
      setAttr(this.play, 'aria-label', s.playing ? 'Stop' : 'Play');
      setAttr(this.fill, 'data-state', String(s.fill));
      setAttr(this.fill, 'aria-pressed', String(s.fill !== 0));
      setAttr(this.fill, 'aria-description', s.fill === 1 ? 'fill pending' : s.fill === 2 ? 'fill playing' : '');
    }
    if (d.all || d.globals) {
      setText(this.every, s.every ? `Every ${s.every}` : 'Every');
      setFlag(this.every, 'data-on', s.every !== 0);
      setAttr(this.every, 'aria-label', s.every ? `Fill every ${s.every} bars` : 'Fill every: off');
    }
    if (d.all || d.sync) this.renderSync();
    if (d.all || d.song || s.playing !== this.songShownPlaying) {
      this.songShownPlaying = s.playing;
      const song = s.song;
      const text = song.on && s.playing ? songPositionText(s.songEntry, song.chain.length) : '';
      setText(this.songPos, text);
      this.songPos.hidden = text === '';
      setAttr(this.songPos, 'aria-label', text === '' ? null : `Song entry ${s.songEntry + 1} of ${song.chain.length}`);
    }
    if (d.all || d.kit || d.params.size > 0) {
      const edited = s.kitEdited();
      setText(this.kitName, s.kit.name || 'Custom');
      setFlag(this.kitButton, 'data-edited', edited);
      setAttr(this.kitButton, 'aria-label', `Kit: ${s.kit.name}${edited ? ', edited' : ''}`);
      setAttr(this.kitButton, 'title', `Kit: ${s.kit.name}${edited ? ' (edited since loaded or saved)' : ''}`);
    }
    if (d.all || d.settings) {
      const show = s.update !== '' && s.update !== s.ui.updSeen;
      this.update.hidden = !show;
      setText(this.updateText, `Update ${s.update}`);
      setAttr(this.updateText, 'aria-label', `Tavro ${s.update} is available: open its page`);
    }
    return this.renderStatus(now, d);
  }

  private renderSync(): void {
    const live = this.store.syncLive;
    const follows = tempoFollows(live);
    const tag = syncTag(live);
    setText(this.syncTag, tag);
    this.syncTag.hidden = tag === '';
    setFlag(this.syncTag, 'data-lost', live.source !== 'internal' && !live.ok);
    setFlag(this.syncTag, 'data-lead', live.lead);
    this.tempo.setReadOnly(follows, syncDescription(live));
    setFlag(this.tempo.el, 'data-follows', follows);
    this.tap.disabled = follows;
    setAttr(this.syncButton, 'aria-label', `Tempo source: ${syncDescription(live)}`);
    setAttr(this.syncButton, 'title', `Tempo source: ${syncDescription(live)}`);
  }

  private renderStatus(now: number, d: Dirty): boolean {
    const s = this.store;
    const m = s.current;
    if (m !== this.shownMessage) {
      this.shownMessage = m;
      window.clearTimeout(this.messageTimer);
      if (m !== null) {
        setText(this.status, m.kind === 'info' ? m.text : '');
        setText(this.alert, m.kind === 'warning' ? m.text : '');
        this.messageTimer = window.setTimeout(() => this.clearMessage(), messageDurationMs(m.kind));
      } else {
        setText(this.alert, '');
        setText(this.status, '');
      }
    }
    setFlag(this.status.parentElement as Element, 'data-msg', s.current !== null);
    if (s.current === null) {
      const idle = !s.connected ? 'Not connected' : !s.enabled ? 'Sequencer off' : '';
      setText(this.status, idle);
    }
    setFlag(this.el, 'data-seqoff', !s.enabled);
    void now;
    void d;
    return false;
  }

  /** Ends the message shown (its time is up, or it was clicked). */
  clearMessage(): void {
    if (this.store.current === null) return;
    this.store.current = null;
    this.store.dirty.messages = true;
    this.requestFrame();
  }
}
