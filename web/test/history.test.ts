import { describe, expect, it } from 'vitest';
import { type Change, type Globals, groupingWindowMs, History, historyLimit } from '../src/model/history';
import { emptyLane, setStep } from '../src/model/pattern';

const param = (id: string, before: number, after: number): Change => ({ kind: 'param', id, before, after });
const globals = (bpm: number): Globals => ({ bpm, swing: 0.5, accent: 0.5, solos: 0, mutes: 0 });

const load = (before: string, after: string, kitName = 'Classic'): Change => ({
  kind: 'load',
  before: { preset: before, kitSource: 'f', kitName: 'Classic' },
  after: { preset: after, kitSource: 'f', kitName },
});

describe('history', () => {
  it('a load is one entry of its own: kept when its point or kit changed, dropped when neither did, never merged', () => {
    const h = new History();
    expect(h.record('Load preset', [load('a', 'a')], 0, 'k')).toBe(false);
    expect(h.record('Load Classic', [load('a', 'a', 'Warehouse')], 0, 'k')).toBe(true);
    expect(h.record('Load Warehouse', [load('a', 'b', 'Warehouse')], 10, 'k')).toBe(true);
    expect(h.size).toBe(2);
    const undo = h.undo();
    expect(undo?.changes).toEqual([load('a', 'b', 'Warehouse')]);
    expect(undo?.useBefore).toBe(true);
  });

  it('undo gives the before states, redo the after states, and both move the entry', () => {
    const h = new History();
    const a = emptyLane();
    const b = setStep(a, 'main', 0, true);
    h.record('paint BD 1', [{ kind: 'lane', index: 0, before: a, after: b }], 0);
    const undo = h.undo();
    expect(undo?.useBefore).toBe(true);
    expect(undo?.changes[0]).toMatchObject({ kind: 'lane', index: 0 });
    expect(h.undoLabel).toBeNull();
    expect(h.redoLabel).toBe('paint BD 1');
    const redo = h.redo();
    expect(redo?.useBefore).toBe(false);
    expect(h.undoLabel).toBe('paint BD 1');
    expect(h.undo()).not.toBeNull();
    expect(h.undo()).toBeNull();
  });

  it('undo applies the changes of an entry in reverse order', () => {
    const h = new History();
    h.record('two', [param('a', 0, 1), param('b', 0, 1)], 0);
    expect(h.undo()?.changes.map((c) => (c.kind === 'param' ? c.id : ''))).toEqual(['b', 'a']);
  });

  it('stored states are copies: later changes to the lanes do not reach the history', () => {
    const h = new History();
    const a = emptyLane();
    const b = setStep(a, 'main', 0, true);
    h.record('paint', [{ kind: 'lane', index: 0, before: a, after: b }], 0);
    b.steps[0] = 0;
    a.steps[5] = 1;
    const change = h.undo()?.changes[0];
    if (change?.kind !== 'lane') throw new Error('lane change expected');
    expect(change.before.steps[5]).toBe(0);
    expect(change.after.steps[0]).toBe(1);
  });

  it.each([
    { name: 'same key within the window merges', key2: 'k', dt: groupingWindowMs, entries: 1 },
    { name: 'same key after the window does not', key2: 'k', dt: groupingWindowMs + 1, entries: 2 },
    { name: 'another key does not', key2: 'j', dt: 10, entries: 2 },
    { name: 'no key does not', key2: null, dt: 10, entries: 2 },
  ])('$name', ({ key2, dt, entries }) => {
    const h = new History();
    h.record('nudge', [param('x', 0.1, 0.2)], 1000, 'k');
    h.record('nudge', [param('x', 0.2, 0.3)], 1000 + dt, key2);
    expect(h.size).toBe(entries);
    if (entries === 1) {
      const change = h.undo()?.changes[0];
      expect(change).toEqual(param('x', 0.1, 0.3));
    }
  });

  it('a merged burst that ends where it began leaves nothing to undo', () => {
    const h = new History();
    h.record('nudge', [param('x', 0.1, 0.2)], 0, 'k');
    h.record('nudge', [param('x', 0.2, 0.1)], 100, 'k');
    expect(h.size).toBe(0);
  });

  it('sealing ends a burst', () => {
    const h = new History();
    h.record('length', [param('x', 0, 1)], 0, 'k');
    h.seal();
    h.record('length', [param('x', 1, 2)], 10, 'k');
    expect(h.size).toBe(2);
  });

  it('an edit without any change records nothing and keeps the redo stack', () => {
    const h = new History();
    h.record('a', [param('x', 0, 1)], 0);
    h.undo();
    expect(h.record('same', [param('x', 0.5, 0.5), { kind: 'globals', before: globals(120), after: globals(120) }], 5)).toBe(false);
    expect(h.redoLabel).toBe('a');
  });

  it('a new edit clears the redo stack', () => {
    const h = new History();
    h.record('a', [param('x', 0, 1)], 0);
    h.undo();
    h.record('b', [param('y', 0, 1)], 5);
    expect(h.redo()).toBeNull();
  });

  it(`keeps the newest ${historyLimit} entries`, () => {
    const h = new History();
    for (let i = 0; i < historyLimit + 10; ++i) h.record(`e${i}`, [param('x', i, i + 1)], i * 1000);
    expect(h.size).toBe(historyLimit);
    let last = '';
    while (h.undoLabel !== null) {
      last = h.undoLabel;
      h.undo();
    }
    expect(last).toBe('e10');
  });

  it('clear is a barrier for both stacks', () => {
    const h = new History();
    h.record('a', [param('x', 0, 1)], 0);
    h.record('b', [param('x', 1, 2)], 1000);
    h.undo();
    h.clear();
    expect([h.undo(), h.redo()]).toEqual([null, null]);
  });

  it('a redone entry never merges with the next edit', () => {
    const h = new History();
    h.record('nudge', [param('x', 0, 1)], 0, 'k');
    h.undo();
    h.redo();
    h.record('nudge', [param('x', 1, 2)], 10, 'k');
    expect(h.size).toBe(2);
  });
});
