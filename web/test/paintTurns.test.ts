import { describe, expect, it } from 'vitest';
import { longestWait, PaintTurns } from '../src/store/paintTurns';

/** Runs frames; in each, the parts listed ask (name, urgent); returns who drew in each frame. */
function run(frames: [string, boolean][][]): string[][] {
  const turns = new PaintTurns();
  const drawn: string[][] = [];
  for (const asks of frames) {
    drawn.push([]);
    // A drawing runs in a later frame than it was asked in: it goes in the frame it runs in.
    for (const [part, urgent] of asks) turns.ask(part, () => drawn[drawn.length - 1].push(part), urgent);
    turns.give();
  }
  return drawn;
}

describe('paint turns', () => {
  it.each([
    { name: 'a part alone draws in the frame it asked', frames: [[['meter', false]]], drawn: [['meter']] },
    {
      name: 'two parts asking together draw in two frames, the first asker first',
      frames: [
        [
          ['lights', false],
          ['meter', false],
        ],
        [],
      ],
      drawn: [['lights'], ['meter']],
    },
    {
      name: 'an urgent part goes before one that asked before it',
      frames: [
        [
          ['meter', false],
          ['playheads', true],
        ],
        [],
      ],
      drawn: [['playheads'], ['meter']],
    },
    {
      name: 'the part that has waited longest goes next',
      frames: [[['lights', false]], [['meter', false]], [['meter', false]], [['lights', false]]],
      drawn: [['lights'], ['meter'], ['meter'], ['lights']],
    },
    {
      name: 'nobody asking draws nothing',
      frames: [[], []],
      drawn: [[], []],
    },
  ] as { name: string; frames: [string, boolean][][]; drawn: string[][] }[])('$name', ({ frames, drawn }) => {
    expect(run(frames)).toEqual(drawn);
  });

  it('asking again before the turn draws once, with the latest drawing', () => {
    const turns = new PaintTurns();
    const drawn: string[] = [];
    turns.ask('playheads', () => drawn.push('playheads'), true);
    turns.ask('meter', () => drawn.push('old level'));
    turns.give();
    turns.ask('meter', () => drawn.push('new level'));
    expect(turns.pending).toBe(true);
    expect(turns.give()).toBe(false);
    expect(drawn).toEqual(['playheads', 'new level']);
    expect(turns.pending).toBe(false);
  });

  it('says whether parts still wait after a turn', () => {
    const turns = new PaintTurns();
    turns.ask('lights', () => {});
    turns.ask('meter', () => {});
    expect(turns.give()).toBe(true);
    expect(turns.give()).toBe(false);
  });

  it('an urgent part asking in every frame starves nobody, and one part draws a frame', () => {
    // The playheads of lanes at different rates can move in most frames.
    const turns = new PaintTurns();
    const last = new Map<string, number>();
    const waits = new Map<string, number>();
    let drawn: string[] = [];
    for (let frame = 0; frame < 600; ++frame) {
      drawn = [];
      for (const part of ['playheads', 'lights', 'meter']) {
        turns.ask(part, () => drawn.push(part), part === 'playheads');
      }
      turns.give();
      expect(drawn.length).toBe(1);
      const part = drawn[0];
      // Frames since it last drew, or since the first frame, in which every part asked.
      const wait = frame - (last.get(part) ?? 0);
      waits.set(part, Math.max(waits.get(part) ?? 0, wait));
      last.set(part, frame);
    }
    for (const part of ['lights', 'meter']) expect(waits.get(part)).toBeLessThanOrEqual(longestWait + 1);
    // The urgent part still gets most of the turns the others leave.
    expect(waits.get('playheads')).toBeLessThanOrEqual(3);
  });

  it('a part whose drawing fails leaves the others waiting', () => {
    const turns = new PaintTurns();
    const drawn: string[] = [];
    turns.ask(
      'playheads',
      () => {
        throw new Error('no canvas');
      },
      true,
    );
    turns.ask('meter', () => drawn.push('meter'));
    expect(() => turns.give()).toThrow('no canvas');
    expect(turns.pending).toBe(true);
    turns.give();
    expect(drawn).toEqual(['meter']);
  });
});
