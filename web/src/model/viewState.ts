// The view the page restores on its next start: selected lane, page, layer,
// region C's tab (instrument, mix or song), steps per page, follow and
// compact tab. Stored as JSON of at most
// 512 characters through "viewState".

import type { Layer } from './pattern';

export type SoundTab = 'instrument' | 'mix' | 'song';
export type CompactTab = 'pattern' | 'sound' | 'song' | 'fx' | 'master';

export interface ViewState {
  lane: number;
  page: number;
  layer: Layer;
  tab: SoundTab;
  density: 16 | 32;
  follow: boolean;
  compact: CompactTab;
  valueMode: ValueMode;
}

/** What the value lane shows: velocity, tom pitch, accent, or one of the step details. */
export const valueModes = ['vel', 'pitch', 'acc', 'prob', 'cond', 'ratchet', 'timing', 'locks'] as const;
export type ValueMode = (typeof valueModes)[number];

export const defaultView: ViewState = {
  lane: 0,
  page: 0,
  layer: 'main',
  tab: 'instrument',
  density: 16,
  follow: true,
  compact: 'pattern',
  valueMode: 'vel',
};

export function pageCount(density: 16 | 32): number {
  return 64 / density;
}

/** A stored view text, read leniently: anything unreadable keeps its default. */
export function parseView(text: unknown): ViewState {
  const view = { ...defaultView };
  if (typeof text !== 'string' || text.length > 512) return view;
  let raw: Record<string, unknown>;
  try {
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return view;
    raw = parsed as Record<string, unknown>;
  } catch {
    // Unreadable: the default view, as for any other stored value it cannot use.
    return view;
  }
  if (Number.isInteger(raw.lane) && (raw.lane as number) >= 0 && (raw.lane as number) < 11) view.lane = raw.lane as number;
  if (raw.density === 16 || raw.density === 32) view.density = raw.density;
  if (Number.isInteger(raw.page) && (raw.page as number) >= 0 && (raw.page as number) < pageCount(view.density))
    view.page = raw.page as number;
  if (raw.layer === 'main' || raw.layer === 'fill') view.layer = raw.layer;
  if (raw.tab === 'instrument' || raw.tab === 'mix' || raw.tab === 'song') view.tab = raw.tab;
  if (typeof raw.follow === 'boolean') view.follow = raw.follow;
  if (raw.compact === 'pattern' || raw.compact === 'sound' || raw.compact === 'song' || raw.compact === 'fx' || raw.compact === 'master')
    view.compact = raw.compact;
  if ((valueModes as readonly unknown[]).includes(raw.valueMode)) view.valueMode = raw.valueMode as ValueMode;
  return view;
}

export function viewText(view: ViewState): string {
  return JSON.stringify(view);
}
