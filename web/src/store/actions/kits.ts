// Kits: loading (asking first over unsaved edits), saving, deleting,
// exporting and importing, each answered with the new kit list. A load and
// an import are one undo entry each (loads.ts); the history goes on across
// every kit command.

import type { KitCommand, KitList } from '../../api';
import type { ActionContext } from './context';
import type { Loads } from './loads';
import type { Settings } from './settings';
import type { StateReads } from './state';

export class Kits {
  constructor(
    private readonly ctx: ActionContext,
    private readonly settle: () => void,
    private readonly settings: Settings,
    private readonly state: StateReads,
    private readonly loads: Loads,
  ) {}

  private async answer(list: KitList): Promise<void> {
    const store = this.ctx.store;
    store.setKit(list);
    store.showMessage(list.msg, this.ctx.now());
    if (list.reload === true) await this.state.reload(false, false);
    this.ctx.changed();
  }

  async command(...args: KitCommand): Promise<void> {
    if (args[0] === 'import') return this.loads.recorded('Import kit', () => this.run(...args));
    return this.run(...args);
  }

  private async run(...args: KitCommand): Promise<void> {
    this.settle();
    try {
      await this.answer(await this.ctx.native.kits(...args));
    } catch {
      this.ctx.unreached();
    }
  }

  /** Loads a kit, asking first when the current sound has unsaved edits. */
  async load(source: 'f' | 'u', name: string): Promise<void> {
    const store = this.ctx.store;
    if (store.kitEdited() && store.ui.kitAsk !== false) {
      const answer = await this.ctx.asker.confirm(`Load “${name}”? The changes to “${store.kit.name}” will be lost.`, 'Load', true);
      if (answer.dontAsk) this.settings.storeUi({ kitAsk: false });
      if (!answer.ok) return;
    }
    await this.loads.recorded(`Load ${name}`, () => this.run('load', source, name));
  }

  async saveAs(): Promise<void> {
    const name = await this.ctx.asker.prompt('Save kit as', 'Kit name', this.ctx.store.kit.name);
    if (name !== null) await this.command('saveAs', name);
  }

  async delete(name: string): Promise<void> {
    const answer = await this.ctx.asker.confirm(`Delete the kit “${name}”? This cannot be undone.`, 'Delete');
    if (answer.ok) await this.command('delete', name);
  }
}
