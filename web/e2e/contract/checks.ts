// Checks of values received from the native side against the types of
// src/api.ts. Each shape names every property of its type (the compiler
// refuses a shape that misses one), so a type that grows a property makes
// its check grow too. A check records problems as "path: what is wrong".

import type {
  BankSlot,
  BankState,
  ExchangeResult,
  ExportChoices,
  KitList,
  ParameterInfo,
  PatternState,
  SampleEntry,
  SampleList,
  SampleWave,
  Snapshot,
  SongState,
  SyncState,
  TickPayload,
  UiSettings,
} from '../../src/api';
import { tempoRange, zoomRange } from '../../src/model/limits';

export type Check = (value: unknown, path: string, problems: string[]) => void;

type Shape<T> = { [K in keyof T]-?: Check };
type OptionalKeys<T> = { [K in keyof T]-?: object extends Pick<T, K> ? K : never }[keyof T];

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** An object with exactly the shape's properties, in the shape's order (optional ones may be absent). */
function object<T>(shape: Shape<T>, optional: readonly OptionalKeys<T>[] = [], extraAllowed = false): Check {
  const keys = Object.keys(shape);
  return (value, path, problems) => {
    if (!isObject(value)) {
      problems.push(`${path}: not an object`);
      return;
    }
    const present = Object.keys(value);
    for (const key of keys) {
      if (key in value) shape[key as keyof T](value[key], `${path}.${key}`, problems);
      else if (!(optional as readonly string[]).includes(key)) problems.push(`${path}.${key}: missing`);
    }
    const known = present.filter((key) => keys.includes(key));
    const expected = keys.filter((key) => present.includes(key));
    if (known.join() !== expected.join()) problems.push(`${path}: properties in the order ${known.join()}`);
    if (!extraAllowed) {
      const extra = present.filter((key) => !keys.includes(key));
      if (extra.length > 0) problems.push(`${path}: unexpected ${extra.join()}`);
    }
  };
}

const typed =
  (kind: 'number' | 'string' | 'boolean', test: (value: never) => boolean = () => true, what: string = kind): Check =>
  (value, path, problems) => {
    if (typeof value !== kind || !test(value as never)) problems.push(`${path}: ${JSON.stringify(value)} is not ${what}`);
  };

const number = (min = -Infinity, max = Infinity): Check =>
  typed('number', (v: number) => Number.isFinite(v) && v >= min && v <= max, `a number in ${min}..${max}`);
const integer = (min = -Infinity, max = Infinity): Check =>
  typed('number', (v: number) => Number.isInteger(v) && v >= min && v <= max, `an integer in ${min}..${max}`);
const string: Check = typed('string');
const boolean: Check = typed('boolean');
const hex = (digits: number): Check =>
  typed('string', (v: string) => new RegExp(`^[0-9a-f]{${digits}}$`).test(v), `${digits} lower-case hex digits`);
const oneOf =
  (...values: unknown[]): Check =>
  (value, path, problems) => {
    if (!values.includes(value)) problems.push(`${path}: ${JSON.stringify(value)} is not one of ${JSON.stringify(values)}`);
  };
const nullOr =
  (check: Check): Check =>
  (value, path, problems) => {
    if (value !== null) check(value, path, problems);
  };
const arrayOf =
  (check: Check, length?: number): Check =>
  (value, path, problems) => {
    if (!Array.isArray(value)) {
      problems.push(`${path}: not an array`);
      return;
    }
    if (length !== undefined && value.length !== length) problems.push(`${path}: ${value.length} elements`);
    value.forEach((element, index) => check(element, `${path}[${index}]`, problems));
  };
const lanes = (check: Check) => arrayOf(check, 11);
/** A step details row: "" (every step neutral) or `digits` lower-case hex digits. */
const row = (digits: number): Check =>
  typed('string', (v: string) => v === '' || new RegExp(`^[0-9a-f]{${digits}}$`).test(v), `"" or ${digits} lower-case hex digits`);
const recordOf =
  (check: Check): Check =>
  (value, path, problems) => {
    if (!isObject(value)) problems.push(`${path}: not an object`);
    else for (const [key, element] of Object.entries(value)) check(element, `${path}.${key}`, problems);
  };

const word = integer(0, 4294967295);

export const checkParameter = object<ParameterInfo>(
  {
    id: typed('string', (v: string) => /^[a-z0-9_]+$/.test(v), 'a parameter id'),
    name: typed('string', (v: string) => v.length > 0 && v.length <= 64, 'a name of 1..64 characters'),
    value: number(0, 1),
    def: number(0, 1),
    options: arrayOf(string),
  },
  ['options'],
);

const detailRows = {
  prob: lanes(row(128)),
  cond: lanes(row(128)),
  ratchet: lanes(row(128)),
  timing: lanes(row(128)),
  locks: lanes(row(64 * 16 * 2)),
  fprob: lanes(row(32)),
  fcond: lanes(row(32)),
  fratchet: lanes(row(32)),
  ftiming: lanes(row(32)),
  flocks: lanes(row(16 * 16 * 2)),
};

export const checkPattern = object<PatternState>({
  lo: lanes(word),
  hi: lanes(word),
  length: lanes(integer(1, 64)),
  rate: lanes(integer(0, 5)),
  mutes: integer(0, 2047),
  solos: integer(0, 2047),
  bpm: number(tempoRange.min, tempoRange.max),
  swing: number(0.5, 0.75),
  alo: lanes(word),
  ahi: lanes(word),
  accent: number(0, 1),
  vel: lanes(hex(128)),
  pitch: lanes(hex(128)),
  enabled: boolean,
  playing: boolean,
  fill: lanes(integer(0, 65535)),
  facc: lanes(integer(0, 65535)),
  fvel: lanes(hex(32)),
  fpitch: lanes(hex(32)),
  every: oneOf(0, 2, 4, 8, 16),
  ...detailRows,
  seed: hex(16),
});

const slot = integer(0, 15);
const slotName = typed('string', (v: string) => v.length <= 32, 'a name of at most 32 characters');
const songEntry = (value: unknown, path: string, problems: string[]) => {
  if (!Array.isArray(value) || value.length !== 2) problems.push(`${path}: not a [slot, repeats] pair`);
  else {
    slot(value[0], `${path}[0]`, problems);
    integer(1, 99)(value[1], `${path}[1]`, problems);
  }
};
export const checkChain = arrayOf(songEntry);

export const checkBankState = object<BankState>({
  current: slot,
  mode: oneOf('bar', 'end', 'now'),
  names: arrayOf(slotName, 16),
  used: arrayOf(boolean, 16),
});

export const checkSongState = object<SongState>({
  on: boolean,
  loop: boolean,
  chain: (value, path, problems) => {
    checkChain(value, path, problems);
    if (Array.isArray(value) && value.length > 64) problems.push(`${path}: ${value.length} entries`);
  },
});

export const checkSyncState = object<SyncState>({
  source: oneOf('internal', 'host', 'jack', 'clock'),
  choices: arrayOf(oneOf('internal', 'host', 'jack', 'clock')),
  clockOut: boolean,
});

export const checkBankSlot = object<BankSlot>({
  slot,
  name: slotName,
  used: boolean,
  lo: lanes(word),
  hi: lanes(word),
  length: lanes(integer(1, 64)),
  rate: lanes(integer(0, 5)),
  alo: lanes(word),
  ahi: lanes(word),
  vel: lanes(hex(128)),
  pitch: lanes(hex(128)),
  fill: lanes(integer(0, 65535)),
  facc: lanes(integer(0, 65535)),
  fvel: lanes(hex(32)),
  fpitch: lanes(hex(32)),
  ...detailRows,
});

export const checkKitList = object<KitList>(
  {
    src: oneOf('f', 'u', ''),
    name: string,
    base: recordOf(number(0, 1)),
    factory: arrayOf(string),
    user: arrayOf(string),
    more: integer(1),
    samplesEdited: boolean,
    msg: string,
    reload: oneOf(true),
  },
  ['base', 'more', 'reload'],
);

const frames = integer(0, 2650410);

export const checkSampleEntry = object<SampleEntry>({
  name: string,
  path: string,
  start: frames,
  end: frames,
  frames,
  problem: string,
  format: oneOf('', 'WAV', 'AIFF', 'FLAC', 'Ogg', 'MP3'),
  rate: integer(0, 768000),
  channels: integer(0, 2),
});

export const checkSampleList = object<SampleList>({
  samples: lanes(nullOr(checkSampleEntry)),
  edited: boolean,
  msg: string,
});

const checkWaveShape = object<SampleWave>({
  frames,
  peaks: typed('string', (v: string) => /^([0-9a-f]{4}){16,2048}$/.test(v), 'four hex digits per column, 16..2048 columns'),
});

/** A waveform, or nothing at all for an instrument without a sample. */
export const checkSampleWave: Check = (value, path, problems) => {
  if (value !== undefined) checkWaveShape(value, path, problems);
};

// The settings the native side knows; the page's own may be anything.
type KnownUiSettings = Pick<UiSettings, 'iface' | 'startLast' | 'winW' | 'winH'>;

export const checkUiSettings = object<KnownUiSettings>(
  {
    iface: oneOf('keypad', 'glyph', 'lumen', 'blocks'),
    startLast: boolean,
    winW: number(),
    winH: number(),
  },
  ['startLast', 'winW', 'winH'],
  true,
);

export const checkSnapshot = object<Snapshot>(
  {
    params: arrayOf(checkParameter),
    seq: checkPattern,
    zoom: number(zoomRange.min, zoomRange.max),
    ui: checkUiSettings,
    view: nullOr(string),
    touch: oneOf(false),
    standalone: boolean,
    audio: oneOf('running', 'none', 'lost'),
    outs: oneOf(0, 1),
    midiout: oneOf(0, 1),
    melodic: oneOf(0, 1),
    limiter: oneOf(0, 1),
    gm: boolean,
    kit: checkKitList,
    drag: oneOf(true),
    samples: checkSampleList,
    lockable: lanes(arrayOf(typed('string', (v: string) => /^[a-z0-9_]+$/.test(v), 'a parameter id'))),
    bank: checkBankState,
    song: checkSongState,
    sync: checkSyncState,
    update: string,
  },
  ['audio', 'outs', 'midiout', 'update'],
);

export const checkTick = object<TickPayload>(
  {
    pos: lanes(integer(-1, 63)),
    playing: boolean,
    fill: oneOf(0, 1, 2),
    fpos: integer(-1, 15),
    host: boolean,
    bpm: number(tempoRange.min, tempoRange.max),
    sync: oneOf('internal', 'host', 'jack', 'clock'),
    syncOk: boolean,
    lead: boolean,
    peak: number(0),
    hits: integer(0, 2047),
    params: recordOf(number(0, 1)),
    slot,
    queued: integer(-1, 15),
    cur: slot,
    entry: integer(-1, 63),
    rep: integer(0, 98),
    upd: string,
    audio: oneOf('running', 'none', 'lost'),
  },
  ['upd', 'audio'],
);

export const checkExchangeResult = object<ExchangeResult>(
  {
    msg: string,
    reload: oneOf(true),
    voice: integer(0, 10),
    seq: (value, path, problems) => {
      if (!isObject(value)) problems.push(`${path}: not an object`);
    },
  },
  ['reload', 'voice', 'seq'],
);

export const checkNothing: Check = (value, path, problems) => {
  if (value !== undefined && value !== null) problems.push(`${path}: ${JSON.stringify(value)} where nothing was due`);
};

export const checkExportChoices: Check = object<ExportChoices>({
  loop: integer(1, 16),
  cycle: integer(1, 1e9),
  default: integer(1, 64),
  max: integer(64, 64),
  song: integer(0),
  songMax: integer(1),
  songLoops: boolean,
  current: integer(0, 15),
  slots: arrayOf(string, 16),
});

export const checkBoolean: Check = boolean;
export const checkSlotOrNone: Check = integer(-1, 15);

/** An undo point: a preset document's text. */
export const checkUndoPoint: Check = (value, path, problems) => {
  string(value, path, problems);
  if (typeof value === 'string' && !value.includes('<MarrowWorks')) problems.push(`${path}: not a preset document`);
};
