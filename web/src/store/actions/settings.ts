// The program's and the page's settings: the page's own stored settings
// ("ui:"), size and zoom, outputs, melodic toms, the output limiter, the note map, the
// program's own actions (audio set-up, state files, reset) and the update
// page.

import { type AppAction, uiAction } from '../../api';
import { laneCount } from '../../model/catalogue';
import { designSize, widthRange } from '../../model/limits';
import type { SyncName } from '../../model/sync';
import type { ActionContext } from './context';

export class Settings {
  constructor(
    private readonly ctx: ActionContext,
    private readonly settle: () => void,
  ) {}

  /**
   * Stores some of the page's own settings ("ui:"); they are also kept in
   * the store at once. When the program could not save them (a full disk),
   * its answer says why and the user is told.
   */
  storeUi(settings: Record<string, unknown>): void {
    const store = this.ctx.store;
    store.ui = { ...store.ui, ...settings };
    store.dirty.settings = true;
    this.ctx.native.appAction(uiAction(settings)).then(
      (answer) => {
        if (typeof answer === 'string' && answer !== '') {
          store.showMessage(answer, this.ctx.now());
          this.ctx.changed();
        }
      },
      () => this.ctx.unreached(),
    );
    this.ctx.changed();
  }

  appAction(action: AppAction): void {
    this.settle();
    this.ctx.send(this.ctx.native.appAction(action));
  }

  setZoom(zoom: number): void {
    const store = this.ctx.store;
    const z = Math.min(2, Math.max(0.5, zoom));
    store.zoom = z;
    store.dirty.settings = true;
    this.appAction(`zoom:${z}`);
    this.ctx.changed();
  }

  setSize(width: number): void {
    const store = this.ctx.store;
    const w = Math.min(widthRange.max, Math.max(widthRange.min, Math.round(width)));
    store.zoom = w / designSize.width;
    store.dirty.settings = true;
    this.appAction(`size:${w}`);
    this.ctx.changed();
  }

  /** Separate outputs ("outs") or MIDI output ("midiout"), where offered. */
  setOutputSwitch(name: 'outs' | 'midiout', on: boolean): void {
    const store = this.ctx.store;
    store[name] = on;
    store.dirty.settings = true;
    this.appAction(`${name}:${on ? 1 : 0}`);
    this.ctx.changed();
  }

  /** The source of tempo and transport; the status event then says how it is doing. */
  setSync(source: SyncName): void {
    const store = this.ctx.store;
    if (!store.sync.choices.includes(source)) return;
    store.sync = { ...store.sync, source };
    store.syncLive = { source, ok: source === 'internal', lead: false };
    store.dirty.sync = true;
    this.settle();
    this.ctx.send(this.ctx.native.syncSource(source));
    this.ctx.changed();
  }

  /** "Send MIDI clock". */
  setClockOut(on: boolean): void {
    const store = this.ctx.store;
    store.sync = { ...store.sync, clockOut: on };
    store.dirty.sync = true;
    this.appAction(`clockout:${on ? 1 : 0}`);
    this.ctx.changed();
  }

  setMelodic(on: boolean): void {
    const store = this.ctx.store;
    store.melodic = on;
    store.dirty.settings = true;
    store.dirty.lanes = (1 << laneCount) - 1;
    this.appAction(on ? 'melodic:1' : 'melodic:0');
    this.ctx.changed();
  }

  setLimiter(on: boolean): void {
    const store = this.ctx.store;
    store.limiter = on;
    store.dirty.settings = true;
    this.appAction(on ? 'limiter:1' : 'limiter:0');
    this.ctx.changed();
  }

  setNoteMap(gm: boolean): void {
    const store = this.ctx.store;
    store.gm = gm;
    store.setParamValue('note_map', gm ? 1 : 0);
    this.appAction(gm ? 'gm:1' : 'gm:0');
    this.ctx.changed();
  }

  async reset(): Promise<void> {
    const answer = await this.ctx.asker.confirm(
      'Reset Tavro? Every sound, the pattern and the kit go back to their defaults. The note map stays.',
      'Reset',
    );
    if (answer.ok) this.appAction('reset');
  }

  /** Opens the newer release's page. */
  openUpdate(): void {
    this.ctx.send(this.ctx.native.update());
  }
}
