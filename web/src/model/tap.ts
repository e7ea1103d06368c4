// Tap tempo: the tempo from the mean of the last (up to) four intervals
// between taps. A gap of more than two seconds starts over; a result outside
// the tempo range is not offered.

import { tempoRange } from './limits';

export const tapResetMs = 2000;
const intervalsKept = 4;

export class TapTempo {
  private times: number[] = [];

  /** Records a tap at `now` (ms); returns the tempo when there is one. */
  tap(now: number): number | null {
    const last = this.times[this.times.length - 1];
    if (last !== undefined && (now - last > tapResetMs || now <= last)) this.times = [];
    this.times.push(now);
    if (this.times.length > intervalsKept + 1) this.times.shift();
    if (this.times.length < 2) return null;
    const span = this.times[this.times.length - 1] - this.times[0];
    const bpm = 60000 / (span / (this.times.length - 1));
    return bpm >= tempoRange.min && bpm <= tempoRange.max ? Math.round(bpm * 10) / 10 : null;
  }

  reset(): void {
    this.times = [];
  }
}
