// The output meter's ballistics: dBFS from -48 to +6, instant attack, a
// release of 20 dB per second, a peak hold of 1.5 s and a clip light that
// stays on at a peak of 1.0 or more until it is cleared.

export const meterFloorDb = -48;
export const meterTopDb = 6;
const releaseDbPerSecond = 20;
const holdMs = 1500;

export function toDb(peak: number): number {
  if (!(peak > 0)) return meterFloorDb;
  return Math.max(meterFloorDb, Math.min(meterTopDb, 20 * Math.log10(peak)));
}

/** 0..1 along the meter's scale. */
export function meterFraction(db: number): number {
  return (db - meterFloorDb) / (meterTopDb - meterFloorDb);
}

export class MeterBallistics {
  level = meterFloorDb;
  hold = meterFloorDb;
  clip = false;
  private holdUntil = 0;
  private lastTime = -1;

  /** Takes a new peak (linear) at `now` (ms). */
  peak(value: number, now: number): void {
    const db = toDb(value);
    if (value >= 1) this.clip = true;
    if (db >= this.level) this.level = db;
    if (db >= this.hold) {
      this.hold = db;
      this.holdUntil = now + holdMs;
    }
  }

  /** Advances the release to `now`; returns whether the meter still moves. */
  advance(now: number): boolean {
    const dt = this.lastTime < 0 ? 0 : Math.max(0, now - this.lastTime);
    this.lastTime = now;
    this.level = Math.max(meterFloorDb, this.level - (releaseDbPerSecond * dt) / 1000);
    if (now >= this.holdUntil) this.hold = Math.max(this.level, meterFloorDb);
    return this.level > meterFloorDb || this.hold > meterFloorDb;
  }

  clearClip(): void {
    this.clip = false;
  }
}
