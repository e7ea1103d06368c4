// The header's File and Kit menus, built anew at each opening: the file
// commands (presets, sounds, MIDI, the loop export, state files in the
// program) and the kits (factory and user, save, export, import).

import type { ExportChoices, ExportLength } from '../api';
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
    { label: 'Export MIDI…', disabled: busy, action: () => void exportMidi(actions) },
    { label: 'Import MIDI…', disabled: busy, action: () => void importMidi(actions) },
    { label: 'Export loop…', disabled: busy, action: () => void exportLoop(actions) },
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

const barsText = (n: number) => `${n} ${n === 1 ? 'bar' : 'bars'}`;

/** One choice of a length: a radio button with its label, disabled with the reason when it cannot be exported. */
interface LengthChoice {
  length: ExportLength;
  label: string;
  disabled?: boolean;
}

/** The named lengths of the pattern and the song, as Tavro counts them. */
function namedLengths(c: ExportChoices): { cycle: LengthChoice; loop: LengthChoice; song: LengthChoice } {
  const cycleFits = c.cycle <= c.max;
  return {
    cycle: {
      length: 'cycle',
      label: cycleFits
        ? `Whole cycle · ${barsText(c.cycle)}`
        : `Whole cycle · ${c.cycle >= 1e9 ? 'over a billion' : c.cycle} bars, more than an export holds (${c.max})`,
      disabled: !cycleFits,
    },
    loop: { length: 'loop', label: `Longest lane · ${barsText(c.loop)}` },
    song:
      c.song === 0
        ? { length: 'song', label: 'Song · the chain is empty', disabled: true }
        : c.song > c.songMax
          ? { length: 'song', label: `Song · ${c.song} bars, more than an export holds (${c.songMax})`, disabled: true }
          : { length: 'song', label: `Song · ${barsText(c.song)}${c.songLoops ? '' : ', then its tail'}` },
  };
}

/** A group of radio buttons, one of them checked; `chosen` follows the user's choice. */
function lengthGroup(
  name: string,
  choices: LengthChoice[][],
  initial: ExportLength,
  onChoose: (length: ExportLength) => void,
): { el: HTMLElement; first: HTMLInputElement | null } {
  let first: HTMLInputElement | null = null;
  const rows = choices.map((row) =>
    h(
      'div',
      { class: 'bars-list' },
      ...row.map((choice) => {
        const input = h('input', { type: 'radio', name, value: String(choice.length) });
        input.disabled = choice.disabled === true;
        input.checked = choice.length === initial;
        if (input.checked) first = input;
        input.addEventListener('change', () => onChoose(choice.length));
        return h('label', { class: 'bars-choice' }, input, ` ${choice.label}`);
      }),
    ),
  );
  return { el: h('fieldset', { class: 'dlg-section', role: 'radiogroup' }, h('legend', { text: 'Length' }), ...rows), first };
}

/** What an export takes unless the user chooses: Tavro's default, the whole cycle when it fits. */
function defaultLength(c: ExportChoices): ExportLength {
  return c.default === c.cycle && c.cycle <= c.max ? 'cycle' : 'loop';
}

/** The MIDI export's dialog: the pattern's whole cycle, its longest lane loop or the song. */
async function exportMidi(actions: Actions): Promise<void> {
  const c = await actions.files.choices();
  if (c === null) return;
  const named = namedLengths(c);
  let length = defaultLength(c);
  const group = lengthGroup('midi-length', [[named.cycle], [named.loop], [named.song]], length, (l) => (length = l));
  const handle = showDialog('Export MIDI', [
    h('p', {
      class: 'dlg-text',
      text: 'Writes the notes as a standard MIDI file: each lane loops its own steps, and the fill plays in its bars.',
    }),
    group.el,
    h(
      'div',
      { class: 'dlg-buttons' },
      button('Cancel', () => handle.close()),
      button(
        'Export…',
        () => {
          handle.close();
          void actions.files.exchange('midiExport', length);
        },
        true,
      ),
    ),
  ]);
  group.first?.focus();
}

/** The loop export's dialog: the whole cycle, the longest lane loop, a number of bars or the song; stems or not. */
async function exportLoop(actions: Actions): Promise<void> {
  const c = await actions.files.choices();
  if (c === null) return;
  const named = namedLengths(c);
  let length = defaultLength(c);
  const bars = [1, 2, 4, 8, 16].map((n): LengthChoice => ({ length: n, label: barsText(n) }));
  const group = lengthGroup('loop-length', [[named.cycle], [named.loop], bars, [named.song]], length, (l) => (length = l));
  const stems = h('input', { type: 'checkbox' });
  const handle = showDialog('Export loop', [
    h('p', { class: 'dlg-text', text: 'Renders the pattern and its sound as a seamless WAV loop; tails wrap around to the start.' }),
    group.el,
    h('label', { class: 'dlg-check' }, stems, ' Stems: one file for each instrument and one for the effects, beside the loop'),
    h(
      'div',
      { class: 'dlg-buttons' },
      button('Cancel', () => handle.close()),
      button(
        'Export…',
        () => {
          handle.close();
          void actions.files.exchange('wav', length, stems.checked);
        },
        true,
      ),
    ),
  ]);
  group.first?.focus();
}

/** The MIDI import's dialog: which pattern of the bank the file fills (the current one by default). */
async function importMidi(actions: Actions): Promise<void> {
  const c = await actions.files.choices();
  if (c === null) return;
  const into = h('select', { 'aria-label': 'Into pattern' });
  c.slots.forEach((name, slot) => {
    const option = h('option', { value: String(slot), text: slot === c.current ? `${name} (current)` : name });
    option.selected = slot === c.current;
    into.append(option);
  });
  const handle = showDialog('Import MIDI', [
    h('p', { class: 'dlg-text', text: "Reads a standard MIDI file's drum notes into a pattern, each on its nearest sixteenth." }),
    h('label', { class: 'dlg-field' }, h('span', { text: 'Into' }), into),
    h(
      'div',
      { class: 'dlg-buttons' },
      button('Cancel', () => handle.close()),
      button(
        'Import…',
        () => {
          handle.close();
          const slot = Number(into.value);
          void (slot === c.current ? actions.files.exchange('midiImport') : actions.files.exchange('midiImport', slot));
        },
        true,
      ),
    ),
  ]);
  into.focus();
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
