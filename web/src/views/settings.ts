// The settings dialog (interface, zoom and size, note map, melodic toms,
// start with last state, sequencer, audio and MIDI, state files, reset,
// about) and the shortcut sheet.

import { interfaceVariants, type InterfaceVariant } from '../api';
import { designSize, widthRange } from '../model/limits';
import { keymap, shortcutRow } from '../model/keymap';
import { syncLabel, type SyncName } from '../model/sync';
import type { Actions } from '../store/actions';
import type { Store } from '../store/store';
import { button, showDialog } from './dialogs';
import { h } from './dom';

const variantNotes: Record<InterfaceVariant, string> = {
  lumen: 'Lumen: light in a dark room',
  keypad: 'Keypad: keys on a light deck',
  glyph: 'Glyph: monospace notation',
  blocks: 'Blocks: big colour fields',
};

const zoomChoices = [0.5, 0.625, 0.75, 0.875, 1, 1.125, 1.25, 1.5, 1.75, 2];

function checkbox(label: string, checked: boolean, change: (on: boolean) => void): HTMLElement {
  const input = h('input', { type: 'checkbox' });
  input.checked = checked;
  input.addEventListener('change', () => change(input.checked));
  return h('label', { class: 'dlg-check' }, input, ` ${label}`);
}

function section(title: string, ...children: (HTMLElement | null)[]): HTMLElement {
  return h('fieldset', { class: 'dlg-section' }, h('legend', { text: title }), ...children);
}

export function openSettings(store: Store, actions: Actions, setVariant: (v: InterfaceVariant) => void): void {
  const variants = h(
    'div',
    { class: 'variant-list', role: 'radiogroup', 'aria-label': 'Interface' },
    ...interfaceVariants.map((v) => {
      const input = h('input', { type: 'radio', name: 'iface', value: v });
      input.checked = store.variant === v;
      input.addEventListener('change', () => input.checked && setVariant(v));
      return h('label', { class: 'variant-choice', 'data-variant': v }, input, h('span', { text: variantNotes[v] }));
    }),
  );

  const zoom = h('select', { 'aria-label': 'Zoom' });
  const closest = zoomChoices.reduce((a, b) => (Math.abs(b - store.zoom) < Math.abs(a - store.zoom) ? b : a));
  for (const z of zoomChoices) {
    const o = h('option', { value: String(z), text: `${Math.round(z * 100)}%` });
    o.selected = z === closest;
    zoom.append(o);
  }
  zoom.addEventListener('change', () => actions.settings.setZoom(Number(zoom.value)));
  const width = h('input', {
    type: 'number',
    class: 'dlg-number',
    min: String(widthRange.min),
    max: String(widthRange.max),
    step: '1',
    value: String(Math.round(store.zoom * designSize.width)),
    'aria-label': 'Window width in pixels',
  });
  const applyWidth = () => {
    const w = Math.round(Number(width.value));
    if (Number.isFinite(w) && w >= widthRange.min && w <= widthRange.max) actions.settings.setSize(w);
    else store.showMessage(`Type a width from ${widthRange.min} to ${widthRange.max}`, performance.now());
  };
  width.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      applyWidth();
    }
  });

  const noteMap = h('select', { 'aria-label': 'Note map' });
  for (const [value, text] of [
    ['0', 'Drum Rack (36+)'],
    ['1', 'General MIDI'],
  ]) {
    const o = h('option', { value, text });
    o.selected = (value === '1') === store.gm;
    noteMap.append(o);
  }
  noteMap.addEventListener('change', () => actions.settings.setNoteMap(noteMap.value === '1'));

  const sync = h('select', { 'aria-label': 'Tempo and transport' });
  for (const source of store.sync.choices) {
    const o = h('option', { value: source, text: syncLabel(source) });
    o.selected = source === store.sync.source;
    sync.append(o);
  }
  sync.addEventListener('change', () => actions.settings.setSync(sync.value as SyncName));

  const handle = showDialog(
    'Settings',
    [
      section('Interface', variants),
      section(
        'Size',
        h(
          'label',
          { class: 'dlg-field' },
          h('span', { text: 'Zoom' }),
          zoom,
          h('span', { class: 'dlg-unit', text: shortcutRow('page', 'zoomIn').keys }),
        ),
        h('label', { class: 'dlg-field' }, h('span', { text: 'Width' }), width, button('Set', applyWidth)),
      ),
      section(
        'Playing',
        h('label', { class: 'dlg-field' }, h('span', { text: 'Note map' }), noteMap),
        checkbox('Melodic toms (tom steps play their pitches)', store.melodic, (on) => actions.settings.setMelodic(on)),
        checkbox('Sequencer enabled', store.enabled, (on) => actions.transport.setEnabled(on)),
        ...(store.standalone
          ? [checkbox('Start with the last state', store.ui.startLast !== false, (on) => actions.settings.storeUi({ startLast: on }))]
          : []),
        checkbox('Ask before loading a kit over changes', store.ui.kitAsk !== false, (on) => actions.settings.storeUi({ kitAsk: on })),
      ),
      section(
        'Sync',
        h('label', { class: 'dlg-field' }, h('span', { text: 'Tempo and transport' }), sync),
        checkbox('Send MIDI clock (24 a beat, with start, stop and song position)', store.sync.clockOut, (on) =>
          actions.settings.setClockOut(on),
        ),
      ),
      ...(store.outs !== null || store.midiout !== null
        ? [
            section(
              'Outputs',
              ...(store.outs !== null
                ? [
                    checkbox(
                      store.standalone
                        ? 'Separate outputs (on JACK, a stereo pair of ports per instrument, BD_1 to RD_2)'
                        : 'Separate outputs (each instrument on its own bus)',
                      store.outs,
                      (on) => actions.settings.setOutputSwitch('outs', on),
                    ),
                  ]
                : []),
              ...(store.midiout !== null
                ? [checkbox('MIDI output (the sequencer’s notes)', store.midiout, (on) => actions.settings.setOutputSwitch('midiout', on))]
                : []),
            ),
          ]
        : []),
      section(
        store.standalone ? 'Program' : 'Plug-in',
        h(
          'div',
          { class: 'dlg-row' },
          ...(store.standalone
            ? [
                button('Audio & MIDI…', () => actions.settings.appAction('audio')),
                button('Save state…', () => actions.settings.appAction('save')),
                button('Load state…', () => void actions.state.loadState()),
              ]
            : []),
          button(
            'Reset…',
            () => {
              handle.close();
              void actions.settings.reset();
            },
            false,
            true,
          ),
        ),
      ),
      h('p', { class: 'dlg-about', text: `Tavro ${__TAVRO_VERSION__} · Marrow Works` }),
      h(
        'div',
        { class: 'dlg-buttons' },
        button('Shortcuts', () => {
          handle.close();
          openShortcuts();
        }),
        button('Close', () => handle.close(), true),
      ),
    ],
    undefined,
    'settings',
  );
}

export function openShortcuts(): void {
  const groups = keymap.map(({ title, rows }) =>
    h(
      'section',
      { class: 'keys-group' },
      h('h3', { text: title }),
      h('dl', {}, ...rows.flatMap(({ keys, what }) => [h('dt', {}, h('kbd', { text: keys })), h('dd', { text: what })])),
    ),
  );
  const handle = showDialog(
    'Shortcuts',
    [
      h('div', { class: 'keys' }, ...groups),
      h(
        'div',
        { class: 'dlg-buttons' },
        button('Close', () => handle.close(), true),
      ),
    ],
    undefined,
    'shortcuts',
  );
}
