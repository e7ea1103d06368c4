// The page's own view (the selected lane, page, layer, tabs): shown at once,
// and stored in Tavro's saved state a second after the last change.

import { viewText, type ViewState } from '../../model/viewState';
import type { ActionContext } from './context';

const viewSaveDelayMs = 1000;

export class ViewChanges {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly ctx: ActionContext) {}

  set(change: Partial<ViewState>): void {
    const { store, native } = this.ctx;
    store.setView(change);
    this.ctx.changed();
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.ctx.send(native.viewState(viewText(store.view)));
    }, viewSaveDelayMs);
  }
}
