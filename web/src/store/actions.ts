// Everything the user does, as operations on the store and calls to the
// native side. Edits show at once in the store; the calls they cause are
// queued and sent at the start of the next frame (one "seqLane" per lane,
// one "setParam" per parameter, one "seqBpm"), and the undo history records
// explicit before and after states.

import type { AppAction, ExchangeCommand, ExchangeResult, FillEvery, KitList, UiSettings } from '../api';
import { uiAction } from '../api';
import { instruments, laneCount, muteId } from '../model/catalogue';
import { type Change, type Globals, History } from '../model/history';
import { laneArgs, type Lane, lanesFromImport } from '../model/pattern';
import { TapTempo } from '../model/tap';
import { viewText, type ViewState } from '../model/viewState';
import type { Frame } from './frame';
import type { Store } from './store';

/** The native functions the actions use (the typed client, or a recording stand-in in tests). */
export interface Native {
  getState(): Promise<import('../api').Snapshot>;
  viewState(view: string): Promise<void>;
  setParam(id: string, value: number): Promise<void>;
  gesture(id: string, begin: boolean): Promise<void>;
  seqLane(...args: ReturnType<typeof laneArgs>): Promise<void>;
  seqMutes(mask: number): Promise<void>;
  seqSolos(mask: number): Promise<void>;
  seqBpm(bpm: number): Promise<void>;
  seqSwing(swing: number): Promise<void>;
  seqAccent(amount: number): Promise<void>;
  seqEnabled(enabled: boolean): Promise<void>;
  fillPress(): Promise<void>;
  fillEvery(bars: FillEvery): Promise<void>;
  transport(command: 'play' | 'stop'): Promise<void>;
  appAction(action: AppAction): Promise<string | null>;
  kits(...args: import('../api').KitCommand): Promise<KitList>;
  exchange(...args: ExchangeCommand): Promise<ExchangeResult>;
  dragMidi(): Promise<boolean>;
  update(): Promise<void>;
  audition(instrument: number): Promise<void>;
  panelNote(text: string): Promise<void>;
}

/** Questions the actions ask the user (answered by the page's dialogs). */
export interface Asker {
  confirm(text: string, ok: string, offerDontAsk?: boolean): Promise<{ ok: boolean; dontAsk: boolean }>;
  prompt(title: string, label: string, initial: string): Promise<string | null>;
}

const gestureIdleMs = 400;
const viewSaveDelayMs = 1000;
const stateWatchMs = 120000;

function ignore(): void {}

export class Actions {
  readonly history = new History();
  readonly tap = new TapTempo();
  asker: Asker = {
    confirm: async () => ({ ok: true, dontAsk: false }),
    prompt: async () => null,
  };
  /** Called when a sound was loaded into an instrument (to select and flash it). */
  onVoiceLoaded: (voice: number) => void = ignore;

  private laneSends = 0;
  private readonly paramSends = new Map<string, number>();
  private bpmSend: number | null = null;
  private swingSend: number | null = null;
  private accentSend: number | null = null;

  private strokeBefore: (Lane | null)[] | null = null;
  private readonly gestureBefore = new Map<string, number>();
  private readonly gestureTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private globalsBefore: Globals | null = null;
  private viewTimer: ReturnType<typeof setTimeout> | undefined;
  /** An "exchange" command is waiting for its answer. */
  exchangeBusy = false;
  copied: Lane | null = null;
  /** Velocity the next drawn step gets, per lane. */
  readonly lastVelocity = new Uint8Array(laneCount).fill(110);

  constructor(
    readonly store: Store,
    private readonly frame: Pick<Frame, 'request'>,
    private readonly native: Native,
    private readonly now: () => number = () => performance.now(),
  ) {}

  private changed(): void {
    this.frame.request();
  }

  /**
   * Records an undo entry. The undo and redo buttons show the newest entry,
   * so a recorded entry asks for a frame of its own: a gesture can end after
   * the frame its last edit asked for (a slow pointer up, a nudge timer).
   */
  private record(label: string, changes: Change[], key: string | null = null): void {
    if (!this.history.record(label, changes, this.now(), key)) return;
    this.store.dirty.history = true;
    this.changed();
  }

  // ------------------------------------------------------------ sending

  /**
   * Before a command that saves, exports or loads: wheel and key nudges
   * still waiting for their 400 ms end now, so their last values reach Tavro
   * first and their undo entries come before what the command does (a load
   * ends the history; a nudge ended after it would record, and undo, a
   * change from before the load), then everything queued goes out.
   */
  private settle(): void {
    for (const id of [...this.gestureTimers.keys()]) this.endParam(id);
    this.flushSends();
  }

  /** Sends everything queued since the last frame. */
  flushSends(): void {
    for (let i = 0; i < laneCount; ++i) {
      if (this.laneSends & (1 << i)) this.native.seqLane(...laneArgs(i, this.store.lanes[i])).catch(ignore);
    }
    this.laneSends = 0;
    for (const [id, value] of this.paramSends) this.native.setParam(id, value).catch(ignore);
    this.paramSends.clear();
    if (this.bpmSend !== null) this.native.seqBpm(this.bpmSend).catch(ignore);
    if (this.swingSend !== null) this.native.seqSwing(this.swingSend).catch(ignore);
    if (this.accentSend !== null) this.native.seqAccent(this.accentSend).catch(ignore);
    this.bpmSend = this.swingSend = this.accentSend = null;
  }

  // ------------------------------------------------------------ lanes

  private putLane(i: number, lane: Lane): void {
    this.store.setLane(i, lane);
    this.laneSends |= 1 << i;
    this.changed();
  }

  /** One edit of one or more lanes with its own undo entry (merged with the last one of the same key). */
  editLanes(edits: [number, Lane][], label: string, key: string | null = null): void {
    if (this.strokeBefore !== null) {
      for (const [i, lane] of edits) this.strokeEdit(i, lane);
      return;
    }
    const changes: Change[] = edits.map(([i, lane]) => ({
      kind: 'lane',
      index: i,
      before: this.store.lanes[i],
      after: lane,
    }));
    for (const [i, lane] of edits) this.putLane(i, lane);
    this.record(label, changes, key);
  }

  editLane(i: number, lane: Lane, label: string, key: string | null = null): void {
    this.editLanes([[i, lane]], label, key);
  }

  /** Starts a stroke: the lane edits until `endStroke` become one undo entry. */
  beginStroke(): void {
    this.strokeBefore = new Array(laneCount).fill(null);
  }

  strokeEdit(i: number, lane: Lane): void {
    if (this.strokeBefore !== null && this.strokeBefore[i] === null) this.strokeBefore[i] = this.store.lanes[i];
    this.putLane(i, lane);
  }

  get inStroke(): boolean {
    return this.strokeBefore !== null;
  }

  /** Ends the stroke: the final lanes go out at once, and one undo entry is recorded. */
  endStroke(label: string): void {
    const before = this.strokeBefore;
    this.strokeBefore = null;
    if (before === null) return;
    const changes: Change[] = [];
    before.forEach((lane, i) => {
      if (lane !== null) changes.push({ kind: 'lane', index: i, before: lane, after: this.store.lanes[i] });
    });
    this.flushSends();
    this.record(label, changes);
  }

  /** Abandons a stroke and puts the lanes back as they were (Escape during a drag). */
  cancelStroke(): void {
    const before = this.strokeBefore;
    this.strokeBefore = null;
    if (before === null) return;
    before.forEach((lane, i) => {
      if (lane !== null) this.putLane(i, lane);
    });
    this.flushSends();
  }

  // ------------------------------------------------------------ parameters

  /** Begins a change of a parameter by the user (a drag, a wheel or key burst). */
  beginParam(id: string): void {
    const p = this.store.param(id);
    if (p === undefined) return;
    if (!this.gestureBefore.has(id)) {
      this.gestureBefore.set(id, p.value);
      this.store.heldParams.add(id);
      this.native.gesture(id, true).catch(ignore);
    }
  }

  /** A new value during a change (sent once per frame). */
  moveParam(id: string, value: number): void {
    if (!this.gestureBefore.has(id)) this.beginParam(id);
    if (this.store.setParamValue(id, value)) {
      this.paramSends.set(id, value);
      this.changed();
    }
  }

  /** Ends a change: the last value goes out, the gesture ends, one undo entry is recorded. */
  endParam(id: string): void {
    const before = this.gestureBefore.get(id);
    if (before === undefined) return;
    const timer = this.gestureTimers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.gestureTimers.delete(id);
    this.gestureBefore.delete(id);
    const value = this.paramSends.get(id);
    if (value !== undefined) {
      this.native.setParam(id, value).catch(ignore);
      this.paramSends.delete(id);
    }
    this.native.gesture(id, false).catch(ignore);
    const p = this.store.param(id);
    if (p !== undefined) this.store.releaseParam(id, p.value, this.now());
    else this.store.heldParams.delete(id);
    if (p !== undefined) {
      this.record(`${p.info.name} ${p.position}`, [{ kind: 'param', id, before, after: p.value }]);
    }
  }

  /** A change that ends by itself 400 ms after its last step (wheel notches, key presses). */
  nudgeParam(id: string, value: number): void {
    this.moveParam(id, value);
    const timer = this.gestureTimers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.gestureTimers.set(
      id,
      setTimeout(() => this.endParam(id), gestureIdleMs),
    );
  }

  /** A single complete change (reset to default, typed value, a list choice). */
  setParamOnce(id: string, value: number): void {
    this.moveParam(id, value);
    this.endParam(id);
  }

  // ------------------------------------------------------------ globals

  private beginGlobals(): void {
    if (this.globalsBefore === null) this.globalsBefore = { ...this.store.globals };
  }

  private endGlobals(label: string, key: string | null): void {
    const before = this.globalsBefore;
    this.globalsBefore = null;
    if (before === null) return;
    const change: Change = { kind: 'globals', before, after: { ...this.store.globals } };
    this.record(label, [change], key);
  }

  /** Tempo, swing or accent amount during a drag (`live`), or as a finished change. */
  setGlobal(field: 'bpm' | 'swing' | 'accent', value: number, live: boolean, key: string | null = null): void {
    const ranges = { bpm: [30, 300], swing: [0.5, 0.75], accent: [0, 1] } as const;
    const [low, high] = ranges[field];
    const v = Math.min(high, Math.max(low, value));
    this.beginGlobals();
    if (this.store.globals[field] !== v) {
      this.store.setGlobals({ ...this.store.globals, [field]: v });
      if (field === 'bpm') this.bpmSend = v;
      else if (field === 'swing') this.swingSend = v;
      else this.accentSend = v;
      this.changed();
    }
    if (!live) this.endGlobal(field, key);
  }

  endGlobal(field: 'bpm' | 'swing' | 'accent', key: string | null = null): void {
    const texts = { bpm: 'tempo', swing: 'swing', accent: 'accent amount' };
    this.endGlobals(`${texts[field]}`, key);
  }

  setMutes(mask: number, label: string): void {
    this.beginGlobals();
    this.applyMutes(mask);
    this.endGlobals(label, null);
  }

  private applyMutes(mask: number): void {
    for (let i = 0; i < laneCount; ++i) this.store.setParamValue(muteId(i), mask & (1 << i) ? 1 : 0);
    this.store.setGlobals({ ...this.store.globals, mutes: mask });
    this.native.seqMutes(mask).catch(ignore);
    this.changed();
  }

  setSolos(mask: number, label: string): void {
    this.beginGlobals();
    this.applySolos(mask);
    this.endGlobals(label, null);
  }

  private applySolos(mask: number): void {
    this.store.setGlobals({ ...this.store.globals, solos: mask });
    this.native.seqSolos(mask).catch(ignore);
    this.changed();
  }

  toggleMute(i: number): void {
    const mask = this.store.globals.mutes ^ (1 << i);
    this.setMutes(mask, `${mask & (1 << i) ? 'mute' : 'unmute'} ${instruments[i].short}`);
  }

  /** Toggles a solo; `exclusive` solos only this lane (or clears it when it is the only one). */
  toggleSolo(i: number, exclusive = false): void {
    const bit = 1 << i;
    const solos = this.store.globals.solos;
    const mask = exclusive ? (solos === bit ? 0 : bit) : solos ^ bit;
    this.setSolos(mask, `solo ${instruments[i].short}`);
  }

  tapTempo(): void {
    const bpm = this.tap.tap(this.now());
    if (bpm !== null) this.setGlobal('bpm', bpm, false, 'tap');
  }

  // ------------------------------------------------------------ undo

  private replay(changes: Change[], useBefore: boolean): void {
    for (const change of changes) {
      if (change.kind === 'lane') {
        this.putLane(change.index, useBefore ? change.before : change.after);
      } else if (change.kind === 'param') {
        const value = useBefore ? change.before : change.after;
        this.store.setParamValue(change.id, value);
        this.native.gesture(change.id, true).catch(ignore);
        this.native.setParam(change.id, value).catch(ignore);
        this.native.gesture(change.id, false).catch(ignore);
      } else {
        const g = useBefore ? change.before : change.after;
        const now = this.store.globals;
        if (g.bpm !== now.bpm) this.bpmSend = g.bpm;
        if (g.swing !== now.swing) this.swingSend = g.swing;
        if (g.accent !== now.accent) this.accentSend = g.accent;
        if (g.mutes !== now.mutes) this.applyMutes(g.mutes);
        if (g.solos !== now.solos) this.applySolos(g.solos);
        this.store.setGlobals({ ...g });
      }
    }
    this.flushSends();
    this.store.dirty.history = true;
    this.changed();
  }

  undo(): void {
    const r = this.history.undo();
    if (r === null) return;
    this.replay(r.changes, true);
    this.store.showMessage(`Undone: ${r.label}`, this.now());
  }

  redo(): void {
    const r = this.history.redo();
    if (r === null) return;
    this.replay(r.changes, false);
    this.store.showMessage(`Redone: ${r.label}`, this.now());
  }

  // ------------------------------------------------------------ transport

  togglePlay(): void {
    const play = !this.store.playing;
    this.native.transport(play ? 'play' : 'stop').catch(ignore);
  }

  fillPress(): void {
    this.native.fillPress().catch(ignore);
  }

  setFillEvery(bars: FillEvery): void {
    this.native.fillEvery(bars).catch(ignore);
  }

  setEnabled(enabled: boolean): void {
    this.store.enabled = enabled;
    this.store.dirty.globals = true;
    this.native.seqEnabled(enabled).catch(ignore);
    this.changed();
  }

  audition(i: number): void {
    this.native.audition(i).catch(ignore);
  }

  // ------------------------------------------------------------ snapshot, kits, files

  /** Reads a new snapshot; the undo history ends here. */
  async reload(restoreView = false): Promise<void> {
    const snapshot = await this.native.getState();
    this.store.applySnapshot(snapshot, restoreView);
    this.history.clear();
    this.store.dirty.history = true;
    this.changed();
  }

  private async kitAnswer(list: KitList): Promise<void> {
    this.store.setKit(list);
    this.store.showMessage(list.msg, this.now());
    if (list.reload === true) await this.reload();
    this.changed();
  }

  async kitCommand(...args: import('../api').KitCommand): Promise<void> {
    this.settle();
    try {
      await this.kitAnswer(await this.native.kits(...args));
    } catch {
      this.store.showMessage("Can't reach Tavro", this.now());
    }
  }

  /** Loads a kit, asking first when the current sound has unsaved edits. */
  async loadKit(source: 'f' | 'u', name: string): Promise<void> {
    if (this.store.kitEdited() && this.store.ui.kitAsk !== false) {
      const answer = await this.asker.confirm(
        `Load “${name}”? The changes to “${this.store.kit.name}” will be lost.`,
        'Load',
        true,
      );
      if (answer.dontAsk) this.storeUi({ kitAsk: false });
      if (!answer.ok) return;
    }
    await this.kitCommand('load', source, name);
  }

  async saveKitAs(): Promise<void> {
    const name = await this.asker.prompt('Save kit as', 'Kit name', this.store.kit.name);
    if (name !== null) await this.kitCommand('saveAs', name);
  }

  async deleteKit(name: string): Promise<void> {
    const answer = await this.asker.confirm(`Delete the kit “${name}”? This cannot be undone.`, 'Delete');
    if (answer.ok) await this.kitCommand('delete', name);
  }

  /** Runs a file command; the file items stay disabled until it answers. */
  async exchange(...args: ExchangeCommand): Promise<void> {
    if (this.exchangeBusy) return;
    this.exchangeBusy = true;
    // A file is written from, or read over, what Tavro holds: the edits
    // still waiting for their frame go first.
    this.settle();
    this.store.dirty.settings = true;
    this.changed();
    let result: ExchangeResult;
    try {
      result = await this.native.exchange(...args);
    } catch {
      result = { msg: "Can't reach Tavro" };
    } finally {
      this.exchangeBusy = false;
      this.store.dirty.settings = true;
      this.changed();
    }
    if (result.seq !== undefined && typeof result.seq === 'object') this.applyImport(result.seq);
    this.store.showMessage(result.msg, this.now());
    if (result.reload === true) await this.reload();
    if (typeof result.voice === 'number' && result.voice >= 0 && result.voice < laneCount) this.onVoiceLoaded(result.voice);
    this.changed();
  }

  /** An imported MIDI pattern: eleven lanes and the tempo, as one undo entry. */
  applyImport(seq: import('../api').ImportedPattern): void {
    const lanes = lanesFromImport(seq, this.store.lanes);
    const changes: Change[] = lanes.map((lane, i) => ({ kind: 'lane', index: i, before: this.store.lanes[i], after: lane }));
    const before = { ...this.store.globals };
    lanes.forEach((lane, i) => this.putLane(i, lane));
    if (typeof seq.bpm === 'number' && Number.isFinite(seq.bpm)) {
      const bpm = Math.min(300, Math.max(30, seq.bpm));
      this.store.setGlobals({ ...this.store.globals, bpm });
      this.bpmSend = bpm;
      changes.push({ kind: 'globals', before, after: { ...this.store.globals } });
    }
    this.flushSends();
    this.record('MIDI import', changes);
  }

  updateOpen(): void {
    this.native.update().catch(ignore);
  }

  async dragMidi(): Promise<void> {
    this.settle();
    try {
      const started = await this.native.dragMidi();
      if (!started) this.store.showMessage("Can't drag the pattern out", this.now());
    } catch {
      // The connection is gone; the status line says so.
    }
  }

  // ------------------------------------------------------------ settings and view

  /** Stores some of the page's own settings ("ui:"); they are also kept in the store at once. Says why when the program could not save them. */
  storeUi(settings: Record<string, unknown>): Promise<void> {
    this.store.ui = { ...this.store.ui, ...settings } as UiSettings;
    this.store.dirty.settings = true;
    const saved = this.native.appAction(uiAction(settings)).then((answer) => {
      if (typeof answer === 'string' && answer !== '') this.store.showMessage(answer, this.now());
    }, ignore);
    this.changed();
    return saved;
  }

  appAction(action: AppAction): void {
    this.settle();
    this.native.appAction(action).catch(ignore);
  }

  setView(change: Partial<ViewState>): void {
    this.store.setView(change);
    this.changed();
    clearTimeout(this.viewTimer);
    this.viewTimer = setTimeout(() => {
      this.native.viewState(viewText(this.store.view)).catch(ignore);
    }, viewSaveDelayMs);
  }

  /**
   * Loads a saved state through the program's own dialog. The dialog says
   * nothing when it closes, so the page looks at the snapshot once a second
   * (for at most two minutes) and takes it when the pattern or the sound
   * changed.
   */
  async loadState(): Promise<void> {
    this.settle();
    const before = JSON.stringify(await this.native.getState().catch(() => null));
    await this.native.appAction('load').catch(ignore);
    const started = this.now();
    const look = async () => {
      const snapshot = await this.native.getState().catch(() => null);
      if (snapshot === null) return;
      const text = JSON.stringify({ params: snapshot.params, seq: { ...snapshot.seq, playing: false } });
      const was = JSON.parse(before ?? 'null') as import('../api').Snapshot | null;
      const old = was ? JSON.stringify({ params: was.params, seq: { ...was.seq, playing: false } }) : '';
      if (text !== old) {
        this.store.applySnapshot(snapshot, false);
        this.history.clear();
        this.store.dirty.history = true;
        this.changed();
        return;
      }
      if (this.now() - started < stateWatchMs) setTimeout(() => void look(), 1000);
    };
    setTimeout(() => void look(), 1000);
  }

  setZoom(zoom: number): void {
    const z = Math.min(2, Math.max(0.5, zoom));
    this.store.zoom = z;
    this.store.dirty.settings = true;
    this.appAction(`zoom:${z}`);
    this.changed();
  }

  setSize(width: number): void {
    const w = Math.min(2304, Math.max(576, Math.round(width)));
    this.store.zoom = w / 1152;
    this.store.dirty.settings = true;
    this.appAction(`size:${w}`);
    this.changed();
  }

  /** Separate outputs ("outs") or MIDI output ("midiout"), where offered. */
  setOutputSwitch(name: 'outs' | 'midiout', on: boolean): void {
    this.store[name] = on;
    this.store.dirty.settings = true;
    this.appAction(`${name}:${on ? 1 : 0}`);
    this.changed();
  }

  setMelodic(on: boolean): void {
    this.store.melodic = on;
    this.store.dirty.settings = true;
    this.store.dirty.lanes = (1 << laneCount) - 1;
    this.appAction(on ? 'melodic:1' : 'melodic:0');
    this.changed();
  }

  setNoteMap(gm: boolean): void {
    this.store.gm = gm;
    this.store.setParamValue('note_map', gm ? 1 : 0);
    this.appAction(gm ? 'gm:1' : 'gm:0');
    this.changed();
  }

  async reset(): Promise<void> {
    const answer = await this.asker.confirm(
      'Reset Tavro? Every sound, the pattern and the kit go back to their defaults. The note map stays.',
      'Reset',
    );
    if (answer.ok) this.appAction('reset');
  }
}
