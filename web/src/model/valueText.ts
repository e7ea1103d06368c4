// What a control shows: parameter positions and their texts. An integer
// parameter is a controller position 0..127 (shown as that number), a choice
// parameter an option index (shown as the option's name), a pan position is
// read as left / centre / right, and an on/off parameter is 0 or 1.

export interface ParamInfo {
  id: string;
  name: string;
  /** Default normalised value, 0..1. */
  def: number;
  options?: readonly string[];
}

export type ParamKind = 'integer' | 'choice' | 'toggle';

export function kindOf(info: ParamInfo): ParamKind {
  if (info.options !== undefined) return 'choice';
  if (info.id.startsWith('mute_') || info.id === 'fill') return 'toggle';
  return 'integer';
}

/** Highest position: 127 for an integer, the last option index for a choice, 1 for a toggle. */
export function topPosition(info: ParamInfo): number {
  switch (kindOf(info)) {
    case 'choice':
      return Math.max(1, (info.options?.length ?? 2) - 1);
    case 'toggle':
      return 1;
    default:
      return 127;
  }
}

export function toPosition(info: ParamInfo, normalised: number): number {
  const top = topPosition(info);
  const v = Number.isFinite(normalised) ? normalised : 0;
  return Math.min(top, Math.max(0, Math.round(v * top)));
}

export function toNormalised(info: ParamInfo, position: number): number {
  const top = topPosition(info);
  return Math.min(top, Math.max(0, Math.round(position))) / top;
}

export function isPan(id: string): boolean {
  return id.endsWith('_pan');
}

/** The value as the control shows it: "64", "L12", "C", "R63", "Wavefolder". */
export function valueText(info: ParamInfo, position: number): string {
  const kind = kindOf(info);
  if (kind === 'choice') return info.options?.[position] ?? String(position);
  if (kind === 'toggle') return position ? 'On' : 'Off';
  if (isPan(info.id)) {
    if (position === 64) return 'C';
    return position < 64 ? `L${64 - position}` : `R${position - 64}`;
  }
  return String(position);
}

/** The text that takes the most room among the values a control can show, to size its readout. */
export function widestValueText(info: ParamInfo): string {
  const kind = kindOf(info);
  if (kind === 'choice') {
    const options = info.options ?? [];
    return options.reduce((widest, o) => (o.length > widest.length ? o : widest), '0');
  }
  if (kind === 'toggle') return 'Off';
  // Pan: "R" is the wider letter, and two digits at most.
  return isPan(info.id) ? 'R64' : '127';
}

/** The value as a screen reader says it: "left 12", "centre", "Wavefolder", "64". */
export function spokenValue(info: ParamInfo, position: number): string {
  if (kindOf(info) === 'integer' && isPan(info.id)) {
    if (position === 64) return 'centre';
    return position < 64 ? `left ${64 - position}` : `right ${position - 64}`;
  }
  return valueText(info, position);
}

/** Length of a note-value text ("1/8", "1/16T", "1/4.") in quarter notes; NaN when it is not one. */
export function noteLength(text: string): number {
  const match = /^1\/(\d+)([T.]?)$/.exec(text.trim());
  if (match === null) return NaN;
  const base = 4 / Number(match[1]);
  if (match[2] === 'T') return (base * 2) / 3;
  if (match[2] === '.') return base * 1.5;
  return base;
}

/**
 * The order in which a choice's options are offered: by length for a list
 * of note values (the delay time), otherwise as stored. The control still
 * stores the option's own index.
 */
export function choiceOrder(options: readonly string[]): number[] {
  const order = options.map((_, i) => i);
  const lengths = options.map(noteLength);
  if (lengths.some((l) => Number.isNaN(l))) return order;
  return order.sort((a, b) => lengths[a] - lengths[b] || a - b);
}

/** Changed from the kit's value by more than half a position (in normalised units). */
export function differsFromKit(value: number, base: number | undefined): boolean {
  return base !== undefined && Math.abs(value - base) > 0.5 / 127;
}

const partialBlocks = ['', '▏', '▎', '▍', '▌', '▋', '▊', '▉'];

/** A bar of `cells` character cells filled to `fraction` with eighth blocks: "████▌   ". */
export function textBar(fraction: number, cells: number): string {
  const f = Math.min(1, Math.max(0, Number.isFinite(fraction) ? fraction : 0));
  const eighths = Math.round(f * cells * 8);
  const full = Math.floor(eighths / 8);
  const part = eighths % 8;
  let bar = '█'.repeat(full);
  if (full < cells) bar += partialBlocks[part] || ' ';
  return bar + ' '.repeat(Math.max(0, cells - bar.length));
}

/** Tempo with one decimal: "120.0". */
export function tempoText(bpm: number): string {
  return (Math.round(bpm * 10) / 10).toFixed(1);
}

/** Swing amount 0.5..0.75 as "50 %".."75 %". */
export function swingText(swing: number): string {
  return `${Math.round(swing * 100)}%`;
}

/** Accent amount 0..1 as "0 %".."100 %". */
export function accentText(amount: number): string {
  return `${Math.round(amount * 100)}%`;
}

/** A signed semitone offset: "+3", "−5", "0". */
export function pitchText(pitch: number): string {
  if (pitch > 0) return `+${pitch}`;
  if (pitch < 0) return `−${-pitch}`;
  return '0';
}

/** Parameters that belong to a kit's sound (everything but the note map, the mutes and the fill switches). */
export function isKitParameterId(id: string): boolean {
  return id !== 'note_map' && id !== 'fill' && id !== 'fill_every' && !id.startsWith('mute_');
}
