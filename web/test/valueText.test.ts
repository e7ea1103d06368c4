import { describe, expect, it } from 'vitest';
import {
  choiceOrder,
  differsFromKit,
  noteLength,
  type ParamInfo,
  pitchText,
  spokenValue,
  tempoText,
  textBar,
  toNormalised,
  toPosition,
  topPosition,
  valueText,
  widestValueText,
} from '../src/model/valueText';
import { parseTyped } from '../src/views/controls';

const integer: ParamInfo = { id: 'bd_c_tune', name: 'BD Tune', def: 34 / 127 };
const pan: ParamInfo = { id: 'sd_c_pan', name: 'SN Pan', def: 64 / 127 };
const dist: ParamInfo = {
  id: 'bd_c_dist_type',
  name: 'BD Distortion',
  def: 0,
  options: ['Diode', 'Hard Clip', 'SAT', 'BFZ', 'PDIST', 'Wavefolder', 'Bitcrush'],
};
const delayTimes = [
  '1/32',
  '1/16T',
  '1/16',
  '1/8T',
  '1/16.',
  '1/8',
  '1/4T',
  '1/8.',
  '1/4',
  '1/2T',
  '1/4.',
  '1/2',
  '1/2.',
  '1/64T',
  '1/64',
  '1/32T',
];
const delay: ParamInfo = { id: 'dly_time', name: 'Dly Time', def: 7 / 15, options: delayTimes };
const mute: ParamInfo = { id: 'mute_bd', name: 'Mute Bass Drum', def: 0 };

describe('positions', () => {
  it.each([
    { info: integer, value: 64 / 127, position: 64 },
    { info: integer, value: 1, position: 127 },
    { info: integer, value: 0.5, position: 64 },
    { info: dist, value: 5 / 6, position: 5 },
    { info: delay, value: 7 / 15, position: 7 },
    { info: mute, value: 1, position: 1 },
    { info: integer, value: NaN, position: 0 },
    { info: integer, value: 2, position: 127 },
  ])('$info.id at $value is position $position', ({ info, value, position }) => {
    expect(toPosition(info, value)).toBe(position);
  });

  it.each([
    { info: integer, position: 127, value: 1 },
    { info: dist, position: 6, value: 1 },
    { info: delay, position: 15, value: 1 },
    { info: integer, position: 200, value: 1 },
    { info: integer, position: -3, value: 0 },
  ])('$info.id position $position is value $value', ({ info, position, value }) => {
    expect(toNormalised(info, position)).toBeCloseTo(value, 9);
  });
});

describe('value texts', () => {
  it.each([
    { info: integer, position: 64, text: '64', spoken: '64' },
    { info: pan, position: 64, text: 'C', spoken: 'centre' },
    { info: pan, position: 0, text: 'L64', spoken: 'left 64' },
    { info: pan, position: 52, text: 'L12', spoken: 'left 12' },
    { info: pan, position: 127, text: 'R63', spoken: 'right 63' },
    { info: dist, position: 5, text: 'Wavefolder', spoken: 'Wavefolder' },
    { info: delay, position: 7, text: '1/8.', spoken: '1/8.' },
    { info: mute, position: 1, text: 'On', spoken: 'On' },
  ])('$info.id at $position reads "$text"', ({ info, position, text, spoken }) => {
    expect(valueText(info, position)).toBe(text);
    expect(spokenValue(info, position)).toBe(spoken);
  });

  // A readout is sized by this text once, so no value may be longer.
  it.each([integer, pan, dist, delay, mute])('no value of $id is longer than its sizing text', (info) => {
    const widest = widestValueText(info);
    for (let p = 0; p <= topPosition(info); ++p) expect(valueText(info, p).length).toBeLessThanOrEqual(widest.length);
    expect([...Array(topPosition(info) + 1).keys()].some((p) => valueText(info, p).length === widest.length)).toBe(true);
  });

  it.each([
    ['1/4', 1],
    ['1/8.', 0.75],
    ['1/16T', 1 / 6],
    ['1/2.', 3],
    ['1/64T', 1 / 24],
  ])('%s lasts %f beats', (text, beats) => {
    expect(noteLength(text)).toBeCloseTo(beats, 9);
  });

  it('delay times are offered shortest first, each keeping its own index', () => {
    const order = choiceOrder(delayTimes);
    expect(order.map((i) => delayTimes[i])).toEqual([
      '1/64T',
      '1/64',
      '1/32T',
      '1/32',
      '1/16T',
      '1/16',
      '1/8T',
      '1/16.',
      '1/8',
      '1/4T',
      '1/8.',
      '1/4',
      '1/2T',
      '1/4.',
      '1/2',
      '1/2.',
    ]);
    expect(order[0]).toBe(13);
  });

  it('other choices keep their stored order', () => {
    expect(choiceOrder(dist.options ?? [])).toEqual([0, 1, 2, 3, 4, 5, 6]);
  });

  it.each([
    { fraction: 0, text: '      ' },
    { fraction: 1, text: '██████' },
    { fraction: 0.5, text: '███   ' },
    { fraction: 0.75, text: '████▌ ' },
    { fraction: 1 / 48, text: '▏     ' },
    { fraction: -1, text: '      ' },
  ])('text bar at $fraction is "$text"', ({ fraction, text }) => {
    expect(textBar(fraction, 6)).toBe(text);
  });

  it.each([
    { bpm: 120, text: '120.0' },
    { bpm: 99.96, text: '100.0' },
    { bpm: 97.54, text: '97.5' },
  ])('tempo $bpm reads $text', ({ bpm, text }) => expect(tempoText(bpm)).toBe(text));

  it.each([
    [3, '+3'],
    [-5, '−5'],
    [0, '0'],
  ])('pitch %i reads %s', (p, text) => expect(pitchText(p)).toBe(text));

  it.each([
    { value: 0.5, base: 0.5 + 0.4 / 127, edited: false },
    { value: 0.5, base: 0.5 + 0.6 / 127, edited: true },
    { value: 0.5, base: undefined, edited: false },
  ])('value $value against kit $base is edited: $edited', ({ value, base, edited }) => {
    expect(differsFromKit(value, base)).toBe(edited);
  });
});

describe('typed values', () => {
  it.each([
    { info: integer, text: '100', position: 100 },
    { info: integer, text: ' 7 ', position: 7 },
    { info: integer, text: '128', position: null },
    { info: integer, text: 'abc', position: null },
    { info: integer, text: '', position: null },
    { info: pan, text: 'C', position: 64 },
    { info: pan, text: 'l12', position: 52 },
    { info: pan, text: 'R63', position: 127 },
    { info: pan, text: 'R64', position: null },
    { info: pan, text: '30', position: 30 },
  ])('$info.id: "$text" is $position', ({ info, text, position }) => {
    expect(parseTyped(info, text)).toBe(position);
  });
});
