import { describe, expect, it } from 'vitest';
import type { Native, SampleEntry, SampleList } from '../src/api';
import {
  clampPoints,
  durationText,
  frameAt,
  keyMove,
  movePoint,
  parsePeaks,
  sampleProblems,
  sourceOf,
  sourceText,
} from '../src/model/samples';
import { Actions } from '../src/store/actions';
import { Store } from '../src/store/store';

const entry = (overrides: Partial<SampleEntry> = {}): SampleEntry => ({
  name: 'kick.wav',
  path: '/s/kick.wav',
  start: 0,
  end: 44100,
  frames: 44100,
  problem: '',
  format: 'WAV',
  rate: 48000,
  channels: 2,
  ...overrides,
});

const list = (lane: number, sample: SampleEntry | null, extra: Partial<SampleList> = {}): SampleList => {
  const samples = Array<SampleEntry | null>(11).fill(null) as SampleList['samples'];
  samples[lane] = sample;
  return { samples, edited: true, msg: '', ...extra };
};

describe('what an instrument plays', () => {
  it.each([
    [null, 'own', "Snare Drum plays Tavro's sound"],
    [entry(), 'sample', 'Snare Drum plays kick.wav'],
    [entry({ frames: 0, problem: "Can't find kick.wav" }), 'missing', "Snare Drum plays Tavro's sound: Can't find kick.wav"],
  ] as const)('%o', (sample, source, text) => {
    expect(sourceOf(sample)).toBe(source);
    expect(sourceText(1, sample)).toBe(text);
  });

  it('lists the samples that cannot play', () => {
    const samples = list(3, entry({ frames: 0, problem: "Can't find tom.wav" })).samples;
    samples[5] = entry();
    expect(sampleProblems(samples)).toEqual(["Can't find tom.wav: Mid Tom plays Tavro's sound"]);
  });

  it.each([
    [0, '0 ms'],
    [441, '10 ms'],
    [44099, '1000 ms'],
    [44100, '1.00 s'],
    [66150, '1.50 s'],
  ])('%i frames read as %s', (frames, text) => expect(durationText(frames)).toBe(text));
});

describe('start and end points', () => {
  it.each([
    [{ start: 100, end: 200 }, 1000, 'end', { start: 100, end: 200 }],
    [{ start: -5, end: 5000 }, 1000, 'end', { start: 0, end: 1000 }],
    [{ start: 500, end: 400 }, 1000, 'end', { start: 500, end: 501 }],
    [{ start: 500, end: 400 }, 1000, 'start', { start: 399, end: 400 }],
    [{ start: 1000, end: 1000 }, 1000, 'end', { start: 999, end: 1000 }],
    [{ start: 10.4, end: 20.6 }, 1000, 'end', { start: 10, end: 21 }],
  ] as const)('%o in %i frames, %s moved', (points, frames, moved, expected) => {
    expect(clampPoints(points, frames, moved)).toEqual(expected);
  });

  it('moving one point keeps the other unless they would cross', () => {
    expect(movePoint({ start: 100, end: 900 }, 'start', 300, 1000)).toEqual({ start: 300, end: 900 });
    expect(movePoint({ start: 100, end: 900 }, 'end', 50, 1000)).toEqual({ start: 100, end: 101 });
    expect(movePoint({ start: 100, end: 900 }, 'start', 950, 1000)).toEqual({ start: 899, end: 900 });
  });

  it.each([
    [0, 200, 44100, 0],
    [100, 200, 44100, 22050],
    [250, 200, 44100, 44100],
    [-3, 200, 44100, 0],
    [10, 0, 44100, 0],
  ])('x %i of %i pixels is frame %i of %i', (x, width, frames, expected) => expect(frameAt(x, width, frames)).toBe(expected));

  it.each([
    ['ArrowRight', false, 441],
    ['ArrowUp', true, 44],
    ['ArrowLeft', false, -441],
    ['ArrowDown', true, -44],
    ['PageUp', false, 4410],
    ['PageDown', false, -4410],
  ])('%s (Shift %s) moves %i frames', (key, shift, by) => expect(keyMove(key, shift, 10000, 44100)).toBe(10000 + by));

  it('Home and End go to the ends; other keys move nothing', () => {
    expect(keyMove('Home', false, 500, 44100)).toBe(0);
    expect(keyMove('End', false, 500, 44100)).toBe(44100);
    expect(keyMove('a', false, 500, 44100)).toBeNull();
  });
});

describe('the waveform', () => {
  it('reads the lowest and highest value of each column as signed bytes', () => {
    const { low, high } = parsePeaks('817f' + 'c040' + '0000');
    expect([...low]).toEqual([-1, -64 / 127, 0].map(Math.fround));
    expect([...high]).toEqual([1, 64 / 127, 0].map(Math.fround));
  });

  it('takes nothing from text that is not peaks', () => {
    expect(parsePeaks('').low.length).toBe(0);
    expect([...parsePeaks('zz7f').low]).toEqual([0]);
  });
});

// A recording stand-in for the native side answering "sample" with `answer`.
function rig(answer: (args: unknown[]) => SampleList) {
  const calls: unknown[][] = [];
  let frames = 0;
  const native = new Proxy({} as Native, {
    get:
      (_, name: string) =>
      (...args: unknown[]) => {
        if (name === 'sample') calls.push(args);
        return Promise.resolve(name === 'sample' ? answer(args) : undefined);
      },
  });
  const store = new Store();
  const actions = new Actions(store, { request: () => (frames += 1) }, native, () => 1000);
  return { store, actions, calls, frames: () => frames };
}

describe('the samples room', () => {
  it('a load answers with the new list: the lane, the kit and the message change', async () => {
    const r = rig(() => list(2, entry(), { msg: 'Loaded kick.wav on Low Tom' }));
    r.store.setKit({ ...r.store.kit, base: {} });
    r.store.takeDirty();
    await r.actions.samples.load(2);
    expect(r.calls).toEqual([['load', 2]]);
    expect(r.store.samples.samples[2]?.name).toBe('kick.wav');
    const dirty = r.store.takeDirty();
    expect(dirty.samples).toBe(1 << 2);
    expect(dirty.kit).toBe(true);
    expect(r.store.kitEdited()).toBe(true);
    expect(r.store.current?.text).toBe('Loaded kick.wav on Low Tom');
  });

  it('points show at once and reach Tavro once per frame, the last of the frame', () => {
    const r = rig((args) => list(0, entry({ start: args[2] as number, end: args[3] as number })));
    r.store.setSamples(list(0, entry()));
    r.actions.samples.movePoints(0, { start: 100, end: 40000 });
    r.actions.samples.movePoints(0, { start: 200, end: 40000 });
    expect(r.store.samples.samples[0]?.start).toBe(200);
    expect(r.calls).toEqual([]);
    r.actions.sends.flush();
    r.actions.sends.flush();
    expect(r.calls).toEqual([['points', 0, 200, 40000]]);
  });

  it('while a drag holds a lane, late answers do not move its points back', async () => {
    let answerStart = 100;
    const r = rig(() => list(0, entry({ start: answerStart })));
    r.store.setSamples(list(0, entry()));
    r.actions.samples.hold(0, true);
    r.actions.samples.movePoints(0, { start: 100, end: 44100 });
    r.actions.sends.flush();
    r.actions.samples.movePoints(0, { start: 300, end: 44100 });
    await Promise.resolve();
    await Promise.resolve();
    expect(r.store.samples.samples[0]?.start).toBe(300);
    r.actions.samples.hold(0, false);
    answerStart = 300;
    r.actions.sends.flush();
    await Promise.resolve();
    await Promise.resolve();
    expect(r.store.samples.samples[0]?.start).toBe(300);
  });

  it('tells Tavro of a new drop target only', () => {
    const r = rig(() => list(0, null));
    r.actions.samples.dropTarget(4);
    r.actions.samples.dropTarget(4);
    r.actions.samples.dropTarget(-1);
    expect(r.calls).toEqual([
      ['target', 4],
      ['target', -1],
    ]);
    expect(r.actions.samples.lastDropTarget).toBe(-1);
  });

  it('a snapshot brings the samples, a list of the wrong size is ignored', () => {
    const r = rig(() => list(0, null));
    r.store.setSamples({ samples: [] as unknown as SampleList['samples'], edited: false, msg: '' });
    expect(r.store.samples.samples.length).toBe(11);
    expect(r.store.samples.samples.every((s) => s === null)).toBe(true);
  });
});
