// Everything the user does, as operations on the store and calls to the
// native side, in one room per concern. Edits show at once in the store;
// the calls they cause are queued and sent at the start of the next frame
// (sends.ts), and the undo history records explicit before and after states.

import type { Native } from '../../api';
import type { Frame } from '../frame';
import type { Store } from '../store';
import { BankEdits } from './bank';
import { ActionContext } from './context';
import { Files } from './files';
import { GlobalEdits } from './globals';
import { Kits } from './kits';
import { LockRecording } from './locks';
import { ParamGestures } from './params';
import { PatternEdits } from './pattern';
import { Samples } from './samples';
import { SendQueue } from './sends';
import { Settings } from './settings';
import { SongEdits } from './song';
import { StateReads } from './state';
import { Transport } from './transport';
import { UndoRedo } from './undo';
import { ViewChanges } from './view';

export type { Asker } from './context';
export type { GlobalField } from './sends';

export class Actions {
  readonly context: ActionContext;
  readonly history: ActionContext['history'];
  readonly sends: SendQueue;
  readonly params: ParamGestures;
  readonly pattern: PatternEdits;
  readonly locks: LockRecording;
  readonly globals: GlobalEdits;
  readonly bank: BankEdits;
  readonly song: SongEdits;
  readonly undoRedo: UndoRedo;
  readonly transport: Transport;
  readonly view: ViewChanges;
  readonly settings: Settings;
  readonly state: StateReads;
  readonly kits: Kits;
  readonly files: Files;
  readonly samples: Samples;

  constructor(store: Store, frame: Pick<Frame, 'request'>, native: Native, now: () => number = () => performance.now()) {
    const ctx = new ActionContext(store, frame, native, now);
    this.context = ctx;
    this.history = ctx.history;
    this.sends = new SendQueue(ctx);
    const settle = () => this.settle();
    this.pattern = new PatternEdits(ctx, this.sends);
    this.locks = new LockRecording(ctx, this.sends, this.pattern);
    this.params = new ParamGestures(ctx, this.sends, this.locks);
    this.globals = new GlobalEdits(ctx, this.sends);
    this.bank = new BankEdits(ctx, this.sends);
    this.song = new SongEdits(ctx, this.sends);
    this.undoRedo = new UndoRedo(ctx, this.sends, this.globals, this.bank);
    this.transport = new Transport(ctx);
    this.view = new ViewChanges(ctx);
    this.settings = new Settings(ctx, settle);
    this.state = new StateReads(ctx, settle);
    this.kits = new Kits(ctx, settle, this.settings, this.state);
    this.files = new Files(ctx, settle, this.pattern, this.state);
    this.samples = new Samples(ctx, settle);
    this.sends.afterFlush = () => this.samples.flush();
  }

  /**
   * Before a command that saves, exports or loads: wheel and key nudges
   * still waiting for their 400 ms end now, so their last values reach Tavro
   * first and their undo entries come before what the command does (a load
   * ends the history; a nudge ended after it would record, and undo, a
   * change from before the load), then everything queued goes out.
   */
  private settle(): void {
    this.params.endWaiting();
    this.sends.flush();
  }
}
