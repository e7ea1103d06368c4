// Who drives the tempo and the transport, as the page shows it: the source
// chosen and the choices (the snapshot's "sync"), what the status event says
// about the source in use, and the texts the tempo field and the menus show.

import { type SyncSource, type SyncState, syncSources } from '../api';

export type SyncName = SyncSource;

/** The source in use, as the status event says. */
export interface SyncLive {
  source: SyncName;
  /** The source is there: a host's play head, JACK running, clocks coming. */
  ok: boolean;
  /** Tavro is JACK's timebase master: the tempo is Tavro's own. */
  lead: boolean;
}

export function isSyncName(value: unknown): value is SyncName {
  return typeof value === 'string' && (syncSources as readonly string[]).includes(value);
}

/** The snapshot's "sync", checked; what it lacks is Tavro's own tempo. */
export function syncChoiceFrom(value: unknown): SyncState {
  const v = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const choices = Array.isArray(v.choices) ? v.choices.filter(isSyncName) : [];
  return {
    source: isSyncName(v.source) ? v.source : 'internal',
    choices: choices.length > 0 ? choices : ['internal'],
    clockOut: v.clockOut === true,
  };
}

/** The names the menus give each source. */
export function syncLabel(source: SyncName): string {
  switch (source) {
    case 'internal':
      return 'Tavro’s own tempo';
    case 'host':
      return 'Host';
    case 'jack':
      return 'JACK transport';
    case 'clock':
      return 'MIDI clock in';
  }
}

/** The short text beside the tempo: nothing for Tavro's own, the source, or that it is missing. */
export function syncTag(live: SyncLive): string {
  switch (live.source) {
    case 'internal':
      return '';
    case 'host':
      return live.ok ? 'Host' : 'No host';
    case 'jack':
      return !live.ok ? 'No JACK' : live.lead ? 'JACK lead' : 'JACK';
    case 'clock':
      return live.ok ? 'Clock' : 'No clock';
  }
}

/** What a screen reader hears about the tempo's source. */
export function syncDescription(live: SyncLive): string {
  switch (live.source) {
    case 'internal':
      return 'Tavro’s own tempo';
    case 'host':
      return live.ok ? 'follows the host' : 'the host gives no position';
    case 'jack':
      if (!live.ok) return 'JACK transport is not there';
      return live.lead ? 'leads JACK transport with this tempo' : 'follows JACK transport';
    case 'clock':
      return live.ok ? 'follows MIDI clock' : 'no MIDI clock is coming';
  }
}

/** Whether the tempo is the source's (the field is read-only then). */
export function tempoFollows(live: SyncLive): boolean {
  if (!live.ok) return false;
  return live.source === 'host' || live.source === 'clock' || (live.source === 'jack' && !live.lead);
}
