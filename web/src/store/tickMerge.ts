// The status event arrives up to 60 times a second. Its handler does nothing
// but merge the payload into one pending record (positions and states
// overwrite, hits are OR'd, the peak keeps its maximum, parameters merge by
// id); the next animation frame takes the record and writes the page.

import { bankSize } from '../api';
import { laneCount } from '../model/catalogue';
import { isSyncName, type SyncName } from '../model/sync';

export class PendingTick {
  readonly pos = new Int16Array(laneCount).fill(-1);
  hasPos = false;
  playing: boolean | null = null;
  fill = -1;
  fpos = -1;
  hasFill = false;
  bpm = NaN;
  peak = 0;
  hits = 0;
  readonly params = new Map<string, number>();
  upd: string | null = null;
  sync: SyncName | null = null;
  syncOk = true;
  lead = false;
  /** The bank slot playing, the one queued, the one edited, the song entry and its repeat; hasBank once an event gave them. */
  slot = 0;
  queued = -1;
  cur = 0;
  entry = -1;
  rep = 0;
  hasBank = false;
  /** Events merged since the last take. */
  count = 0;

  merge(payload: unknown): void {
    if (typeof payload !== 'object' || payload === null) return;
    const t = payload as Record<string, unknown>;
    this.count++;
    const pos = t.pos;
    if (Array.isArray(pos)) {
      for (let i = 0; i < laneCount; ++i) {
        const p: unknown = pos[i];
        this.pos[i] = typeof p === 'number' && p >= -1 && p < 64 ? p : -1;
      }
      this.hasPos = true;
    }
    if (typeof t.playing === 'boolean') this.playing = t.playing;
    if (typeof t.fill === 'number') {
      this.fill = t.fill;
      this.fpos = typeof t.fpos === 'number' ? t.fpos : -1;
      this.hasFill = true;
    }
    if (typeof t.bpm === 'number' && Number.isFinite(t.bpm)) this.bpm = t.bpm;
    if (typeof t.peak === 'number' && t.peak > this.peak) this.peak = t.peak;
    if (typeof t.hits === 'number') this.hits |= t.hits;
    const params = t.params;
    if (typeof params === 'object' && params !== null) {
      for (const id in params) {
        const v = (params as Record<string, unknown>)[id];
        if (typeof v === 'number' && Number.isFinite(v)) this.params.set(id, v);
      }
    }
    if (typeof t.upd === 'string') this.upd = t.upd;
    if (isSyncName(t.sync)) {
      this.sync = t.sync;
      this.syncOk = t.syncOk !== false;
      this.lead = t.lead === true;
    }
    if (isSlotNumber(t.slot) && isSlotNumber(t.cur)) {
      this.slot = t.slot;
      this.cur = t.cur;
      this.queued = isSlotNumber(t.queued) ? t.queued : -1;
      this.entry = typeof t.entry === 'number' && Number.isInteger(t.entry) && t.entry >= 0 ? t.entry : -1;
      this.rep = typeof t.rep === 'number' && Number.isInteger(t.rep) && t.rep >= 0 ? t.rep : 0;
      this.hasBank = true;
    }
  }

  /** Forgets everything merged (after a frame has used it). */
  clear(): void {
    this.hasPos = false;
    this.playing = null;
    this.hasFill = false;
    this.bpm = NaN;
    this.peak = 0;
    this.hits = 0;
    this.params.clear();
    this.upd = null;
    this.sync = null;
    this.hasBank = false;
    this.count = 0;
  }
}

function isSlotNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value < bankSize;
}
