// The page's one store: everything the page shows, fed by the snapshot
// ("getState") and the status event ("tick"), and changed by the user's
// edits (store/actions/). Views never keep their own copies of this state;
// they read it during an animation frame and look at the dirty marks to
// write only what changed.

import type {
  BankSlot,
  BankState,
  KitList,
  ParameterInfo,
  SampleList,
  Snapshot,
  SongState,
  SyncState,
  TickPayload,
  UiSettings,
} from '../api';
import { interfaceVariants, type InterfaceVariant } from '../api';
import { bankFrom, emptyBank, emptySong, songFrom } from '../model/bank';
import { instruments, laneCount, muteId } from '../model/catalogue';
import type { Globals } from '../model/history';
import { MeterBallistics } from '../model/meter';
import { MessageLog, type Message } from '../model/messages';
import { detailArgs, emptyLane, type Lane, laneFromSnapshot } from '../model/pattern';
import { emptySampleList, type Points } from '../model/samples';
import { differsFromKit, isKitParameterId, type ParamInfo, toPosition } from '../model/valueText';
import { syncChoiceFrom, type SyncLive } from '../model/sync';
import { defaultView, parseView, type ViewState } from '../model/viewState';
import { PendingTick } from './tickMerge';

export interface Param {
  info: ParamInfo;
  /** Normalised value 0..1. */
  value: number;
  /** Position (0..127, option index, 0/1). */
  position: number;
}

/** What changed since the views last looked. */
export interface Dirty {
  /** Bit i: lane i's steps, length or rate. */
  lanes: number;
  /** Parameters whose value changed. */
  params: Set<string>;
  globals: boolean;
  transport: boolean;
  /** Bit i: lane i's playhead moved. */
  positions: number;
  kit: boolean;
  /** Bit i: what instrument i plays (its own sound or a sample, the points). */
  samples: number;
  view: boolean;
  settings: boolean;
  history: boolean;
  messages: boolean;
  /** The sync choice or the source's state. */
  sync: boolean;
  /** The bank: names, used slots, the slot edited, playing or queued, the switch mode. */
  bank: boolean;
  /** The song: its chain, song mode, loop, the entry playing and its repeat. */
  song: boolean;
  /** Everything: a new snapshot. */
  all: boolean;
}

function cleanDirty(): Dirty {
  return {
    lanes: 0,
    params: new Set(),
    globals: false,
    transport: false,
    positions: 0,
    kit: false,
    samples: 0,
    view: false,
    settings: false,
    history: false,
    messages: false,
    sync: false,
    bank: false,
    song: false,
    all: false,
  };
}

export const allLanes = (1 << laneCount) - 1;
/** How long status events may still carry a parameter's older value after its release. */
const settleMs = 500;

export class Store {
  readonly params = new Map<string, Param>();
  paramOrder: string[] = [];
  lanes: Lane[] = Array.from({ length: laneCount }, emptyLane);
  /** Per instrument, the ids of the parameters a step can lock, in lock order (from the snapshot). */
  lockable: string[][] = instruments.map(() => []);
  /**
   * Per lane, the "seqDetails" arguments Tavro has (joined), so that an edit
   * of steps sends the details only when they changed.
   */
  readonly detailsSent: string[] = instruments.map(() => '');
  globals: Globals = { bpm: 120, swing: 0.5, accent: 0.5, solos: 0, mutes: 0 };
  enabled = true;
  every = 0;
  melodic = false;
  gm = false;
  /** Inside the standalone program (audio dialog, state files, quit-time save). */
  standalone = true;
  /** Separate outputs and MIDI output; null where the processor does not offer them. */
  outs: boolean | null = null;
  midiout: boolean | null = null;
  /** Who drives the tempo (the snapshot's choice) and how that source is doing (the status event). */
  sync: SyncState = { source: 'internal', choices: ['internal'], clockOut: false };
  syncLive: SyncLive = { source: 'internal', ok: true, lead: false };
  kit: KitList = { src: '', name: 'Custom', factory: [], user: [], samplesEdited: false, msg: '' };
  /** What each instrument plays instead of its own sound. */
  samples: SampleList = emptySampleList();
  /** The bank as the snapshot gave it and the page's edits changed it; `lanes` are its current slot's. */
  bank: BankState = emptyBank();
  song: SongState = emptySong();
  /** From the status event: the slot playing (or that would play), the one waiting for its switch (-1: none), the song entry playing (-1: none) and its repeat from 0. */
  playingSlot = 0;
  queuedSlot = -1;
  songEntry = -1;
  songRepeat = 0;
  /**
   * Called when the status event says Tavro edits another slot than the page
   * shows (a MIDI program change chose one); the bank actions read it.
   */
  onCurrentMoved: (slot: number) => void = () => {
    // Nothing follows the bank until the bank actions are there.
  };
  /** While above 0, the page has chosen a slot whose choice Tavro has not answered yet: events still name the slot before. */
  selecting = 0;
  ui: UiSettings = { iface: 'lumen' };
  update = '';
  zoom = 1;
  view: ViewState = { ...defaultView };
  loaded = false;
  connected = false;

  // Transport, from the status event.
  playing = false;
  fill: 0 | 1 | 2 = 0;
  fpos = -1;
  readonly pos = new Int16Array(laneCount).fill(-1);
  /** Time (ms) each lane's light was last lit by a hit; 0 = dark. */
  readonly hitTime = new Float64Array(laneCount);
  readonly meter = new MeterBallistics();
  readonly messages = new MessageLog();
  /** The message shown in the status line, if any. */
  current: Message | null = null;

  /** Parameters being changed by the user: their status-event values are ignored until release. */
  readonly heldParams = new Set<string>();
  /**
   * Parameters just released by the user, with the value last sent: status
   * events sent before the native side had that value would move the control
   * back for a moment, so they are ignored until an event reports the value
   * sent or `settleMs` have passed.
   */
  private readonly settlingParams = new Map<string, { value: number; until: number }>();
  /** The tempo field is being edited: the status event's tempo is ignored. */
  tempoHeld = false;

  /** The user let go of a parameter whose last value sent is `value` (see settlingParams). */
  releaseParam(id: string, value: number, now: number): void {
    this.heldParams.delete(id);
    this.settlingParams.set(id, { value, until: now + settleMs });
  }

  readonly pending = new PendingTick();
  dirty: Dirty = cleanDirty();
  ticksRendered = 0;

  get variant(): InterfaceVariant {
    const v = this.ui.iface;
    return (interfaceVariants as readonly string[]).includes(v) ? v : 'lumen';
  }

  param(id: string): Param | undefined {
    return this.params.get(id);
  }

  position(id: string): number {
    return this.params.get(id)?.position ?? 0;
  }

  /** Whether the parameter differs from the current kit's value. */
  edited(id: string): boolean {
    const p = this.params.get(id);
    return p !== undefined && differsFromKit(p.value, this.kit.base?.[id]);
  }

  /** Whether any kit parameter, or what an instrument plays, differs from the current kit's. */
  kitEdited(): boolean {
    if (this.kit.base === undefined) return false;
    if (this.kit.samplesEdited === true) return true;
    for (const id of this.paramOrder) if (isKitParameterId(id) && this.edited(id)) return true;
    return false;
  }

  takeDirty(): Dirty {
    const d = this.dirty;
    this.dirty = cleanDirty();
    return d;
  }

  /** Installs a new snapshot: every part of the page is redrawn from it. */
  applySnapshot(s: Snapshot, restoreView: boolean): void {
    this.params.clear();
    this.settlingParams.clear();
    this.paramOrder = [];
    for (const p of s.params ?? []) this.installParam(p);
    const seq = s.seq;
    this.lanes = instruments.map((_, i) => laneFromSnapshot(seq ?? {}, i));
    this.globals = {
      bpm: num(seq?.bpm, 120),
      swing: num(seq?.swing, 0.5),
      accent: num(seq?.accent, 0.5),
      solos: num(seq?.solos, 0),
      mutes: this.muteMaskFromParams(),
      seed: typeof seq?.seed === 'string' && /^[0-9a-f]{16}$/.test(seq.seed) ? seq.seed : undefined,
    };
    this.lanes.forEach((lane, i) => (this.detailsSent[i] = detailArgs(i, lane).join(',')));
    this.lockable = instruments.map((_, i) => {
      const ids: unknown = Array.isArray(s.lockable) ? s.lockable[i] : undefined;
      return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === 'string') : [];
    });
    this.enabled = seq?.enabled !== false;
    this.every = num(seq?.every, 0);
    this.playing = seq?.playing === true;
    this.melodic = s.melodic === 1;
    this.gm = s.gm === true;
    this.standalone = s.standalone === true;
    this.outs = s.outs === undefined ? null : s.outs === 1;
    this.midiout = s.midiout === undefined ? null : s.midiout === 1;
    this.sync = syncChoiceFrom(s.sync);
    this.bank = bankFrom(s.bank);
    this.song = songFrom(s.song);
    this.playingSlot = this.bank.current;
    this.queuedSlot = -1;
    this.songEntry = -1;
    this.songRepeat = 0;
    this.syncLive = { source: this.sync.source, ok: true, lead: false };
    if (s.kit) this.kit = s.kit;
    if (s.samples && Array.isArray(s.samples.samples)) this.samples = s.samples;
    if (s.ui && typeof s.ui === 'object') this.ui = { ...s.ui };
    this.update = typeof s.update === 'string' ? s.update : '';
    this.zoom = num(s.zoom, 1);
    if (restoreView) this.view = parseView(s.view);
    this.loaded = true;
    this.dirty.all = true;
  }

  private installParam(p: ParameterInfo): void {
    const info: ParamInfo = { id: p.id, name: p.name, def: p.def, options: p.options };
    const value = num(p.value, 0);
    this.params.set(p.id, { info, value, position: toPosition(info, value) });
    this.paramOrder.push(p.id);
  }

  private muteMaskFromParams(): number {
    let mask = 0;
    for (let i = 0; i < laneCount; ++i) if (this.position(muteId(i)) >= 1) mask |= 1 << i;
    return mask;
  }

  /** Sets a parameter's normalised value in the page (from the user or from the status event). */
  setParamValue(id: string, value: number): boolean {
    const p = this.params.get(id);
    if (p === undefined || p.value === value) return false;
    p.value = value;
    p.position = toPosition(p.info, value);
    this.dirty.params.add(id);
    if (id.startsWith('mute_')) {
      this.globals = { ...this.globals, mutes: this.muteMaskFromParams() };
      this.dirty.globals = true;
    } else if (id === 'fill_every') {
      this.every = [0, 2, 4, 8, 16][p.position] ?? 0;
      this.dirty.globals = true;
    } else if (id === 'note_map') {
      this.gm = p.position === 1;
      this.dirty.settings = true;
    }
    return true;
  }

  setLane(i: number, lane: Lane): void {
    this.lanes[i] = lane;
    this.dirty.lanes |= 1 << i;
  }

  setGlobals(globals: Globals): void {
    this.globals = globals;
    this.dirty.globals = true;
  }

  /** Shows a bank slot as "bankGet" gave it: its lanes become the pattern edited, its name and use the strip's. */
  showSlot(contents: BankSlot): void {
    const slot = contents.slot;
    this.lanes = instruments.map((_, i) => laneFromSnapshot(contents, i));
    // Tavro holds these details now: an edit of steps alone sends none.
    this.lanes.forEach((lane, i) => (this.detailsSent[i] = detailArgs(i, lane).join(',')));
    this.dirty.lanes = allLanes;
    this.bank = { ...this.bank, current: slot };
    this.slotRead(contents);
  }

  /**
   * A choice of slot answered: the events merged for the next frame came
   * before the answer (one socket keeps their order) and still name the slot
   * before it, so they must not take the page back there.
   */
  choiceAnswered(): void {
    this.pending.cur = this.bank.current;
  }

  /** A slot's name and use as Tavro gave them with the slot. */
  slotRead(contents: Pick<BankSlot, 'slot' | 'name' | 'used'>): void {
    const { slot } = contents;
    const names = [...this.bank.names];
    const used = [...this.bank.used];
    names[slot] = typeof contents.name === 'string' ? contents.name : '';
    used[slot] = contents.used === true;
    this.bank = { ...this.bank, names, used };
    this.dirty.bank = true;
  }

  setBank(change: Partial<BankState>): void {
    this.bank = { ...this.bank, ...change };
    this.dirty.bank = true;
  }

  setSong(change: Partial<SongState>): void {
    this.song = { ...this.song, ...change };
    this.dirty.song = true;
  }

  setKit(kit: KitList): void {
    this.kit = kit;
    this.dirty.kit = true;
  }

  /** A new sample list: the lanes whose sample changed are marked. */
  setSamples(list: SampleList): void {
    if (!Array.isArray(list.samples) || list.samples.length !== laneCount) return;
    list.samples.forEach((entry, i) => {
      if (JSON.stringify(entry) !== JSON.stringify(this.samples.samples[i])) this.dirty.samples |= 1 << i;
    });
    this.samples = list;
    if (this.kit.samplesEdited !== list.edited) {
      this.kit = { ...this.kit, samplesEdited: list.edited };
      this.dirty.kit = true;
    }
  }

  /** Moves a sample's start and end in the page (the points go to Tavro with the next frame). */
  setSamplePoints(i: number, points: Points): void {
    const entry = this.samples.samples[i];
    if (entry === null || entry === undefined || (entry.start === points.start && entry.end === points.end)) return;
    const samples = [...this.samples.samples] as SampleList['samples'];
    samples[i] = { ...entry, start: points.start, end: points.end };
    this.samples = { ...this.samples, samples };
    this.dirty.samples |= 1 << i;
  }

  setView(change: Partial<ViewState>): void {
    this.view = { ...this.view, ...change };
    this.dirty.view = true;
  }

  showMessage(text: unknown, now: number): void {
    const message = this.messages.add(text, now);
    if (message === null) return;
    this.current = message;
    this.dirty.messages = true;
  }

  /** The status event, merged; applied to the store by `applyPending` in the next frame. */
  receiveTick(payload: TickPayload): void {
    this.pending.merge(payload);
  }

  /** Applies everything merged from the status event since the last frame. */
  applyPending(now: number): void {
    const t = this.pending;
    if (t.count === 0) return;
    this.ticksRendered += t.count;
    if (t.hasPos) {
      for (let i = 0; i < laneCount; ++i) {
        if (this.pos[i] !== t.pos[i]) {
          this.pos[i] = t.pos[i];
          this.dirty.positions |= 1 << i;
        }
      }
    }
    if (t.playing !== null && t.playing !== this.playing) {
      this.playing = t.playing;
      this.dirty.transport = true;
    }
    if (t.hasFill) {
      const fill = t.fill === 1 || t.fill === 2 ? t.fill : 0;
      if (fill !== this.fill || t.fpos !== this.fpos) {
        this.fill = fill;
        this.fpos = t.fpos;
        this.dirty.transport = true;
      }
    }
    if (!Number.isNaN(t.bpm) && !this.tempoHeld && t.bpm !== this.globals.bpm) {
      this.globals = { ...this.globals, bpm: t.bpm };
      this.dirty.globals = true;
    }
    if (t.peak > 0) this.meter.peak(t.peak, now);
    if (t.hits !== 0) {
      for (let i = 0; i < laneCount; ++i) if (t.hits & (1 << i)) this.hitTime[i] = now;
      this.dirty.transport = true;
    }
    for (const [id, value] of t.params) {
      if (this.heldParams.has(id)) continue;
      const settling = this.settlingParams.get(id);
      if (settling !== undefined) {
        const reached = Math.abs(value - settling.value) < 1e-6;
        if (!reached && now < settling.until) continue;
        this.settlingParams.delete(id);
      }
      this.setParamValue(id, value);
    }
    if (t.sync !== null) {
      const live = this.syncLive;
      if (live.source !== t.sync || live.ok !== t.syncOk || live.lead !== t.lead) {
        this.syncLive = { source: t.sync, ok: t.syncOk, lead: t.lead };
        this.dirty.sync = true;
      }
    }
    if (t.hasBank) this.applyBankTick(t);
    if (t.upd !== null && t.upd !== this.update) {
      this.update = t.upd;
      this.dirty.settings = true;
    }
    t.clear();
  }

  private applyBankTick(t: PendingTick): void {
    if (t.slot !== this.playingSlot || t.queued !== this.queuedSlot) {
      this.playingSlot = t.slot;
      this.queuedSlot = t.queued;
      this.dirty.bank = true;
    }
    if (t.entry !== this.songEntry || t.rep !== this.songRepeat) {
      this.songEntry = t.entry;
      this.songRepeat = t.rep;
      this.dirty.song = true;
    }
    if (this.selecting === 0 && t.cur !== this.bank.current) this.onCurrentMoved(t.cur);
  }
}

function num(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}
