import { describe, expect, it } from 'vitest';
import { scaleFor, zoomStep } from '../src/model/layout';
import { MessageLog, messageKind } from '../src/model/messages';
import { MeterBallistics, meterFloorDb, toDb } from '../src/model/meter';
import { TapTempo } from '../src/model/tap';
import { defaultView, parseView, viewText } from '../src/model/viewState';
import { PendingTick } from '../src/store/tickMerge';

describe('tap tempo', () => {
  it.each([
    { name: 'steady 500 ms taps', taps: [0, 500, 1000, 1500], bpm: 120 },
    { name: 'the mean of the last four intervals', taps: [0, 400, 900, 1400, 1900, 2400], bpm: 120 },
    { name: 'a gap over 2 s starts over', taps: [0, 500, 3000, 3600], bpm: 100 },
    { name: 'a two-second interval is the slowest tempo', taps: [0, 2000], bpm: 30 },
    { name: 'a longer gap is no interval', taps: [0, 2001], bpm: null },
    { name: 'too fast for 300 BPM', taps: [0, 150], bpm: null },
    { name: 'one tap', taps: [0], bpm: null },
  ])('$name', ({ taps, bpm }) => {
    const tap = new TapTempo();
    let last: number | null = null;
    for (const t of taps) last = tap.tap(t);
    expect(last).toBe(bpm);
  });
});

describe('meter', () => {
  it.each([
    { peak: 1, db: 0 },
    { peak: 0.5, db: -6.02 },
    { peak: 0, db: meterFloorDb },
    { peak: 1e-9, db: meterFloorDb },
    { peak: 4, db: 6 },
  ])('peak $peak is $db dBFS', ({ peak, db }) => {
    expect(toDb(peak)).toBeCloseTo(db, 1);
  });

  it('attacks at once, releases 20 dB/s, holds the peak 1.5 s, latches clip', () => {
    const m = new MeterBallistics();
    m.advance(0);
    m.peak(0.5, 0);
    expect(m.level).toBeCloseTo(-6.02, 1);
    m.advance(500);
    expect(m.level).toBeCloseTo(-16.02, 1);
    expect(m.hold).toBeCloseTo(-6.02, 1);
    m.advance(1600);
    expect(m.hold).toBeCloseTo(m.level, 5);
    expect(m.clip).toBe(false);
    m.peak(1.0, 1700);
    expect(m.clip).toBe(true);
    m.advance(10000);
    expect(m.clip).toBe(true);
    expect(m.advance(20000)).toBe(false);
    m.clearClip();
    expect(m.clip).toBe(false);
  });
});

describe('messages', () => {
  it.each([
    ["Can't read the file", 'warning'],
    ['Damaged preset', 'warning'],
    ['Not a Tavro preset', 'warning'],
    ['Made by a newer Tavro', 'warning'],
    ['Busy', 'warning'],
    ['Nothing to save', 'warning'],
    ['Type a name', 'warning'],
    ['No Tavro notes in the file', 'warning'],
    ['MIDI timing not in beats', 'warning'],
    ['Saved', 'info'],
    ['Loaded Warehouse', 'info'],
    ['Imported', 'info'],
    ['Nowhere', 'info'],
  ])('"%s" is %s', (text, kind) => expect(messageKind(text)).toBe(kind));

  it('keeps the last five non-empty messages, newest first', () => {
    const log = new MessageLog();
    expect(log.add('', 0)).toBeNull();
    expect(log.add(undefined, 0)).toBeNull();
    for (let i = 1; i <= 7; ++i) log.add(`m${i}`, i);
    expect(log.recent.map((m) => m.text)).toEqual(['m7', 'm6', 'm5', 'm4', 'm3']);
  });
});

describe('layout', () => {
  it.each([
    { w: 1152, h: 720, layout: 'wide', px: 1 },
    { w: 2304, h: 1440, layout: 'wide', px: 2 },
    { w: 960, h: 600, layout: 'wide', px: 600 / 720 },
    { w: 1920, h: 720, layout: 'wide', px: 1 },
    { w: 576, h: 360, layout: 'compact', px: 1 },
    { w: 959, h: 900, layout: 'compact', px: 959 / 576 },
    { w: 1400, h: 599, layout: 'compact', px: 599 / 360 },
    { w: 864, h: 540, layout: 'compact', px: 1.5 },
  ])('$w x $h is $layout at $px', ({ w, h, layout, px }) => {
    const s = scaleFor(w, h);
    expect(s.layout).toBe(layout);
    expect(s.px).toBeCloseTo(px, 9);
  });

  it.each([
    { zoom: 1, dir: 1, want: 1.125 },
    { zoom: 2, dir: 1, want: 2 },
    { zoom: 0.5, dir: -1, want: 0.5 },
    { zoom: 0.61, dir: -1, want: 0.5 },
    { zoom: 1.7, dir: 0, want: 1 },
  ] as const)('zoom $zoom step $dir is $want', ({ zoom, dir, want }) => expect(zoomStep(zoom, dir)).toBe(want));
});

describe('view state', () => {
  it('round-trips and stays under 512 characters', () => {
    const view = { ...defaultView, lane: 7, page: 3, layer: 'fill' as const, density: 16 as const, follow: false };
    const text = viewText(view);
    expect(text.length).toBeLessThanOrEqual(512);
    expect(parseView(text)).toEqual(view);
  });

  it.each([
    { text: null },
    { text: 'not json' },
    { text: '[1,2]' },
    { text: '{"lane":11,"page":9,"layer":"x","density":8}' },
    { text: 'x'.repeat(600) },
  ])('unreadable parts of $text keep their defaults', ({ text }) => {
    expect(parseView(text)).toEqual(defaultView);
  });

  it.each(['vel', 'pitch', 'acc', 'prob', 'cond', 'ratchet', 'timing', 'locks'])('the value lane shows %s again', (mode) => {
    expect(parseView(viewText({ ...defaultView, valueMode: mode as typeof defaultView.valueMode })).valueMode).toBe(mode);
  });

  it('a value lane mode it does not know shows velocities', () => {
    expect(parseView('{"valueMode":"swing"}').valueMode).toBe('vel');
  });

  it('a page past the last one at the stored density is refused', () => {
    expect(parseView('{"density":32,"page":2}').page).toBe(0);
    expect(parseView('{"density":32,"page":1}').page).toBe(1);
  });
});

describe('pending status', () => {
  it('merges: positions overwrite, hits are OR-ed, the peak keeps its maximum, parameters merge by id', () => {
    const t = new PendingTick();
    t.merge({ pos: [1, 2], playing: true, fill: 1, fpos: -1, bpm: 120, peak: 0.4, hits: 1, params: { a: 0.1, b: 0.2 } });
    t.merge({ pos: [3, -1, 5], playing: true, fill: 2, fpos: 4, bpm: 121, peak: 0.2, hits: 4, params: { a: 0.3 }, upd: '1.5.0' });
    expect(Array.from(t.pos.slice(0, 4))).toEqual([3, -1, 5, -1]);
    expect([t.fill, t.fpos, t.bpm, t.peak, t.hits, t.upd, t.count]).toEqual([2, 4, 121, 0.4, 5, '1.5.0', 2]);
    expect(Object.fromEntries(t.params)).toEqual({ a: 0.3, b: 0.2 });
    t.clear();
    expect([t.count, t.hits, t.peak, t.params.size, t.upd, t.hasPos]).toEqual([0, 0, 0, 0, null, false]);
  });

  it('ignores what is not a status payload or out of range', () => {
    const t = new PendingTick();
    t.merge(null);
    t.merge('tick');
    expect(t.count).toBe(0);
    t.merge({ pos: [99, 'x', -5], bpm: Infinity, params: { a: 'high', b: NaN } });
    expect(Array.from(t.pos.slice(0, 3))).toEqual([-1, -1, -1]);
    expect(Number.isNaN(t.bpm)).toBe(true);
    expect(t.params.size).toBe(0);
  });
});
