// Edits of the pattern globals: tempo, swing and accent amount (live during
// a drag, one undo entry at its end), tap tempo, mutes and solos.

import { instruments, laneCount, muteId } from '../../model/catalogue';
import type { Change, Globals } from '../../model/history';
import { tempoRange } from '../../model/limits';
import { TapTempo } from '../../model/tap';
import type { ActionContext } from './context';
import type { GlobalField, SendQueue } from './sends';

const ranges: Record<GlobalField, readonly [number, number]> = {
  bpm: [tempoRange.min, tempoRange.max],
  swing: [0.5, 0.75],
  accent: [0, 1],
};
const labels: Record<GlobalField, string> = { bpm: 'tempo', swing: 'swing', accent: 'accent amount' };

export class GlobalEdits {
  readonly tap = new TapTempo();
  private before: Globals | null = null;

  constructor(
    private readonly ctx: ActionContext,
    private readonly sends: SendQueue,
  ) {}

  private begin(): void {
    if (this.before === null) this.before = { ...this.ctx.store.globals };
  }

  private finish(label: string, key: string | null): void {
    const before = this.before;
    this.before = null;
    if (before === null) return;
    const change: Change = { kind: 'globals', before, after: { ...this.ctx.store.globals } };
    this.ctx.record(label, [change], key);
  }

  /** Tempo, swing or accent amount during a drag (`live`), or as a finished change. */
  set(field: GlobalField, value: number, live: boolean, key: string | null = null): void {
    const store = this.ctx.store;
    const [low, high] = ranges[field];
    const v = Math.min(high, Math.max(low, value));
    this.begin();
    if (store.globals[field] !== v) {
      store.setGlobals({ ...store.globals, [field]: v });
      this.sends.global(field, v);
      this.ctx.changed();
    }
    if (!live) this.end(field, key);
  }

  end(field: GlobalField, key: string | null = null): void {
    this.finish(labels[field], key);
  }

  setMutes(mask: number, label: string): void {
    this.begin();
    this.applyMutes(mask);
    this.finish(label, null);
  }

  /** Sets the mutes with no undo entry of their own (undo and redo replaying one). */
  applyMutes(mask: number): void {
    const store = this.ctx.store;
    for (let i = 0; i < laneCount; ++i) store.setParamValue(muteId(i), mask & (1 << i) ? 1 : 0);
    store.setGlobals({ ...store.globals, mutes: mask });
    this.ctx.send(this.ctx.native.seqMutes(mask));
    this.ctx.changed();
  }

  setSolos(mask: number, label: string): void {
    this.begin();
    this.applySolos(mask);
    this.finish(label, null);
  }

  /** Sets the solos with no undo entry of their own. */
  applySolos(mask: number): void {
    const store = this.ctx.store;
    store.setGlobals({ ...store.globals, solos: mask });
    this.ctx.send(this.ctx.native.seqSolos(mask));
    this.ctx.changed();
  }

  toggleMute(i: number): void {
    const mask = this.ctx.store.globals.mutes ^ (1 << i);
    this.setMutes(mask, `${mask & (1 << i) ? 'mute' : 'unmute'} ${instruments[i].short}`);
  }

  /** Toggles a solo; `exclusive` solos only this lane (or clears it when it is the only one). */
  toggleSolo(i: number, exclusive = false): void {
    const bit = 1 << i;
    const solos = this.ctx.store.globals.solos;
    const mask = exclusive ? (solos === bit ? 0 : bit) : solos ^ bit;
    this.setSolos(mask, `solo ${instruments[i].short}`);
  }

  /** New chance draws: a fresh random seed (the same steps then play on other passes). */
  newSeed(random: () => number = Math.random): void {
    const store = this.ctx.store;
    let seed = '';
    for (let i = 0; i < 4; ++i)
      seed += Math.floor(random() * 0x10000)
        .toString(16)
        .padStart(4, '0');
    this.begin();
    store.setGlobals({ ...store.globals, seed });
    this.sends.seed(seed);
    this.finish('new chance draws', null);
    this.ctx.changed();
  }

  tapTempo(): void {
    const bpm = this.tap.tap(this.ctx.now());
    if (bpm !== null) this.set('bpm', bpm, false, 'tap');
  }
}
