// What every room of the actions shares: the store, the native functions,
// the clock, the frame to ask for, the undo history, and the questions the
// actions ask the user.

import type { Native } from '../../api';
import { type Change, History } from '../../model/history';
import type { Frame } from '../frame';
import type { Store } from '../store';

/** Questions the actions ask the user (answered by the page's dialogs). */
export interface Asker {
  confirm(text: string, ok: string, offerDontAsk?: boolean): Promise<{ ok: boolean; dontAsk: boolean }>;
  prompt(title: string, label: string, initial: string): Promise<string | null>;
}

/** What the user reads when a call did not reach Tavro. */
const unreachedText = "Can't reach Tavro";

export class ActionContext {
  readonly history = new History();
  asker: Asker = {
    confirm: () => Promise.resolve({ ok: true, dontAsk: false }),
    prompt: () => Promise.resolve(null),
  };

  constructor(
    readonly store: Store,
    private readonly frame: Pick<Frame, 'request'>,
    readonly native: Native,
    readonly now: () => number,
  ) {}

  /**
   * Sends a call whose answer nothing waits for. It fails only when the
   * connection to Tavro is lost (the bridge refuses the calls still out) or
   * Tavro does not know the function; either way what the user did may not
   * have arrived, and the user is told.
   */
  send(call: Promise<unknown>): void {
    call.catch(() => this.unreached());
  }

  /** Tells the user that a call did not reach Tavro (once while that message shows). */
  unreached(): void {
    if (this.store.current?.text === unreachedText) return;
    this.store.showMessage(unreachedText, this.now());
    this.changed();
  }

  /** Asks for a frame: the views show what changed in the store. */
  changed(): void {
    this.frame.request();
  }

  /**
   * Records an undo entry. The undo and redo buttons show the newest entry,
   * so a recorded entry asks for a frame of its own: a gesture can end after
   * the frame its last edit asked for (a slow pointer up, a nudge timer).
   */
  record(label: string, changes: Change[], key: string | null = null): void {
    if (!this.history.record(label, changes, this.now(), key, this.store.bank.current)) return;
    this.store.dirty.history = true;
    this.changed();
  }
}
