// The header's File and Kit menus, built anew at each opening: the file
// commands (presets, sounds, MIDI, the loop export, state files in the
// program) and the kits (factory and user, save, export, import).

import { instruments } from '../model/catalogue';
import type { Actions } from '../store/actions';
import type { Store } from '../store/store';
import { button, showDialog } from './dialogs';
import { h } from './dom';
import type { MenuEntry } from './menu';

/** The File menu. */
export function fileEntries(store: Store, actions: Actions): MenuEntry[] {
  const a = actions;
  const busy = a.files.busy;
  const inst = instruments[store.view.lane];
  return [
    { label: 'Save preset…', disabled: busy, action: () => void a.files.exchange('presetSave') },
    { label: 'Load preset…', disabled: busy, action: () => void a.files.exchange('presetLoad') },
    'separator',
    { label: `Save sound (${inst.name})…`, disabled: busy, action: () => void a.files.exchange('soundSave', inst.index) },
    { label: 'Load sound…', disabled: busy, action: () => void a.files.exchange('soundLoad') },
    'separator',
    { label: 'Export MIDI…', disabled: busy, action: () => void a.files.exchange('midiExport') },
    { label: 'Import MIDI…', disabled: busy, action: () => void a.files.exchange('midiImport') },
    { label: 'Export loop…', disabled: busy, action: () => exportLoop(actions) },
    // State files belong to the program; in a plug-in the host keeps the state.
    ...(store.standalone
      ? ([
          'separator',
          { label: 'Save state…', action: () => a.settings.appAction('save') },
          { label: 'Load state…', action: () => void a.state.loadState() },
        ] as MenuEntry[])
      : []),
  ];
}

/** The loop export's dialog: how many bars. */
function exportLoop(actions: Actions): void {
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
      button(
        'Export…',
        () => {
          handle.close();
          void actions.files.exchange('wav', bars);
        },
        true,
      ),
    ),
  ]);
  (choices[2].querySelector('input') as HTMLInputElement).focus();
}

/** The Kit menu: factory and user kits, saving, export and import. */
export function kitEntries(store: Store, actions: Actions): MenuEntry[] {
  const s = store;
  const a = actions;
  const kit = s.kit;
  const entries: MenuEntry[] = [{ heading: 'Factory' }];
  for (const name of kit.factory) {
    entries.push({ label: name, checked: kit.src === 'f' && kit.name === name, action: () => void a.kits.load('f', name) });
  }
  entries.push({ heading: 'User' });
  if (kit.user.length === 0) entries.push({ label: 'No user kits yet', disabled: true });
  for (const name of kit.user) {
    entries.push({
      label: name,
      checked: kit.src === 'u' && kit.name.toLowerCase() === name.toLowerCase(),
      action: () => void a.kits.load('u', name),
      extra: { label: '×', title: `Delete ${name}…`, action: () => void a.kits.delete(name) },
    });
  }
  // The program lists the first kits of a very large folder only.
  if (kit.more) entries.push({ label: `…and ${kit.more.toLocaleString('en')} more in the kit folder`, disabled: true });
  entries.push(
    'separator',
    {
      label: kit.src === 'u' ? `Save “${kit.name}”` : 'Save (user kits only)',
      disabled: kit.src !== 'u',
      action: () => void a.kits.command('save'),
    },
    { label: 'Save as…', action: () => void a.kits.saveAs() },
    { label: 'Export…', action: () => void a.kits.command('export') },
    { label: 'Import…', action: () => void a.kits.command('import') },
  );
  return entries;
}
