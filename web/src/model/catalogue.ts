// The eleven instruments as the page shows them, in catalogue order (the
// order of the page's rows, the parameter families and every lane mask the
// page sends or receives), and the controls each instrument's sound panel
// shows. Parameter names, defaults and option texts come from the snapshot;
// this table only decides which parameters are shown where and under which
// short label.

export type Family = 'low' | 'snare' | 'tom' | 'metal';

export interface ControlSpec {
  /** Parameter id. */
  id: string;
  /** Short label under the control. */
  label: string;
}

export interface Instrument {
  index: number;
  id: string;
  /** Display name ("Snare Drum"). */
  name: string;
  /** Two-letter name ("SN"), as the parameter names use it. */
  short: string;
  family: Family;
  /** Whether pitch offsets of its steps can play (melodic toms). */
  tom: boolean;
  /** The sound controls, in the order they are shown. */
  controls: ControlSpec[];
  /** Ids of the mixer controls. */
  level: string;
  pan: string;
  rev: string;
  dly: string;
  drive: string;
  dist: string;
}

interface Row {
  id: string;
  name: string;
  short: string;
  family: Family;
  prefix: string;
  own: [string, string][];
  drive: string;
  level: string;
}

// prettier-ignore
const rows: Row[] = [
  {
    id: 'bd', name: 'Bass Drum', short: 'BD', family: 'low', prefix: 'bd_c_',
    own: [['tune', 'Tune'], ['attack', 'Attack'], ['decay', 'Decay'], ['sweep_depth', 'P.Depth'], ['pitch_mod', 'Pitch']],
    drive: 'drive', level: 'level',
  },
  {
    id: 'sd', name: 'Snare Drum', short: 'SN', family: 'snare', prefix: 'sd_c_',
    own: [['tune', 'Tune'], ['noise_decay', 'Tone'], ['snappy', 'Snappy']],
    drive: 'drive', level: 'level',
  },
  {
    id: 'lt', name: 'Low Tom', short: 'LT', family: 'tom', prefix: 'lt_c_',
    own: [['tune', 'Tune'], ['decay', 'Decay'], ['attack', 'Attack']],
    drive: 'drive', level: 'level',
  },
  {
    id: 'mt', name: 'Mid Tom', short: 'MT', family: 'tom', prefix: 'mt_c_',
    own: [['tune', 'Tune'], ['decay', 'Decay'], ['attack', 'Attack']],
    drive: 'drive', level: 'level',
  },
  {
    id: 'ht', name: 'Hi Tom', short: 'HT', family: 'tom', prefix: 'ht_c_',
    own: [['tune', 'Tune'], ['decay', 'Decay'], ['attack', 'Attack']],
    drive: 'drive', level: 'level',
  },
  {
    id: 'rs', name: 'Rim Shot', short: 'RM', family: 'snare', prefix: 'rs_',
    own: [['tune', 'Tune']],
    drive: 'saturation', level: 'volume',
  },
  {
    id: 'hc', name: 'Hand Clap', short: 'CP', family: 'snare', prefix: 'hc_',
    own: [['tune', 'Tune'], ['decay', 'Tail']],
    drive: 'drive', level: 'volume',
  },
  {
    id: 'chh', name: 'Closed Hat', short: 'CH', family: 'metal', prefix: 'chh_',
    own: [['decay', 'Decay'], ['pitch', 'Tune']],
    drive: 'drive', level: 'volume',
  },
  {
    id: 'ohh', name: 'Open Hat', short: 'OH', family: 'metal', prefix: 'ohh_',
    own: [['decay', 'Decay'], ['pitch', 'Tune']],
    drive: 'drive', level: 'volume',
  },
  {
    id: 'cr', name: 'Crash', short: 'CY', family: 'metal', prefix: 'cr_',
    own: [['decay', 'Decay'], ['pitch', 'Tune']],
    drive: 'drive', level: 'volume',
  },
  {
    id: 'rc', name: 'Ride', short: 'RD', family: 'metal', prefix: 'rc_',
    own: [['decay', 'Decay'], ['pitch', 'Tune']],
    drive: 'drive', level: 'volume',
  },
];

export const instruments: readonly Instrument[] = rows.map((row, index) => {
  const p = row.prefix;
  const ids = {
    drive: p + row.drive,
    dist: p + 'dist_type',
    level: p + row.level,
    rev: p + 'rev',
    dly: p + 'dly',
    pan: p + 'pan',
  };
  const controls: ControlSpec[] = [
    ...row.own.map(([suffix, label]) => ({ id: p + suffix, label })),
    { id: ids.drive, label: 'Drive' },
    { id: ids.dist, label: 'Dist' },
    { id: ids.level, label: 'Level' },
    { id: ids.rev, label: 'Rev' },
    { id: ids.dly, label: 'Dly' },
    { id: ids.pan, label: 'Pan' },
  ];
  return {
    index,
    id: row.id,
    name: row.name,
    short: row.short,
    family: row.family,
    tom: row.family === 'tom',
    controls,
    ...ids,
  };
});

export const laneCount = 11;
export const maxSteps = 64;
export const fillSteps = 16;

/** The mute parameter of an instrument. */
export function muteId(index: number): string {
  return `mute_${instruments[index].id}`;
}

export interface SectionSpec {
  title: string;
  controls: ControlSpec[];
}

/** The effects and master section, in the order shown. */
export const effectSections: readonly SectionSpec[] = [
  {
    title: 'Reverb',
    controls: [
      { id: 'rev_decay', label: 'Decay' },
      { id: 'rev_tone', label: 'Tone' },
      { id: 'rev_hpf', label: 'HPF' },
      { id: 'rev_level', label: 'Level' },
    ],
  },
  {
    title: 'Delay',
    controls: [
      { id: 'dly_time', label: 'Time' },
      { id: 'dly_fdbk', label: 'Fdbk' },
      { id: 'dly_tone', label: 'Tone' },
      { id: 'dly_hpf', label: 'HPF' },
      { id: 'dly_level', label: 'Level' },
      { id: 'dly_pp', label: 'Ping-pong' },
    ],
  },
  {
    title: 'Master',
    controls: [
      { id: 'master_dist', label: 'Dist' },
      { id: 'master_drive', label: 'Drive' },
      { id: 'master_comp', label: 'Comp' },
      { id: 'vel_depth', label: 'Velocity' },
      { id: 'volume', label: 'Volume' },
      { id: 'hat_choke', label: 'Hat choke' },
    ],
  },
];

/** Lane rates: beats per step and the names shown. */
export const rates: readonly { name: string; beats: number; perBeat: number }[] = [
  { name: '1/4', beats: 1, perBeat: 1 },
  { name: '1/8', beats: 1 / 2, perBeat: 2 },
  { name: '1/8T', beats: 1 / 3, perBeat: 3 },
  { name: '1/16', beats: 1 / 4, perBeat: 4 },
  { name: '1/16T', beats: 1 / 6, perBeat: 6 },
  { name: '1/32', beats: 1 / 8, perBeat: 8 },
];

/** "Fill every" choices in bars, as the fillEvery function takes them. */
export const fillEveryBars = [0, 2, 4, 8, 16] as const;
