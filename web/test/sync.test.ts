import { describe, expect, it } from 'vitest';
import { type SyncLive, syncChoiceFrom, syncDescription, syncTag, tempoFollows } from '../src/model/sync';

describe('the tempo source', () => {
  it.each<{ live: SyncLive; tag: string; follows: boolean }>([
    { live: { source: 'internal', ok: true, lead: false }, tag: '', follows: false },
    { live: { source: 'host', ok: true, lead: false }, tag: 'Host', follows: true },
    { live: { source: 'host', ok: false, lead: false }, tag: 'No host', follows: false },
    { live: { source: 'jack', ok: true, lead: false }, tag: 'JACK', follows: true },
    { live: { source: 'jack', ok: true, lead: true }, tag: 'JACK lead', follows: false },
    { live: { source: 'jack', ok: false, lead: false }, tag: 'No JACK', follows: false },
    { live: { source: 'clock', ok: true, lead: false }, tag: 'Clock', follows: true },
    { live: { source: 'clock', ok: false, lead: false }, tag: 'No clock', follows: false },
  ])('$live.source, there: $live.ok, leading: $live.lead shows "$tag"', ({ live, tag, follows }) => {
    expect(syncTag(live)).toBe(tag);
    expect(tempoFollows(live)).toBe(follows);
    expect(syncDescription(live)).not.toBe('');
  });

  it.each([
    {
      value: { source: 'jack', choices: ['internal', 'jack', 'clock'], clockOut: true },
      source: 'jack',
      choices: ['internal', 'jack', 'clock'],
      clockOut: true,
    },
    {
      value: { source: 'nonsense', choices: ['host', 'x', 'clock'], clockOut: 1 },
      source: 'internal',
      choices: ['host', 'clock'],
      clockOut: false,
    },
    { value: undefined, source: 'internal', choices: ['internal'], clockOut: false },
    { value: { source: 'clock', choices: [] }, source: 'clock', choices: ['internal'], clockOut: false },
  ])('reads the snapshot $value', ({ value, source, choices, clockOut }) => {
    expect(syncChoiceFrom(value)).toEqual({ source, choices, clockOut });
  });
});
