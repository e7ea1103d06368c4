// The file commands ("exchange": presets, sounds, MIDI, the loop export),
// what the export dialogs offer, and dragging the pattern or the song out as
// a MIDI file. Loading a preset or a sound is one undo entry (loads.ts),
// importing MIDI one entry of the lanes it replaced (pattern.ts).

import type { ExchangeCommand, ExportChoices, ExchangeResult } from '../../api';
import { laneCount } from '../../model/catalogue';
import type { ActionContext } from './context';
import type { Loads } from './loads';
import type { PatternEdits } from './pattern';
import type { StateReads } from './state';

export class Files {
  /** An "exchange" command is waiting for its answer. */
  busy = false;
  /** Called when a sound was loaded into an instrument (to select and flash it). */
  onVoiceLoaded: (voice: number) => void = () => {
    // No view has asked to hear of it: the loaded sound needs nothing more.
  };

  constructor(
    private readonly ctx: ActionContext,
    private readonly settle: () => void,
    private readonly pattern: PatternEdits,
    private readonly state: StateReads,
    private readonly loads: Loads,
  ) {}

  /** Runs a file command; the file items stay disabled until it answers. */
  async exchange(...args: ExchangeCommand): Promise<void> {
    if (this.busy) return;
    if (args[0] === 'presetLoad') return this.loads.recorded('Load preset', () => this.run(...args));
    if (args[0] === 'soundLoad') return this.loads.recorded('Load sound', () => this.run(...args));
    return this.run(...args);
  }

  private async run(...args: ExchangeCommand): Promise<void> {
    const store = this.ctx.store;
    if (this.busy) return;
    this.busy = true;
    // A file is written from, or read over, what Tavro holds: the edits
    // still waiting for their frame go first.
    this.settle();
    store.dirty.settings = true;
    this.ctx.changed();
    let result: ExchangeResult;
    try {
      result = await this.ctx.native.exchange(...args);
    } catch {
      result = { msg: '' };
      this.ctx.unreached();
    } finally {
      this.busy = false;
      store.dirty.settings = true;
      this.ctx.changed();
    }
    if (result.seq !== undefined && typeof result.seq === 'object') this.pattern.applyImport(result.seq);
    store.showMessage(result.msg, this.ctx.now());
    if (result.reload === true) await this.state.reload(false, false);
    if (typeof result.voice === 'number' && result.voice >= 0 && result.voice < laneCount) this.onVoiceLoaded(result.voice);
    this.ctx.changed();
  }

  /** What the export and import dialogs offer, from what Tavro holds once the waiting edits are in; null when Tavro does not answer. */
  async choices(): Promise<ExportChoices | null> {
    this.settle();
    try {
      return await this.ctx.native.exportChoices();
    } catch {
      this.ctx.unreached();
      return null;
    }
  }

  /** Drags a MIDI file out: what plays (the song while song mode plays a chain), or the one asked for. */
  async dragMidi(what?: 'pattern' | 'song'): Promise<void> {
    this.settle();
    try {
      const started = await (what === undefined ? this.ctx.native.dragMidi() : this.ctx.native.dragMidi(what));
      if (!started) this.ctx.store.showMessage(what === 'song' ? "Can't drag the song out" : "Can't drag the pattern out", this.ctx.now());
    } catch {
      this.ctx.unreached();
    }
  }
}
