// Runs inside the real page, over the page's own bridge module: calls every
// native function once through the typed client and checks each result, and
// each "tick" event, against its type. Built and injected by
// e2e/contract.test.mjs; the result is a report for the test to judge.

import {
  callNative,
  nativeFunctionNames,
  onTick,
  uiAction,
  type AppAction,
  type BankSlot,
  type Lanes,
  type NativeArgs,
  type NativeFunctionName,
  type NativeResult,
} from '../../src/api';
import { uiSettings } from '../../src/bridge';
import {
  chanceRange,
  designSize,
  ratchetCounts,
  tempoRange,
  timingRange,
  velocityRange,
  widthRange,
  zoomRange,
} from '../../src/model/limits';
import { conditions } from '../../src/model/stepDetails';
import {
  checkBankSlot,
  checkBoolean,
  checkChain,
  checkExchangeResult,
  checkExportChoices,
  checkKitList,
  checkNothing,
  checkSampleList,
  checkSampleWave,
  checkSlotOrNone,
  checkSnapshot,
  checkTick,
  checkUndoPoint,
  type Check,
} from './checks';

type Plan = { [N in NativeFunctionName]: { args: NativeArgs<N>; check: Check } };

export interface Report {
  called: string[];
  problems: string[];
  results: Partial<Record<NativeFunctionName, unknown>>;
  ticks: number;
  playingTicks: number;
  settings: Record<string, unknown>;
  statusWhilePlaying: string;
}

const velocities = '6e'.repeat(63) + '7F';
const lock = '40' + 'ff'.repeat(64 * 16 - 1);
const pitches = 'e8' + '00'.repeat(63);

const every = <T>(value: T) => Array<T>(11).fill(value) as Lanes<T>;

/** A whole slot as "bankPut" takes it: a bass drum on every quarter. */
const putSlot: Omit<BankSlot, 'slot' | 'used'> = {
  name: 'Put',
  lo: [0x11111111, ...Array<number>(10).fill(0)] as Lanes<number>,
  hi: every(0),
  length: every(16),
  rate: every(3),
  alo: every(0),
  ahi: every(0),
  vel: every('6e'.repeat(64)),
  pitch: every('00'.repeat(64)),
  fill: every(0),
  facc: every(0),
  fvel: every('6e'.repeat(16)),
  fpitch: every('00'.repeat(16)),
  prob: ['19'.repeat(64), ...Array<string>(10).fill('')] as Lanes<string>,
  cond: every(''),
  ratchet: every(''),
  timing: every(''),
  locks: every(''),
  fprob: every(''),
  fcond: every(''),
  fratchet: every(''),
  ftiming: every(''),
  flocks: every(''),
};

/** The arguments of each call; the exchange command and the kit name come from the test. */
function plan(kitName: string): Plan {
  return {
    panelNote: { args: ['contract run'], check: checkNothing },
    getState: { args: [], check: checkSnapshot },
    viewState: { args: ['contract-view'], check: checkNothing },
    setParam: { args: ['bd_c_tune', 0.25], check: checkNothing },
    gesture: { args: ['bd_c_tune', true], check: checkNothing },
    seqLane: {
      args: [7, 0x11111111, 0, 16, 3, 0x1, 0, velocities, pitches, 0x8000, 0, '6e'.repeat(16), '00'.repeat(16)],
      check: checkNothing,
    },
    seqDetails: {
      args: [7, '32'.repeat(64), '10' + '00'.repeat(63), '13' + '01'.repeat(63), 'f4' + '00'.repeat(63), lock, '', '', '', '', ''],
      check: checkNothing,
    },
    seqSeed: { args: ['0123456789abcdef'], check: checkNothing },
    seqMutes: { args: [0], check: checkNothing },
    seqSolos: { args: [0], check: checkNothing },
    seqBpm: { args: [133.5], check: checkNothing },
    seqSwing: { args: [0.55], check: checkNothing },
    seqAccent: { args: [0.75], check: checkNothing },
    seqEnabled: { args: [true], check: checkNothing },
    fillPress: { args: [], check: checkNothing },
    fillEvery: { args: [4], check: checkNothing },
    transport: { args: ['play'], check: checkNothing },
    appAction: { args: [uiAction({ contract: 'ran' })], check: checkNothing },
    kits: { args: ['saveAs', kitName], check: checkKitList },
    undoPoint: { args: [], check: checkUndoPoint },
    // Refused as a whole: the kit list answers with the message, nothing changes.
    restoreUndoPoint: { args: ['not a preset', 'f', 'Classic'], check: checkKitList },
    sample: { args: ['list'], check: checkSampleList },
    sampleWave: { args: [0, 64], check: checkSampleWave },
    exchange: { args: ['presetSave'], check: checkExchangeResult },
    dragMidi: { args: [], check: checkBoolean },
    update: { args: [], check: checkNothing },
    audition: { args: [0], check: checkNothing },
    bankSelect: { args: [0], check: checkNothing },
    bankCopy: { args: [0], check: checkNothing },
    bankPaste: { args: [3], check: checkBoolean },
    bankClear: { args: [5], check: checkNothing },
    bankDuplicate: { args: [0], check: checkSlotOrNone },
    bankRename: { args: [3, 'Verse'], check: checkNothing },
    bankGet: { args: [3], check: checkBankSlot },
    bankPut: { args: [4, putSlot], check: checkBoolean },
    bankMode: { args: ['end'], check: checkNothing },
    songMode: { args: [false], check: checkNothing },
    songLoop: { args: [false], check: checkNothing },
    songChain: {
      args: [
        [
          [0, 2],
          [3, 1],
        ],
      ],
      check: checkChain,
    },
    syncSource: { args: ['internal'], check: checkNothing },
    exportChoices: { args: [], check: checkExportChoices },
  };
}

async function callChecked<N extends NativeFunctionName>(name: N, entry: Plan[N], report: Report): Promise<NativeResult<N>> {
  const result = await callNative(name, ...entry.args);
  report.called.push(name);
  report.results[name] = result;
  entry.check(result, name, report.problems);
  return result;
}

export async function run(kitName: string): Promise<Report> {
  const report: Report = { called: [], problems: [], results: {}, ticks: 0, playingTicks: 0, settings: {}, statusWhilePlaying: '' };
  const stop = onTick((tick) => {
    report.ticks += 1;
    if (tick.playing) report.playingTicks += 1;
    checkTick(tick, `tick ${report.ticks}`, report.problems);
  });

  const entries = plan(kitName);
  for (const name of nativeFunctionNames) {
    await callChecked(name, entries[name], report);
  }

  // What the calls changed, as a fresh snapshot sees it.
  const snapshot = await callNative('getState');
  checkSnapshot(snapshot, 'snapshot after', report.problems);
  report.results.getState = snapshot;
  report.settings = { ...(await uiSettings()) };

  // Ticks while playing.
  const started = Date.now();
  while (report.playingTicks < 30 && Date.now() - started < 10000) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  // What the page's transport shows, drawn from the ticks alone.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const tempo = document.querySelector('.df.tempo .df-value')?.textContent ?? '';
  const playing = document.querySelector('.play')?.getAttribute('aria-pressed') === 'true';
  report.statusWhilePlaying = `${tempo} BPM · ${playing ? 'playing' : 'stopped'}`;
  await callNative('transport', 'stop');
  stop();
  return report;
}

/** The "reset" action, which asks for the page to be loaded again. */
export async function reset(): Promise<void> {
  await callNative('appAction', 'reset');
}

/** A range as [lowest, highest]. */
type Range = [number, number];

export interface Ranges {
  tempo: Range;
  velocity: Range;
  zoom: Range;
  width: Range;
  designWidth: number;
  chance: Range;
  timing: Range;
  ratchets: number[];
  conditions: number[];
}

/** The page's own ranges (src/model/limits.ts). */
export function pageRanges(): Ranges {
  return {
    tempo: [tempoRange.min, tempoRange.max],
    velocity: [velocityRange.min, velocityRange.max],
    zoom: [zoomRange.min, zoomRange.max],
    width: [widthRange.min, widthRange.max],
    designWidth: designSize.width,
    chance: [chanceRange.min, chanceRange.max],
    timing: [timingRange.min, timingRange.max],
    ratchets: [...ratchetCounts],
    conditions: conditions.map((c) => c.code),
  };
}

/** The snapshot's zoom once an action has changed it (the native side posts the change). */
async function zoomAfter(action: AppAction): Promise<number> {
  const before = (await callNative('getState')).zoom;
  await callNative('appAction', action);
  const started = Date.now();
  let zoom = before;
  while (zoom === before && Date.now() - started < 10000) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    zoom = (await callNative('getState')).zoom;
  }
  return zoom;
}

/** The same ranges as the native side keeps them: what it makes of values beyond either end (and of a width within). */
export async function nativeRanges(): Promise<Ranges> {
  const tempoAfter = async (bpm: number) => {
    await callNative('seqBpm', bpm);
    return (await callNative('getState')).seq.bpm;
  };
  const tempo: Range = [await tempoAfter(-1e6), await tempoAfter(1e6)];

  // Fill velocities are clamped: the first two steps' bytes are 0 and 255.
  await callNative('seqLane', 0, 0, 0, 16, 3, 0, 0, '6e'.repeat(64), '00'.repeat(64), 0, 0, '00ff' + '6e'.repeat(14), '00'.repeat(16));
  const fill = (await callNative('getState')).seq.fvel[0];
  const velocity: Range = [parseInt(fill.slice(0, 2), 16), parseInt(fill.slice(2, 4), 16)];

  const zoom: Range = [await zoomAfter('zoom:0'), await zoomAfter('zoom:1000')];
  // A width within the range gives a zoom of that width over the design width.
  const within = 1000;
  const designWidth = Math.round(within / (await zoomAfter(`size:${within}`)));
  const widths = [await zoomAfter('size:1'), await zoomAfter('size:1000000')];
  const width: Range = [Math.round(widths[0] * designWidth), Math.round(widths[1] * designWidth)];

  // A step detail byte that the native side takes in a row: each value of
  // each kind tried on step 0 of the open hat's lane, the other steps holding
  // a value of that kind that is not neutral (a neutral row reads back "").
  const fillers = ['32', '01', '02', '01']; // chance, condition, ratchet, timing
  const takes = async (kind: number, byte: number) => {
    const hex = byte.toString(16).padStart(2, '0');
    const rows: [string, string, string, string, string] = ['', '', '', '', ''];
    rows[kind] = hex + fillers[kind].repeat(63);
    await callNative('seqDetails', 8, ...rows);
    const seq = (await callNative('getState')).seq;
    return [seq.prob, seq.cond, seq.ratchet, seq.timing][kind][8].slice(0, 2) === hex;
  };
  const bytes = Array.from({ length: 256 }, (_, b) => b);
  const accepted = async (kind: number) => {
    const found: number[] = [];
    for (const b of bytes) if (await takes(kind, b)) found.push(b);
    return found;
  };
  const signed = (b: number) => (b > 127 ? b - 256 : b);
  const chances = await accepted(0);
  const conditionCodes = await accepted(1);
  const ratchetCodes = await accepted(2);
  const timings = (await accepted(3)).map(signed).sort((a, b) => a - b);
  return {
    tempo,
    velocity,
    zoom,
    width,
    designWidth,
    chance: [Math.min(...chances), Math.max(...chances)],
    timing: [timings[0], timings[timings.length - 1]],
    ratchets: ratchetCodes.filter((code) => code < 16),
    conditions: conditionCodes,
  };
}
