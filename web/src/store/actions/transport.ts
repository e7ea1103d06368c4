// Playing: start and stop, fills, the sequencer switch, playing one
// instrument once.

import type { FillEvery } from '../../api';
import type { ActionContext } from './context';

function ignore(): void {}

export class Transport {
  constructor(private readonly ctx: ActionContext) {}

  togglePlay(): void {
    const play = !this.ctx.store.playing;
    this.ctx.native.transport(play ? 'play' : 'stop').catch(ignore);
  }

  fillPress(): void {
    this.ctx.native.fillPress().catch(ignore);
  }

  setFillEvery(bars: FillEvery): void {
    this.ctx.native.fillEvery(bars).catch(ignore);
  }

  setEnabled(enabled: boolean): void {
    const store = this.ctx.store;
    store.enabled = enabled;
    store.dirty.globals = true;
    this.ctx.native.seqEnabled(enabled).catch(ignore);
    this.ctx.changed();
  }

  audition(i: number): void {
    this.ctx.native.audition(i).catch(ignore);
  }
}
