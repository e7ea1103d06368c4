import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { KitList, Native, Snapshot } from '../src/api';
import { laneArgs, layerOf, setStep } from '../src/model/pattern';
import { Actions } from '../src/store/actions';
import { Store } from '../src/store/store';

// A recording stand-in for the native functions: every call is kept in
// order; answers come from the table below.
function recorder(answers: Partial<Record<keyof Native, unknown>> = {}) {
  const calls: [string, unknown[]][] = [];
  const native = new Proxy({} as Native, {
    get:
      (_, name: string) =>
      (...args: unknown[]) => {
        calls.push([name, args]);
        const answer = answers[name as keyof Native];
        return Promise.resolve(typeof answer === 'function' ? (answer as (...a: unknown[]) => unknown)(...args) : answer);
      },
  });
  return { native, calls, named: (n: string) => calls.filter(([c]) => c === n).map(([, a]) => a) };
}

function snapshot(overrides: Partial<Snapshot> = {}): Snapshot {
  const zeros = Array<number>(11).fill(0);
  const params = [
    { id: 'bd_c_tune', name: 'BD Tune', value: 34 / 127, def: 34 / 127 },
    { id: 'volume', name: 'Volume', value: 44 / 127, def: 44 / 127 },
    ...['bd', 'sd', 'lt', 'mt', 'ht', 'rs', 'hc', 'chh', 'ohh', 'cr', 'rc'].map((i) => ({
      id: `mute_${i}`,
      name: `Mute ${i}`,
      value: i === 'chh' ? 1 : 0,
      def: 0,
    })),
  ];
  return {
    params,
    seq: {
      lo: [1, ...zeros.slice(1)],
      hi: zeros,
      length: Array(11).fill(16),
      rate: Array(11).fill(3),
      mutes: 128,
      solos: 0,
      bpm: 120,
      swing: 0.5,
      alo: zeros,
      ahi: zeros,
      accent: 0.5,
      vel: Array(11).fill('6e'.repeat(64)),
      pitch: Array(11).fill('00'.repeat(64)),
      enabled: true,
      playing: false,
      fill: zeros,
      facc: zeros,
      fvel: Array(11).fill('6e'.repeat(16)),
      fpitch: Array(11).fill('00'.repeat(16)),
      every: 0,
    },
    zoom: 1,
    ui: { iface: 'lumen' },
    view: null,
    touch: false,
    standalone: true,
    melodic: 0,
    gm: false,
    kit: { src: 'f', name: 'Classic', base: { bd_c_tune: 34 / 127, volume: 44 / 127 }, factory: ['Classic'], user: [], msg: '' },
    drag: true,
    ...overrides,
  } as Snapshot;
}

function last<T>(items: T[]): T | undefined {
  return items[items.length - 1];
}

let time = 0;
function setup(answers: Partial<Record<keyof Native, unknown>> = {}) {
  const store = new Store();
  store.applySnapshot(snapshot(), true);
  const rec = recorder({ getState: snapshot(), ...answers });
  const frames = {
    count: 0,
    request() {
      this.count++;
    },
  };
  const actions = new Actions(store, frames, rec.native, () => time);
  return { store, actions, ...rec, frames };
}

beforeEach(() => {
  time = 1000;
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('snapshot into the store', () => {
  it('lanes, mutes from the mute parameters, and the kit edited marker', () => {
    const { store } = setup();
    expect(store.lanes[0].steps[0]).toBe(1);
    expect(store.globals.mutes).toBe(1 << 7);
    expect(store.kitEdited()).toBe(false);
    store.setParamValue('bd_c_tune', 40 / 127);
    expect(store.kitEdited()).toBe(true);
    expect(store.edited('bd_c_tune')).toBe(true);
  });

  it('the status event moves parameters, except those the user is holding', () => {
    const { store } = setup();
    store.heldParams.add('volume');
    store.receiveTick({
      pos: Array(11).fill(-1),
      playing: true,
      fill: 0,
      fpos: -1,
      host: false,
      bpm: 128,
      peak: 0,
      hits: 2,
      params: { bd_c_tune: 1, volume: 0 },
    } as never);
    store.applyPending(5);
    expect(store.position('bd_c_tune')).toBe(127);
    expect(store.position('volume')).toBe(44);
    expect(store.globals.bpm).toBe(128);
    expect(store.hitTime[1]).toBe(5);
    expect(store.playing).toBe(true);
  });

  it('the status event tempo is ignored while the tempo is being edited', () => {
    const { store } = setup();
    store.tempoHeld = true;
    store.receiveTick({ bpm: 90 } as never);
    store.applyPending(0);
    expect(store.globals.bpm).toBe(120);
  });
});

describe('pattern edits', () => {
  it('a stroke sends at most one seqLane per lane per frame and one more at its end, with all thirteen arguments', () => {
    const { store, actions, named } = setup();
    actions.pattern.beginStroke();
    for (let s = 1; s < 5; ++s) actions.pattern.strokeEdit(2, setStep(store.lanes[2], 'main', s, true));
    actions.sends.flush();
    actions.pattern.strokeEdit(2, setStep(store.lanes[2], 'main', 6, true));
    actions.pattern.endStroke('paint LT 2–7');
    const sent = named('seqLane');
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(laneArgs(2, store.lanes[2]));
    expect(sent[1]).toHaveLength(13);
    expect(actions.history.undoLabel).toBe('paint LT 2–7');
    expect(actions.history.size).toBe(1);
  });

  // The undo button shows the newest entry: when a gesture ends after the
  // frame its last edit asked for, its entry must ask for another one.
  it.each([
    [
      'a stroke whose pointer comes up after a frame',
      (a: Actions, s: Store) => {
        a.pattern.beginStroke();
        a.pattern.strokeEdit(2, setStep(s.lanes[2], 'main', 6, true));
        return () => a.pattern.endStroke('paint LT 7');
      },
      'paint LT 7',
    ],
    [
      'key nudges ended by their idle timer',
      (a: Actions) => {
        a.params.nudge('volume', 50 / 127);
        return () => vi.runAllTimers();
      },
      'Volume 50',
    ],
    [
      'a tempo drag let go',
      (a: Actions) => {
        a.globals.set('bpm', 128, true);
        return () => a.globals.end('bpm');
      },
      'tempo',
    ],
  ])('%s records an entry and asks for a frame to show it', (_, start, label) => {
    const { store, actions, frames } = setup();
    const end = start(actions, store);
    store.takeDirty(); // the frame the edit asked for has run
    frames.count = 0;
    end();
    expect(actions.history.undoLabel).toBe(label);
    expect(store.dirty.history).toBe(true);
    expect(frames.count).toBeGreaterThan(0);
  });

  // Saving, exporting or loading over the pattern must see the edits still
  // waiting for their frame: they go out before the command.
  it.each([
    ['a preset save', (a: Actions) => a.files.exchange('presetSave')],
    ['a MIDI export', (a: Actions) => a.files.exchange('midiExport')],
    ['a loop export', (a: Actions) => a.files.exchange('wav', 2)],
    ['a loop export of the whole cycle with stems', (a: Actions) => a.files.exchange('wav', 'cycle', true)],
    ['the export dialogs asking what to offer', (a: Actions) => a.files.choices()],
    ['a kit save', (a: Actions) => a.kits.command('save')],
    ['a MIDI drag', (a: Actions) => a.files.dragMidi()],
    ['a MIDI drag of the song', (a: Actions) => a.files.dragMidi('song')],
    ['a state save', (a: Actions) => a.settings.appAction('save')],
    ['a state load', (a: Actions) => a.state.loadState()],
  ])('%s sends the queued edits first', async (name, command) => {
    const { store, actions, calls } = setup({ exchange: { msg: '' }, kits: snapshot().kit, dragMidi: true, exportChoices: null });
    actions.pattern.editLane(4, setStep(store.lanes[4], 'main', 9, true), 'paint MT 10');
    actions.globals.set('bpm', 133, false);
    const pending = command(actions);
    const order = calls.map(([c]) => c);
    const first = order.findIndex((c) => !['seqLane', 'seqBpm'].includes(c));
    expect(order.slice(0, first).sort(), name).toEqual(['seqBpm', 'seqLane']);
    expect(calls[order.indexOf('seqLane')][1]).toEqual(laneArgs(4, store.lanes[4]));
    await vi.advanceTimersByTimeAsync(0);
    vi.clearAllTimers();
    await Promise.resolve(pending);
  });

  it('undo and redo send the stored lanes back through seqLane', () => {
    const { store, actions, named } = setup();
    const before = store.lanes[0];
    actions.pattern.editLane(0, setStep(before, 'main', 4, true), 'paint BD 5');
    actions.sends.flush();
    const after = store.lanes[0];
    actions.undoRedo.undo();
    expect(last(named('seqLane'))).toEqual(laneArgs(0, before));
    expect(store.lanes[0].steps[4]).toBe(0);
    actions.undoRedo.redo();
    expect(last(named('seqLane'))).toEqual(laneArgs(0, after));
    expect(store.current?.text).toBe('Redone: paint BD 5');
  });

  it('cancelling a stroke puts the lanes back and records nothing', () => {
    const { store, actions, named } = setup();
    actions.pattern.beginStroke();
    actions.pattern.strokeEdit(5, setStep(store.lanes[5], 'main', 3, true));
    actions.pattern.cancelStroke();
    expect(store.lanes[5].steps[3]).toBe(0);
    expect(last(named('seqLane'))?.[1]).toBe(0);
    expect(actions.history.size).toBe(0);
  });

  it('an imported MIDI pattern becomes eleven lanes and the tempo, undone as one', () => {
    const { store, actions, named } = setup();
    const lanes = Array(11).fill('0'.repeat(64));
    lanes[1] = '2' + '0'.repeat(63);
    actions.pattern.applyImport({ lanes, vels: Array(11).fill('6e'.repeat(64)), length: 32, bpm: 97 } as never);
    actions.sends.flush();
    expect(named('seqLane')).toHaveLength(11);
    expect(named('seqBpm')).toEqual([[97]]);
    expect(layerOf(store.lanes[1], 'main').acc[0]).toBe(1);
    expect(store.lanes[1].length).toBe(32);
    expect(actions.history.size).toBe(1);
    actions.undoRedo.undo();
    expect(store.lanes[0].steps[0]).toBe(1);
    expect(store.globals.bpm).toBe(120);
    expect(last(named('seqBpm'))).toEqual([120]);
  });
});

describe('parameters', () => {
  it('a drag is one gesture: begin, at most one setParam per frame, the last value, end; one undo entry', () => {
    const { actions, calls } = setup();
    actions.params.begin('volume');
    actions.params.move('volume', 0.5);
    actions.params.move('volume', 0.6);
    actions.sends.flush();
    actions.params.move('volume', 0.7);
    actions.params.end('volume');
    expect(calls.map(([n, a]) => `${n}:${a.join(',')}`)).toEqual([
      'gesture:volume,true',
      'setParam:volume,0.6',
      'setParam:volume,0.7',
      'gesture:volume,false',
    ]);
    expect(actions.history.size).toBe(1);
  });

  it('after the release, status events still carrying an older value do not move the control back', () => {
    const { store, actions } = setup();
    const tick = (volume: number) => store.receiveTick({ params: { volume } } as never);
    actions.params.begin('volume');
    actions.params.move('volume', 0.6);
    actions.sends.flush();
    actions.params.move('volume', 0.8);
    actions.params.end('volume');
    tick(0.6); // sent by the native side before it had the last value
    store.applyPending(time + 100);
    expect(store.param('volume')?.value).toBe(0.8);
    tick(0.8); // the last value has arrived: the event is followed again
    store.applyPending(time + 150);
    tick(0.3); // from elsewhere (MIDI, the host)
    store.applyPending(time + 200);
    expect(store.param('volume')?.value).toBe(0.3);
  });

  it('a released value the native side never reports back stops holding the control after a moment', () => {
    const { store, actions } = setup();
    actions.params.begin('volume');
    actions.params.move('volume', 0.8);
    actions.params.end('volume');
    store.receiveTick({ params: { volume: 0.5 } } as never);
    store.applyPending(time + 100);
    expect(store.param('volume')?.value).toBe(0.8);
    store.receiveTick({ params: { volume: 0.5 } } as never);
    store.applyPending(time + 600);
    expect(store.param('volume')?.value).toBe(0.5);
  });

  it('undo of a parameter replays it inside a gesture', () => {
    const { store, actions, calls } = setup();
    actions.params.setOnce('bd_c_tune', 1);
    calls.length = 0;
    actions.undoRedo.undo();
    expect(calls.map(([n, a]) => `${n}:${a.join(',')}`)).toEqual([
      'gesture:bd_c_tune,true',
      `setParam:bd_c_tune,${34 / 127}`,
      'gesture:bd_c_tune,false',
    ]);
    expect(store.position('bd_c_tune')).toBe(34);
  });

  it('wheel and key nudges end their gesture 400 ms after the last one and merge into one entry', () => {
    const { actions, named } = setup();
    actions.params.nudge('volume', 0.4);
    vi.advanceTimersByTime(300);
    actions.params.nudge('volume', 0.45);
    expect(named('gesture')).toEqual([['volume', true]]);
    vi.advanceTimersByTime(400);
    expect(named('gesture')).toEqual([
      ['volume', true],
      ['volume', false],
    ]);
    expect(actions.history.size).toBe(1);
  });
});

describe("the program's audio output", () => {
  it('while nothing can be heard, Play is not passed on (nothing would start later unasked) and the status line says why', () => {
    const cases = [
      ['none', 'No audio output: Audio & MIDI…'],
      ['lost', 'JACK went away, waiting for it: Audio & MIDI…'],
    ] as const;
    for (const [audio, said] of cases) {
      const { store, actions, named } = setup({ getState: snapshot({ audio }) });
      store.applySnapshot(snapshot({ audio }), false);
      actions.transport.togglePlay();
      expect(named('transport')).toEqual([]);
      expect(store.current?.text).toBe(said);
      expect(store.current?.kind).toBe('warning');
    }
    const { store, actions, named } = setup();
    store.applySnapshot(snapshot({ audio: 'running' }), false);
    actions.transport.togglePlay();
    expect(named('transport')).toEqual([['play']]);
  });

  it('the status event says when the output changes; a plug-in, which has none, counts as running', () => {
    const store = new Store();
    store.applySnapshot(snapshot(), true);
    expect(store.audio).toBe('running');
    store.receiveTick({ pos: Array(11).fill(-1), playing: false, audio: 'lost' } as never);
    store.applyPending(0);
    expect(store.audio).toBe('lost');
    store.receiveTick({ pos: Array(11).fill(-1), playing: false } as never);
    store.applyPending(16);
    expect(store.audio).toBe('lost');
    store.receiveTick({ audio: 'running' } as never);
    store.applyPending(32);
    expect(store.audio).toBe('running');
  });
});

describe('globals, mutes and solos', () => {
  it('mutes go out as the whole mask and undo restores it', () => {
    const { store, actions, named } = setup();
    actions.globals.toggleMute(0);
    expect(named('seqMutes')).toEqual([[(1 << 7) | 1]]);
    expect(store.position('mute_bd')).toBe(1);
    actions.undoRedo.undo();
    expect(last(named('seqMutes'))).toEqual([1 << 7]);
  });

  it.each([
    { solos: 0, lane: 3, exclusive: false, want: 8 },
    { solos: 8, lane: 3, exclusive: false, want: 0 },
    { solos: 1, lane: 3, exclusive: false, want: 9 },
    { solos: 1, lane: 3, exclusive: true, want: 8 },
    { solos: 8, lane: 3, exclusive: true, want: 0 },
  ])('solo $lane from $solos (exclusive $exclusive) sends $want', ({ solos, lane, exclusive, want }) => {
    const { store, actions, named } = setup();
    store.globals = { ...store.globals, solos };
    actions.globals.toggleSolo(lane, exclusive);
    expect(named('seqSolos')).toEqual([[want]]);
  });

  it('a tempo drag sends at most one seqBpm per frame and is one undo entry', () => {
    const { actions, named } = setup();
    actions.globals.set('bpm', 121, true);
    actions.globals.set('bpm', 125, true);
    actions.sends.flush();
    actions.globals.set('bpm', 400, true);
    actions.globals.end('bpm');
    actions.sends.flush();
    expect(named('seqBpm')).toEqual([[125], [300]]);
    expect(actions.history.size).toBe(1);
  });

  it('tap tempo sets the tempo after two taps', () => {
    const { actions, named } = setup();
    actions.globals.tapTempo();
    time += 400;
    actions.globals.tapTempo();
    actions.sends.flush();
    expect(named('seqBpm')).toEqual([[150]]);
  });
});

describe('settings', () => {
  it.each([
    { answer: "Can't save the settings (No space left on device)", shown: "Can't save the settings (No space left on device)" },
    { answer: null, shown: undefined },
    { answer: '', shown: undefined },
  ])('a "ui:" answered $answer shows $shown', async ({ answer, shown }) => {
    const { store, actions, named } = setup({ appAction: answer });
    actions.settings.storeUi({ startLast: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(named('appAction')).toEqual([['ui:{"startLast":false}']]);
    expect(store.ui.startLast).toBe(false);
    expect(store.current?.text).toBe(shown);
  });
});

describe('kits and files', () => {
  const list = (msg: string, reload = false): KitList => ({
    src: 'f',
    name: 'Warehouse',
    factory: ['Classic', 'Warehouse'],
    user: [],
    samplesEdited: false,
    msg,
    ...(reload ? { reload: true as const } : {}),
  });

  // Tavro's undo point as a stand-in gives it: a new text after every load.
  const points = () => {
    let n = 0;
    return { undoPoint: () => `point ${n}`, kits: () => (++n, list('Loaded Warehouse', true)) };
  };

  it('a nudge still waiting for its end ends before a kit loads: its value and its undo entry go first', async () => {
    const kitSnapshot = snapshot();
    kitSnapshot.params = kitSnapshot.params.map((p) => (p.id === 'volume' ? { ...p, value: 0.7 } : p));
    const { store, actions, calls } = setup({ ...points(), getState: kitSnapshot });
    actions.params.nudge('volume', 0.4);
    await actions.kits.load('f', 'Warehouse');
    const order = calls.map(([c, a]) => (c === 'setParam' || c === 'gesture' ? `${c} ${a.join(' ')}` : c));
    expect(order.indexOf('setParam volume 0.4')).toBeGreaterThan(-1);
    expect(order.indexOf('gesture volume false')).toBeGreaterThan(-1);
    expect(order.indexOf('gesture volume false')).toBeLessThan(order.indexOf('kits'));
    expect(order.indexOf('setParam volume 0.4')).toBeLessThan(order.indexOf('kits'));
    // The nudge's timer records nothing more after the load: the nudge, then the load.
    vi.advanceTimersByTime(1000);
    expect(actions.history.size).toBe(2);
    expect(actions.history.undoLabel).toBe('Load Warehouse');
    expect(calls.filter(([c]) => c === 'setParam')).toHaveLength(1);
    expect(store.param('volume')?.value).toBe(0.7);
  });

  it('loading a kit reads a new snapshot and is one undo entry, after the edits before it', async () => {
    const { store, actions, named } = setup(points());
    actions.params.setOnce('volume', 0.9);
    await actions.kits.load('f', 'Warehouse');
    expect(named('kits')).toEqual([['load', 'f', 'Warehouse']]);
    expect(named('getState')).toHaveLength(1);
    expect(named('undoPoint')).toHaveLength(2);
    expect(actions.history.size).toBe(2);
    expect(actions.history.undoLabel).toBe('Load Warehouse');
    expect(store.current?.text).toBe('Loaded Warehouse');
  });

  it('undo of a kit load puts back the point and the kit from before it, redo the ones after it', async () => {
    // Tavro as the page sees it: the kit each answer makes current, in every later snapshot.
    let n = 0;
    let kit: KitList = snapshot().kit;
    const { store, actions, named } = setup({
      undoPoint: () => `point ${n}`,
      kits: () => (++n, (kit = list('Loaded Warehouse', true))),
      restoreUndoPoint: (_point: unknown, src: unknown, name: unknown) =>
        (kit = { ...list(''), src: src as KitList['src'], name: name as string, reload: true }),
      getState: () => snapshot({ kit }),
    });
    await actions.kits.load('f', 'Warehouse');
    actions.undoRedo.undo();
    await vi.runAllTimersAsync();
    expect(named('restoreUndoPoint')).toEqual([['point 0', 'f', 'Classic']]);
    expect(store.kit.name).toBe('Classic');
    expect(named('getState')).toHaveLength(2); // after the load, after the undo
    expect(actions.history.redoLabel).toBe('Load Warehouse');
    actions.undoRedo.redo();
    await vi.runAllTimersAsync();
    expect(named('restoreUndoPoint')[1]).toEqual(['point 1', 'f', 'Warehouse']);
    expect(store.kit.name).toBe('Warehouse');
    expect(actions.history.undoLabel).toBe('Load Warehouse');
  });

  it('a preset, a sound and a kit import are one undo entry each; a load that changed nothing records nothing', async () => {
    let n = 0;
    const { actions } = setup({
      undoPoint: () => `point ${n}`,
      exchange: (command: unknown) =>
        command === 'presetLoad' || command === 'soundLoad' ? (++n, { msg: 'Loaded', reload: true }) : { msg: '' },
      kits: (command: unknown) => (command === 'import' ? (++n, list('Imported Mine', true)) : list('')),
    });
    await actions.files.exchange('presetLoad');
    expect(actions.history.undoLabel).toBe('Load preset');
    await actions.files.exchange('soundLoad');
    expect(actions.history.undoLabel).toBe('Load sound');
    await actions.kits.command('import');
    expect(actions.history.undoLabel).toBe('Import kit');
    expect(actions.history.size).toBe(3);
    // A dialog cancelled: Tavro's point is the same before and after.
    const { actions: cancelled } = setup({ undoPoint: 'the same', exchange: { msg: '' } });
    await cancelled.files.exchange('presetLoad');
    expect(cancelled.history.size).toBe(0);
  });

  it('loading over an edited kit asks first and does nothing when refused', async () => {
    const { store, actions, named } = setup({ kits: list('Loaded Warehouse', true) });
    store.setParamValue('volume', 1);
    let asked = '';
    actions.context.asker = {
      confirm: (text) => ((asked = text), Promise.resolve({ ok: false, dontAsk: false })),
      prompt: () => Promise.resolve(null),
    };
    await actions.kits.load('f', 'Warehouse');
    expect(asked).toContain('Classic');
    expect(named('kits')).toHaveLength(0);
  });

  it('a file command disables the others until it answers', async () => {
    let answer: (v: unknown) => void = () => {};
    const { actions, named } = setup({ exchange: () => new Promise((r) => (answer = r)) });
    const first = actions.files.exchange('presetSave');
    expect(actions.files.busy).toBe(true);
    await actions.files.exchange('presetLoad');
    expect(named('exchange')).toEqual([['presetSave']]);
    answer({ msg: 'Saved' });
    await first;
    expect(actions.files.busy).toBe(false);
  });

  it('a loaded sound selects its instrument', async () => {
    const { actions } = setup({ exchange: { msg: 'Loaded', voice: 6 } });
    let selected = -1;
    actions.files.onVoiceLoaded = (v) => (selected = v);
    await actions.files.exchange('soundLoad');
    expect(selected).toBe(6);
  });

  it('after the program’s load dialog the page takes the new state as soon as it differs', async () => {
    const loaded = snapshot();
    loaded.seq.bpm = 90;
    const answers = [snapshot(), snapshot(), loaded];
    const { store, actions, named } = setup({ getState: () => answers.shift() ?? loaded });
    actions.params.setOnce('volume', 0.9);
    await actions.state.loadState();
    expect(named('appAction')).toEqual([['load']]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.globals.bpm).toBe(120);
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.globals.bpm).toBe(90);
    expect(actions.history.size).toBe(0);
    await vi.advanceTimersByTimeAsync(5000);
    expect(named('getState')).toHaveLength(3);
  });

  it('the view is stored one second after the last change', () => {
    const { actions, named } = setup();
    actions.view.set({ lane: 3 });
    vi.advanceTimersByTime(500);
    actions.view.set({ page: 1 });
    vi.advanceTimersByTime(999);
    expect(named('viewState')).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(named('viewState')).toHaveLength(1);
    expect(JSON.parse(named('viewState')[0][0] as string)).toMatchObject({ lane: 3, page: 1 });
  });
});

describe('calls that do not reach Tavro', () => {
  const lost = () => Promise.reject(new Error('The connection to Tavro was lost'));

  it.each([
    ['a tempo edit', 'seqBpm', (a: Actions) => (a.globals.set('bpm', 140, false), a.sends.flush())],
    ['a knob reset', 'setParam', (a: Actions) => a.params.setOnce('volume', 0.2)],
    ['the undo of a knob change, three calls', 'gesture', (a: Actions) => (a.params.setOnce('volume', 0.2), a.undoRedo.undo())],
    ['a mute', 'seqMutes', (a: Actions) => a.globals.toggleMute(2)],
    ['play', 'transport', (a: Actions) => a.transport.togglePlay()],
    ['a stored view', 'viewState', (a: Actions) => a.view.set({ lane: 4 })],
    ['a setting', 'appAction', (a: Actions) => a.settings.setZoom(1.5)],
    ['a kit command', 'kits', (a: Actions) => a.kits.command('save')],
    ['a file command', 'exchange', (a: Actions) => a.files.exchange('presetSave')],
    ['a MIDI drag', 'dragMidi', (a: Actions) => a.files.dragMidi()],
    ['what the export dialogs offer', 'exportChoices', (a: Actions) => a.files.choices()],
    ['a state load', 'getState', (a: Actions) => a.state.loadState()],
  ] as [string, keyof Native, (a: Actions) => unknown][])('%s tells the user, once', async (_, failing, act) => {
    const { store, actions, frames } = setup({ [failing]: lost });
    act(actions);
    store.takeDirty();
    frames.count = 0;
    await vi.advanceTimersByTimeAsync(1500);
    const shown = store.messages.recent.filter((m) => m.text === "Can't reach Tavro");
    expect(shown).toHaveLength(1);
    expect(store.current?.text).toBe("Can't reach Tavro");
    expect(store.dirty.messages).toBe(true);
    expect(frames.count).toBeGreaterThan(0);
  });
});

describe('dragging MIDI out', () => {
  it.each([
    [undefined, [[]], "Can't drag the pattern out"],
    ['pattern' as const, [['pattern']], "Can't drag the pattern out"],
    ['song' as const, [['song']], "Can't drag the song out"],
  ])('%s: asks for what it names and says what it could not drag', async (what, expected, message) => {
    const { store, actions, named } = setup({ dragMidi: false });
    await actions.files.dragMidi(what);
    expect(named('dragMidi')).toEqual(expected);
    expect(store.current?.text).toBe(message);
  });
});
