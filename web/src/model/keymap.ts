// The page's keyboard shortcuts, in one table: the key handlers run the
// command a key press is bound to here, the "?" sheet lists the rows, and
// docs/shortcuts.md is written from them (scripts/shortcuts-doc.mjs). The
// key texts of buttons and menus (titles, hints, aria-keyshortcuts) are
// made from the same chords. Rows without chords are pointer gestures the
// sheet lists beside the keys; their handlers are the views' own.

/** The commands of each place keys act in: anywhere on the page, on a grid cell, on a control. */
interface ScopeCommands {
  page:
    'cancel' | 'play' | 'tap' | 'fill' | 'switchLayer' | 'undo' | 'redo' | 'zoomIn' | 'zoomOut' | 'zoomReset' | 'shortcuts' | 'chooseSlot';
  grid:
    | 'moveStep'
    | 'moveLane'
    | 'loopStart'
    | 'loopEnd'
    | 'firstLane'
    | 'lastLane'
    | 'page'
    | 'toggleStep'
    | 'stepOff'
    | 'accent'
    | 'velocity'
    | 'pitch'
    | 'length'
    | 'rate'
    | 'rotate'
    | 'copy'
    | 'paste'
    | 'double'
    | 'clearLane'
    | 'mute'
    | 'solo'
    | 'audition'
    | 'details'
    | 'chance'
    | 'condition'
    | 'ratchet'
    | 'timing'
    | 'lockHold'
    | 'clearLocks';
  control: 'step' | 'lowest' | 'highest' | 'default' | 'type' | 'typeKey';
  slot:
    | 'moveSlot'
    | 'firstSlot'
    | 'lastSlot'
    | 'copySlot'
    | 'pasteSlot'
    | 'clearSlot'
    | 'duplicateSlot'
    | 'renameSlot'
    | 'slotMenu'
    | 'addToSong';
  chain: 'moveFocus' | 'moveEntry' | 'removeEntry' | 'repeats';
}

export type KeyScope = keyof ScopeCommands;
export type Command<S extends KeyScope> = ScopeCommands[S];

/**
 * A key press: one of the keys' values (`KeyboardEvent.key`), or one of the
 * keys on the keyboard (`KeyboardEvent.code`) where what a key types depends
 * on the layout and the modifiers (Alt+Shift+1 types "!" on one keyboard
 * and "1" on another), and the modifiers that must be down (true) or up
 * (false); a modifier left out may be either (the command may read it:
 * Shift for fine steps).
 */
export interface Chord {
  key?: string | readonly string[];
  code?: string | readonly string[];
  /** Ctrl, or ⌘ where that is the platform's shortcut key. */
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
}

export interface KeyBinding<S extends KeyScope> {
  chord: Chord;
  command: Command<S>;
  /** The direction or amount the command takes (-1 left or down, 8 a page of a control). */
  by?: number;
  /** Acts once per press, not again while the key is held. */
  once?: boolean;
}

export interface ShortcutRow<S extends KeyScope> {
  /** The keys as the sheet shows them. */
  keys: string;
  what: string;
  binds?: readonly KeyBinding<S>[];
}

export interface ShortcutGroup<S extends KeyScope> {
  title: string;
  scope: S;
  rows: readonly ShortcutRow<S>[];
}

export type AnyShortcutGroup = { [S in KeyScope]: ShortcutGroup<S> }[KeyScope];

const letter = (c: string) => [c, c.toUpperCase()];

/** Alt+1..8 choose the slots of row A, Alt+Shift+1..8 those of row B. */
const slotKeys = (shift: boolean): KeyBinding<'page'>[] =>
  Array.from({ length: 8 }, (_, k) => ({
    chord: { code: `Digit${k + 1}`, ctrl: false, alt: true, shift },
    command: 'chooseSlot',
    by: (shift ? 8 : 0) + k,
    once: true,
  }));
const noMods = { ctrl: false, alt: false } as const;
const typedKeys = ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'L', 'R', 'C', 'l', 'r', 'c'];

export const keymap: readonly AnyShortcutGroup[] = [
  {
    title: 'Anywhere',
    scope: 'page',
    rows: [
      { keys: 'Space', what: 'Play / stop', binds: [{ chord: { key: ' ', ctrl: false, alt: false }, command: 'play', once: true }] },
      { keys: 'T', what: 'Tap tempo', binds: [{ chord: { key: letter('t'), ctrl: false, alt: false }, command: 'tap', once: true }] },
      { keys: 'F', what: 'Fill', binds: [{ chord: { key: 'f', ctrl: false, alt: false }, command: 'fill', once: true }] },
      {
        keys: 'Shift+F',
        what: 'Switch main / fill layer',
        binds: [{ chord: { key: 'F', ctrl: false, alt: false }, command: 'switchLayer', once: true }],
      },
      { keys: 'Ctrl+Z', what: 'Undo', binds: [{ chord: { key: letter('z'), ctrl: true, alt: false, shift: false }, command: 'undo' }] },
      {
        keys: 'Ctrl+Shift+Z, Ctrl+Y',
        what: 'Redo',
        binds: [
          { chord: { key: letter('z'), ctrl: true, alt: false, shift: true }, command: 'redo' },
          { chord: { key: letter('y'), ctrl: true, alt: false }, command: 'redo' },
        ],
      },
      {
        keys: 'Ctrl+= / Ctrl+− / Ctrl+0',
        what: 'Zoom in / out / 100%',
        binds: [
          { chord: { key: ['=', '+'], ctrl: true, alt: false }, command: 'zoomIn' },
          { chord: { key: ['-', '_'], ctrl: true, alt: false }, command: 'zoomOut' },
          { chord: { key: '0', ctrl: true, alt: false }, command: 'zoomReset' },
        ],
      },
      { keys: '?', what: 'This sheet', binds: [{ chord: { key: '?', ctrl: false, alt: false }, command: 'shortcuts', once: true }] },
      { keys: 'Esc', what: 'Cancel a drag, close a menu', binds: [{ chord: { key: 'Escape' }, command: 'cancel' }] },
      { keys: 'Alt+1 … Alt+8', what: 'Choose pattern A1 … A8 (while playing, it takes over at the switch)', binds: slotKeys(false) },
      { keys: 'Alt+Shift+1 … Alt+Shift+8', what: 'Choose pattern B1 … B8', binds: slotKeys(true) },
    ],
  },
  {
    title: 'Grid: moving',
    scope: 'grid',
    rows: [
      {
        keys: 'Arrows',
        what: 'Move',
        binds: [
          { chord: { key: 'ArrowLeft', ctrl: false, alt: false }, command: 'moveStep', by: -1 },
          { chord: { key: 'ArrowRight', ctrl: false, alt: false }, command: 'moveStep', by: 1 },
          { chord: { key: 'ArrowUp', alt: false }, command: 'moveLane', by: -1 },
          { chord: { key: 'ArrowDown', alt: false }, command: 'moveLane', by: 1 },
        ],
      },
      {
        keys: 'Home / End',
        what: 'Start / end of the loop',
        binds: [
          { chord: { key: 'Home', ctrl: false }, command: 'loopStart' },
          { chord: { key: 'End', ctrl: false }, command: 'loopEnd' },
        ],
      },
      {
        keys: 'Ctrl+Home / Ctrl+End',
        what: 'First / last lane',
        binds: [
          { chord: { key: 'Home', ctrl: true }, command: 'firstLane' },
          { chord: { key: 'End', ctrl: true }, command: 'lastLane' },
        ],
      },
      {
        keys: 'PgUp / PgDn',
        what: 'Page',
        binds: [
          { chord: { key: 'PageUp' }, command: 'page', by: -1 },
          { chord: { key: 'PageDown' }, command: 'page', by: 1 },
        ],
      },
    ],
  },
  {
    title: 'Grid: steps',
    scope: 'grid',
    rows: [
      { keys: 'Enter', what: 'Step on / off', binds: [{ chord: { key: 'Enter', shift: false }, command: 'toggleStep' }] },
      {
        keys: 'Delete',
        what: 'Step off',
        binds: [
          { chord: { key: 'Delete' }, command: 'stepOff' },
          { chord: { key: 'Backspace', ctrl: false }, command: 'stepOff' },
        ],
      },
      { keys: 'A', what: 'Accent', binds: [{ chord: { key: letter('a'), ctrl: false, alt: false }, command: 'accent' }] },
      {
        keys: 'Alt+↑ / Alt+↓',
        what: 'Velocity ±8 (Shift ±1)',
        binds: [
          { chord: { key: 'ArrowUp', alt: true }, command: 'velocity', by: 1 },
          { chord: { key: 'ArrowDown', alt: true }, command: 'velocity', by: -1 },
        ],
      },
      {
        keys: '[ / ]',
        what: 'Tom pitch ±1 (Shift ±12)',
        binds: [
          { chord: { key: ['[', '{'] }, command: 'pitch', by: -1 },
          { chord: { key: [']', '}'] }, command: 'pitch', by: 1 },
        ],
      },
      { keys: 'Shift+click', what: 'Accent' },
      { keys: 'Ctrl+wheel', what: 'Velocity ±4 (Shift ±1)' },
      { keys: 'Alt+wheel', what: 'Tom pitch ±1' },
      { keys: 'Drag up/down on a lit step', what: 'Velocity (Shift fine, Alt whole lane)' },
      { keys: 'Double-click', what: 'Step details' },
    ],
  },
  {
    title: 'Grid: step details',
    scope: 'grid',
    rows: [
      {
        keys: 'I',
        what: 'Step details',
        binds: [{ chord: { key: letter('i'), ctrl: false, alt: false }, command: 'details', once: true }],
      },
      {
        keys: 'P / Shift+P',
        what: 'Probability −10 % / +10 %',
        binds: [
          { chord: { key: 'p', ctrl: false, alt: false }, command: 'chance', by: -10 },
          { chord: { key: 'P', ctrl: false, alt: false }, command: 'chance', by: 10 },
        ],
      },
      {
        keys: 'C / Shift+C',
        what: 'Next / previous condition',
        binds: [
          { chord: { key: 'c', ctrl: false, alt: false }, command: 'condition', by: 1 },
          { chord: { key: 'C', ctrl: false, alt: false }, command: 'condition', by: -1 },
        ],
      },
      {
        keys: 'R / Shift+R',
        what: 'More / fewer ratchet hits',
        binds: [
          { chord: { key: 'r', ctrl: false, alt: false }, command: 'ratchet', by: 1 },
          { chord: { key: 'R', ctrl: false, alt: false }, command: 'ratchet', by: -1 },
        ],
      },
      {
        keys: 'Alt+← / Alt+→',
        what: 'Timing −1/24 / +1/24 of a step',
        binds: [
          { chord: { key: 'ArrowLeft', ctrl: false, alt: true }, command: 'timing', by: -1 },
          { chord: { key: 'ArrowRight', ctrl: false, alt: true }, command: 'timing', by: 1 },
        ],
      },
      {
        keys: 'Hold L (or hold the step) and turn a knob',
        what: 'Lock that value on the step; Esc drops it',
        binds: [{ chord: { key: 'l', ctrl: false, alt: false }, command: 'lockHold', once: true }],
      },
      {
        keys: 'Shift+L',
        what: "Clear the step's locks",
        binds: [{ chord: { key: 'L', ctrl: false, alt: false }, command: 'clearLocks' }],
      },
    ],
  },
  {
    title: 'Grid: lane',
    scope: 'grid',
    rows: [
      {
        keys: ', / .',
        what: 'Length ±1 (Alt ±4)',
        binds: [
          { chord: { key: ',' }, command: 'length', by: -1 },
          { chord: { key: '.' }, command: 'length', by: 1 },
        ],
      },
      {
        keys: '< / >',
        what: 'Rate',
        binds: [
          { chord: { key: '<' }, command: 'rate', by: -1 },
          { chord: { key: '>' }, command: 'rate', by: 1 },
        ],
      },
      {
        keys: 'Ctrl+← / Ctrl+→',
        what: 'Rotate',
        binds: [
          { chord: { key: 'ArrowLeft', ctrl: true }, command: 'rotate', by: -1 },
          { chord: { key: 'ArrowRight', ctrl: true }, command: 'rotate', by: 1 },
        ],
      },
      {
        keys: 'Ctrl+C / Ctrl+V',
        what: 'Copy / paste lane',
        binds: [
          { chord: { key: letter('c'), ctrl: true }, command: 'copy' },
          { chord: { key: letter('v'), ctrl: true }, command: 'paste' },
        ],
      },
      { keys: 'Ctrl+D', what: 'Double', binds: [{ chord: { key: letter('d'), ctrl: true }, command: 'double' }] },
      { keys: 'Ctrl+Backspace', what: 'Clear lane', binds: [{ chord: { key: 'Backspace', ctrl: true }, command: 'clearLane' }] },
      {
        keys: 'M / S',
        what: 'Mute / solo',
        binds: [
          { chord: { key: letter('m'), ctrl: false, alt: false }, command: 'mute' },
          { chord: { key: letter('s'), ctrl: false, alt: false }, command: 'solo' },
        ],
      },
      { keys: 'Shift+Enter', what: 'Play the instrument', binds: [{ chord: { key: 'Enter', shift: true }, command: 'audition' }] },
    ],
  },
  {
    title: 'Pattern strip',
    scope: 'slot',
    rows: [
      { keys: 'Click, Enter', what: 'Choose the pattern (while playing, it takes over at the switch)' },
      { keys: 'Ctrl+click', what: 'Copy the pattern you edit into that slot' },
      { keys: 'Drag a slot', what: 'Onto another slot: copy it there. Onto the song: add it' },
      {
        keys: 'Arrows, Home / End',
        what: 'Move along the slots',
        binds: [
          { chord: { key: 'ArrowLeft', ...noMods }, command: 'moveSlot', by: -1 },
          { chord: { key: 'ArrowRight', ...noMods }, command: 'moveSlot', by: 1 },
          { chord: { key: 'ArrowUp', ...noMods }, command: 'moveSlot', by: -8 },
          { chord: { key: 'ArrowDown', ...noMods }, command: 'moveSlot', by: 8 },
          { chord: { key: 'Home', ...noMods }, command: 'firstSlot' },
          { chord: { key: 'End', ...noMods }, command: 'lastSlot' },
        ],
      },
      {
        keys: 'Ctrl+C / Ctrl+V',
        what: 'Copy / paste the pattern',
        binds: [
          { chord: { key: letter('c'), ctrl: true, alt: false }, command: 'copySlot' },
          { chord: { key: letter('v'), ctrl: true, alt: false }, command: 'pasteSlot' },
        ],
      },
      {
        keys: 'Ctrl+D',
        what: 'Duplicate to the next empty slot',
        binds: [{ chord: { key: letter('d'), ctrl: true, alt: false }, command: 'duplicateSlot' }],
      },
      { keys: 'Delete', what: 'Clear the slot', binds: [{ chord: { key: ['Delete', 'Backspace'], ...noMods }, command: 'clearSlot' }] },
      { keys: 'F2', what: 'Rename', binds: [{ chord: { key: 'F2' }, command: 'renameSlot' }] },
      { keys: 'Insert', what: 'Add to the end of the song', binds: [{ chord: { key: 'Insert', ...noMods }, command: 'addToSong' }] },
      {
        keys: 'Shift+F10, Menu key, right-click',
        what: 'The slot’s menu',
        binds: [
          { chord: { key: 'F10', shift: true }, command: 'slotMenu' },
          { chord: { key: 'ContextMenu' }, command: 'slotMenu' },
        ],
      },
    ],
  },
  {
    title: 'Song',
    scope: 'chain',
    rows: [
      { keys: 'Drag ⠿', what: 'Move the entry' },
      {
        keys: 'Alt+↑ / Alt+↓',
        what: 'Move the entry up / down',
        binds: [
          { chord: { key: 'ArrowUp', ctrl: false, alt: true }, command: 'moveEntry', by: -1 },
          { chord: { key: 'ArrowDown', ctrl: false, alt: true }, command: 'moveEntry', by: 1 },
        ],
      },
      {
        keys: '↑ / ↓',
        what: 'Previous / next entry',
        binds: [
          { chord: { key: 'ArrowUp', ...noMods }, command: 'moveFocus', by: -1 },
          { chord: { key: 'ArrowDown', ...noMods }, command: 'moveFocus', by: 1 },
        ],
      },
      {
        keys: '+ / −',
        what: 'One repeat more / less',
        binds: [
          { chord: { key: ['+', '='], ...noMods }, command: 'repeats', by: 1 },
          { chord: { key: ['-', '_'], ...noMods }, command: 'repeats', by: -1 },
        ],
      },
      { keys: 'Delete', what: 'Remove the entry', binds: [{ chord: { key: ['Delete', 'Backspace'], ...noMods }, command: 'removeEntry' }] },
    ],
  },
  {
    title: 'Controls',
    scope: 'control',
    rows: [
      { keys: 'Drag up/down', what: 'Change (Shift fine)' },
      {
        keys: 'Arrows, PgUp/PgDn',
        what: '±1, ±8',
        binds: [
          { chord: { key: ['ArrowUp', 'ArrowRight'] }, command: 'step', by: 1 },
          { chord: { key: ['ArrowDown', 'ArrowLeft'] }, command: 'step', by: -1 },
          { chord: { key: 'PageUp' }, command: 'step', by: 8 },
          { chord: { key: 'PageDown' }, command: 'step', by: -8 },
        ],
      },
      {
        keys: 'Home / End',
        what: 'Lowest / highest',
        binds: [
          { chord: { key: 'Home' }, command: 'lowest' },
          { chord: { key: 'End' }, command: 'highest' },
        ],
      },
      {
        keys: 'Delete, double-click, Alt+click',
        what: 'Default',
        binds: [{ chord: { key: ['Delete', 'Backspace'], ctrl: false }, command: 'default' }],
      },
      {
        keys: 'Enter or a digit',
        what: 'Type a value',
        binds: [
          { chord: { key: 'Enter' }, command: 'type' },
          { chord: { key: typedKeys, ctrl: false, alt: false }, command: 'typeKey' },
        ],
      },
    ],
  },
];

/** What a key handler knows of a key press. */
export interface KeyPress {
  key: string;
  /** The key on the keyboard (`KeyboardEvent.code`), when known. */
  code?: string;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
}

function listOf(value: string | readonly string[] | undefined): readonly string[] {
  return value === undefined ? [] : typeof value === 'string' ? [value] : value;
}

/** The key values a chord names (for a chord by key position, what those keys type unshifted). */
export function keysOf(chord: Chord): readonly string[] {
  return chord.key !== undefined ? listOf(chord.key) : listOf(chord.code).map(codeKey);
}

/** "Digit1" → "1", "KeyA" → "a"; other codes as they are. */
function codeKey(code: string): string {
  return code.replace(/^Digit/, '').replace(/^Key([A-Z])$/, (_, c: string) => c.toLowerCase());
}

export function chordMatches(chord: Chord, press: KeyPress): boolean {
  const named =
    chord.code !== undefined ? press.code !== undefined && listOf(chord.code).includes(press.code) : keysOf(chord).includes(press.key);
  return (
    named &&
    (chord.ctrl === undefined || chord.ctrl === press.ctrl) &&
    (chord.alt === undefined || chord.alt === press.alt) &&
    (chord.shift === undefined || chord.shift === press.shift)
  );
}

/** Every binding of a scope, in table order. */
export function bindingsOf<S extends KeyScope>(scope: S): KeyBinding<S>[] {
  const found: KeyBinding<S>[] = [];
  for (const group of keymap) {
    if (group.scope !== scope) continue;
    for (const row of group.rows as readonly ShortcutRow<S>[]) found.push(...(row.binds ?? []));
  }
  return found;
}

/** The binding a key press runs in a scope, or null when it runs none. */
export function bindingFor<S extends KeyScope>(scope: S, press: KeyPress): KeyBinding<S> | null {
  return bindingsOf(scope).find((b) => chordMatches(b.chord, press)) ?? null;
}

/** The sheet's row that holds a command's keys. */
export function shortcutRow<S extends KeyScope>(scope: S, command: Command<S>): ShortcutRow<S> {
  for (const group of keymap) {
    if (group.scope !== scope) continue;
    const row = (group.rows as readonly ShortcutRow<S>[]).find((r) => r.binds?.some((b) => b.command === command));
    if (row !== undefined) return row;
  }
  throw new Error(`no key for ${scope} ${command}`);
}

// ---------------------------------------------------------------- key texts

/** "words" as in titles ("Ctrl+Left"), "symbols" as in menu hints ("Ctrl+←"). */
export type KeyTextStyle = 'words' | 'symbols';

const keyWords: Record<string, string> = { ' ': 'Space', ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down' };
const keySymbols: Record<string, string> = { ArrowLeft: '←', ArrowRight: '→', ArrowUp: '↑', ArrowDown: '↓', Backspace: '⌫' };

function chordText(chord: Chord, style: KeyTextStyle, ctrlName: string): string {
  const key = keysOf(chord)[0];
  // An upper-case letter is typed with Shift.
  const shift = chord.shift === true || /^[A-Z]$/.test(key);
  const name = /^[a-z]$/.test(key) ? key.toUpperCase() : ((style === 'symbols' ? keySymbols[key] : undefined) ?? keyWords[key] ?? key);
  return [chord.ctrl === true ? ctrlName : '', chord.alt === true ? 'Alt' : '', shift ? 'Shift' : '', name]
    .filter((part) => part !== '')
    .join('+');
}

function chordsFor<S extends KeyScope>(scope: S, command: Command<S>, by?: number): Chord[] {
  const chords = bindingsOf(scope)
    .filter((b) => b.command === command && (by === undefined || b.by === by))
    .map((b) => b.chord);
  if (chords.length === 0) throw new Error(`no key for ${scope} ${command}`);
  return chords;
}

/** The first key of a command as buttons and menus show it ("Ctrl+Z", "Shift+F"). */
export function keyText<S extends KeyScope>(scope: S, command: Command<S>, by?: number, style: KeyTextStyle = 'words'): string {
  return chordText(chordsFor(scope, command, by)[0], style, 'Ctrl');
}

/** Every key of a command for aria-keyshortcuts ("Control+Shift+Z Control+Y"). */
export function ariaKeys<S extends KeyScope>(scope: S, command: Command<S>, by?: number): string {
  return chordsFor(scope, command, by)
    .map((chord) => chordText(chord, 'words', 'Control'))
    .join(' ');
}
