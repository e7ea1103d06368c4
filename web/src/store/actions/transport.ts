// Playing: start and stop, fills, the sequencer switch, playing one
// instrument once.

import type { FillEvery } from '../../api';
import { audioOutputText } from '../../model/messages';
import type { ActionContext } from './context';

export class Transport {
  constructor(private readonly ctx: ActionContext) {}

  togglePlay(): void {
    const store = this.ctx.store;
    const play = !store.playing;
    // Without an output a press would wait unheard and start the sequencer
    // whenever a device appears: it is not passed on, and the user is told.
    if (play && store.audio !== 'running') {
      store.showMessage(audioOutputText(store.audio), this.ctx.now());
      this.ctx.changed();
      return;
    }
    this.ctx.send(this.ctx.native.transport(play ? 'play' : 'stop'));
  }

  fillPress(): void {
    this.ctx.send(this.ctx.native.fillPress());
  }

  setFillEvery(bars: FillEvery): void {
    this.ctx.send(this.ctx.native.fillEvery(bars));
  }

  setEnabled(enabled: boolean): void {
    const store = this.ctx.store;
    store.enabled = enabled;
    store.dirty.globals = true;
    this.ctx.send(this.ctx.native.seqEnabled(enabled));
    this.ctx.changed();
  }

  audition(i: number): void {
    this.ctx.send(this.ctx.native.audition(i));
  }
}
