// The typed client of Tavro's native side: every native function with its
// argument tuple and result type, the state snapshot, the kit list and the
// "tick" status event. The rest of the page calls Tavro through this module
// and never spells a function name or reads an untyped result.
//
// Conventions the native side keeps (and the types below record):
// - Lane-indexed arrays have 11 elements in instrument order: bd, sd, lt, mt,
//   ht, rs, hc, chh, ohh, cr, rc. Lane masks use bit i for instrument i.
// - A lane's 64 steps travel as two 32-bit halves ("lo" steps 0..31, "hi"
//   steps 32..63), each a non-negative integer.
// - Velocities and pitch offsets travel as lower-case hexadecimal text, two
//   digits per step, step 0 first; a pitch offset is a byte in two's
//   complement ("e8" is -24). "seqLane" accepts the same texts in either case.
// - Step details travel as rows of the same kind (see DetailRows): "" for a
//   row whose every step is neutral; "seqDetails" takes the rows back.
// - Parameter values are normalised to 0..1.

import { addEventListener, getNativeFunction } from './bridge';

/** Instrument ids in instrument order; an instrument index is a position in this list. */
export const instrumentIds = ['bd', 'sd', 'lt', 'mt', 'ht', 'rs', 'hc', 'chh', 'ohh', 'cr', 'rc'] as const;
export type InstrumentId = (typeof instrumentIds)[number];
export const instrumentCount = 11;

/** Eleven values, one per instrument in instrument order. */
export type Lanes<T> = [T, T, T, T, T, T, T, T, T, T, T];

/** The page's interface variants; any other stored value reaches the page as "lumen". */
export const interfaceVariants = ['keypad', 'glyph', 'lumen', 'blocks'] as const;
export type InterfaceVariant = (typeof interfaceVariants)[number];

/** Bars between automatic fills; 0 is off. */
export const fillEveryChoices = [0, 2, 4, 8, 16] as const;
export type FillEvery = (typeof fillEveryChoices)[number];

/** Steps per lane, fill steps per lane. */
export const maxSteps = 64;
export const fillSteps = 16;

/** Bank slots (0..15, shown A1..A8, B1..B8), song entries, repeats of an entry, characters of a slot's name. */
export const bankSize = 16;
export const maxSongEntries = 64;
export const maxRepeats = 99;
export const maxPatternNameLength = 32;

/** When a chosen slot takes over while playing: at the next bar, at the end of the playing pattern, at once. */
export const switchModes = ['bar', 'end', 'now'] as const;
export type SwitchMode = (typeof switchModes)[number];

/** What drives the sequencer: its own clock, the plug-in host, JACK transport, MIDI clock. */
export const syncSources = ['internal', 'host', 'jack', 'clock'] as const;
export type SyncSource = (typeof syncSources)[number];

// ---------------------------------------------------------------- snapshot

/** One processor parameter as the snapshot lists it. */
export interface ParameterInfo {
  id: string;
  /** At most 64 characters. */
  name: string;
  /** Current normalised value, 0..1. */
  value: number;
  /** Default normalised value, 0..1. */
  def: number;
  /** Choice parameters only: the option names in order. */
  options?: string[];
}

/** The pattern as the snapshot gives it ("seq"). */
export interface PatternState {
  /** Step bits 0..31 of each lane, 0..4294967295. */
  lo: Lanes<number>;
  /** Step bits 32..63 of each lane. */
  hi: Lanes<number>;
  /** Lane length in steps, 1..64. */
  length: Lanes<number>;
  /** Rate index 0..5: quarters, eighths, eighth triplets, sixteenths, sixteenth triplets, thirty-seconds. */
  rate: Lanes<number>;
  /** Instruments whose mute switch is on. */
  mutes: number;
  /** Soloed instruments. */
  solos: number;
  /** Tempo, 30..300 beats per minute. */
  bpm: number;
  /** Swing, 0.5..0.75. */
  swing: number;
  /** Accent bits 0..31 and 32..63 of each lane. */
  alo: Lanes<number>;
  ahi: Lanes<number>;
  /** Accent amount, 0..1. */
  accent: number;
  /** 128 hexadecimal digits per lane: the 64 step velocities (1..127). */
  vel: Lanes<string>;
  /** 128 hexadecimal digits per lane: the 64 step pitch offsets (-24..24, two's complement). */
  pitch: Lanes<string>;
  enabled: boolean;
  /** Whether the sequencer is playing now (not merely asked to). */
  playing: boolean;
  /** The 16 fill step bits of each lane, 0..65535. */
  fill: Lanes<number>;
  /** The 16 fill accent bits of each lane. */
  facc: Lanes<number>;
  /** 32 hexadecimal digits per lane: the 16 fill step velocities. */
  fvel: Lanes<string>;
  /** 32 hexadecimal digits per lane: the 16 fill step pitch offsets. */
  fpitch: Lanes<string>;
  every: FillEvery;
  /** The step details of every lane, rows as DetailRows describes. */
  prob: Lanes<string>;
  cond: Lanes<string>;
  ratchet: Lanes<string>;
  timing: Lanes<string>;
  locks: Lanes<string>;
  /** The same for the fill rows (16 steps). */
  fprob: Lanes<string>;
  fcond: Lanes<string>;
  fratchet: Lanes<string>;
  ftiming: Lanes<string>;
  flocks: Lanes<string>;
  /** The chance draws' seed, 16 hexadecimal digits. */
  seed: string;
}

/**
 * One lane's step details as text rows, "" when every step of the row is
 * neutral; otherwise two hexadecimal digits per step (64 main, 16 fill):
 * - prob: chance 0..100 (%; 100 always plays);
 * - cond: condition code: 0 always, 1 first pass, 2 not first, 3 fill, 4 not
 *   fill, 5 previous held, 6 previous did not, 8 M + N - 1 for "N:M"
 *   (2 <= M <= 8);
 * - ratchet: hit count (1, 2, 3, 4, 6, 8) plus 16 x the ramp (0 flat, 1 rising, 2 falling);
 * - timing: -12..12, 24ths of a step, two's complement;
 * - locks: 16 bytes per step, step after step: the position (0..127) or
 *   option index of each parameter `Snapshot.lockable` names for the
 *   instrument, "ff" where the step leaves it to the knob.
 */
export interface DetailRows {
  prob: string;
  cond: string;
  ratchet: string;
  timing: string;
  locks: string;
}

/** A pattern's lanes with their step details, as "seq" has them and "bankGet"/"bankPut" carry them. */
export type LaneArrays = Pick<
  PatternState,
  | 'lo'
  | 'hi'
  | 'length'
  | 'rate'
  | 'alo'
  | 'ahi'
  | 'vel'
  | 'pitch'
  | 'fill'
  | 'facc'
  | 'fvel'
  | 'fpitch'
  | 'prob'
  | 'cond'
  | 'ratchet'
  | 'timing'
  | 'locks'
  | 'fprob'
  | 'fcond'
  | 'fratchet'
  | 'ftiming'
  | 'flocks'
>;

/** One bank slot ("bankGet"; "bankPut" takes it back, which undo uses). */
export interface BankSlot extends LaneArrays {
  slot: number;
  /** "" unless the musician named it. */
  name: string;
  /** The slot holds something (a pattern other than the default, or a name). */
  used: boolean;
}

/** The bank as the snapshot gives it ("bank"). */
export interface BankState {
  /** The slot edited through the pattern functions ("seq" is its pattern). */
  current: number;
  mode: SwitchMode;
  /** 16 names, "" for an unnamed slot. */
  names: string[];
  /** 16 flags: the slot is not empty. */
  used: boolean[];
}

/** One song entry: a slot played `repeats` times (1..99). */
export type SongEntry = [slot: number, repeats: number];

/** The song as the snapshot gives it ("song"). */
export interface SongState {
  /** Song mode: the chain plays instead of the chosen slot. */
  on: boolean;
  /** Loop the song, or stop at its end. */
  loop: boolean;
  /** Up to 64 entries. */
  chain: SongEntry[];
}

/** The sync choice as the snapshot gives it ("sync"). */
export interface SyncState {
  source: SyncSource;
  /** The sources this instance can follow: its own clock always, the host in a plug-in, JACK transport in the program, MIDI clock in both. */
  choices: SyncSource[];
  /** MIDI clock goes out. */
  clockOut: boolean;
}

/** Where the current kit comes from: factory, user, or none. */
export type KitSource = 'f' | 'u' | '';

/** The kit list: the snapshot's "kit" and the answer of every "kits" command. */
export interface KitList {
  src: KitSource;
  /** "Custom" when the sound matches no kit. */
  name: string;
  /** The current kit's values (normalised, by parameter id) when known; compare with the parameters to see edits. */
  base?: Record<string, number>;
  /** Factory kit names in their fixed order. */
  factory: string[];
  /** User kit names, sorted ignoring case: the first 1000 of them. */
  user: string[];
  /** How many user kits there are beyond those in `user`; present only when there are more. */
  more?: number;
  /** The instruments' own sounds and samples differ from the current kit's. */
  samplesEdited: boolean;
  /** What the command did, for the user; "" when there is nothing to report. */
  msg: string;
  /** Present when the page must read a new snapshot. */
  reload?: true;
}

/** A sound file an instrument plays instead of its own sound. */
export interface SampleEntry {
  /** The file's name. */
  name: string;
  path: string;
  /** The stretch that plays, in frames at 44100 Hz: start < end. */
  start: number;
  end: number;
  /** The sample's length in frames at 44100 Hz; 0 while it does not play. */
  frames: number;
  /** Why a sample a kit or state names does not play ("Can't find kick.wav"); "" when it plays. */
  problem: string;
  /** "WAV", "AIFF", "FLAC", "Ogg" or "MP3"; "" while it does not play. */
  format: string;
  /** The file's own sample rate and channels; 0 while it does not play. */
  rate: number;
  channels: number;
}

/** The sample list: the snapshot's "samples", the answer of every "sample" command and the "samples" event. */
export interface SampleList {
  /** Per instrument: its sample, or null for its own sound. */
  samples: Lanes<SampleEntry | null>;
  /** The samples differ from the current kit's. */
  edited: boolean;
  /** What the command did, for the user; "" when there is nothing to report. */
  msg: string;
}

/** A sample's waveform: per column the lowest and the highest value. */
export interface SampleWave {
  frames: number;
  /** Four hexadecimal digits per column: the lowest and the highest value as signed bytes (-127..127). */
  peaks: string;
}

export type SampleCommand =
  | ['list']
  | [command: 'load', instrument: number]
  | [command: 'file', instrument: number, path: string]
  | [command: 'clear', instrument: number]
  | [command: 'points', instrument: number, start: number, end: number]
  | [command: 'target', instrument: number];

/** The user-interface settings as the page receives them: the native side's keys plus whatever the page stored. */
export interface UiSettings {
  iface: InterfaceVariant;
  /** Start with the last state (default true). */
  startLast?: boolean;
  /** The window size saved at quit, logical pixels. */
  winW?: number;
  winH?: number;
  [key: string]: unknown;
}

/**
 * The program's audio output: "running" plays; "none": no device is open
 * (none chosen or found, or the chosen one could not be opened); "lost": the
 * JACK server went away, and the program opens it again when it returns.
 */
export type AudioOutput = 'running' | 'none' | 'lost';

/** The state snapshot ("getState"): everything the page builds its view from. */
export interface Snapshot {
  /** Every ranged parameter in the processor's parameter order. */
  params: ParameterInfo[];
  seq: PatternState;
  /** Editor width / 1152. */
  zoom: number;
  ui: UiSettings;
  /** The page's view text as last stored by "viewState"; null when none is stored. */
  view: string | null;
  touch: false;
  /** True inside the standalone program. */
  standalone: boolean;
  /** The program's audio output; present only in the program. */
  audio?: AudioOutput;
  /** Separate outputs; present only when the processor offers them. */
  outs?: 0 | 1;
  /** MIDI output; present only when the processor offers it. */
  midiout?: 0 | 1;
  melodic: 0 | 1;
  /** The output limiter (sound: presets carry it). */
  limiter: 0 | 1;
  /** The General MIDI note map is selected. */
  gm: boolean;
  kit: KitList;
  drag: true;
  samples: SampleList;
  /** Per instrument, the ids of the parameters a step can lock, in lock order. */
  lockable: Lanes<string[]>;
  bank: BankState;
  song: SongState;
  sync: SyncState;
  /** A newer release's version, or ""; present only when the program checks for updates. */
  update?: string;
}

// ---------------------------------------------------------------- status event

/** The "tick" event, sent when something in it changed (looked at 60 times a second; the peak alone at most 8 times). */
export interface TickPayload {
  /** The step each lane plays, -1 when stopped. */
  pos: Lanes<number>;
  playing: boolean;
  /** 0 no fill, 1 pending, 2 playing. */
  fill: 0 | 1 | 2;
  /** The fill step 0..15 being played, -1 otherwise. */
  fpos: number;
  /** The tempo and transport come from outside (the host, JACK, MIDI clock): "bpm" is theirs. */
  host: boolean;
  /** The tempo playing: the source's while it gives one, else the pattern's. */
  bpm: number;
  /** The source the sequencer follows. */
  sync: SyncSource;
  /** The source is there (a host's play head, JACK running, clocks coming). */
  syncOk: boolean;
  /** Tavro is JACK's timebase master. */
  lead: boolean;
  /** The largest output sample since the last tick. */
  peak: number;
  /** Instruments triggered since the last tick (bit i = instrument i). */
  hits: number;
  /** Parameters whose normalised value changed since the last tick. */
  params: Record<string, number>;
  /** The bank slot playing (or that would play when started). */
  slot: number;
  /** The slot waiting for its switch, -1 when none. */
  queued: number;
  /** The slot edited; when it differs from the snapshot's (MIDI chose one), read a new snapshot. */
  cur: number;
  /** The song entry playing, -1 when no song plays. */
  entry: number;
  /** Its repeat, from 0. */
  rep: number;
  /** Present when the update check's result changed: the newer version, or "". */
  upd?: string;
  /** In the program, present when the audio output's state changed. While it is not "running", nothing plays: "playing" is false and every position -1. */
  audio?: AudioOutput;
}

// ---------------------------------------------------------------- file commands

/** The pattern a MIDI file import answers with (not applied: the page applies it through the pattern functions). */
export interface ImportedPattern {
  /** Per lane, 64 characters: "0" no hit, "1" hit, "2" accented hit. */
  lanes: Lanes<string>;
  /** Per lane, 128 hexadecimal digits of velocities. */
  vels: Lanes<string>;
  /** Only with melodic toms on: per lane, 128 hexadecimal digits of pitch offsets. */
  pitch?: Lanes<string>;
  /** 16, 32, 48 or 64. */
  length: number;
  /** The file's tempo, when it has one. */
  bpm?: number;
}

/** The answer of an "exchange" command. */
export interface ExchangeResult {
  /** What happened, for the user; "" when there is nothing to report (a cancelled dialog). */
  msg: string;
  /** "presetLoad", "midiImport" into a slot: read a new snapshot. */
  reload?: true;
  /** "soundLoad": the instrument the sound was loaded into. */
  voice?: number;
  /** "midiImport": the imported pattern. */
  seq?: ImportedPattern;
}

/** How long an export is: 1..64 bars, the whole cycle, the longest lane loop, or one pass through the song. */
export type ExportLength = number | 'cycle' | 'loop' | 'song';

/**
 * "midiExport" and "wav" take a length (without one: "default" of "exportChoices"); "wav" with stems also writes one
 * file per instrument and one of the effects' return beside the loop. "midiImport" without a slot answers the pattern
 * for the page to apply to the current one; with a slot 0..15 Tavro fills that slot itself and asks for a reload.
 */
export type ExchangeCommand =
  | ['presetSave']
  | ['presetLoad']
  | [command: 'soundSave', instrument: number]
  | ['soundLoad']
  | [command: 'midiExport', length?: ExportLength]
  | [command: 'midiImport', slot?: number]
  | [command: 'wav', length?: ExportLength, stems?: boolean];

/** What the export and import dialogs offer ("exportChoices"); lengths in bars. */
export interface ExportChoices {
  /** The pattern's longest lane loop. */
  loop: number;
  /** The whole cycle: the bars after which every lane and the fill every N bars come round together. */
  cycle: number;
  /** What an export takes unless asked: the whole cycle up to `max`, the longest lane loop beyond. */
  default: number;
  /** The longest export of a pattern: 64. */
  max: number;
  /** One pass through the song; 0 when its chain is empty. */
  song: number;
  /** The longest song an export holds. */
  songMax: number;
  /** The song loops (it renders as a loop), or plays once (it ends with its tail). */
  songLoops: boolean;
  /** The slot being edited, 0..15. */
  current: number;
  /** The 16 slots as the page names them: "A1" .. "B8", the musician's name after it. */
  slots: string[];
}

export type KitCommand =
  | [command: 'load', source: 'f' | 'u', name: string]
  | ['save']
  | [command: 'saveAs', name: string]
  | [command: 'delete', name: string]
  | ['export']
  | ['import'];

type Bit = 0 | 1;

/** The application actions of "appAction"; build "ui:" with uiAction(). */
export type AppAction =
  | `size:${number}`
  | `zoom:${number}`
  | `ui:${string}`
  | `outs:${Bit}`
  | `midiout:${Bit}`
  | `clockout:${Bit}`
  | `melodic:${Bit}`
  | `limiter:${Bit}`
  | 'gm:0'
  | 'gm:1'
  | 'reset'
  | 'audio'
  | 'save'
  | 'load';

/** The "ui:" action that stores these settings (merged into the stored ones; the page is not reloaded). */
export function uiAction(settings: Partial<UiSettings> & Record<string, unknown>): AppAction {
  return `ui:${JSON.stringify(settings)}`;
}

// ---------------------------------------------------------------- the table

/**
 * Every native function: its argument tuple and what its promise resolves
 * with. Functions with "void" resolve with nothing once their work is done.
 */
export interface NativeFunctionTable {
  /** One diagnostic line on the program's standard error. */
  panelNote: { args: [text: string]; result: void };
  getState: { args: []; result: Snapshot };
  /** Stores the page's own view text (at most 512 characters) in the saved state. */
  viewState: { args: [view: string]; result: void };
  /** Unknown ids are ignored; the value is clamped to 0..1. */
  setParam: { args: [id: string, value: number]; result: void };
  /** Brackets a drag of one parameter: true begins, false ends. */
  gesture: { args: [id: string, begin: boolean]; result: void };
  /**
   * Replaces one lane. With five arguments the lane's accents are cleared and
   * its velocities, pitches and fill are kept; an invalid velocity or pitch
   * text keeps the lane's previous values.
   */
  seqLane: {
    args: [
      instrument: number,
      stepsLo: number,
      stepsHi: number,
      length: number,
      rate: number,
      accentsLo?: number,
      accentsHi?: number,
      velocities?: string,
      pitches?: string,
      fillSteps?: number,
      fillAccents?: number,
      fillVelocities?: string,
      fillPitches?: string,
    ];
    result: void;
  };
  /**
   * Replaces one lane's step details: its rows, then its fill row's (see
   * DetailRows). A row left out or invalid keeps the lane's.
   */
  seqDetails: {
    args: [
      instrument: number,
      prob?: string,
      cond?: string,
      ratchet?: string,
      timing?: string,
      locks?: string,
      fprob?: string,
      fcond?: string,
      fratchet?: string,
      ftiming?: string,
      flocks?: string,
    ];
    result: void;
  };
  /** The chance draws' seed, exactly 16 hexadecimal digits; anything else is ignored. */
  seqSeed: { args: [seed: string]; result: void };
  /** Sets the eleven mute switches from a lane mask. */
  seqMutes: { args: [mask: number]; result: void };
  seqSolos: { args: [mask: number]; result: void };
  /** Clamped to 30..300. */
  seqBpm: { args: [bpm: number]; result: void };
  /** Clamped to 0.5..0.75. */
  seqSwing: { args: [swing: number]; result: void };
  /** Clamped to 0..1. */
  seqAccent: { args: [amount: number]; result: void };
  seqEnabled: { args: [enabled: boolean]; result: void };
  /** Requests a fill (or cancels a pending one). */
  fillPress: { args: []; result: void };
  fillEvery: { args: [bars: FillEvery]; result: void };
  /** "play" starts the sequencer; anything else stops it. */
  transport: { args: [command: 'play' | 'stop']; result: void };
  /** Nothing, or for "ui:" why the program could not save the settings ("Can't save the settings (…)"). */
  appAction: { args: [action: AppAction]; result: string | null };
  kits: { args: KitCommand; result: KitList };
  /** The sound and the whole sequencer as a preset document's text: what undoing a kit or preset load puts back. */
  undoPoint: { args: []; result: string };
  /**
   * Puts an undo point back (as a preset: the sequencer keeps running) and
   * makes its kit current again without changing the sound; answers with the
   * kit list, "reload" true, or with the message "Can't undo the load" and
   * nothing changed.
   */
  restoreUndoPoint: { args: [point: string, kitSource: KitSource, kitName: string]; result: KitList };
  /**
   * The instruments' samples: "load" shows the "Load sample…" dialog, "file"
   * loads a file by path, "clear" gives the instrument its own sound back,
   * "points" moves the start and end, "target" names the instrument a file
   * dropped on the page goes to (-1 for none).
   */
  sample: { args: SampleCommand; result: SampleList };
  /** The waveform of an instrument's sample in 16..2048 columns; nothing without one. */
  sampleWave: { args: [instrument: number, columns: number]; result: SampleWave | undefined };
  exchange: { args: ExchangeCommand; result: ExchangeResult };
  /** Starts dragging a MIDI file out: the pattern, the song, or without a choice what plays (the song while song mode plays a chain); true when the drag started. */
  dragMidi: { args: [what?: 'pattern' | 'song']; result: boolean };
  /** Opens the newer release's page, when one is known. */
  update: { args: []; result: void };
  /** Plays one instrument once. */
  audition: { args: [instrument: number]; result: void };
  /** The slot becomes the current (edited) one and plays, taking over as the switch mode says. */
  bankSelect: { args: [slot: number]; result: void };
  /** Keeps a copy of the slot (pattern and name) for "bankPaste". */
  bankCopy: { args: [slot: number]; result: void };
  /** Writes the copy into the slot; false when nothing was copied. */
  bankPaste: { args: [slot: number]; result: boolean };
  bankClear: { args: [slot: number]; result: void };
  /** Copies the slot into the next empty one after it; that slot, or -1 when the bank is full. */
  bankDuplicate: { args: [slot: number]; result: number };
  /** At most 32 characters are kept, control characters dropped. */
  bankRename: { args: [slot: number, name: string]; result: void };
  /** The whole slot (null for a slot outside 0..15). */
  bankGet: { args: [slot: number]; result: BankSlot | null };
  /** Writes a whole slot as "bankGet" gave it; false when the object is not one. */
  bankPut: { args: [slot: number, contents: Omit<BankSlot, 'slot' | 'used'>]; result: boolean };
  bankMode: { args: [mode: SwitchMode]; result: void };
  songMode: { args: [on: boolean]; result: void };
  songLoop: { args: [loop: boolean]; result: void };
  /** Sets the whole chain (entries that are not [0..15, 1..99] are skipped); answers the chain as stored. */
  songChain: { args: [chain: SongEntry[]]; result: SongEntry[] };
  /** Ignored unless among the snapshot's "sync" "choices". */
  syncSource: { args: [source: SyncSource]; result: void };
  /** What the export and import dialogs offer, from the pattern, the song and the bank as they stand. */
  exportChoices: { args: []; result: ExportChoices };
}

export type NativeFunctionName = keyof NativeFunctionTable;
export type NativeArgs<N extends NativeFunctionName> = NativeFunctionTable[N]['args'];
export type NativeResult<N extends NativeFunctionName> = NativeFunctionTable[N]['result'];

/** Every function name, in the order the native side registers them. */
export const nativeFunctionNames = [
  'panelNote',
  'getState',
  'viewState',
  'setParam',
  'gesture',
  'seqLane',
  'seqDetails',
  'seqSeed',
  'seqMutes',
  'seqSolos',
  'seqBpm',
  'seqSwing',
  'seqAccent',
  'seqEnabled',
  'fillPress',
  'fillEvery',
  'transport',
  'appAction',
  'kits',
  'undoPoint',
  'restoreUndoPoint',
  'sample',
  'sampleWave',
  'exchange',
  'dragMidi',
  'update',
  'audition',
  'bankSelect',
  'bankCopy',
  'bankPaste',
  'bankClear',
  'bankDuplicate',
  'bankRename',
  'bankGet',
  'bankPut',
  'bankMode',
  'songMode',
  'songLoop',
  'songChain',
  'syncSource',
  'exportChoices',
] as const satisfies readonly NativeFunctionName[];

// Fails to compile when a function of the table is missing from the list.
const everyFunctionListed: [Exclude<NativeFunctionName, (typeof nativeFunctionNames)[number]>] extends [never] ? true : false = true;

/** Calls one native function; the promise resolves with its result. */
export function callNative<N extends NativeFunctionName>(name: N, ...args: NativeArgs<N>): Promise<NativeResult<N>> {
  return getNativeFunction(name)(...args) as Promise<NativeResult<N>>;
}

// Functions whose answer may wait for a file dialog, a drag or a window the
// user closes: their round trips say nothing about the bridge.
const waitsForTheUser: ReadonlySet<NativeFunctionName> = new Set<NativeFunctionName>([
  'kits',
  'sample',
  'exchange',
  'dragMidi',
  'appAction',
  'update',
]);

/** The native functions as methods (the page's client below, or a recording stand-in in tests). */
export type Native = { [N in NativeFunctionName]: (...args: NativeArgs<N>) => Promise<NativeResult<N>> };

function makeClient(): Native {
  void everyFunctionListed;
  const client: Partial<Record<NativeFunctionName, unknown>> = {};
  for (const name of nativeFunctionNames) client[name] = getNativeFunction(name, !waitsForTheUser.has(name));
  return client as Native;
}

/** The native functions as methods: `tavro.seqBpm(128)`, `tavro.kits('load', 'f', name)`. */
export const tavro: Native = makeClient();

/** Follows the "samples" event (a file dropped on the page was loaded, or refused); returns a function that stops listening. */
export function onSamples(listener: (list: SampleList) => void): () => void {
  return addEventListener('samples', (payload) => listener(payload as SampleList));
}

/** Follows the "tick" status event; returns a function that stops listening. */
export function onTick(listener: (tick: TickPayload) => void): () => void {
  return addEventListener('tick', (payload) => listener(payload as TickPayload));
}
